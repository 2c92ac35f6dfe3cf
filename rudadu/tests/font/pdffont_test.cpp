// Font objects over font dictionaries: creation by kind and the one-object-per-dictionary
// cache, base-font names, the symbolic test, the nearest standard font, simple-font
// widths and space widths, descriptor and font-file keys, program merging; code range
// lists; ToUnicode maps parsed from CMaps and written back; the document's standard
// fonts, checked with qpdf and pdffonts.
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <array>
#include <regex>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfdoctest;
using vorlex_test::U16;

namespace {

// A new document on a memory stream.
struct CNewDocument {
    // Declared before the document, which is built with its address and must be destroyed first.
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CNewDocument()
    {
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
    // An indirect object of the document's file holding the dictionary's entries.
    CObjectPtr Indirect(CObjectPtr const& pDictionary)
    {
        // Walks the entries by index from GetBegin to GetEnd with GetNext and adds each to the new
        // object. Unlike a direct dictionary the result has an identity of its own, so one
        // descriptor or font file can be put into several fonts.
        CObjectPtr const p = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        for (int i = pDictionary->GetBegin(); i != pDictionary->GetEnd(); i = pDictionary->GetNext(i))
            p->AddEntry(pDictionary->GetKey(i), pDictionary->GetValue(i));
        return p;
    }
};

// Builds a direct font dictionary with the least a test needs. A null argument leaves its entry
// out, and callers add encodings, widths and descriptors before they hand it to CFont::Create.
CObjectPtr SimpleFont(char const* szSubtype, char const* szBase)
{
    CObjectPtr p = Dict({{"Type", Name("Font")}});
    if (szSubtype)
        p->AddEntry("Subtype", Name(szSubtype));
    if (szBase)
        p->AddEntry("BaseFont", Name(szBase));
    return p;
}

std::string Utf8(unsigned short const* sz)
{
    return vorlex_test::Utf8(sz);
}

// The caller owns the map, hence the unique_ptr at most calls. Null comes back when the text gives
// no usable map, as for an empty text without an encoding.
CToUnicode* Parse(std::string const& text, CEncoding* pEncoding, bool bStrict = false)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream(new RUV::CMemoryStream(text.data(), text.size()));
    return CToUnicode::Create(pStream, pEncoding, bStrict);
}

std::u16string Text(IToUnicode const& map, int nKey)
{
    // The buffer is larger than the 32 units a map keeps for one code. A string that was not cut
    // would show as longer than 32 here, and the count is capped so that nothing past the array is
    // read.
    unsigned short units[40];
    unsigned long const n = map.GetUnicodes(static_cast<unsigned short>(nKey), units, 40);
    return std::u16string(units, units + std::min<unsigned long>(n, 40));
}

// Passes no set of used codes, so nCount alone bounds the codes asked for: 250 in the block test,
// 0x2000 for two-byte codes.
std::string Written(CToUnicode const& map, char16_t const* szName, int nCount = 0, bool bSkip = false)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    U16 const name = vorlex_test::U(szName);
    EXPECT_TRUE(map.WriteToUnicode(pStream.get(), name.c_str(), nullptr, nCount, bSkip));
    return Bytes(pStream.get());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Creation

TEST(PdfFont, CreateChoosesTheClassBySubtype)
{
    CNewDocument d;
    struct SCase {
        char const* szSubtype;
        bool bDescendants;
        int nType;
        bool bCID;
    };
    // Two rows go against what the subtype suggests: TrueType with DescendantFonts becomes a
    // composite font, and the unknown Foo is treated as Type 1. CIDFontType2 reports the TrueType
    // kind and is a CID font all the same, so kind and CID have to be asked separately.
    SCase const cases[] = {{"Type1", false, CFont::eType1, false},       {"MMType1", false, CFont::eType1, false},
                           {"TrueType", false, CFont::eTrueType, false}, {"Type3", false, CFont::eType3, false},
                           {"CIDFontType0", false, CFont::eCIDType0, true}, {"CIDFontType2", false, CFont::eTrueType, true},
                           {"TrueType", true, 0, true},                  {"Foo", false, CFont::eType1, false}};
    for (auto const& c : cases) {
        CObjectPtr p = SimpleFont(c.szSubtype, "Helvetica");
        // The array is empty, so its presence alone selects the class. With no descendant to ask,
        // the composite font reports kind 0.
        if (c.bDescendants)
            p->AddEntry("DescendantFonts", Array({}));
        CFont* pFont = CFont::Create(&d.document, p);
        ASSERT_TRUE(pFont) << c.szSubtype;
        EXPECT_EQ(pFont->GetType(), c.nType) << c.szSubtype;
        EXPECT_EQ(pFont->IsCID(), c.bCID) << c.szSubtype;
        if (c.bDescendants) {
            EXPECT_TRUE(dynamic_cast<CType0Font*>(pFont));
        }
    }
    // Captured from here on, so the message can come from the next call and not from the rows
    // above. A dictionary with a Type but no subtype is refused with null; one with an Encoding
    // and nothing else is still taken as Type 1.
    vorlex_test::CLogCapture log({"rudadu"});
    EXPECT_EQ(CFont::Create(&d.document, Dict({{"Type", Name("Font")}})), nullptr);
    EXPECT_TRUE(log.Contains("Unimplemented font type"));
    EXPECT_TRUE(dynamic_cast<CType1Font*>(CFont::Create(&d.document, Dict({{"Encoding", Name("WinAnsiEncoding")}}))));
}

TEST(PdfFont, OneObjectPerDictionary)
{
    CNewDocument d;
    // An indirect object is known by its identity, so asking twice must give the same font.
    CObjectPtr const pIndirect = d.Indirect(SimpleFont("Type1", "Helvetica"));
    CFont* pFirst = CFont::Create(&d.document, pIndirect);
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(CFont::Create(&d.document, pIndirect), pFirst);
    // Each SimpleFont call makes a new direct dictionary, so the equal results below show that
    // direct dictionaries are matched by content. The Courier one differs in the name alone and
    // gets a font of its own.
    CFont* pDirect = CFont::Create(&d.document, SimpleFont("Type1", "Times-Roman"));
    EXPECT_EQ(CFont::Create(&d.document, SimpleFont("Type1", "Times-Roman")), pDirect);
    EXPECT_NE(CFont::Create(&d.document, SimpleFont("Type1", "Courier")), pDirect);
    // User data of another kind is never taken for a font.
    CObjectPtr const pOther = d.Indirect(SimpleFont("Type1", "Courier"));
    int nDummy = 0;
    // Puts a pointer that is no font into the object's user data. A Create that cast whatever it
    // finds there would return the address of nDummy.
    pOther->SetUserData(&nDummy);
    CFont* pFont = CFont::Create(&d.document, pOther);
    ASSERT_TRUE(pFont);
    EXPECT_NE(static_cast<void*>(pFont), static_cast<void*>(&nDummy));
}

TEST(PdfFont, BaseFontNames)
{
    CNewDocument d;
    struct SCase {
        char const* szBase;
        char const* szDisplay;
        char const* szUTF8;
    };
    // The display name drops what stands before the last plus sign and writes a space as #20. The
    // UTF-8 name drops a tag of six letters and no other: ABCDEF+Arial becomes Arial, while
    // AB+Arial stays whole. A plus at the end has nothing after it and is kept by both.
    SCase const cases[] = {{"ABCDEF+Times New Roman", "Times#20New#20Roman", "Times New Roman"},
                           {"A+B+Arial", "Arial", "A+B+Arial"},
                           {"Arial+", "Arial+", "Arial+"},
                           {"ABCDEF+Arial", "Arial", "Arial"},
                           {"AB+Arial", "Arial", "AB+Arial"}};
    for (auto const& c : cases) {
        CFont* pFont = CFont::Create(&d.document, SimpleFont("Type1", c.szBase));
        ASSERT_TRUE(pFont);
        char sz[256];
        pFont->GetFontName(sz, sizeof sz);
        EXPECT_STREQ(sz, c.szDisplay);
        pFont->GetFontNameUTF8(sz, sizeof sz);
        EXPECT_STREQ(sz, c.szUTF8);
    }
    // Not UTF-8: WinAnsiEncoding maps 0xE9; 0x81 is unmapped there, so PDFDocEncoding
    // maps the whole name; 0x9F maps in neither.
    CFont* pLatin = CFont::Create(&d.document, SimpleFont("Type1", "Caf\xE9"));
    // Byte 0xE9 alone is no valid UTF-8; read as WinAnsiEncoding it is U+00E9, which UTF-8 writes
    // as C3 A9.
    EXPECT_EQ(Utf8(pLatin->GetBaseFont()), "Caf\xC3\xA9");
    // Bytes that WinAnsiEncoding leaves unmapped, and of those one that PDFDocEncoding
    // maps and one that it does not.
    unsigned short u[2];
    // The codes are searched for in the tables, so the test needs no fixed byte. A value left at
    // -1 means that no such byte exists, and its check is skipped.
    int nPdfDoc = -1, nNeither = -1;
    for (int b = 0x80; b < 0x100; ++b) {
        // A byte counts as mapped when the encoding gives one unit and that unit is not 0.
        if (CEncoding::m_winansi.GetUnicodes(static_cast<unsigned short>(b), u, 2) == 1 && u[0] != 0)
            continue;
        bool const bPdfDoc = CEncoding::m_pdfdoc.GetUnicodes(static_cast<unsigned short>(b), u, 2) == 1 && u[0] != 0;
        (bPdfDoc ? nPdfDoc : nNeither) = b;
    }
    // One byte that neither encoding maps spoils the whole name: the A before it is not kept, and
    // the font is called Unknown.
    if (nNeither >= 0) {
        std::string const name = std::string("A") + static_cast<char>(nNeither);
        EXPECT_EQ(Utf8(CFont::Create(&d.document, SimpleFont("Type1", name.c_str()))->GetBaseFont()), "Unknown");
    }
    if (nPdfDoc >= 0) {
        std::string const name = std::string("A") + static_cast<char>(nPdfDoc);
        // The search loop overwrote u on its later rounds, so the unit of the chosen byte is
        // fetched again before the comparison.
        CEncoding::m_pdfdoc.GetUnicodes(static_cast<unsigned short>(nPdfDoc), u, 2);
        U16 const base(CFont::Create(&d.document, SimpleFont("Type1", name.c_str()))->GetBaseFont());
        ASSERT_EQ(base.size(), 2u);
        EXPECT_EQ(base[1], u[0]);
    }
    // Without a BaseFont the Name entry stands in for it.
    CFont* pNameless = CFont::Create(&d.document, Dict({{"Subtype", Name("Type1")}, {"Name", Name("F1")}}));
    EXPECT_STREQ(pNameless->_GetBaseFont(), "F1");
}

TEST(PdfFont, SymbolicTestAndNearestStandardFont)
{
    CNewDocument d;
    struct SCase {
        char const* szBase;
        bool bEncoding;
        int nFlags; // -1: no descriptor
        bool bSymbolic;
    };
    // The rows show an order of precedence. A descriptor's flags come first: Symbol with flag 32
    // is not symbolic, Foo with flag 4 is. Without a descriptor the name of a standard font
    // decides, after its tag is dropped. An unknown name without any encoding is taken as
    // symbolic, with one it is not.
    SCase const cases[] = {{"Symbol", true, -1, true},       {"ABCDEF+ZapfDingbats", true, -1, true},
                           {"Arial", false, -1, false},      {"Foo", false, -1, true},
                           {"Foo", true, -1, false},         {"Foo", true, 4, true},
                           {"Symbol", false, 32, false}};
    for (auto const& c : cases) {
        CObjectPtr p = SimpleFont("Type1", c.szBase);
        if (c.bEncoding)
            p->AddEntry("Encoding", Name("WinAnsiEncoding"));
        if (c.nFlags >= 0)
            p->AddEntry("FontDescriptor", Dict({{"Flags", Int(c.nFlags)}}));
        CFont* pFont = CFont::Create(&d.document, p);
        EXPECT_EQ(pFont->IsSymbolic(), c.bSymbolic) << c.szBase;
    }
    // A TrueType font with WinAnsiEncoding and a program that cannot be read: false.
    CObjectPtr pTT = SimpleFont("TrueType", "Foo");
    // The symbolic flag is set here as well, and yet the answer must be false: for a TrueType font
    // with this encoding the flag alone does not settle it.
    pTT->AddEntry("Encoding", Name("WinAnsiEncoding"));
    pTT->AddEntry("FontDescriptor", Dict({{"Flags", Int(4)}}));
    EXPECT_FALSE(CFont::Create(&d.document, pTT)->IsSymbolic());

    struct SNear {
        char const* szBase;
        int nFlags;
        int nIndex;
    };
    // A name that says enough wins over flags of 0, as in Arial,BoldItalic or MyDingbats. Foo says
    // nothing, so the flags choose: 1 is fixed pitch and gives entry 0, 2 | 64 is serif and italic
    // and gives entry 11, and no flag gives entry 4.
    SNear const nears[] = {{"Arial,BoldItalic", 0, 6}, {"CenturyGothic", 0, 12}, {"Foo", 0, 4},
                           {"Foo", 1, 0},              {"Foo", 2 | 64, 11},      {"MyDingbats", 0, 13}};
    for (auto const& n : nears) {
        CObjectPtr p = SimpleFont("Type1", n.szBase);
        p->AddEntry("FontDescriptor", Dict({{"Flags", Int(n.nFlags)}}));
        CFont* pFont = CFont::Create(&d.document, p);
        // Both pointers lie in the table of standard fonts, so their difference is the index of
        // the entry.
        EXPECT_EQ(pFont->GetNearestStandardFont() - g_StandardFont, n.nIndex) << n.szBase;
    }
}

// ---------------------------------------------------------------------------------------
// Simple fonts

TEST(PdfFont, WidthsFromMetricsAndWidths)
{
    CNewDocument d;
    // Without a Widths array the built-in metrics of the standard font answer.
    CFont* pHelvetica = CFont::Create(&d.document, SimpleFont("Type1", "Helvetica"));
    EXPECT_EQ(pHelvetica->GetW0('A'), 667);
    EXPECT_EQ(pHelvetica->GetW0(' '), 278);
    EXPECT_EQ(pHelvetica->GetSpaceWidth(), 278);

    // Widths override every code; FirstChar 32 with three elements.
    CObjectPtr p = SimpleFont("Type1", "Helvetica");
    // The three elements belong to codes 32, 33 and 34. Code 35 and the letter A lie outside and
    // give 0: once Widths exists, the metrics with their 667 for A are no longer asked, not even
    // for codes the array leaves out.
    p->AddEntry("FirstChar", Int(32));
    p->AddEntry("Widths", Array({Int(100), Int(200), Int(300)}));
    CFont* pWidths = CFont::Create(&d.document, p);
    EXPECT_EQ(pWidths->GetW0(32), 100);
    EXPECT_EQ(pWidths->GetW0(34), 300);
    EXPECT_EQ(pWidths->GetW0(35), 0);
    EXPECT_EQ(pWidths->GetW0('A'), 0);

    CObjectPtr pMissing = SimpleFont("Type1", "Foo");
    pMissing->AddEntry("FirstChar", Int(65));
    // LastChar cuts the array: 500 and 600 go to codes 65 and 66, the 700 is not used, and code 67
    // falls to MissingWidth with 42.
    pMissing->AddEntry("LastChar", Int(66));
    pMissing->AddEntry("Widths", Array({Int(500), Int(600), Int(700)}));
    pMissing->AddEntry("FontDescriptor", Dict({{"MissingWidth", Int(42)}}));
    CFont* pFoo = CFont::Create(&d.document, pMissing);
    EXPECT_EQ(pFoo->GetW0(65), 500);
    EXPECT_EQ(pFoo->GetW0(66), 600);
    EXPECT_EQ(pFoo->GetW0(67), 42);

    // A subset tag is no synonym: the nearest standard font (Times-Bold) gives widths.
    CFont* pTagged = CFont::Create(&d.document, SimpleFont("Type1", "ABCDEF+Times-Bold"));
    EXPECT_EQ(pTagged->GetW0('A'), 722);
    // "nullptr" is no encoding: the standard font's own.
    CObjectPtr pNull = SimpleFont("Type1", "Courier");
    pNull->AddEntry("Encoding", Name("nullptr"));
    CFont* pCourier = CFont::Create(&d.document, pNull);
    EXPECT_STREQ(pCourier->GetEncoding()->GetName(), "StandardEncoding");
    EXPECT_EQ(pCourier->GetW0('A'), 600);
}

// Fonts with equal encodings and widths hold one copy of them, fonts with other ones do
// not mix with them, one document's fonts going leaves another's intact, and a font lets
// its parsed dictionary go once it has read encoding, widths and ToUnicode map (reading
// it again when asked for).
TEST(PdfFont, EqualTablesAreSharedAndDictionariesLetGo)
{
    if (vorlex_test::Python().empty())
        GTEST_SKIP() << "no python3 for the fixture script";
    std::string const path = vorlex_test::ScratchPath("shared_tables.pdf");
    int nStatus = 0;
    // The script's mode and the number of fonts. With 100 fonts to a page, 120 of them fill one
    // page and start a second.
    std::string const out = vorlex_test::RunCommand("/usr/bin/python3 " +
                                                        vorlex_test::ShellQuote(vorlex_test::SourceDir() +
                                                                                "/pdffont_bench_fixtures.py") +
                                                        " many " + vorlex_test::ShellQuote(path) + " 120",
                                                    &nStatus);
    ASSERT_EQ(nStatus, 0) << out;
    // Font i of the file is /F(i % 100) of page i / 100 + 1; its Differences name code
    // 97 "a(i % 50)", its ToUnicode maps 0x41 to U+0391 + i % 20.
    struct CRead {
        // Values copied out of a font, not pointers into it, so that they can be compared after
        // the other document and its fonts are gone.
        std::string m_base;
        std::string m_a97;
        double m_dWidth;
        unsigned short m_nUnicode;
    };
    // Font 107, for example, is /F7 of page 2. The entry is handed out on request so that the
    // caller can look at the object behind it after the font was read.
    auto const fontOf = [](CDocument& document, int i, CObjectPtr* pEntry) {
        CObjectPtr const p = document.GetPage(i / 100 + 1)->GetEntry("Resources")->GetEntry("Font")->GetEntry(
            ("F" + std::to_string(i % 100)).c_str());
        if (pEntry)
            *pEntry = p;
        return CFont::Create(&document, p);
    };
    // Touches encoding, widths and ToUnicode map. All three are needed before the font's
    // dictionary can be let go, so a check of IsLoaded has to come after this call.
    auto const read = [](CFont* pFont) {
        unsigned short u = 0;
        pFont->GetToUnicode()->GetUnicodes(0x41, &u, 1);
        return CRead{Utf8(pFont->GetBaseFont()), pFont->GetEncoding()->Decode(97), pFont->GetWidths()[40], u};
    };
    // The cast to a reference throws when the encoding is of another class, so a wrong kind cannot
    // pass unnoticed.
    auto const simple = [](CFont* pFont) -> CSimpleEncoding const& {
        return dynamic_cast<CSimpleEncoding const&>(*pFont->GetEncoding());
    };

    vorlex_test::CRecordingHandler handlerA;
    vorlex_test::CRecordingHandler handlerB;
    // On the heap, so that this document can end in the middle of the test while the other one
    // lives on.
    auto pA = std::make_unique<CDocument>(&handlerA);
    CDocument b(&handlerB);
    ASSERT_TRUE(pA->Open(ReadStream(path), CTextString(), false));
    ASSERT_TRUE(b.Open(ReadStream(path), CTextString(), false));
    std::vector<CRead> before;
    for (int i = 0; i < 120; ++i) {
        CObjectPtr pEntry;
        CFont* pFont = fontOf(b, i, &pEntry);
        ASSERT_NE(pFont, nullptr);
        // The width is the same in each font, 500 + 280 % 300 = 780 for code 40; the name at 97
        // repeats after 50 fonts and the Unicode value after 20. The checks on sharing below pick
        // their pairs by these periods.
        CRead const r = read(pFont);
        EXPECT_EQ(r.m_a97, "a" + std::to_string(i % 50));
        EXPECT_EQ(r.m_nUnicode, 0x391 + i % 20);
        EXPECT_EQ(r.m_dWidth, 500 + (40 * 7) % 300);
        before.push_back(r);
        // The cast must succeed: just an indirect object can drop its parsed contents and load
        // them again.
        auto* pIndirect = dynamic_cast<CIndirectObject*>(pEntry.get());
        ASSERT_NE(pIndirect, nullptr);
        EXPECT_FALSE(pIndirect->IsLoaded()) << i;
        // Read again from the file when asked for.
        char const* szBase = (*pFont)->GetEntry("BaseFont")->GetName();
        EXPECT_EQ(std::string(szBase ? szBase : ""),
                  "Font" + std::string(5 - std::to_string(i).size(), '0') + std::to_string(i));
        // Reads the same font in the other document too, so that both are using the tables while
        // the rest are read.
        read(fontOf(*pA, i, nullptr));
    }
    CFont* p0 = fontOf(b, 0, nullptr);
    CFont* p50 = fontOf(b, 50, nullptr);
    CFont* p1 = fontOf(b, 1, nullptr);
    // Fonts 0 and 50 both name code 97 a0, fonts 0 and 1 name it a0 and a1. Sharing follows the
    // content and also reaches across documents, as the third check shows.
    EXPECT_TRUE(simple(p0).SharesTablesWith(simple(p50)));
    EXPECT_FALSE(simple(p0).SharesTablesWith(simple(p1)));
    EXPECT_TRUE(simple(p0).SharesTablesWith(simple(fontOf(*pA, 0, nullptr))));
    // Fonts 0 and 1 differ in their encodings but not in their widths, so each kind of table is
    // shared by itself.
    EXPECT_EQ(p0->GetWidths(), p1->GetWidths());
    EXPECT_EQ(p0->GetWidths(), fontOf(*pA, 7, nullptr)->GetWidths());
    // Equal encodings do not make the maps equal: 0x41 gives U+0391 in font 0 and, as 50 % 20 is
    // 10, U+039B in font 50.
    EXPECT_NE(p0->GetToUnicode(), p50->GetToUnicode());

    // Ends one user of the shared tables. If it freed them, the reads below would meet released
    // memory or other values.
    pA->Close();
    pA.reset();
    for (int i = 0; i < 120; ++i) {
        CRead const r = read(fontOf(b, i, nullptr));
        EXPECT_EQ(r.m_base, before[i].m_base);
        EXPECT_EQ(r.m_a97, before[i].m_a97);
        EXPECT_EQ(r.m_dWidth, before[i].m_dWidth);
        EXPECT_EQ(r.m_nUnicode, before[i].m_nUnicode);
    }
    // Asked through a pointer taken before the other document was closed: decoding and the way
    // back from name to code must both still work.
    EXPECT_STREQ(p1->GetEncoding()->Decode(65), "Alpha");
    EXPECT_EQ(p1->GetEncoding()->Encode("a1"), 97);
    b.Close();
}

// Embedded programs: once a font has read its program, the font's, the descriptor's and
// the font file's parsed objects go; the program stays, and the descriptor answers again.
TEST(PdfFont, ReadProgramsLetTheirObjectsGo)
{
    // The echo runs when the import succeeds, so its word in the output tells that the module is
    // there.
    if (vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' 2>&1 && echo ok").find("ok") ==
        std::string::npos)
        GTEST_SKIP() << "fontTools for /usr/bin/python3 is not installed";
    std::string const path = vorlex_test::ScratchPath("embedded_programs.pdf");
    int nStatus = 0;
    std::string const out = vorlex_test::RunCommand("/usr/bin/python3 " +
                                                        vorlex_test::ShellQuote(vorlex_test::SourceDir() +
                                                                                "/pdffont_bench_fixtures.py") +
                                                        " embedded " + vorlex_test::ShellQuote(path) + " 8 2",
                                                    &nStatus);
    ASSERT_EQ(nStatus, 0) << out;
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path), CTextString(), false));
    CObjectPtr const pFonts = document.GetPage(1)->GetEntry("Resources")->GetEntry("Font");
    // A null pointer or a direct object counts as not loaded, since the cast then gives null.
    auto const loaded = [](CObjectPtr const& p) {
        auto* pIndirect = dynamic_cast<CIndirectObject*>(p.get());
        return pIndirect && pIndirect->IsLoaded();
    };
    for (int i = 0; i < 8; ++i) {
        CObjectPtr const pEntry = pFonts->GetEntry(("F" + std::to_string(i)).c_str());
        CFont* pFont = CFont::Create(&document, pEntry);
        ASSERT_NE(pFont, nullptr);
        // Reaching the descriptor and the file through the entry loads them, so the later checks
        // see objects that were in memory and went.
        CObjectPtr const pDescriptor = pEntry->GetEntry("FontDescriptor");
        // The script alternates the kinds: fonts with an even number embed TrueType under
        // FontFile2, the others CFF under FontFile3.
        CObjectPtr const pFile = pDescriptor->GetEntry(i % 2 == 0 ? "FontFile2" : "FontFile3");
        EXPECT_EQ(pFont->GetWidths()[unsigned('C')], 506);
        // The result is not needed, but the map has to be read: while it is still to come, the
        // font has a use for its dictionary.
        pFont->GetToUnicode();
        CFontProgram* pProgram = pFont->GetFontProgram();
        ASSERT_NE(pProgram, nullptr) << i;
        EXPECT_EQ(pProgram->OnGetGlyphCount(), 27) << i;
        EXPECT_FALSE(loaded(pEntry)) << i;
        EXPECT_FALSE(loaded(pDescriptor)) << i;
        EXPECT_FALSE(loaded(pFile)) << i;
        // The same address again: the program is held by itself and does not need the objects it
        // was read from.
        EXPECT_EQ(pFont->GetFontProgram(), pProgram);
        // The descriptor's object was let go above, and the descriptor still has to answer with
        // the right flags and file type.
        EXPECT_EQ(pFont->GetFontDescriptor()->GetFlags(), 32);
        EXPECT_EQ(pFont->GetFontDescriptor()->GetFontFileType(), i % 2 == 0 ? 2 : 3);
        EXPECT_EQ(pFont->GetEncoding()->Decode('C'), std::string("C"));
    }
    document.Close();
}

