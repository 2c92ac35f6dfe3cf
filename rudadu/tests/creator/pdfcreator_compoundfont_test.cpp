// The creator's compound font over a main TrueType font made by hand: sub-fonts by code
// page (tables, Differences only where WinAnsi differs, 224 widths, the shared
// descriptor), the Type 0 keys, PDF/A-1, locking and storing, and text of several
// scripts written through ShowTextEx and read back by the peers.
#include "creator/pdfcreator_testutil.h"

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreatorcompoundfont.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_streams.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pdfcreatortest;
using PDF::CObjectPtr;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;

// Most tests need only DejaVu Sans. The Thai and CJK files are used by the read-back test alone,
// which checks for each of them itself.
std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
std::string const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Reads the whole file again on every call and returns a new stream. MakeMainFont relies on this:
// the embedded copy is encoded from its first byte, wherever the font program left its own stream.
PDF::CByteStreamPtr FileStream(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), bytes.size()));
}

// The compound font with its protected parts open, and a Type 0 maker standing in for the
// creator's embedded-font factory: a CIDFontType0 font of Noto Sans CJK JP by name (not
// embedded) over the CMap, with its CID system info.
class CTestCompoundFont : public PDF::CCreatorCompoundFont {
public:
    using PDF::CCreatorCompoundFont::CCreatorCompoundFont;
    int m_nType0Made = 0;
    // While true, CreateType0Font builds the substitute font; when false, the call goes on to the
    // base class. A test may switch it between two requests on the same object.
    bool m_bStandIn = true;
    std::vector<bool> m_identity;

protected:
    // Reached through GetFont when a Type 0 sub-font is wanted. The compound key and the link to
    // the compound font are not set here, yet the tests expect both on the font that GetFont
    // returns.
    PDF::CFont* CreateType0Font(PDF::CCreator& creator, char const* szCMap, bool bIdentity) override
    {
        // This branch must come before the counter: tests that use the real factory expect
        // m_nType0Made to stay 0.
        if (!m_bStandIn)
            return PDF::CCreatorCompoundFont::CreateType0Font(creator, szCMap, bIdentity);
        ++m_nType0Made;
        m_identity.push_back(bIdentity);
        PDF::CFile* const pFile = creator.GetFile();
        CObjectPtr const pDescriptor = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pDescriptor->SetValueObject(Dict({{"Type", Name("FontDescriptor")},
                                          {"FontName", Name("NotoSansCJKjp-Regular")},
                                          {"Flags", Int(4)},
                                          {"FontBBox", Array({Int(-1000), Int(-1000), Int(2000), Int(2000)})},
                                          {"ItalicAngle", Int(0)},
                                          {"Ascent", Int(880)},
                                          {"Descent", Int(-120)},
                                          {"CapHeight", Int(733)},
                                          {"StemV", Int(80)}}));
        // Only the Japanese CMap gets a real character collection. For UniJIS-UCS2-H the info is
        // Adobe-Japan1-6; for any other szCMap it is Adobe-Identity-0.
        bool const bJapan = std::strcmp(szCMap, "UniJIS-UCS2-H") == 0;
        CObjectPtr const pInfo = Dict({{"Registry", pdfdoctest::Str("Adobe")},
                                       {"Ordering", pdfdoctest::Str(bJapan ? "Japan1" : "Identity")},
                                       {"Supplement", Int(bJapan ? 6 : 0)}});
        // The descendant is a direct dictionary inside the DescendantFonts array, while its
        // descriptor is an object of its own. With DW 1000 and no W array, each glyph advances a
        // full em.
        CObjectPtr const pDescendant = Dict({{"Type", Name("Font")},
                                             {"Subtype", Name("CIDFontType0")},
                                             {"BaseFont", Name("NotoSansCJKjp-Regular")},
                                             {"CIDSystemInfo", pInfo},
                                             {"FontDescriptor", pDescriptor},
                                             {"DW", Int(1000)}});
        CObjectPtr const pFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        // Encoding takes szCMap unchanged, which is what the key tests compare. The BaseFont
        // suffix depends on bJapan alone, and the Japanese read-back case looks for that exact
        // name in the font listing.
        pFont->SetValueObject(Dict({{"Type", Name("Font")},
                                    {"Subtype", Name("Type0")},
                                    {"BaseFont", Name(bJapan ? "NotoSansCJKjp-Regular-UniJIS-UCS2-H"
                                                             : "NotoSansCJKjp-Regular-Identity-H")},
                                    {"Encoding", Name(szCMap)},
                                    {"DescendantFonts", Array({pDescendant})}}));
        return PDF::CFont::Create(&creator, pFont);
    }
};