// Font files of equal data used alike share the program they read; whoever changes a
// program gets one of its own file, and the others keep the shared one.
TEST(PdfFont, EqualEmbeddedProgramsAreSharedUntilChanged)
{
    if (vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' 2>&1 && echo ok").find("ok") ==
        std::string::npos)
        GTEST_SKIP() << "fontTools for /usr/bin/python3 is not installed";
    std::string const path = vorlex_test::ScratchPath("shared_programs.pdf");
    int nStatus = 0;
    // Eight fonts of two TrueType and two CFF programs, each font with a stream of its
    // own: F0 and F4 embed one TrueType program, F1 and F5 one CFF program.
    std::string const out = vorlex_test::RunCommand("/usr/bin/python3 " +
                                                        vorlex_test::ShellQuote(vorlex_test::SourceDir() +
                                                                                "/pdffont_bench_fixtures.py") +
                                                        " embedded " + vorlex_test::ShellQuote(path) + " 8 2",
                                                    &nStatus);
    ASSERT_EQ(nStatus, 0) << out;
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path), CTextString(), false));
    CObjectPtr const pFonts = document.GetPage(1)->GetEntry("Resources")->GetEntry("Font");
    std::vector<CFont*> fonts;
    // Reads the programs of all eight fonts first. Sharing comes about at the read, so the
    // comparisons need each of them done.
    for (int i = 0; i < 8; ++i) {
        fonts.push_back(CFont::Create(&document, pFonts->GetEntry(("F" + std::to_string(i)).c_str())));
        ASSERT_NE(fonts.back(), nullptr);
        ASSERT_NE(fonts.back()->GetFontProgram(), nullptr) << i;
    }
    // The font files stay two objects with two streams; what they have in common is the program.
    EXPECT_NE(fonts[0]->GetFontFile(), fonts[4]->GetFontFile());
    EXPECT_EQ(fonts[0]->GetFontProgram(), fonts[4]->GetFontProgram());
    EXPECT_EQ(fonts[1]->GetFontProgram(), fonts[5]->GetFontProgram());
    EXPECT_TRUE(fonts[4]->GetFontFile()->IsShared());
    // The pairs cover both ways to differ: 0 and 2 or 1 and 3 are of one kind with other data, 0
    // and 1 or 2 and 3 are of different kinds.
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 3}, {2, 3}})
        EXPECT_NE(fonts[a]->GetFontProgram(), fonts[b]->GetFontProgram()) << a << " " << b;

    // The same data read for another use (a symbolic font; a direct stream, which only
    // FontFile3 takes) is a program of its own.
    std::string data;
    {
        CByteStreamPtr const pDecoded = (*fonts[0]->GetFontFile())->GetDecodedStream();
        ASSERT_TRUE(RUV::IsObjectAddress(pDecoded.get()));
        unsigned char buffer[4096];
        // Reads the decoded program in pieces until a read gives 0 bytes, so its size need not be
        // known.
        for (uint64_t n; (n = pDecoded->Read(buffer, sizeof buffer)) > 0;)
            data.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    ASSERT_FALSE(data.empty());
    CObjectPtr pSymbolic = SimpleFont("TrueType", "Bench0");
    CObjectPtr const pData(new CStreamObject(new RUV::CMemoryStream(data.data(), data.size())));
    // Symbolic and without an encoding, while font 0 is nonsymbolic with WinAnsiEncoding. The
    // bytes are equal, but the use of the file is part of what decides about sharing.
    pSymbolic->AddEntry("FontDescriptor", Dict({{"Flags", Int(4)}, {"FontFile3", pData}}));
    CFont* pSymbolicFont = CFont::Create(&document, pSymbolic);
    ASSERT_NE(pSymbolicFont, nullptr);
    ASSERT_NE(pSymbolicFont->GetFontProgram(), nullptr);
    EXPECT_NE(pSymbolicFont->GetFontProgram(), fonts[0]->GetFontProgram());
    EXPECT_EQ(pSymbolicFont->GetFontProgram()->OnGetGlyphCount(), 27);
    // A program no other file uses is taken over where it is.
    CFontProgram* const pAlone = pSymbolicFont->GetFontProgram();
    EXPECT_FALSE(pSymbolicFont->GetFontFile()->IsShared());
    // With no other user there is nobody to protect, so asking for an own program must not cost a
    // second read: the address stays the same.
    EXPECT_EQ(pSymbolicFont->GetOwnFontProgram(), pAlone);
    EXPECT_EQ(pSymbolicFont->GetFontProgram(), pAlone);
    // Used alike (nonsymbolic, WinAnsi), the direct stream shares the program.
    CObjectPtr pAlike = SimpleFont("TrueType", "Bench0");
    pAlike->AddEntry("Encoding", Name("WinAnsiEncoding"));
    // Flags and encoding now match those of font 0. The stream is direct and stands under another
    // key, and neither keeps the program from being shared.
    pAlike->AddEntry("FontDescriptor", Dict({{"Flags", Int(32)}, {"FontFile3", pData}}));
    CFont* pAlikeFont = CFont::Create(&document, pAlike);
    ASSERT_NE(pAlikeFont, nullptr);
    EXPECT_EQ(pAlikeFont->GetFontProgram(), fonts[0]->GetFontProgram());

    // Marking used glyphs takes a program of the font's own file.
    CFontProgram* const pShared = fonts[0]->GetFontProgram();
    // Font 4 shares with font 0 at this point. Anyone about to write to a program has to get it
    // through this call; GetFontProgram may give one that other fonts are using.
    CFontProgram* const pOwn = fonts[4]->GetOwnFontProgram();
    ASSERT_NE(pOwn, nullptr);
    EXPECT_NE(pOwn, pShared);
    EXPECT_FALSE(fonts[4]->GetFontFile()->IsShared());
    // From now on the plain call gives the font's own program too, and a second request makes no
    // further copy. Font 0 sees no change.
    EXPECT_EQ(fonts[4]->GetFontProgram(), pOwn);
    EXPECT_EQ(fonts[4]->GetOwnFontProgram(), pOwn);
    EXPECT_EQ(fonts[0]->GetFontProgram(), pShared);
    EXPECT_EQ(pOwn->OnGetGlyphCount(), pShared->OnGetGlyphCount());
    // The set of used glyphs is made when first asked for, so the null in the shared program shows
    // that the mark at glyph 3 did not reach it.
    pOwn->GetGIDSet()[3] = 1;
    EXPECT_EQ(pShared->m_pGIDSet, nullptr);

    // A shared program is never handed over: detaching gives a program read anew.
    CFontProgram* const pDetached = fonts[5]->GetFontFile()->GetFontProgram(true);
    ASSERT_NE(pDetached, nullptr);
    EXPECT_NE(pDetached, fonts[1]->GetFontProgram());
    EXPECT_EQ(pDetached->OnGetGlyphCount(), fonts[1]->GetFontProgram()->OnGetGlyphCount());
    delete pDetached;
    // Read again, the file shares the program once more.
    EXPECT_EQ(fonts[5]->GetFontProgram(), fonts[1]->GetFontProgram());

    // Merging changes the receiver only.
    EXPECT_TRUE(fonts[2]->MergeFontPrograms(fonts[6], 0));
    EXPECT_NE(fonts[2]->GetFontProgram(), nullptr);
    document.Close();
}