// A main font made by hand: a simple TrueType font with WinAnsiEncoding, its widths from
// the program, the whole program embedded as FontFile2 when asked, its dictionary locked
// (finished with the document) when asked; and the compound font over it, owning the
// program.
struct CMainFont {
    // Both pointers stay null until their object exists, so a helper that stops early returns a
    // null pCompound. The tests check that pointer before they use either one.
    PDF::CFont* pFont = nullptr;
    CTestCompoundFont* pCompound = nullptr;
};

// Builds the font in the order the pieces depend on each other: program, code-to-glyph map,
// widths, descriptor, optional font file, dictionary, font, and last the compound font that takes
// over the program. Any failure on the way is reported through EXPECT and leaves pCompound null.
CMainFont MakeMainFont(CTestCreator<>& creator, std::string const& path, char const* szBaseFont, bool bEmbed,
                       bool bLocked, unsigned short const* szCollectionName = nullptr)
{
    CMainFont main;
    PDF::CByteStreamPtr const pData = FileStream(path);
    // Narrows the collection name one unit at a time, which is lossless only for plain ASCII such
    // as NotoSansCJKjp-Regular. With a null name the loop does not run, and Create gets a null
    // pointer rather than an empty string.
    std::string name;
    for (unsigned short const* p = szCollectionName; p && *p; ++p)
        name += static_cast<char>(*p);
    PDF::CFontProgram* const pProgram =
        PDF::CFontProgram::Create(pData.get(), szCollectionName ? name.c_str() : nullptr, false);
    EXPECT_NE(pProgram, nullptr) << path;
    if (!pProgram)
        return main;
    PDF::CFile* const pFile = creator.GetFile();
    // Glyph names in WinAnsi order: the code picks an index in g_iWinAnsiEncoding, and that index
    // picks the name in g_szGlyph. Code 0x41 ends up as "A".
    char const* names[256];
    for (int c = 0; c < 256; ++c)
        names[c] = PDF::g_szGlyph[PDF::g_iWinAnsiEncoding[c]];
    double const* const pWidths = pProgram->OnGetWidths();
    // Drops any map the program already holds, so that the one read below can only come from the
    // calls made here for the WinAnsi codes.
    std::free(pProgram->m_pCIDToGIDMap);
    pProgram->m_pCIDToGIDMap = nullptr;
    // A CID-keyed program has no glyph names: its glyphs are found by Unicode value.
    if (!pProgram->OnGetCIDToGIDMap(256, false, names)) {
        // The same WinAnsi table now indexes g_iUnicode instead of g_szGlyph, so both attempts
        // describe the same 256 codes and the map can be read the same way afterwards.
        wchar_t unicodes[256];
        for (int c = 0; c < 256; ++c)
            unicodes[c] = static_cast<wchar_t>(PDF::g_iUnicode[PDF::g_iWinAnsiEncoding[c]]);
        EXPECT_NE(pProgram->OnGetCIDToGIDMap(256, unicodes), nullptr);
    }
    // Takes the map away from the program: pointer and count are cleared, so the program keeps no
    // reference to memory that this function frees once the widths are done.
    uint16_t* const pMap = pProgram->m_pCIDToGIDMap;
    pProgram->m_pCIDToGIDMap = nullptr;
    pProgram->m_nCIDToGIDMap = 0;
    CObjectPtr const pWidthArray(new PDF::CArrayObject());
    // Codes 32 to 255 give 224 entries, which must agree with FirstChar and LastChar in the
    // dictionary below.
    for (int c = 32; c < 256; ++c) {
        int const g = pMap ? pMap[c] : 0;
        // A code with glyph 0 or 0xFFFF, or a program without widths, gets width 0. Otherwise the
        // value is rounded to the nearest integer by adding 0.5 and truncating: 634.6 becomes
        // 635.1 and then 635.
        pWidthArray->Add(Int(g > 0 && g < 0xFFFF && pWidths ? static_cast<int>(0.5 + pWidths[g]) : 0));
    }
    std::free(pMap);

    // The descriptor is an object of its own because the simple sub-fonts refer to this very
    // object; a test compares the pointers.
    CObjectPtr const pDescriptor = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pDescriptor->SetValueObject(Dict({{"Type", Name("FontDescriptor")},
                                      {"FontName", Name(szBaseFont)},
                                      {"Flags", Int(32)},
                                      {"FontBBox", Array({Int(-1021), Int(-463), Int(1793), Int(1232)})},
                                      {"ItalicAngle", Int(0)},
                                      {"Ascent", Int(928)},
                                      {"Descent", Int(-236)},
                                      {"CapHeight", Int(729)},
                                      {"StemV", Int(80)}}));
    if (bEmbed) {
        CObjectPtr const pFontFile = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        // Uses a fresh stream instead of pData, which the font program has already been given to
        // read.
        pFontFile->Encode(FileStream(path).get(), "FlateDecode", CObjectPtr());
        // Length1 is the length of the font program before compression, so it is taken from the
        // file and not from the encoded stream.
        pFontFile->AddEntry("Length1", Int(static_cast<long long>(vorlex_test::ReadFile(path).size())));
        pDescriptor->AddEntry("FontFile2", pFontFile);
    }
    CObjectPtr const pDictionary = pFile->CreateObject(0, 0, creator.GetObjStmCategory(PDF::CDocument::eKindResource));
    pDictionary->SetValueObject(Dict({{"Type", Name("Font")},
                                      {"Subtype", Name("TrueType")},
                                      {"BaseFont", Name(szBaseFont)},
                                      {"FirstChar", Int(32)},
                                      {"LastChar", Int(255)},
                                      {"Widths", pWidthArray},
                                      {"FontDescriptor", pDescriptor},
                                      {"Encoding", Name("WinAnsiEncoding")}}));
    // The lock has to be in place before any sub-font is requested, since sub-fonts of a locked
    // main font are expected to be locked as well and to wait for the end of the document.
    if (bLocked)
        pDictionary->Lock();
    main.pFont = PDF::CFont::Create(&creator, pDictionary);
    EXPECT_NE(main.pFont, nullptr);
    // No compound font has taken the program yet, so it must be deleted here. After the
    // constructor call below it belongs to the compound font and must not be deleted by this
    // function.
    if (!main.pFont) {
        delete pProgram;
        return main;
    }
    // Only the locked font is registered with the creator. The locking test expects
    // FinalizeDocument to unlock and write the sub-fonts made over such a font.
    if (bLocked)
        creator.Register(main.pFont);
    // 1252 is the key under which the main font itself is found. pData is the font file that Type
    // 0 sub-fonts are made from, whether or not the descriptor embeds it.
    main.pCompound = new CTestCompoundFont(main.pFont, 1252, pData.get(), szCollectionName, pProgram, true);
    return main;
}