// Fonts over one font file whose Encoding entries are distinct objects of equal content
// share one read of the program (a document may give each font dictionary an encoding of
// its own); encodings that differ in any entry, or that nest an object of their own, keep
// programs apart.
TEST(PdfFont, FilesOfEqualDataShareTheProgramWhateverTheEncoding)
{
    // A real Type 1 font of the system, so the programs compared here have actual glyphs and
    // names.
    std::string const data = vorlex_test::ReadFile("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
    ASSERT_FALSE(data.empty());
    CNewDocument d;
    CObjectPtr const pFile = d.Indirect(Dict({}));
    ASSERT_TRUE(pFile->Encode(CByteStreamPtr(new RUV::CMemoryStream(data.data(), data.size())).get(), "FlateDecode",
                              CObjectPtr()));
    // One descriptor object for all fonts of the test. Differences between the fonts come from
    // their encodings alone.
    CObjectPtr const pDescriptor =
        d.Indirect(Dict({{"Flags", Int(4)}, {"FontFile", pFile}, {"FontName", Name("StandardSymbolsPS")}}));
    auto differences = [](std::vector<CObjectPtr> const& entries) {
        return Dict({{"Type", Name("Encoding")}, {"Differences", Array(entries)}});
    };
    // Each call builds a new dictionary around the given encoding. Encodings that are distinct
    // objects make distinct fonts, even when their content is equal.
    auto font = [&](CObjectPtr const& pEncoding) {
        CObjectPtr p = SimpleFont("Type1", "StandardSymbolsPS");
        p->AddEntry("Encoding", pEncoding);
        p->AddEntry("FontDescriptor", pDescriptor);
        return CFont::Create(&d.document, p);
    };
    CObjectPtr const pDifferences = d.Indirect(Dict({{"A", Array({Int(65), Name("alpha")})}})->GetEntry("A"));
    // A code's name in each font: the program is shared, the encoding stays the font's.
    struct CCase {
        // A code of -1 leaves out the check of a glyph name and tests the sharing alone.
        char const* m_szName;
        CObjectPtr m_pEncoding;
        int m_nCode;
        char const* m_szGlyph;
    } const cases[] = {
        {"equal content", d.Indirect(differences({Int(65), Name("alpha"), Name("beta")})), 65, "alpha"},
        {"equal content, direct", differences({Int(65), Name("alpha"), Name("beta")}), 66, "beta"},
        {"other name", d.Indirect(differences({Int(65), Name("gamma"), Name("beta")})), 65, "gamma"},
        {"other code", d.Indirect(differences({Int(66), Name("alpha"), Name("beta")})), 66, "alpha"},
        {"with a base", d.Indirect(Dict({{"Type", Name("Encoding")},
                                         {"BaseEncoding", Name("WinAnsiEncoding")},
                                         {"Differences", Array({Int(65), Name("delta"), Name("beta")})}})),
         65, "delta"},
        {"nested object", d.Indirect(Dict({{"Type", Name("Encoding")}, {"Differences", pDifferences}})), -1,
         nullptr},
        {"named", Name("WinAnsiEncoding"), 65, "A"},
    };
    // Has the same Differences as the first row but in an object of its own, and is the font the
    // rows are compared with.
    CFont* const pFirst = font(d.Indirect(differences({Int(65), Name("alpha"), Name("beta")})));
    ASSERT_NE(pFirst, nullptr);
    CFontProgram* const pProgram = pFirst->GetFontProgram();
    ASSERT_NE(pProgram, nullptr);
    // More than 100 glyphs shows that the file was really read, so the equal addresses below are
    // not those of an empty program.
    EXPECT_GT(pProgram->OnGetGlyphCount(), 100);
    std::vector<CFont*> fonts;
    for (CCase const& c : cases) {
        CFont* const pFont = font(c.m_pEncoding);
        ASSERT_NE(pFont, nullptr) << c.m_szName;
        fonts.push_back(pFont);
        // Each font keeps its descriptor and file; only the program read is shared.
        EXPECT_NE(pFont->GetFontDescriptor(), pFirst->GetFontDescriptor()) << c.m_szName;
        // The fonts are given the same descriptor and file dictionaries, yet each has its own
        // objects over them.
        EXPECT_NE(pFont->GetFontFile(), pFirst->GetFontFile()) << c.m_szName;
        // Holds for every row, those with other names, another base or a nested object included:
        // the encoding does not split the program here.
        EXPECT_EQ(pFont->GetFontProgram(), pProgram) << c.m_szName;
        if (c.m_nCode >= 0) {
            // The counterpart of the check above: the shared program must not carry over names.
            // Code 65 is alpha in the first row and gamma in the third.
            EXPECT_STREQ(pFont->GetEncoding()->Decode(c.m_nCode), c.m_szGlyph) << c.m_szName;
        }
    }
    EXPECT_TRUE(pFirst->GetFontFile()->IsShared());

    // Whoever changes the program reads its own; the others keep the shared one.
    CFontProgram* const pOwn = fonts[0]->GetOwnFontProgram();
    ASSERT_NE(pOwn, nullptr);
    EXPECT_NE(pOwn, pProgram);
    EXPECT_EQ(pFirst->GetFontProgram(), pProgram);
    EXPECT_EQ(fonts[1]->GetFontProgram(), pProgram);
    pOwn->GetGIDSet()[1] = 1;
    EXPECT_EQ(pProgram->m_pGIDSet, nullptr);
}

// Fonts of different encodings over one program (one file object, or two of equal data;
// a Type 1 and an OpenType CFF program) each get the glyphs of their own names, whichever
// font asks first, even after a caller left a map built for the other's names in the
// program. Font A: 65 alpha, 66 beta; font B: 65 gamma (same code, other glyph), 67 alpha
// (other code, same glyph). The codes a font does not name take the program's own
// encoding and are not checked.
TEST(PdfFont, FontsSharingAProgramGetTheGlyphsOfTheirOwnNames)
{
    struct CProgramCase {
        char const* m_szPath;
        char const* m_szKey;
        char const* m_szSubtype; // of a FontFile3 stream
    } const programs[] = {
        {"/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", "FontFile", nullptr},
        {"/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", "FontFile3", "OpenType"},
    };
    // Each program is tried with one file and with two, and with each font asking first: eight
    // runs in all.
    for (CProgramCase const& program : programs) {
        std::string const data = vorlex_test::ReadFile(program.m_szPath);
        ASSERT_FALSE(data.empty()) << program.m_szPath;
        for (bool const bOneFile : {true, false}) {
            for (bool const bAFirst : {true, false}) {
                std::string const where = std::string(program.m_szPath) + (bOneFile ? ", one file" : ", two files") +
                                          (bAFirst ? ", A first" : ", B first");
                // A new document for each run, so that no font, program or glyph map of an earlier
                // order is left over.
                CNewDocument d;
                // Each call compresses the data into a new object. Two calls give two files of
                // equal content, which is what the runs with two files need.
                auto fileObject = [&]() {
                    CObjectPtr const p = d.Indirect(program.m_szSubtype ? Dict({{"Subtype", Name(program.m_szSubtype)}})
                                                                        : Dict({}));
                    EXPECT_TRUE(p->Encode(CByteStreamPtr(new RUV::CMemoryStream(data.data(), data.size())).get(),
                                          "FlateDecode", CObjectPtr()));
                    return p;
                };
                auto descriptor = [&](CObjectPtr const& pFile) {
                    return d.Indirect(
                        Dict({{"Flags", Int(4)}, {program.m_szKey, pFile}, {"FontName", Name("StandardSymbolsPS")}}));
                };
                CObjectPtr const pDescriptorA = descriptor(fileObject());
                // With one file both fonts name the same descriptor object; otherwise B gets a
                // descriptor and a file of its own.
                CObjectPtr const pDescriptorB = bOneFile ? pDescriptorA : descriptor(fileObject());
                auto font = [&](CObjectPtr const& pDescriptor, std::vector<CObjectPtr> const& differences) {
                    CObjectPtr p = SimpleFont("Type1", "StandardSymbolsPS");
                    p->AddEntry("Encoding",
                                d.Indirect(Dict({{"Type", Name("Encoding")}, {"Differences", Array(differences)}})));
                    // The widths belong to codes 65, 66 and 67. They are checked near the end, to
                    // show that they go by code and do not follow the glyphs.
                    p->AddEntry("FirstChar", Int(65));
                    p->AddEntry("Widths", Array({Int(631), Int(549), Int(411)}));
                    p->AddEntry("FontDescriptor", pDescriptor);
                    return CFont::Create(&d.document, p);
                };
                CFont* const pA = font(pDescriptorA, {Int(65), Name("alpha"), Name("beta")});
                // The second number in the array starts a new run, so gamma is at 65, alpha at 67,
                // and 66 is not named.
                CFont* const pB = font(pDescriptorB, {Int(65), Name("gamma"), Int(67), Name("alpha")});
                ASSERT_TRUE(pA && pB) << where;
                CFontProgram* const pProgram = pA->GetFontProgram();
                ASSERT_NE(pProgram, nullptr) << where;
                // The rest of the test makes sense for a shared program only, so it stops here if
                // the fonts got two.
                ASSERT_EQ(pB->GetFontProgram(), pProgram) << where;

                // The glyph of each name, from the program's own names.
                char const* const* const pCharset = pProgram->OnGetCharset();
                ASSERT_NE(pCharset, nullptr) << where;
                // A linear search that returns the first glyph with the name, or -1 when there is
                // none.
                auto glyph = [&](char const* szName) {
                    for (int g = 0; g < pProgram->OnGetGlyphCount(); ++g)
                        if (pCharset[g] && std::strcmp(pCharset[g], szName) == 0)
                            return g;
                    return -1;
                };
                int const nAlpha = glyph("alpha");
                int const nBeta = glyph("beta");
                int const nGamma = glyph("gamma");
                // Above 0 rules out a missing name, which is -1, and glyph 0, which an unmapped
                // code would give as well.
                ASSERT_TRUE(nAlpha > 0 && nBeta > 0 && nGamma > 0) << where;
                // The three must differ, or a map built for the wrong font could agree by chance.
                ASSERT_TRUE(nAlpha != nBeta && nAlpha != nGamma && nBeta != nGamma) << where;
                struct CExpected {
                    CFont* m_pFont;
                    int m_nGlyphs[3]; // of codes 65, 66, 67; -1 not checked
                } const a{pA, {nAlpha, nBeta, -1}}, b{pB, {nGamma, -1, nAlpha}};
                CExpected const& first = bAFirst ? a : b;
                CExpected const& second = bAFirst ? b : a;
                // Returns nothing because ASSERT_NE needs a void function. A failure there leaves
                // this lambda and not the test.
                auto check = [&](uint16_t const* pMap, CExpected const& e, char const* szStep) {
                    ASSERT_NE(pMap, nullptr) << where << ", " << szStep;
                    for (int k = 0; k < 3; ++k)
                        if (e.m_nGlyphs[k] >= 0) {
                            EXPECT_EQ(pMap[65 + k], e.m_nGlyphs[k]) << where << ", " << szStep << ", code " << 65 + k;
                        }
                };
                // The table of names by code that a font's encoding holds; the program takes it as
                // input when it builds a map.
                auto names = [](CExpected const& e) { return e.m_pFont->GetEncoding()->GetEncoding(); };

                // A caller leaves the first font's map in the program (as the guessers do).
                ASSERT_TRUE(pProgram->OnGetCIDToGIDMap(256, true, names(first))) << where;
                // The call leaves its result in this member. The address is kept to see later what
                // happens to a map that was replaced.
                uint16_t const* const pLeft = pProgram->m_pCIDToGIDMap;
                check(pLeft, first, "left map");
                // The second font asks: its own names, not the map left there.
                ASSERT_TRUE(pProgram->OnGetCIDToGIDMap(256, true, names(second))) << where;
                // Between A and B the glyph of code 65 changes from alpha to gamma, so a map
                // reused without a look at the names would fail at that code.
                check(pProgram->m_pCIDToGIDMap, second, "second's map");
                // The map given before stays readable for whoever kept it.
                check(pLeft, first, "left map, kept");
                // The fonts' own maps (taken from the program) and their widths.
                check(second.m_pFont->GetToGIDMap(), second, "second font");
                check(first.m_pFont->GetToGIDMap(), first, "first font");
                EXPECT_EQ(pA->GetW0(65), 631) << where;
                EXPECT_EQ(pB->GetW0(67), 411) << where;
                // Asking again with equal names gives the map held, built once.
                ASSERT_TRUE(pProgram->OnGetCIDToGIDMap(256, true, names(first))) << where;
                // The map of the first font, just built or found again. The same request follows,
                // and an equal address means that nothing was built anew.
                uint16_t const* const pHeld = pProgram->m_pCIDToGIDMap;
                ASSERT_TRUE(pProgram->OnGetCIDToGIDMap(256, true, names(first))) << where;
                EXPECT_EQ(pProgram->m_pCIDToGIDMap, pHeld) << where;
                check(pHeld, first, "held map");
                // Fewer codes, or no names, are other inputs: not the map held.
                ASSERT_TRUE(pProgram->OnGetCIDToGIDMap(66, true, names(first))) << where;
                // The number of codes is part of the request: a map of 256 must not answer for one
                // of 66.
                EXPECT_EQ(pProgram->m_nCIDToGIDMap, 66) << where;
                pProgram->OnGetCIDToGIDMap(256, true, nullptr);
                // The outcome without names is left open. It just must not be the map made from
                // the first font's names.
                EXPECT_NE(pProgram->m_pCIDToGIDMap, pHeld) << where;
            }
        }
    }
}

TEST(PdfFont, SpaceWidthFallbacks)
{
    CNewDocument d;
    // No space glyph (a Differences encoding naming none), zero widths, no MissingWidth.
    auto make = [&](int nFlags, char const* szSubtype, CObjectPtr const& pMatrix) {
        // Builds a font that cannot tell its space width, so that GetSpaceWidth has to fall back
        // on flags and font matrix.
        CObjectPtr p = SimpleFont(szSubtype, "Foo");
        p->AddEntry("Encoding", Dict({{"Differences", Array({Int(32), Name("a"), Name("b")})}}));
        p->AddEntry("Widths", Array({Int(0), Int(0)}));
        p->AddEntry("FirstChar", Int(32));
        p->AddEntry("FontDescriptor", Dict({{"Flags", Int(nFlags)}}));
        if (pMatrix)
            p->AddEntry("FontMatrix", pMatrix);
        return CFont::Create(&d.document, p);
    };
    EXPECT_EQ(make(32, "Type1", CObjectPtr())->GetSpaceWidth(), 278);
    // 33 is 32 | 1, nonsymbolic and fixed pitch; the fallback is then 600 in place of 278.
    EXPECT_EQ(make(33, "Type1", CObjectPtr())->GetSpaceWidth(), 600);
    CFont* pType3 = make(32, "Type3", Array({Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)}));
    // A matrix of zeros has no scale to divide by. The result has to stay finite, and the plain
    // 278 is used.
    EXPECT_TRUE(std::isfinite(pType3->GetSpaceWidth()));
    EXPECT_EQ(pType3->GetSpaceWidth(), 278);
    EXPECT_EQ(pType3->GetLegacySpaceWidth(), 278);
    CFont* pScaled = make(32, "Type3", Array({CObjectPtr(new CRealObject(0.01)), Int(0), Int(0),
                                              CObjectPtr(new CRealObject(0.01)), Int(0), Int(0)}));
    // The fallback of 278 is meant in thousandths. With a matrix scale of 0.01, ten times as
    // large, the same space is 278 * 0.001 / 0.01 = 27.8 glyph units.
    EXPECT_NEAR(pScaled->GetSpaceWidth(), 27.8, 1e-9);
}

// ---------------------------------------------------------------------------------------
// Descriptors and font files

class CCountingProgram : public CFontProgram {
public:
    // Lets a test put a program into a font file without any font data. A merge that got as far as
    // this method would report that it merged nothing.
    int OnMerge(CFontProgram*, int) override { return eMergeNothing; }
};

TEST(PdfFont, DescriptorAndFontFileKeys)
{
    CNewDocument d;
    // An object without font data is enough to test which files are shared, and it makes the later
    // read of a program fail.
    CObjectPtr const pFile = d.Indirect(Dict({}));
    CObjectPtr const pDescriptor = d.Indirect(Dict({{"Flags", Int(32)}, {"FontFile2", pFile}, {"FontName", Name("X")}}));
    // Fonts made here differ in their encoding alone and name the same descriptor object.
    auto font = [&](char const* szEncoding) {
        CObjectPtr p = SimpleFont("TrueType", "X");
        p->AddEntry("Encoding", Name(szEncoding));
        p->AddEntry("FontDescriptor", pDescriptor);
        return CFont::Create(&d.document, p);
    };
    CFont* pWin = font("WinAnsiEncoding");
    CFont* pMac = font("MacRomanEncoding");
    ASSERT_TRUE(pWin->GetFontDescriptor());
    EXPECT_NE(pWin->GetFontDescriptor(), pMac->GetFontDescriptor());
    EXPECT_EQ(pWin->GetFontDescriptor()->GetFontFileType(), 2);
    // One descriptor and one file in the document, but a descriptor and a font file object for
    // each of the two encodings: the object number alone does not identify them.
    EXPECT_NE(pWin->GetFontDescriptor()->GetFontFile(pWin), pMac->GetFontDescriptor()->GetFontFile(pMac));

    // A failed read is reported once per font file.
    vorlex_test::CLogCapture log({"rudadu"});
    // Both calls return null, and the log holds the message once. The file thus remembers that it
    // failed and does not try and report again.
    EXPECT_EQ(pWin->GetFontProgram(), nullptr);
    EXPECT_EQ(pWin->GetFontProgram(), nullptr);
    EXPECT_EQ(log.Count("Couldn't read font program for font X."), 1);

    // Without a program there is nothing to encode.
    EXPECT_FALSE(pWin->GetFontDescriptor()->GetFontFile(pWin)->EncodeFontProgram(2, "FlateDecode"));

    // Two fonts of one font file share its program: merging them changes nothing.
    CObjectPtr pA = SimpleFont("TrueType", "Y");
    pA->AddEntry("Encoding", Name("WinAnsiEncoding"));
    pA->AddEntry("FontDescriptor", pDescriptor);
    // FirstChar is the one difference between these two dictionaries. It makes them two fonts,
    // while the equal encoding lets them meet in the same font file.
    pA->AddEntry("FirstChar", Int(1));
    CObjectPtr pB = SimpleFont("TrueType", "Y");
    pB->AddEntry("Encoding", Name("WinAnsiEncoding"));
    pB->AddEntry("FontDescriptor", pDescriptor);
    pB->AddEntry("FirstChar", Int(2));
    CFont* pFontA = CFont::Create(&d.document, pA);
    CFont* pFontB = CFont::Create(&d.document, pB);
    ASSERT_NE(pFontA, pFontB);
    CFontFile* pShared = pFontA->GetFontDescriptor()->GetFontFile(pFontA);
    // Both descriptors have to lead to this file, or the program set below would reach just one of
    // the fonts.
    ASSERT_EQ(pShared, pFontB->GetFontDescriptor()->GetFontFile(pFontB));
    auto* pProgram = new CCountingProgram();
    // The file takes the raw pointer and keeps it until the program is detached further down, so
    // it must not be deleted in between.
    pShared->SetFontProgram(pProgram);
    // Success without a change: both fonts already have this program, so there is nothing to merge
    // and it must not be freed as if it were the leftover of a merge.
    EXPECT_TRUE(pFontA->MergeFontPrograms(pFontB, 0));
    EXPECT_EQ(pFontA->GetFontProgram(), pProgram);
    EXPECT_EQ(pFontB->GetFontProgram(), pProgram);

    // Detaching hands the program over; the next call reads the stream again.
    CFontProgram* pDetached = pShared->GetFontProgram(true);
    EXPECT_EQ(pDetached, pProgram);
    // The file holds nothing after the handover, and the caller has to delete the program.
    EXPECT_FALSE(pShared->IsLoaded());
    delete pDetached;
}