// Looks at DejaVu Sans only; tests that need another font check for it on their own.
bool HaveFonts()
{
    return !vorlex_test::ReadFile(kDejaVu).empty();
}

// Flattens an array such as Differences into text, for example "140 /Sacute". An element that is
// neither integer nor name adds only a space, so it still shows up as a mismatch. The array must
// not be null.
std::string Elements(CObjectPtr const& pArray)
{
    std::string text;
    for (int i = 0; i < pArray->GetSize(); ++i) {
        CObjectPtr const p = pArray->GetAt(i);
        if (!text.empty())
            text += ' ';
        if (p->IsInteger())
            text += std::to_string(p->GetIntegerValue());
        else if (p->IsName())
            text += std::string("/") + p->GetName();
    }
    return text;
}

TEST(CreatorCompoundFont, MainFontUnderItsKeyAndCodePageBits)
{
    if (!HaveFonts())
        GTEST_SKIP() << "DejaVu Sans missing";
    CNewDocument<> doc;
    CMainFont const main = MakeMainFont(doc.creator, kDejaVu, "DejaVuSans", false, false);
    ASSERT_TRUE(main.pCompound);
    // The constructor ties the two together: the main font knows its compound font and key, and
    // asking for that key returns the main font itself rather than a new sub-font.
    EXPECT_EQ(main.pFont->GetCompoundFont(), main.pCompound);
    EXPECT_EQ(main.pFont->GetCompoundKey(), 1252);
    EXPECT_EQ(main.pCompound->GetFont(1252), main.pFont);
    // DejaVu Sans claims Latin 1, Latin 2, Cyrillic, Greek, Turkish, Baltic ... but no CJK.
    EXPECT_EQ(main.pCompound->m_nCodePageBits & 0x1FF, 0x1FFu);
    // The mask covers bits 17 to 20 of the code-page ranges, the ones for Japanese, simplified
    // Chinese, Korean and traditional Chinese.
    EXPECT_EQ(main.pCompound->m_nCodePageBits & (0xFu << 17), 0u);
}

// A program that cannot tell its code-page ranges answers all bits.
class CNoRangesProgram : public PDF::CFontProgram {
public:
    // Answers false and leaves pRanges untouched, so the bits the test sees can only come from the
    // fallback in the compound font.
    bool OnGetCpr(uint32_t* /*pRanges*/) override { return false; }
};