TEST(PdfFont, DirectFontFilesAreToldApartByTheirData)
{
    CNewDocument d;
    auto font = [&](char const* szData) {
        // A direct stream has no object number, so just its bytes can tell it from another one.
        CObjectPtr const pData(new CStreamObject(new RUV::CMemoryStream(szData, std::strlen(szData))));
        CObjectPtr p = SimpleFont("Type1", "X");
        p->AddEntry("FontDescriptor", Dict({{"Flags", Int(32)}, {"FontFile3", pData}}));
        return CFont::Create(&d.document, p);
    };
    CFont* pA = font("first program");
    // The two texts are both 13 bytes long, so a comparison of lengths would take the fonts for
    // one.
    CFont* pB = font("other program");
    CFont* pAgain = font("first program");
    ASSERT_TRUE(pA && pB);
    EXPECT_NE(pA, pB);
    // The third font was built from new objects with the same bytes and must be found again as the
    // first.
    EXPECT_EQ(pAgain, pA);
    CFontFile* pFileA = pA->GetFontDescriptor()->GetFontFile(pA);
    CFontFile* pFileB = pB->GetFontDescriptor()->GetFontFile(pB);
    ASSERT_TRUE(pFileA && pFileB);
    EXPECT_NE(pFileA, pFileB);
    // The same data under a new descriptor of another font shares the font file.
    CObjectPtr const pData(new CStreamObject(new RUV::CMemoryStream("first program", 13)));
    CObjectPtr const pDescriptor = Dict({{"Flags", Int(32)}, {"FontFile3", pData}});
    // A new stream object with the bytes of the first program is enough to get the existing font
    // file back.
    EXPECT_EQ(CFontFile::Create(&d.document, pA, pData), pFileA);
}

// ---------------------------------------------------------------------------------------
// Code range lists

namespace {
// Makes triples of first code, last code and value, so that a whole list compares in one check.
std::vector<std::array<int, 3>> Entries(CCodeRanges const& r)
{
    std::vector<std::array<int, 3>> v;
    for (std::size_t i = 0; i < r.GetCount(); ++i)
        v.push_back({r[i].m_nFirst, r[i].m_nLast, r[i].m_nValue});
    return v;
}
using E = std::vector<std::array<int, 3>>;
} // namespace

TEST(PdfCodeRanges, AddAndSimplify)
{
    CCodeRanges r;
    // The second range starts where the first ends and its value goes on, 100 + 10 = 110, so the
    // two become one. The range from 30 would need 120 to join and has 500.
    EXPECT_TRUE(r.Add(10, 19, 100, false));
    EXPECT_TRUE(r.Add(20, 29, 110, false));
    EXPECT_EQ(Entries(r), (E{{10, 29, 100}}));
    r.Add(30, 39, 500, false);
    EXPECT_EQ(r.GetCount(), 2u);

    CCodeRanges a;
    EXPECT_TRUE(a.Add(0, 99, 1000, true));
    // With the last argument true the new range wins over what is there, and false reports that
    // codes changed their value. The old range splits into 0 to 9 and 20 to 99, and the second
    // piece starts at 1000 + 20.
    EXPECT_FALSE(a.Add(10, 19, 0, true));
    // The pieces of a split need not lie in code order, which the comparison expects.
    a.Sort();
    EXPECT_EQ(Entries(a), (E{{0, 9, 1000}, {10, 19, 0}, {20, 99, 1020}}));

    CCodeRanges b;
    b.Add(10, 19, 0, true);
    // The new range covers the old one whole with other values, so nothing of the old remains.
    EXPECT_FALSE(b.Add(0, 99, 1000, true));
    EXPECT_EQ(Entries(b), (E{{0, 99, 1000}}));

    // A range that an earlier one holds alike adds nothing: repeats keep the list short.
    CCodeRanges c;
    c.Add(0, 9, 0, true);
    // Code 5 already gives 5, so there is no conflict and the result is true.
    EXPECT_TRUE(c.Add(5, 9, 5, true));
    EXPECT_EQ(Entries(c), (E{{0, 9, 0}}));
    // One that holds an earlier one alike takes its place.
    EXPECT_TRUE(c.Add(0, 19, 0, true));
    EXPECT_EQ(Entries(c), (E{{0, 19, 0}}));

    struct SCase {
        E in;
        E out;
        bool bResult;
    };
    // The later entry wins: in the second row codes 2 to 4 go to the new range and the first keeps
    // 0 and 1. False tells that entries disagreed; the last row merely joins, as 10 goes on from
    // 9, and gives true.
    SCase const cases[] = {{{{5, 9, 50}, {0, 20, 0}}, {{0, 20, 0}}, false},
                           {{{0, 4, 0}, {2, 9, 100}}, {{0, 1, 0}, {2, 9, 100}}, false},
                           {{{0, 9, 0}, {10, 19, 10}}, {{0, 19, 0}}, true}};
    for (auto const& s : cases) {
        CCodeRanges x;
        // Written straight into the list. Add would join or resolve ranges on the way, and
        // Simplify would find nothing to do.
        for (auto const& e : s.in)
            x.Entries().push_back(CCodeRange{uint16_t(e[0]), uint16_t(e[1]), uint16_t(e[2])});
        EXPECT_EQ(x.Simplify(), s.bResult);
        EXPECT_EQ(Entries(x), s.out);
    }
}

TEST(PdfCodeRanges, ResolvedAddsKeepTheLastWriterInAnyOrder)
{
    // Ranges in shuffled order, some overlapping: after each Add the new range wins, so
    // every key maps as the last range that held it says.
    std::vector<int> model(4096, -1);
    // Compared at the end with model, which holds the last value written for each key and -1 for
    // keys never written.
    CCodeRanges r;
    unsigned seed = 7;
    // A small generator with a fixed start, so that each run tests the same sequence. The comma
    // first moves the state on, then gives 16 of its middle bits.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int i = 0; i < 3000; ++i) {
        int const nFirst = static_cast<int>(next() % 4000);
        // Every tenth range holds up to 40 keys, the others one or two. The end is held to 4095
        // because the model has 4096 places.
        int const nLast = std::min(4095, nFirst + static_cast<int>(next() % (i % 10 == 0 ? 40 : 2)));
        int const nValue = static_cast<int>(next() % 60000);
        r.Add(uint16_t(nFirst), uint16_t(nLast), uint16_t(nValue), true);
        for (int k = nFirst; k <= nLast; ++k)
            model[k] = (nValue + k - nFirst) & 0xFFFF;
    }
    std::vector<int> ours(4096, -1);
    for (std::size_t i = 0; i < r.GetCount(); ++i) {
        for (int k = r[i].m_nFirst; k <= r[i].m_nLast; ++k) {
            int const v = (r[i].m_nValue + k - r[i].m_nFirst) & 0xFFFF;
            // Ranges may still overlap in the list as long as they agree; two different values for
            // a key would make the answer depend on which range is looked at.
            ASSERT_TRUE(ours[k] == -1 || ours[k] == v) << "key " << k;
            ours[k] = v;
        }
    }
    // Keys at -1 are compared as well, so a range that grew over keys nobody added would show.
    EXPECT_EQ(ours, model);
}

// ---------------------------------------------------------------------------------------
// ToUnicode maps

TEST(PdfToUnicode, ParsesEntriesLigaturesAndLimits)
{
    CWinAnsiEncoding encoding;
    std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "4 beginbfchar <01> <0066006C> <05> <0000> <06> <D835DC00> <07> 65 endbfchar\n"
                             "2 beginbfrange <10> <12> <00660069> <20> <22> [<0041> <00420043> <0044>] endbfrange\n"
                             "1 beginbfrange <30> <32> <00FF> endbfrange\n"
                             "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    // The text above holds the forms that differ in handling: a ligature spelled out, an empty
    // value, a surrogate pair, a plain number as target, and ranges with one start value or with a
    // list.
    std::unique_ptr<CToUnicode> p(Parse(cmap, &encoding));
    ASSERT_TRUE(p);
    EXPECT_EQ(Text(*p, 1), u"\uFB02");
    EXPECT_EQ(Text(*p, 5), u""); // 0000 adds nothing
    EXPECT_EQ(Text(*p, 6), u"\U0001D400");
    // The entry gives 65 as a number and not as a hexadecimal string; it is taken as the character
    // code.
    EXPECT_EQ(Text(*p, 7), u"A");
    // The start value f, i is turned into the ligature U+FB01 first and counted up after that, so
    // the next codes give U+FB02 and U+FB03. Counting up the last letter would give fj and fk.
    EXPECT_EQ(Text(*p, 0x10), u"\uFB01");
    EXPECT_EQ(Text(*p, 0x11), u"\uFB02");
    EXPECT_EQ(Text(*p, 0x12), u"\uFB03");
    EXPECT_EQ(Text(*p, 0x20), u"A");
    EXPECT_EQ(Text(*p, 0x21), u"BC");
    EXPECT_EQ(Text(*p, 0x22), u"D");
    // The range starts at U+00FF, and its third code is 0xFF + 2 = 0x101: the count goes on past
    // the low byte.
    EXPECT_EQ(Text(*p, 0x32), u"\u0101");
    EXPECT_EQ(Text(*p, 'A'), u"A"); // the encoding answers the rest
    // The way back: WinAnsiEncoding has U+00FF at code 0xFF, but the map's own entry at 0x30 comes
    // first.
    EXPECT_EQ(p->EncodeEx(0xFF), 0x30);

    // 40 units keep 32; sources of different lengths discard the map.
    std::string big = "1 beginbfchar <02> <";
    // Each round adds one UTF-16 unit, an A, to the string of code 2.
    for (int i = 0; i < 40; ++i)
        big += "0041";
    big += "> endbfchar";
    vorlex_test::CLogCapture log({"rudadu"});
    std::unique_ptr<CToUnicode> pBig(Parse(big, &encoding));
    EXPECT_EQ(Text(*pBig, 2).size(), 32u);
    EXPECT_TRUE(log.Contains("Unicode string too long (40)."));
    // The ends of the range are given with two and three bytes. No map at all comes back, although
    // an encoding is there to fall back on.
    EXPECT_EQ(Parse("1 beginbfrange <0001> <000003> <0041> endbfrange", &encoding), nullptr);
    // No endcmap: read to the end; a bad code space ends the parse.
    std::unique_ptr<CToUnicode> pOpen(Parse("1 beginbfchar <03> <0058> endbfchar begincodespacerange /X "
                                            "1 beginbfchar <04> <0059> endbfchar", &encoding));
    // The entry before the bad code space range stays, the one after it is not read, so code 4 has
    // no text.
    EXPECT_EQ(Text(*pOpen, 3), u"X");
    EXPECT_EQ(Text(*pOpen, 4), u"");
    EXPECT_EQ(Parse("", nullptr), nullptr);

    // Two-byte sources over a one-byte encoding: strict drops them.
    std::unique_ptr<CToUnicode> pStrict(Parse("1 beginbfchar <0009> <0058> endbfchar", &encoding, true));
    // WinAnsiEncoding has codes of one byte, so the source 0009 does not fit it. The lenient parse
    // below takes it as code 9.
    EXPECT_EQ(Text(*pStrict, 9), u"");
    std::unique_ptr<CToUnicode> pLenient(Parse("1 beginbfchar <0009> <0058> endbfchar", &encoding, false));
    EXPECT_EQ(Text(*pLenient, 9), u"X");
}

TEST(PdfToUnicode, UsecmapSelectsTheCollection)
{
    CWinAnsiEncoding encoding;
    // The text has no entries of its own. The name before usecmap selects the collection, and that
    // is enough for the map to report text.
    std::unique_ptr<CToUnicode> p(Parse("/Adobe-Korea1-UCS2 usecmap", &encoding));
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->GetOrdering());
    EXPECT_STREQ(p->GetOrdering()->m_szName, "Korea1");
    EXPECT_TRUE(p->HasUnicodes());
    std::unique_ptr<CToUnicode> pIdentity(Parse("/Adobe-Identity-UCS usecmap", &encoding));
    // Compared by address: an identity map refers to the one shared ordering and not to a copy.
    EXPECT_EQ(pIdentity->GetOrdering(), &g_identity);
}

// A program that hands out glyph-to-Unicode ranges as they are.
class CRangesProgram : public CFontProgram {
public:
    std::vector<CCodeRange> m_ranges;
    void OnGetUnicodeRanges(CCodeRanges&, CCodeRanges& ranges) override
    {
        // Goes past Add, so overlapping ranges arrive at Invert as they were given and resolving
        // them is left to it.
        for (auto const& r : m_ranges)
            ranges.Entries().push_back(r);
        ranges.Touch();
    }
};

TEST(PdfToUnicode, InvertResolvesOverlaps)
{
    struct SCase {
        E in;
        E out;
    };
    // In these rows the longer range keeps the codes that both claim. In the third, 1 to 8 beats 5
    // to 10, which is cut to 9 and 10 and starts at 0x61 + 4 = 0x65. The last row has no overlap,
    // and its ranges join because 0x44 follows on from 0x43.
    SCase const cases[] = {{{{1, 10, 0x41}, {5, 6, 0x61}}, {{1, 10, 0x41}}},
                           {{{1, 3, 0x41}, {2, 8, 0x61}}, {{1, 1, 0x41}, {2, 8, 0x61}}},
                           {{{1, 8, 0x41}, {5, 10, 0x61}}, {{1, 8, 0x41}, {9, 10, 0x65}}},
                           {{{1, 3, 0x41}, {4, 6, 0x44}}, {{1, 6, 0x41}}}};
    for (auto const& c : cases) {
        CToUnicode map(nullptr);
        CRangesProgram program;
        for (auto const& e : c.in)
            program.m_ranges.push_back(CCodeRange{uint16_t(e[0]), uint16_t(e[1]), uint16_t(e[2])});
        map.SetEncoding(&program);
        // The ranges are read from the program here, so this call has to come after SetEncoding
        // and before GetRanges.
        map.Invert();
        CCodeRanges r;
        map.GetRanges(r);
        EXPECT_EQ(Entries(r), c.out);
    }
    CToUnicode map(nullptr);
    // The index is the CID and 0 means no character. CIDs 1 and 2 form a range; 4 stands alone,
    // since the 0 at 3 breaks the run.
    unsigned short const values[] = {0, 0x41, 0x42, 0, 0x43};
    map.SetCIDToUnicodeMap(values, 5);
    CCodeRanges r;
    map.GetRanges(r);
    EXPECT_EQ(Entries(r), (E{{1, 2, 0x41}, {4, 4, 0x43}}));
}