TEST(CreatorCompoundFont, AProgramWithoutCodePageRangesGivesAllBits)
{
    CNewDocument<> doc;
    PDF::CFont* const pFont = PDF::CFont::Create(
        &doc.creator, Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Helvetica")}}));
    ASSERT_TRUE(pFont);
    // The program is created with new because the compound font takes ownership of it. No font
    // file is given, which is enough here as no sub-font is requested.
    auto* const pCompound = new PDF::CCreatorCompoundFont(pFont, 1252, nullptr, nullptr, new CNoRangesProgram(), true);
    EXPECT_EQ(pCompound->m_nCodePageBits, 0xFFFFFFFFu);
}

TEST(CreatorCompoundFont, SimpleSubFontsDifferFromWinAnsiWhereTheirTableDoes)
{
    if (!HaveFonts())
        GTEST_SKIP() << "DejaVu Sans missing";
    CNewDocument<> doc;
    CMainFont const main = MakeMainFont(doc.creator, kDejaVu, "DejaVuSans", false, false);
    ASSERT_TRUE(main.pCompound);
    // The first request builds the sub-font; the second one below must return the same pointer, so
    // a code page has one font however often it is asked for.
    PDF::CFont* const pCentral = main.pCompound->GetFont(1250);
    ASSERT_NE(pCentral, nullptr);
    EXPECT_EQ(main.pCompound->GetFont(1250), pCentral);
    EXPECT_EQ(pCentral->GetCompoundKey(), 1250);
    EXPECT_EQ(pCentral->GetCompoundFont(), main.pCompound);
    // A CFont used as a CObjectPtr stands for its font dictionary, so the entries can be read
    // directly.
    CObjectPtr const& pDictionary = *pCentral;
    CObjectPtr const& pMain = *main.pFont;
    EXPECT_TRUE(pDictionary->GetEntry("Subtype")->NameIs("TrueType"));
    EXPECT_TRUE(pDictionary->GetEntry("BaseFont")->NameIs("DejaVuSans"));
    EXPECT_EQ(pDictionary->GetEntry("FirstChar")->GetIntegerValue(), 32);
    EXPECT_EQ(pDictionary->GetEntry("LastChar")->GetIntegerValue(), 255);
    EXPECT_EQ(pDictionary->GetEntry("Widths")->GetSize(), 224);
    // The same descriptor object, not a copy.
    EXPECT_EQ(pDictionary->GetEntry("FontDescriptor").get(), pMain->GetEntry("FontDescriptor").get());
    CObjectPtr const pEncoding = pDictionary->GetEntry("Encoding");
    EXPECT_TRUE(pEncoding->GetEntry("Type")->NameIs("Encoding"));
    EXPECT_TRUE(pEncoding->GetEntry("BaseEncoding")->NameIs("WinAnsiEncoding"));
    EXPECT_TRUE(pDictionary->GetEntry("ToUnicode")->IsStream());
    // Not locked: the main font is not, so the sub-font was written at once.
    EXPECT_FALSE(pDictionary->IsLocked());

    // Every code of the table whose name differs from WinAnsi's is in Differences at its
    // code, and no other; consecutive codes share one integer.
    std::string const differences = Elements(pEncoding->GetEntry("Differences"));
    // Rebuilds the expected array from the two encoding tables, in the text form that Elements
    // produces, so that the whole of Differences is compared and not just samples.
    std::string expected;
    // Starts at -2 so that no code can look like the successor of an earlier one: the first
    // difference always writes its integer.
    int nPrevious = -2;
    for (int c = 32; c < 256; ++c) {
        char const* const szName = PDF::g_szGlyph[PDF::g_iCP1250[c]];
        // A code without a WinAnsi name may decode to null or to an empty string. Both are turned
        // into .notdef so that strcmp has something to compare and a name from the 1250 table
        // counts as different.
        char const* szWinAnsi = PDF::CEncoding::m_winansi.Decode(c);
        if (!szWinAnsi || !*szWinAnsi)
            szWinAnsi = ".notdef";
        // Skips codes without a glyph in the 1250 table and codes with the same name in both. As
        // nPrevious is not updated, a skipped code ends the current run.
        if (!*szName || std::strcmp(szName, ".notdef") == 0 || std::strcmp(szName, szWinAnsi) == 0)
            continue;
        // An integer is written only where a run begins. Sacute at 140 and Tcaron at 141 give "140
        // /Sacute /Tcaron": 141 follows 140 directly and needs no integer.
        if (c != nPrevious + 1)
            expected += (expected.empty() ? "" : " ") + std::to_string(c);
        expected += std::string(" /") + szName;
        nPrevious = c;
    }
    EXPECT_EQ(differences, expected);
    // 0x8A is Scaron in both tables: no entry; 0x8C is Sacute in 1250 only.
    EXPECT_EQ(differences.find("/Scaron"), std::string::npos);
    // Finding the integer right before the name also shows that 140 begins a run, so code 139 is
    // not in Differences.
    EXPECT_NE(differences.find("140 /Sacute"), std::string::npos) << differences;
    // Widths: the program's width of the glyph of each code (Sacute is 635 units wide).
    CObjectPtr const pWidths = pDictionary->GetEntry("Widths");
    // Widths start at FirstChar, so the index is the code minus 32: 0x8C is 140 and its width is
    // element 108.
    EXPECT_EQ(pWidths->GetAt(0x8C - 32)->GetIntegerValue(), 635);
    EXPECT_EQ(pWidths->GetAt('A' - 32)->GetIntegerValue(), pMain->GetEntry("Widths")->GetAt('A' - 32)->GetIntegerValue());
}

// A simple sub-font shares the main font's descriptor and with it the font file: its
// kind is the main font's, in PDF/A-1 documents too; only a TrueType sub-font carries a
// ToUnicode map.
TEST(CreatorCompoundFont, SubFontKindFollowsTheMainFont)
{
    std::string const type1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    if (!HaveFonts() || vorlex_test::ReadFile(type1).empty())
        GTEST_SKIP() << "DejaVu Sans or URW base35 missing";
    // The three cases pair a main font type with a compliance level. A compliance of 0 asks for no
    // PDF/A level, which shows that the Type 1 result does not depend on PDF/A.
    struct {
        char const* szName;
        TPDFCompliance compliance;
        bool bType1;
    } const cases[] = {
        {"TrueTypeInPdfA1", ePDFA1b, false},
        {"Type1InPdfA1", ePDFA1b, true},
        {"Type1", 0, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CNewDocument<> doc(c.compliance);
        CMainFont main;
        if (c.bType1) {
            // MakeMainFont always writes a TrueType dictionary, so the Type 1 font is put together
            // here. It has no Widths of its own, which means the sub-font's widths have to come
            // from the font program.
            CObjectPtr const pDescriptor = doc.creator.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
            pDescriptor->SetValueObject(Dict({{"Type", Name("FontDescriptor")}, {"FontName", Name("NimbusSans-Regular")},
                                              {"Flags", Int(32)}}));
            main.pFont = PDF::CFont::Create(&doc.creator, Dict({{"Type", Name("Font")},
                                                                {"Subtype", Name("Type1")},
                                                                {"BaseFont", Name("NimbusSans-Regular")},
                                                                {"FontDescriptor", pDescriptor},
                                                                {"Encoding", Name("WinAnsiEncoding")}}));
            PDF::CByteStreamPtr const pData = FileStream(type1);
            ASSERT_TRUE(main.pFont);
            main.pCompound = new CTestCompoundFont(main.pFont, 1252, pData.get(), nullptr,
                                                   PDF::CFontProgram::Create(pData.get(), nullptr, false), true);
        } else {
            main = MakeMainFont(doc.creator, kDejaVu, "DejaVuSans", false, false);
        }
        ASSERT_TRUE(main.pCompound);
        PDF::CFont* const pSub = main.pCompound->GetFont(1250);
        ASSERT_NE(pSub, nullptr);
        EXPECT_TRUE((*pSub)->GetEntry("Subtype")->NameIs(c.bType1 ? "Type1" : "TrueType"));
        // Checks both directions: the TrueType sub-font must have a ToUnicode stream and the Type
        // 1 sub-font must not.
        EXPECT_EQ((*pSub)->GetEntry("ToUnicode")->IsStream(), !c.bType1);
        EXPECT_EQ((*pSub)->GetEntry("Widths")->GetSize(), 224);
        // The program's width of Sacute reached through the name.
        EXPECT_GT((*pSub)->GetEntry("Widths")->GetAt(0x8C - 32)->GetIntegerValue(), 0);
    }
}

TEST(CreatorCompoundFont, SubFontsOfALockedMainFontWaitForTheDocument)
{
    if (!HaveFonts())
        GTEST_SKIP() << "DejaVu Sans missing";
    CNewDocument<> doc;
    CMainFont const main = MakeMainFont(doc.creator, kDejaVu, "DejaVuSans", false, true);
    ASSERT_TRUE(main.pCompound);
    PDF::CFont* const pGreek = main.pCompound->GetFont(1253);
    // -1 is a key like the code pages: it gets a simple sub-font of its own, locked and later
    // written in the same way, and the font keeps -1 as its key.
    PDF::CFont* const pSymbols = main.pCompound->GetFont(-1);
    ASSERT_TRUE(pGreek && pSymbols);
    EXPECT_TRUE((*pGreek)->IsLocked());
    EXPECT_TRUE((*pSymbols)->IsLocked());
    EXPECT_EQ(pSymbols->GetCompoundKey(), -1);
    // The sub-fonts are not stored by the test. Finishing the document has to reach them through
    // the registered main font, unlock them and write them.
    EXPECT_TRUE(doc.creator.FinalizeDocument());
    EXPECT_FALSE((*pGreek)->IsLocked());
    EXPECT_FALSE((*pSymbols)->IsLocked());
}

// A sub-font that cannot be written does not keep the others unwritten: every one is
// tried and the answer is false.
TEST(CreatorCompoundFont, AFailedStoreDoesNotStopTheOtherSubFonts)
{
    if (!HaveFonts())
        GTEST_SKIP() << "DejaVu Sans missing";
    CNewDocument<> doc;
    CMainFont const main = MakeMainFont(doc.creator, kDejaVu, "DejaVuSans", false, true);
    ASSERT_TRUE(main.pCompound);
    // Keys in the order the compound font walks them: the failing one first.
    PDF::CFont* const pSymbols = main.pCompound->GetFont(-1);
    // The keys -1, 874 and 1251 rise in this order, so two sub-fonts still follow the failing one
    // and would stay locked if the walk stopped early.
    PDF::CFont* const pThai = main.pCompound->GetFont(874);
    PDF::CFont* const pCyrillic = main.pCompound->GetFont(1251);
    ASSERT_TRUE(pSymbols && pThai && pCyrillic);
    // Held twice: the one unlock leaves it locked, and a locked object cannot be stored.
    (*pSymbols)->Lock();
    // The capture has to exist before the call below, as it counts the error messages logged while
    // it is alive.
    vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::error);
    // Called directly instead of through FinalizeDocument, so the test sees this function's own
    // return value.
    EXPECT_FALSE(main.pCompound->UnlockAndStore());
    EXPECT_EQ(log.Count("could not be written"), 1);
    // Locks are counted: GetFont left one and the test added another, so the single unlock goes
    // from 2 to 1 and the object remains locked.
    EXPECT_TRUE((*pSymbols)->IsLocked());
    EXPECT_FALSE((*pThai)->IsLocked());
    EXPECT_FALSE((*pCyrillic)->IsLocked());
    (*pSymbols)->Unlock();
    // With the second lock gone the same object can be written, so the failed attempt did not
    // spoil it.
    EXPECT_TRUE((*pSymbols)->Store(true));
}

TEST(CreatorCompoundFont, Type0KeysAndPdfA1)
{
    if (!HaveFonts())
        GTEST_SKIP() << "DejaVu Sans missing";
    // nKey is the key asked for and nStoredKey the one the font is kept under. They differ where
    // the request falls back to the Identity-H font: 12345 ends up under 0, and so does 932 in a
    // PDF/A-1 document.
    struct {
        char const* szName;
        TPDFCompliance compliance;
        int nKey;
        char const* szEncoding;
        int nStoredKey;
    } const cases[] = {
        {"Japanese", 0, 932, "UniJIS-UCS2-H", 932},
        {"Chinese", 0, 936, "UniGB-UCS2-H", 936},
        {"Korean", 0, 949, "UniKS-UCS2-H", 949},
        {"Traditional", 0, 950, "UniCNS-UCS2-H", 950},
        {"Identity", 0, 0, "Identity-H", 0},
        {"OtherKey", 0, 12345, "Identity-H", 0},
        {"JapaneseUnderPdfA1", ePDFA1b, 932, "Identity-H", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CNewDocument<> doc(c.compliance);
        CMainFont const main = MakeMainFont(doc.creator, kDejaVu, "DejaVuSans", false, false);
        ASSERT_TRUE(main.pCompound);
        PDF::CFont* const pFont = main.pCompound->GetFont(c.nKey);
        ASSERT_NE(pFont, nullptr);
        EXPECT_TRUE(pFont->IsCID());
        EXPECT_TRUE((*pFont)->GetEntry("Encoding")->NameIs(c.szEncoding));
        EXPECT_EQ(pFont->GetCompoundKey(), c.nStoredKey);
        EXPECT_EQ(pFont->GetCompoundFont(), main.pCompound);
        // Comparing with a vector of one element checks two things: the factory ran once, and its
        // identity flag was set exactly when the font is kept under key 0.
        EXPECT_EQ(main.pCompound->m_identity, std::vector<bool>{c.nStoredKey == 0});
        // Later requests, and the key-0 font for every other key, come from the map.
        EXPECT_EQ(main.pCompound->GetFont(c.nKey), pFont);
        if (c.nStoredKey == 0) {
            EXPECT_EQ(main.pCompound->GetFont(0), pFont);
            EXPECT_EQ(main.pCompound->GetFont(4242), pFont);
        }
        // Checked after the repeated requests, so a second call of the factory for any of these
        // keys would show here.
        EXPECT_EQ(main.pCompound->m_nType0Made, 1);
    }
}

TEST(CreatorCompoundFont, NothingIsMadeOutsideACreatorOrWithoutAFontFile)
{
    if (!HaveFonts())
        GTEST_SKIP() << "DejaVu Sans missing";
    // A plain document: no sub-fonts.
    vorlex_test::CRecordingHandler handler;
    // A plain CDocument rather than a creator. The compound font over it gets a valid font file
    // and program, so the missing creator is the only reason for the null results.
    PDF::CDocument plain(&handler);
    ASSERT_TRUE(plain.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(),
                             -1, 0, nullptr, nullptr, PDF::CString(), false));
    PDF::CFont* const pPlain = PDF::CFont::Create(
        &plain, Dict({{"Type", Name("Font")}, {"Subtype", Name("TrueType")}, {"BaseFont", Name("DejaVuSans")}}));
    PDF::CByteStreamPtr const pData = FileStream(kDejaVu);
    auto* const pOutside = new PDF::CCreatorCompoundFont(
        pPlain, 1252, pData.get(), nullptr, PDF::CFontProgram::Create(pData.get(), nullptr, false), true);
    EXPECT_EQ(pOutside->GetFont(1251), nullptr);
    EXPECT_EQ(pOutside->GetFont(0), nullptr);
    // The main font is still found under its own key, although no sub-font can be made.
    EXPECT_EQ(pOutside->GetFont(1252), pPlain);

    // Without a font file no Type 0 sub-font, and nothing kept for the key.
    CNewDocument<> doc;
    PDF::CFont* const pMain = PDF::CFont::Create(
        &doc.creator, Dict({{"Type", Name("Font")}, {"Subtype", Name("TrueType")}, {"BaseFont", Name("DejaVuSans")}}));
    // Only the font file is null; the program is a real one. That separates a missing file from a
    // missing program.
    auto* const pNoFile = new CTestCompoundFont(pMain, 1252, nullptr, nullptr,
                                                PDF::CFontProgram::Create(pData.get(), nullptr, false), true);
    EXPECT_EQ(pNoFile->GetFont(932), nullptr);
    // The request ends before the factory is called at all, which the counter shows by staying at
    // 0.
    EXPECT_EQ(pNoFile->m_nType0Made, 0);
    // A Type 0 font the factory cannot make (its font file holds no font) leaves nothing
    // in the map: a later request tries again.
    PDF::CFont* const pOther = PDF::CFont::Create(
        &doc.creator, Dict({{"Type", Name("Font")}, {"Subtype", Name("TrueType")}, {"BaseFont", Name("DejaVuSans")}}));
    // 4096 bytes of 'x' are no font, while the program passed along is valid. The failure
    // therefore arises in the real factory, not in the constructor.
    std::string const noFont(4096, 'x');
    PDF::CByteStreamPtr const pNoFont(new RUV::CMemoryStream(noFont.data(), noFont.size()));
    auto* const pBadFile = new CTestCompoundFont(pOther, 1252, pNoFont.get(), nullptr,
                                                 PDF::CFontProgram::Create(pData.get(), nullptr, false), true);
    pBadFile->m_bStandIn = false;
    EXPECT_EQ(pBadFile->GetFont(0), nullptr);
    pBadFile->m_bStandIn = true;
    EXPECT_NE(pBadFile->GetFont(0), nullptr);
    EXPECT_EQ(pBadFile->m_nType0Made, 1);
    // The real factory over the real font file: an embedded Identity-H font.
    CMainFont const main = MakeMainFont(doc.creator, kDejaVu, "DejaVuSans", false, false);
    ASSERT_TRUE(main.pCompound);
    // The main font does not embed its file here, so the Type 0 font has to be built from the
    // stream handed to the compound font.
    main.pCompound->m_bStandIn = false;
    PDF::CFont* const pIdentity = main.pCompound->GetFont(0);
    ASSERT_NE(pIdentity, nullptr);
    EXPECT_TRUE((*pIdentity)->GetEntry("Encoding")->NameIs("Identity-H"));
    EXPECT_EQ(main.pCompound->m_nType0Made, 0);
}

// Text of several scripts through ShowTextEx over the compound font of a main font:
// the peers read back the text and list the sub-fonts.
TEST(CreatorCompoundFont, TextOfSeveralScriptsReadsBack)
{
    if (!HaveFonts() || !HavePeers() || !vorlex_test::HaveTool("pdftotext") || !vorlex_test::HaveTool("pdffonts") ||
        !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "fonts, qpdf, poppler or mutool missing";
    struct {
        char const* szName;
        std::string path;
        char16_t const* szCollectionName;
        char const* szBaseFont;
        bool bEmbed;
        std::u16string text;
        std::string utf8;
        // Names expected from pdffonts, in its order and without subset tags. The first case lists
        // four: the main font plus one sub-font each for Cyrillic, Greek and the Polish l with
        // stroke. The main font is expected even where the text uses none of its codes, as in the
        // Japanese case.
        std::vector<std::string> fonts;
    } const cases[] = {
        {"LatinCyrillicGreekCentral", kDejaVu, nullptr, "DejaVuSans", true,
         u"Hello \u041F\u0440\u0438\u0432\u0435\u0442 \u0393\u03B5\u03B9\u03AC \u017D\u0142",
         "Hello \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xC5\xBD\xC5\x82",
         {"DejaVuSans", "DejaVuSans", "DejaVuSans", "DejaVuSans"}},
        // The main font of a program with CJK code pages: Japanese goes to UniJIS-UCS2-H.
        {"Japanese", kCJK, u"NotoSansCJKjp-Regular", "NotoSansCJKjp-Regular", false, u"\u6771\u4EAC",
         "\xE6\x9D\xB1\xE4\xBA\xAC", {"NotoSansCJKjp-Regular", "NotoSansCJKjp-Regular-UniJIS-UCS2-H"}},
        {"Thai", kThai, nullptr, "NotoSansThai-Regular", true, u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
         "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
         {"NotoSansThai-Regular", "NotoSansThai-Regular"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        // A missing Thai or CJK font is a failure rather than a skip, but the remaining cases
        // still run.
        if (vorlex_test::ReadFile(c.path).empty()) {
            ADD_FAILURE() << c.path << " missing";
            continue;
        }
        CNewDocument<> doc;
        // The main font is locked, so fonts made during ShowTextEx are still open while text is
        // added and are finished with the document. The cast only changes the type name, as both
        // are 16-bit units.
        CMainFont const main = MakeMainFont(doc.creator, c.path, c.szBaseFont, c.bEmbed, true,
                                            reinterpret_cast<unsigned short const*>(c.szCollectionName));
        ASSERT_TRUE(main.pCompound);
        CObjectPtr const pResources(new PDF::CDictionaryObject());
        RUV::CObjectPtr<RUV::CMemoryStream> const pContent(new RUV::CMemoryStream());
        {
            // The generator lives in its own block so that it is finished and destroyed before its
            // content stream is read back.
            PDF::CContentGeneratorEx gen(&doc.creator, pResources, pContent.get());
            gen.SetFont(main.pFont);
            gen.SetFontSize(24);
            gen.BeginText();
            gen.SetTextPosition(40, 700);
            EXPECT_TRUE(gen.ShowTextEx(reinterpret_cast<unsigned short const*>(c.text.c_str()), nullptr, -1, true));
            gen.EndText();
            gen.EndStream();
        }
        // Writing left the stream at its end; without the rewind the read below would start there.
        pContent->Seek(0);
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pContent.get());
        CObjectPtr const pContents = doc.creator.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        PDF::CByteStreamPtr const pData(new RUV::CMemoryStream(bytes.data(), bytes.size()));
        pContents->Encode(pData.get(), "FlateDecode", CObjectPtr());
        // The test adds no page itself: it uses the first one in the page tree, which the new
        // document must already have.
        CObjectPtr const pPage = doc.creator.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
        pPage->AddEntry("Resources", pResources);
        pPage->AddEntry("Contents", pContents);
        std::string const path = doc.Write(std::string("compound-") + c.szName + ".pdf");
        SCOPED_TRACE(path);
        ExpectClean(path);

        // Standard error is merged into the result, so a warning from the tool also fails the
        // comparison. The form feed is what pdftotext puts after each page.
        std::string const raw = RunCommand("pdftotext -raw " + ShellQuote(path) + " - 2>&1");
        EXPECT_EQ(raw, c.utf8 + "\n\f");
        std::string const mu = RunCommand("mutool draw -q -F txt " + ShellQuote(path) + " 2>/dev/null");
        // Only the first line is compared. If there is no line break at all, find returns npos and
        // substr yields the whole output.
        EXPECT_EQ(mu.substr(0, mu.find('\n')), c.utf8);
        // One line per font in pdffonts' listing after the two header lines. An embedded
        // program is subset once for all the fonts that share it: one tag for all of them.
        std::string const listing = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
        std::vector<std::string> fonts;
        std::vector<std::string> tags;
        size_t at = 0;
        for (int nLine = 0; at < listing.size(); ++nLine) {
            size_t const end = listing.find('\n', at);
            // For a last line without a line break, end is npos and the length becomes very large;
            // substr cuts it at the end of the listing.
            std::string const line = listing.substr(at, end - at);
            if (nLine >= 2 && !line.empty()) {
                std::string name = line.substr(0, line.find(' '));
                // A subset name has six letters and a plus sign before the font name, as in
                // ABCDEF+DejaVuSans. Requiring more than 7 characters ensures that something is
                // left after the tag is removed.
                if (name.size() > 7 && name[6] == '+') {
                    tags.push_back(name.substr(0, 6));
                    name = name.substr(7);
                }
                fonts.push_back(name);
            }
            at = end == std::string::npos ? listing.size() : end + 1;
        }
        EXPECT_EQ(fonts, c.fonts) << listing;
        if (c.bEmbed) {
            // Expects one tag per font, all equal to the first. If no font had a tag, the expected
            // list would hold empty strings while tags is empty, so the check fails instead of
            // passing unnoticed.
            EXPECT_EQ(tags, std::vector<std::string>(c.fonts.size(), tags.empty() ? "" : tags[0])) << listing;
        }
    }
}

} // namespace