TEST(PdfToUnicode, MeaningfulUnicode)
{
    CToUnicode map(nullptr);
    struct SCase {
        unsigned short u;
        bool b;
    };
    // No use to a reader of the text are a private-use character, the byte order mark, a control
    // code and the replacement character.
    SCase const cases[] = {{0x41, true}, {0xE001, false}, {0xFEFF, false}, {0x1F, false}, {0xFFFD, false}};
    int nKey = 1;
    for (auto const& c : cases) {
        // The rows take keys 1 to 5 in order, which is why the check below asks for i + 1.
        map.AddUnicodeRange(uint16_t(nKey), uint16_t(nKey), &c.u, 1);
        ++nKey;
    }
    // A letter with a combining accent: text of more than one unit is meaningful.
    unsigned short const two[] = {0x41, 0x301};
    map.AddUnicodeRange(100, 100, two, 2);
    map.Invert();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(IsMeaningfulUnicode(&map, i + 1), cases[i].b) << i;
    EXPECT_TRUE(IsMeaningfulUnicode(&map, 100));
    // A key without any text and a missing map both give false, so callers need not test for them.
    EXPECT_FALSE(IsMeaningfulUnicode(&map, 200));
    EXPECT_FALSE(IsMeaningfulUnicode(nullptr, 1));
}

TEST(PdfToUnicode, StringPoolStopsAtItsAddressableSize)
{
    CToUnicode map(nullptr);
    unsigned short units[4] = {'a', 'b', 'c', 'd'};
    vorlex_test::CLogCapture log({"rudadu"});
    int nAccepted = 0;
    for (int k = 0; k < 20000; ++k) {
        // Just ten different strings occur. The count expected below shows that equal ones are
        // stored again and not found in the pool.
        units[3] = static_cast<unsigned short>('0' + k % 10);
        if (map.AddUnicodeRange(uint16_t(k), uint16_t(k), units, 4))
            ++nAccepted;
    }
    // The strings are asked for after this step, as in the other tests that fill a map by hand.
    map.Invert();
    // Five units a string: offsets up to 65,535 hold 13,107 strings and one more.
    EXPECT_EQ(nAccepted, 13108);
    EXPECT_LE(map.GetPoolLength(), 65536 + 5);
    EXPECT_TRUE(log.Contains("string pool is full"));
    // The last string accepted begins at 13107 * 5 = 65535, the largest offset that fits 16 bits.
    // Key 13107 ends in 7 and gives abc7; the next key was refused and has no text.
    EXPECT_EQ(Text(map, 13107), u"abc7");
    EXPECT_EQ(Text(map, 13108), u"");
}

// ---------------------------------------------------------------------------------------
// ToUnicode writer

TEST(PdfToUnicodeWriter, WritesRangesByteExact)
{
    CWinAnsiEncoding encoding;
    CToUnicode map(&encoding);
    // 95 codes that map to themselves; as codes and values rise together, the writer can put them
    // into one range.
    for (int k = 0x20; k <= 0x7E; ++k)
        map.AddUnicode(k, static_cast<unsigned short>(k));
    map.Invert();
    // WinAnsi itself answers the other codes; count them out with a used set.
    bool used[256] = {};
    for (int k = 0x20; k <= 0x7E; ++k)
        used[k] = true;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    // The name holds the characters that need care. In the string they get a backslash, in the
    // CMapName the parentheses become #28 and #29 while the backslash stays as it is.
    U16 const name = vorlex_test::U(u"ABCDEF+My(Font)\\");
    ASSERT_TRUE(map.WriteToUnicode(pStream.get(), name.c_str(), used, 256, false));
    // Compared byte for byte, so a change in spacing or order shows. The code space ends at 7E,
    // the highest code used, and not at FF.
    EXPECT_EQ(Bytes(pStream.get()), "/CIDInit /ProcSet findresource begin\n"
                                    "12 dict begin\n"
                                    "begincmap\n"
                                    "/CIDSystemInfo << /Registry (ABCDEF+My\\(Font\\)\\\\) /Ordering (UCS) /Supplement 0 >> def\n"
                                    "/CMapName /ABCDEF+My#28Font#29\\ def\n"
                                    "/CMapType 2 def\n"
                                    "1 begincodespacerange\n"
                                    "<00> <7E>\n"
                                    "endcodespacerange\n"
                                    "1 beginbfrange\n"
                                    "<20> <7E> <0020>\n"
                                    "endbfrange\n"
                                    "endcmap CMapName\n"
                                    "currentdict /CMap defineresource pop\n"
                                    "end\n"
                                    "end\n");
    // A null stream is no error. A map without an encoding is one, as the next check shows: the
    // writer then does not know how many bytes a code has.
    EXPECT_TRUE(map.WriteToUnicode(nullptr, name.c_str(), nullptr, 0, false));
    CToUnicode bare(nullptr);
    EXPECT_FALSE(bare.WriteToUnicode(pStream.get(), name.c_str(), nullptr, 0, false));

    // Skip-symbol: key 0x41 with U+F041 is left out.
    CToUnicode symbol(&encoding);
    // The value is 0xF000 plus the key, which merely repeats the code and tells nothing about the
    // character.
    symbol.AddUnicode(0x41, 0xF041);
    symbol.Invert();
    bool usedA[256] = {};
    usedA[0x41] = true;
    RUV::CObjectPtr<RUV::CMemoryStream> pSkip(new RUV::CMemoryStream());
    symbol.WriteToUnicode(pSkip.get(), name.c_str(), usedA, 256, true);
    // With the single used code left out no range is written, not even an empty block.
    EXPECT_EQ(Bytes(pSkip.get()).find("beginbfrange"), std::string::npos);
}

TEST(PdfToUnicodeWriter, SimplifyAndBlocks)
{
    CCUcsRanges r;
    // The two texts differ in the last unit, by one, as do their codes 5 and 6. They can form a
    // range that counts up its last unit.
    unsigned short const a1[] = {0x41, 0x301};
    unsigned short const a2[] = {0x41, 0x302};
    r.Add(5, a1, 2);
    r.Add(6, a2, 2);
    unsigned short const ff[] = {0xFF};
    unsigned short const h100[] = {0x100};
    r.Add(0xFF, ff, 1);
    r.Add(0x100, h100, 1);
    r.Simplify();
    // Codes 5 and 6 are joined. 0xFF and 0x100 stay apart though codes and values both go on,
    // because the low byte runs over from FF to 00 inside such a range.
    ASSERT_EQ(r.m_ranges.size(), 3u);
    EXPECT_EQ(r.m_ranges[0].m_nLast, 6);
    // A joined range keeps the text of its first code.
    EXPECT_EQ(r.m_ranges[0].m_text[1], 0x301);
    EXPECT_EQ(r.m_ranges[1].m_nFirst, 0xFF);
    EXPECT_EQ(r.m_ranges[2].m_nFirst, 0x100);

    // 250 unmergeable codes: blocks of 100, 100 and 50.
    CWinAnsiEncoding encoding;
    CToUnicode map(&encoding);
    // The values rise by two while the codes rise by one, so no two of them can be joined.
    for (int k = 0; k < 250; ++k)
        map.AddUnicode(k, static_cast<unsigned short>(0x100 + 2 * k));
    map.Invert();
    // The count of 250 ends the output with the last code added; the codes above it, which the
    // encoding would answer, are not asked for.
    std::string const text = Written(map, u"F", 250);
    EXPECT_NE(text.find("100 beginbfrange"), std::string::npos);
    EXPECT_NE(text.find("50 beginbfrange"), std::string::npos);
    size_t n = 0;
    // Each block has one endbfrange, so this counts blocks: three for 100, 100 and 50 entries.
    for (size_t i = text.find("endbfrange"); i != std::string::npos; i = text.find("endbfrange", i + 1))
        ++n;
    EXPECT_EQ(n, 3u);
    // An empty name is allowed and gives an empty string as Registry.
    EXPECT_NE(Written(map, u"").find("/Registry () "), std::string::npos);
}

TEST(PdfToUnicodeWriter, RoundTripThroughTheParser)
{
    CWinAnsiEncoding encoding;
    CToUnicode map(&encoding);
    // A surrogate pair, U+1D400. Over the three codes the low unit counts up to U+1D402, so the
    // round trip also covers ranges whose text has two units.
    unsigned short const fi[] = {0xD835, 0xDC00};
    for (int k = 0x20; k < 0x80; ++k)
        map.AddUnicode(k, static_cast<unsigned short>(0x3B1 + k));
    map.AddUnicodeRange(0x90, 0x92, fi, 2);
    map.Invert();
    std::string const text = Written(map, u"Font");
    std::unique_ptr<CToUnicode> p(Parse(text, &encoding));
    ASSERT_TRUE(p);
    // All 256 codes are compared, so those the encoding answers and those without any text have to
    // survive as well.
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(Text(*p, k), Text(map, k)) << k;
}

// Two-byte codes are written high byte first: CID 0x03B4 of Identity-H is <03B4>, and
// the map reads back through the parser.
TEST(PdfToUnicodeWriter, TwoByteCodesAreWrittenHighByteFirst)
{
    std::unique_ptr<CEncoding> encoding(CEncoding::Create("Identity-H", true));
    ASSERT_TRUE(encoding);
    CToUnicode map(encoding.get());
    map.AddUnicode(0x03B4, 0x041F);
    map.AddUnicode(0x1651, 0x672C);
    map.Invert();
    // The count has to lie above 0x1651, the larger of the two codes, or it would not be written.
    std::string const text = Written(map, u"Font", 0x2000);
    // With the bytes in the wrong order this would read <B403>.
    EXPECT_NE(text.find("<03B4> <03B4> <041F>"), std::string::npos) << text;
    EXPECT_NE(text.find("<1651> <1651> <672C>"), std::string::npos) << text;
    // Needs the same encoding, since the two-byte sources have to fit the length of its codes.
    std::unique_ptr<CToUnicode> p(Parse(text, encoding.get()));
    ASSERT_TRUE(p);
    EXPECT_EQ(Text(*p, 0x03B4), u"\u041F");
    EXPECT_EQ(Text(*p, 0x1651), u"\u672C");
}

// ---------------------------------------------------------------------------------------
// Standard fonts of a document

std::vector<std::string> Split(std::string const& text, char cSeparator = 0);

namespace {
// Writes a file with one page that uses the given standard fonts as F0, F1 and so on, and returns
// its path once the document is closed. The callers examine the file by themselves and with other
// tools.
std::string WriteStandardFonts(TPDFCompliance compliance, std::string const& name,
                               std::vector<std::pair<char16_t const*, char const*>> const& fonts,
                               std::vector<CFont*>* pFonts = nullptr)
{
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    EXPECT_TRUE(document.Create(NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                PDF::CString(), false));
    // Set before the fonts are created, because CreateStandardFont writes widths and a descriptor
    // depending on it.
    document.SetCompliance(compliance);
    AddPage(document);
    CObjectPtr const pResources(new CDictionaryObject());
    CObjectPtr const pFontDict(new CDictionaryObject());
    // Counts the fonts that were really created, so the names have no gaps and the loop over the
    // contents finds each of them.
    int n = 0;
    for (auto const& [szName, szEncoding] : fonts) {
        U16 const u = vorlex_test::U(szName);
        CFont* pFont = document.CreateStandardFont(u.c_str(), szEncoding);
        if (pFonts)
            pFonts->push_back(pFont);
        if (pFont)
            pFontDict->AddEntry(("F" + std::to_string(n++)).c_str(), *pFont);
    }
    pResources->AddEntry("Font", pFontDict);
    CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    pPage->AddEntry("Resources", pResources);
    // Each font shows codes 39, 65 and 96 on a line of its own.
    std::string content;
    // 047 and 140 are octal for 39 and 96. At these two codes WinAnsiEncoding and StandardEncoding
    // have different quotes, so the extracted text tells which encoding took effect. The lines lie
    // 20 units apart to keep them separate.
    for (int i = 0; i < n; ++i)
        content += "BT /F" + std::to_string(i) + " 12 Tf 72 " + std::to_string(700 - 20 * i) + " Td (\047A\140) Tj ET\n";
    CObjectPtr const pContents = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    CByteStreamPtr const pBytes(new RUV::CMemoryStream(content.data(), content.size()));
    pContents->Encode(pBytes.get(), nullptr, CObjectPtr::Null);
    pPage->AddEntry("Contents", pContents);
    // Writes out the file, so it has to happen before the path is of use to a reader.
    EXPECT_TRUE(document.Close());
    return path;
}
} // namespace

TEST(PdfStandardFonts, OnePerNameAndEncoding)
{
    CNewDocument d;
    U16 const helvetica = vorlex_test::U(u"Helvetica");
    U16 const capitals = vorlex_test::U(u"HELVETICA");
    CFont* pFirst = d.document.CreateStandardFont(helvetica.c_str(), "WinAnsiEncoding");
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(d.document.CreateStandardFont(helvetica.c_str(), "WinAnsiEncoding"), pFirst);
    // Font name and encoding are both matched without regard to case.
    EXPECT_EQ(d.document.CreateStandardFont(capitals.c_str(), "WINANSIENCODING"), pFirst);
    EXPECT_EQ(d.document.GetDefaultFont(), pFirst);

    U16 const times = vorlex_test::U(u"Times-Roman");
    CFont* pTimes = d.document.CreateStandardFont(times.c_str(), nullptr);
    // A null encoding leaves the font with its built-in one, and no entry is written.
    EXPECT_FALSE(RUV::IsObjectAddress((*pTimes)->GetEntry("Encoding").get()));

    CFont* pStd = d.document.CreateStandardFont(helvetica.c_str(), "StandardEncoding");
    // StandardEncoding is written as WinAnsiEncoding plus the codes where the two differ. The
    // array begins with 39 quoteright, 96 quoteleft.
    CObjectPtr const pEncoding = (*pStd)->GetEntry("Encoding");
    ASSERT_TRUE(pEncoding->IsReference());
    CObjectPtr const pDifferences = pEncoding->GetEntry("Differences");
    ASSERT_GE(pDifferences->GetSize(), 4);
    EXPECT_EQ(pDifferences->GetAt(0)->GetIntegerValue(), 39);
    EXPECT_TRUE(pDifferences->GetAt(1)->NameIs("quoteright"));
    EXPECT_EQ(pDifferences->GetAt(2)->GetIntegerValue(), 96);
    EXPECT_TRUE(pDifferences->GetAt(3)->NameIs("quoteleft"));
    EXPECT_TRUE(pEncoding->GetEntry("BaseEncoding")->NameIs("WinAnsiEncoding"));
    U16 const courier = vorlex_test::U(u"Courier");
    CFont* pCourier = d.document.CreateStandardFont(courier.c_str(), "StandardEncoding");
    // The encoding is one indirect object that both fonts refer to, so it is written once however
    // many fonts use it.
    EXPECT_EQ((*pCourier)->GetEntry("Encoding").get(), pEncoding.get());
    // The font made from the dictionary has to read the Differences back as they were meant.
    EXPECT_EQ(pStd->GetEncoding()->Decode(39), std::string("quoteright"));
    // No PDF 2.0: no widths.
    EXPECT_FALSE(RUV::IsObjectAddress((*pFirst)->GetEntry("Widths").get()));
}

TEST(PdfStandardFonts, Pdf20GetsMetricsForSynonymsOnly)
{
    std::vector<CFont*> fonts;
    // Just the first of the four is a known synonym of a standard font. Arial Bold with a space
    // and Times are no such names, and Helvetica is a standard font itself, so these get no
    // metrics.
    std::string const path = WriteStandardFonts(
        ePDF20, "stdfonts20.pdf",
        {{u"Arial,Bold", "WinAnsiEncoding"}, {u"Arial Bold", "WinAnsiEncoding"}, {u"Times", "WinAnsiEncoding"},
         {u"Helvetica", "StandardEncoding"}});
    std::string const text = vorlex_test::ReadFile(path);
    EXPECT_NE(text.find("/FontName /Arial,Bold"), std::string::npos);
    // A space in a name is written as #20, so this is how the entry would look if there were one.
    EXPECT_EQ(text.find("/FontName /Arial#20Bold"), std::string::npos);
    EXPECT_EQ(text.find("/FontName /Times"), std::string::npos);

    // Read back: the widths of Arial,Bold are Helvetica-Bold's.
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path), CTextString(), false));
    CObjectPtr const pFonts = document.GetPage(1)->GetEntry("Resources")->GetEntry("Font");
    CObjectPtr const pBold = pFonts->GetEntry("F0");
    EXPECT_EQ(pBold->GetEntry("FirstChar")->GetIntegerValue(), 32);
    EXPECT_EQ(pBold->GetEntry("LastChar")->GetIntegerValue(), 255);
    CObjectPtr const pWidths = pBold->GetEntry("Widths");
    // The array starts at FirstChar 32, so the width of A, code 65, is element 33. Entry 5 of the
    // table of standard fonts is the one the synonym stands for.
    EXPECT_EQ(pWidths->GetAt('A' - 32)->GetRealValue(), g_StandardFont[5].GetWidth("A"));
    CObjectPtr const pDescriptor = pBold->GetEntry("FontDescriptor");
    EXPECT_EQ(pDescriptor->GetEntry("Flags")->GetIntegerValue(), g_StandardFont[5].m_nFlags);
    EXPECT_EQ(pDescriptor->GetEntry("FontWeight")->GetIntegerValue(), 700);
    EXPECT_DOUBLE_EQ(pDescriptor->GetEntry("CapHeight")->GetRealValue(), g_StandardFont[5].m_dCapHeight);
    // F1 is the name with the space; its lack of widths is checked in the parsed file as well as
    // in the text.
    EXPECT_FALSE(RUV::IsObjectAddress(pFonts->GetEntry("F1")->GetEntry("Widths").get()));
    document.Close();

    if (vorlex_test::HaveTool("qpdf")) {
        std::string out;
        // qpdf reads the file on its own and reports errors of structure through its exit status,
        // which must be 0.
        EXPECT_EQ(Status("qpdf --check " + vorlex_test::ShellQuote(path), &out), 0) << out;
    }
    if (vorlex_test::HaveTool("pdffonts")) {
        std::string const out = vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>&1");
        // Each font once: two header lines and four fonts.
        EXPECT_EQ(Split(out, '\n').size(), 6u) << out;
        EXPECT_NE(out.find("Arial,Bold"), std::string::npos) << out;
        EXPECT_NE(out.find("Helvetica"), std::string::npos) << out;
    }
    if (vorlex_test::HaveTool("pdftotext")) {
        std::vector<std::string> const lines =
            Split(vorlex_test::RunCommand("pdftotext -q -raw " + vorlex_test::ShellQuote(path) + " -"), '\n');
        ASSERT_GE(lines.size(), 4u);
        // WinAnsiEncoding: quotesingle and grave; StandardEncoding: the curly quotes.
        EXPECT_EQ(lines[0], "'A`");
        // The literal is in two parts because A is a hexadecimal digit and would otherwise belong
        // to the escape before it.
        EXPECT_EQ(lines[3], "\xE2\x80\x99" "A\xE2\x80\x98");
    }
}

TEST(PdfStandardFonts, OlderDocumentsGetNoMetrics)
{
    // A plain PDF 1.7 and an archive format, to show that the metrics depend on version 2.0. The
    // second round writes over the file of the first.
    for (TPDFCompliance c : {ePDF17, ePDFA2b}) {
        std::string const path = WriteStandardFonts(
            c, "stdfonts17.pdf",
            {{u"Arial,Bold", "WinAnsiEncoding"}, {u"Helvetica", "StandardEncoding"}, {u"Times-Roman", nullptr}});
        // Searched in the whole file, so it holds for all three fonts, the synonym Arial,Bold
        // among them.
        EXPECT_EQ(vorlex_test::ReadFile(path).find("/Widths"), std::string::npos);
        if (vorlex_test::HaveTool("qpdf")) {
            std::string out;
            EXPECT_EQ(Status("qpdf --check " + vorlex_test::ShellQuote(path), &out), 0) << out;
        }
        if (vorlex_test::HaveTool("pdffonts")) {
            std::string const out = vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>&1");
            // Two header lines and one line for each of the three fonts.
            EXPECT_EQ(Split(out, '\n').size(), 5u) << out;
        }
        if (vorlex_test::HaveTool("pdftotext")) {
            std::vector<std::string> const lines =
                Split(vorlex_test::RunCommand("pdftotext -q -raw " + vorlex_test::ShellQuote(path) + " -"), '\n');
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[1], "\xE2\x80\x99" "A\xE2\x80\x98");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Against the peers: pdffonts, mutool info -F, pdftotext and mutool draw (text and
// widths), mutool trace (advances of fonts without Widths).

namespace {

struct CFixturePage {
    // The number counts from 1. The codes are in the order in which the page shows them, which the
    // comparisons with other tools depend on.
    int nPage;
    std::vector<int> codes;
};

} // namespace

// Splits at the separator, or at any white space when it is 0. Empty pieces are dropped, so blank
// lines do not count and a run of spaces is one break; callers may take the size as the number of
// lines with text.
std::vector<std::string> Split(std::string const& text, char cSeparator)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        bool const bBreak = cSeparator ? c == cSeparator : (c == ' ' || c == '\n' || c == '\f' || c == '\t');
        if (bBreak) {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last piece has no separator after it when the text does not end with one.
    if (!word.empty())
        out.push_back(word);
    return out;
}

namespace {

// Our text of a code, ligatures written out as the peers write them.
std::string OurText(CFont* pFont, int nCode, bool bExpand = true)
{
    unsigned short units[16];
    // Asks for one unit less than the buffer holds; the loop stops at 15 as well, whatever count
    // comes back.
    unsigned long n = pFont->GetToUnicode()->GetUnicodes(static_cast<unsigned short>(nCode), units, 15);
    U16 text;
    for (unsigned long i = 0; i < n && i < 15; ++i) {
        static char const* const ligatures[] = {"ff", "fi", "fl", "ffi", "ffl"};
        // U+FB00 to U+FB04 index the table in order: U+FB03 is entry 3, ffi. With bExpand false
        // the ligature stays one character.
        if (bExpand && units[i] >= 0xFB00 && units[i] <= 0xFB04)
            for (char const* p = ligatures[units[i] - 0xFB00]; *p; ++p)
                text.push_back(static_cast<unsigned char>(*p));
        else
            text.push_back(units[i]);
    }
    return vorlex_test::Utf8(text.c_str());
}

class CFontFixture : public ::testing::Test {
protected:
    // Each test builds the PDF anew and opens it. A skip or a failed assertion in here keeps the
    // test body from running, so the tests can rely on an open document.
    void SetUp() override
    {
        std::string const python = vorlex_test::Python();
        if (python.empty())
            GTEST_SKIP() << "no python3 for the fixture script";
        m_path = vorlex_test::ScratchPath("pdffont_fixtures.pdf");
        int nStatus = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdffont_fixtures.py") + " " +
                vorlex_test::ShellQuote(m_path),
            &nStatus);
        ASSERT_EQ(nStatus, 0) << out;
        // A line of the script holds a word, the page number and the codes in hexadecimal. The
        // word is not used.
        for (std::string const& line : Split(out, '\n')) {
            std::vector<std::string> const parts = Split(line);
            CFixturePage page{std::stoi(parts.at(1)), {}};
            for (std::size_t i = 2; i < parts.size(); ++i)
                page.codes.push_back(std::stoi(parts[i], nullptr, 16));
            m_pages.push_back(page);
        }
        // The test of the written map takes the sixth entry and relies on this.
        ASSERT_GE(m_pages.size(), 7u);
        ASSERT_TRUE(m_document.Open(ReadStream(m_path), CTextString(), false));
    }
    // Also runs when SetUp skipped, so Close can meet a document that was never opened.
    void TearDown() override { m_document.Close(); }

    // The pages name their font F1. Asking for the same page again gives the same font object.
    CFont* Font(int nPage)
    {
        CObjectPtr const pFont = m_document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
        return CFont::Create(&m_document, pFont);
    }
    std::string Quoted() const { return vorlex_test::ShellQuote(m_path); }

    std::string m_path;
    std::vector<CFixturePage> m_pages;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
};

} // namespace

TEST_F(CFontFixture, FontListMatchesPdffontsAndMutool)
{
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    std::vector<std::string> rows = Split(vorlex_test::RunCommand("pdffonts " + Quoted() + " 2>/dev/null"), '\n');
    // One font to a page and two lines of header, which is why row i + 2 belongs to page entry i
    // below.
    ASSERT_EQ(rows.size(), m_pages.size() + 2);
    // Stays empty without mutool, and the comparison with it is then left out while that with
    // pdffonts goes on.
    std::string mutool = vorlex_test::HaveTool("mutool") ? vorlex_test::RunCommand("mutool info -F " + Quoted() + " 2>/dev/null") : "";
    std::vector<std::string> const mutoolRows = Split(mutool, '\n');
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        CFont* pFont = Font(m_pages[i].nPage);
        ASSERT_TRUE(pFont);
        std::vector<std::string> const columns = Split(rows[i + 2]);
        char szName[256];
        pFont->GetFontNameUTF8(szName, sizeof szName);
        std::string const base = Utf8(pFont->GetBaseFont());
        EXPECT_EQ(columns.at(0), base);
        // The columns are split at spaces, so Type 1 comes as two words, of which this is the
        // first.
        std::string const type = pFont->GetType() == CFont::eTrueType ? "TrueType" : "Type";
        // The number of words in the type moves the columns after it: with Type and 1 the embedded
        // column is word 4, with TrueType it is word 3.
        EXPECT_EQ(columns.at(1), type) << base;
        // name, type (one or two words), encoding, emb, sub, uni
        std::size_t const nFlags = columns.at(1) == "Type" ? 4 : 3;
        CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
        bool const bEmbedded = pDescriptor && pDescriptor->GetFontFileType() != 0;
        // A subset tag is six characters and a plus sign, and at least one character of the name
        // has to follow.
        bool const bSubset = base.size() > 7 && base[6] == '+';
        // GetToUnicode answers without a map in the file too, so the class is what tells a real
        // ToUnicode map from a substitute.
        bool const bUnicode = dynamic_cast<CToUnicode*>(pFont->GetToUnicode()) != nullptr;
        EXPECT_EQ(columns.at(nFlags), bEmbedded ? "yes" : "no") << base;
        if (bEmbedded) {
            // The font file is found; no format reader takes its program yet.
            EXPECT_TRUE(pDescriptor->GetFontFile(pFont)) << base;
        }
        EXPECT_EQ(columns.at(nFlags + 1), bSubset ? "yes" : "no") << base;
        EXPECT_EQ(columns.at(nFlags + 2), bUnicode ? "yes" : "no") << base;
        if (!mutool.empty()) {
            std::string const kind = pFont->GetType() == CFont::eTrueType ? "TrueType" : "Type1";
            bool bFound = false;
            // The row is matched by kind and quoted name together; its position does not matter.
            for (std::string const& row : mutoolRows)
                bFound |= row.find(kind + " '" + base + "'") != std::string::npos;
            EXPECT_TRUE(bFound) << base << "\n" << mutool;
        }
    }
}

TEST_F(CFontFixture, TextMatchesPdftotextAndMutool)
{
    // A missing tool is passed over and does not skip the test, so the other one is still
    // compared.
    for (std::string const peer : {"pdftotext", "mutool"}) {
        if (!vorlex_test::HaveTool(peer))
            continue;
        for (CFixturePage const& page : m_pages) {
            std::string const n = std::to_string(page.nPage);
            std::string const text =
                peer == "pdftotext"
                    ? vorlex_test::RunCommand("pdftotext -q -raw -f " + n + " -l " + n + " " + Quoted() + " -")
                    : vorlex_test::RunCommand("mutool draw -q -F txt -o - " + Quoted() + " " + n + " 2>/dev/null");
            std::vector<std::string> const words = Split(text);
            CFont* pFont = Font(page.nPage);
            ASSERT_TRUE(pFont);
            std::vector<std::string> ours;
            for (int nCode : page.codes) {
                std::string const t = OurText(pFont, nCode);
                // A code without text leaves no word in the output of the other tools either, so
                // it is left out on both sides.
                if (!t.empty())
                    ours.push_back(t);
            }
            // The output was split at white space, so the fixture has to show its codes as
            // separate words. The order of the codes then is the order of the words.
            EXPECT_EQ(ours, words) << peer << " page " << n;
        }
    }
}

TEST_F(CFontFixture, WidthsMatchPdftotextAndMutoolTrace)
{
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Captures the left edge, the top and the right edge of a word; the first two are put in the
    // other order below, for sorting.
    std::regex const word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"");
    std::regex const glyph("<g unicode=\"[^\"]*\" glyph=\"[^\"]*\" x=\"[^\"]*\" y=\"[^\"]*\" adv=\"([0-9.]+)\"");
    for (CFixturePage const& page : m_pages) {
        std::string const n = std::to_string(page.nPage);
        CFont* pFont = Font(page.nPage);
        std::string const html =
            vorlex_test::RunCommand("pdftotext -q -bbox -f " + n + " -l " + n + " " + Quoted() + " -");
        // Words in the order the codes were shown: by line from the top, then from the left.
        std::vector<std::array<double, 3>> boxes;
        // The top is rounded so that words of one line, whose boxes may differ by a fraction, sort
        // as equal and the left edge decides.
        for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
            boxes.push_back({std::round(std::stod((*it)[2])), std::stod((*it)[1]), std::stod((*it)[3])});
        std::sort(boxes.begin(), boxes.end());
        std::vector<double> peer;
        // The boxes are in points for text of size 10: a box 6.67 wide is 6.67 * 1000 / 10 = 667
        // thousandths.
        for (auto const& b : boxes)
            peer.push_back((b[2] - b[1]) * 1000 / 10);
        // One word per code with text; codes are one glyph each. A code without a glyph
        // name has the standard font's default width here, none in poppler: left out.
        std::vector<double> ours;
        // Runs beside ours. A code that is not compared keeps its place in the list, so both lists
        // stay equally long and the indexes match.
        std::vector<bool> compared;
        for (int nCode : page.codes) {
            if (OurText(pFont, nCode).empty())
                continue;
            char const* szGlyph = pFont->GetEncoding()->Decode(nCode);
            ours.push_back(pFont->GetW0(nCode));
            compared.push_back(szGlyph && *szGlyph);
        }
        // Each word must have its code before widths are compared by index; one word too few would
        // shift all that follow.
        ASSERT_EQ(ours.size(), peer.size()) << "page " << n;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            if (compared[i]) {
                EXPECT_NEAR(ours[i], peer[i], 1.0) << "page " << n << " code " << i;
            }
        }

        // mutool reports the advances of the program it draws with, which are the PDF
        // widths only for fonts without a Widths array.
        if (!vorlex_test::HaveTool("mutool") || RUV::IsObjectAddress((*pFont)->GetEntry("Widths").get()))
            continue;
        std::string const trace = vorlex_test::RunCommand("mutool trace " + Quoted() + " " + n + " 2>/dev/null");
        // One advance for each glyph in the order drawn, codes without text included, which is why
        // it is compared with all codes of the page.
        std::vector<double> advances;
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), glyph); it != std::sregex_iterator(); ++it)
            advances.push_back(std::stod((*it)[1]));
        ASSERT_EQ(advances.size(), page.codes.size()) << "page " << n;
        // GetScale turns the width from glyph units into a share of the font size, the form in
        // which the trace gives advances.
        for (std::size_t i = 0; i < advances.size(); ++i)
            EXPECT_NEAR(pFont->GetW0(page.codes[i]) * pFont->GetScale(), advances[i], 1e-3) << "page " << n << " " << i;
    }
}

TEST_F(CFontFixture, WrittenMapGivesTheSameTextInPdftotext)
{
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The page whose font has a ToUnicode map: written by us, embedded in its place.
    CFixturePage const& page = m_pages.at(5);
    // The map is taken out of the font, written and embedded in a second PDF, where pdftotext
    // reads it in place of the first one.
    CFont* pFont = Font(page.nPage);
    auto* pMap = dynamic_cast<CToUnicode*>(pFont->GetToUnicode());
    // Without a map of its own the font would answer from its encoding, and there would be nothing
    // to write.
    ASSERT_TRUE(pMap);
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    // The writer gets just the codes on the page, so the new map holds no more than the text
    // needs.
    bool used[256] = {};
    for (int nCode : page.codes)
        used[nCode] = true;
    ASSERT_TRUE(pMap->WriteToUnicode(pStream.get(), pFont->GetBaseFont(), used, 256, false));
    std::string const cmap = Bytes(pStream.get());
    std::string const cmapPath = vorlex_test::ScratchPath("pdffont_written.cmap");
    std::string const pdf = vorlex_test::ScratchPath("pdffont_written.pdf");
    vorlex_test::WriteFile(cmapPath, cmap);
    int nStatus = 0;
    // With a second path the script builds the same pages and puts this CMap into the font.
    vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdffont_fixtures.py") +
                                " " + vorlex_test::ShellQuote(pdf) + " " + vorlex_test::ShellQuote(cmapPath),
                            &nStatus);
    ASSERT_EQ(nStatus, 0);
    std::string const n = std::to_string(page.nPage);
    std::vector<std::string> const words =
        Split(vorlex_test::RunCommand("pdftotext -q -raw -f " + n + " -l " + n + " " + vorlex_test::ShellQuote(pdf) + " -"));
    std::vector<std::string> ours;
    for (int nCode : page.codes)
        if (std::string const t = OurText(pFont, nCode, false); !t.empty())
            ours.push_back(t);
    // The map holds the ligatures as their own characters, and so does the written one.
    EXPECT_EQ(ours, words) << cmap;

    // And it reads back equal.
    std::unique_ptr<CToUnicode> pBack(Parse(cmap, pFont->GetEncoding()));
    ASSERT_TRUE(pBack);
    for (int nCode : page.codes)
        EXPECT_EQ(Text(*pBack, nCode), Text(*pMap, nCode)) << nCode;
}

// ---------------------------------------------------------------------------------------
// Subset tags

namespace {

// A program without data that states its number of glyphs, which is all that the set of used
// glyphs and the tag need.
class CSetProgram : public CFontProgram {
public:
    int OnGetGlyphCount() const override { return 48; }
};

} // namespace

// Glyphs 0 and 24 of 48 fold to the tag of an empty set: the second, different subset of
// the document takes the next tag, an equal subset shares the first.
TEST(PdfFont, DifferentSubsetsGetDistinctTags)
{
    CNewDocument d;
    auto font = [&](char const* szKey, std::vector<int> const& used) {
        // A file, a descriptor and a dictionary for each call, so that fonts with equal subsets
        // are different fonts and just the set of glyphs can give them the same tag.
        CObjectPtr const pFile = d.Indirect(Dict({{"Length1", Int(0)}}));
        CObjectPtr const pDescriptor =
            d.Indirect(Dict({{"Flags", Int(32)}, {"FontFile2", pFile}, {"FontName", Name(szKey)}}));
        CObjectPtr p = SimpleFont("TrueType", "Base");
        p->AddEntry("FontDescriptor", pDescriptor);
        CFont* pFont = CFont::Create(&d.document, d.Indirect(p));
        auto* pProgram = new CSetProgram();
        // Makes the set exist even when no glyph is marked: an empty set is a case of its own
        // here.
        pProgram->GetGIDSet();
        for (int g : used)
            pProgram->GetGIDSet()[g] = 1;
        // Has to come before UpdateBaseFont, which derives the tag from the glyphs marked in the
        // program.
        pFont->GetFontDescriptor()->GetFontFile(pFont)->SetFontProgram(pProgram);
        pFont->UpdateBaseFont();
        return Utf8(pFont->GetBaseFont());
    };
    // The calls depend on their order, as the document hands out tags as it goes. Empty sets share
    // AAAAAA, the two sets of 0 and 24 share AAAAAB, and the set with 23 is the third different
    // one and gets AAAAAC.
    EXPECT_EQ(font("A", {}), "AAAAAA+Base");
    EXPECT_EQ(font("B", {0, 24}), "AAAAAB+Base");
    EXPECT_EQ(font("C", {}), "AAAAAA+Base");
    EXPECT_EQ(font("D", {0, 24}), "AAAAAB+Base");
    EXPECT_EQ(font("E", {23}), "AAAAAC+Base");
}

// ---------------------------------------------------------------------------------------
// The kind of an embedded program, told by its bytes, against pdffonts

namespace {

// pdffonts' type column of a font of our kind, without its "(OT)" note.
std::string PdffontsType(CFont* pFont)
{
    switch (pFont->GetType()) {
    case CFont::eType3:
        return "Type 3";
    case CFont::eCIDType0:
        return "CID Type 0";
    case CFont::eType1:
        return "Type 1";
    case CFont::eTrueType:
        // A composite font is recognised by its class as well, so both the CID test and the cast
        // lead to the CID name.
        return pFont->IsCID() || dynamic_cast<CType0Font*>(pFont) ? "CID TrueType" : "TrueType";
    case CFont::eCFF:
        return pFont->IsCID() || dynamic_cast<CType0Font*>(pFont) ? "CID Type 0C" : "Type 1C";
    default:
        return "?";
    }
}

} // namespace

TEST(PdfFont, EmbeddedProgramKindsArePdffontsKinds)
{
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    if (std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") != 0)
        GTEST_SKIP() << "fontTools for /usr/bin/python3 is not installed";
    std::string const path = vorlex_test::ScratchPath("pdffont_programkind.pdf");
    int nStatus = 0;
    std::string const made = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdffont_programkind_fixtures.py") +
            " " + vorlex_test::ShellQuote(path) + " 2>&1",
        &nStatus);
    ASSERT_EQ(nStatus, 0) << made;
    // The columns are cut by position further down, so the rows are split at line ends only.
    std::vector<std::string> const rows =
        Split(vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>/dev/null"), '\n');
    ASSERT_GE(rows.size(), 2u);
    // The rule under the header gives the columns' widths.
    std::size_t const nNameEnd = rows[1].find(' ');
    std::size_t const nTypeEnd = rows[1].find(' ', nNameEnd + 1);
    ASSERT_NE(nTypeEnd, std::string::npos);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path), CTextString(), false));
    // One page for each font, in the order in which pdffonts lists them, plus the two header
    // lines.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(document.GetPageCount()) + 2);
    for (int nPage = 1; nPage <= document.GetPageCount(); ++nPage) {
        // The first page belongs to the third row, as the rows count from 0 and two of them are
        // the header.
        std::string const& row = rows[nPage + 1];
        std::string type = row.substr(nNameEnd + 1, nTypeEnd - nNameEnd - 1);
        // Removes the padding of the column; a column of spaces only would become empty, since the
        // position after no match is 0.
        type.erase(type.find_last_not_of(' ') + 1);
        // The note tells that the program is wrapped as OpenType, which the kind compared here
        // does not express, so its five characters are cut off.
        bool const bOpenType = type.size() > 5 && type.compare(type.size() - 5, 5, " (OT)") == 0;
        if (bOpenType)
            type.resize(type.size() - 5);
        CObjectPtr const pDictionary = document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
        CFont* pFont = CFont::Create(&document, pDictionary);
        ASSERT_TRUE(pFont) << row;
        EXPECT_EQ(PdffontsType(pFont), type) << row;
    }
}
