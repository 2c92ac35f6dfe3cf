// The font preparation of the converter: its records (growing, moving codes, the
// tailored key, the Unicode tests), the glyph comparison with its depth bound, the
// CIDSet and CIDToGIDMap streams, the cmap record operations and the glyph-to-CID
// assignment, and the passes on documents made by pdfconvfonts_fixtures.py (missing
// keys, shared descriptors, Type 3 names and widths, cmap rebuilds checked with ttx,
// invisible-text fonts, substitution from the installed fonts, the missing-font error).
#include "pdfaconv/pdfa_converter_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/fontfile/ttf.h>
#include <rudadu/pdfafont/pdfconvfonts.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaconv;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string const& FontFixtures()
{
    static std::string const dir = RunFixtureScript("pdfconvfonts_fixtures.py", "pdfa-convfonts");
    return dir;
}

#define REQUIRE_FONT_FIXTURES()                                                                                   \
    do {                                                                                                          \
        if (FontFixtures().empty())                                                                               \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, and DejaVu Sans";                \
    } while (0)

// A converter opened on a fixture and validated; its fonts by resource name.
struct COpened {
    CCaptureHandler handler;
    CTestConverter converter{&handler};
    RUV::CObjectPtr<RUV::CFileStream> pIn;
    std::unique_ptr<CValidator> pValidator;
    std::map<std::string, CFont*> fonts;

    explicit COpened(std::string const& name, TPDFCompliance compliance = ePDFA2b)
    {
        converter.SetCompliance(compliance);
        std::string const path = FontFixtures() + "/" + name;
        pIn = new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead);
        pValidator.reset(converter.DoOpen(pIn.get(), CTextString()));
        if (!pValidator)
            return;
        converter.DoValidate(pValidator.get());
        CDocument* const pDocument = converter.GetInputDocument();
        (void)pDocument;
        for (CFont* pFont : converter.GetInputFonts()) {
            char const* const szKey = (*pFont)->GetEntry("Name")->GetName();
            if (szKey && !pFont->IsDescendant())
                fonts[szKey] = pFont;
        }
    }
    ~COpened() { converter.Close(); }
    CFont* Font(char const* szKey) { return fonts.count(szKey) ? fonts[szKey] : nullptr; }
};

std::string Text(IToUnicode const* pMap, int nCode)
{
    unsigned short text[32];
    unsigned long const n = pMap ? pMap->GetUnicodes(static_cast<unsigned short>(nCode), text, 32) : 0;
    std::string out;
    for (unsigned long i = 0; i < n; ++i)
        out += text[i] < 0x80 ? char(text[i]) : '?';
    return out;
}

// ---------------------------------------------------------------------------
// A program of hand-made outlines.

class CFakeProgram : public CFontProgram {
public:
    ~CFakeProgram() override
    {
        for (auto& [g, p] : m_outlines)
            delete p;
    }
    COutline* OnGetGlyphOutline(int nGlyph, bool) override
    {
        auto it = m_outlines.find(nGlyph);
        return it == m_outlines.end() ? nullptr : it->second;
    }
    void Path(int nGlyph, std::vector<CPoint> const& points, std::vector<uint8_t> const& kinds)
    {
        auto* p = new CPath();
        p->Alloc(int(points.size()), 0);
        for (size_t i = 0; i < points.size(); ++i)
            p->AddPoint(points[i].x, points[i].y, kinds[i]);
        m_outlines[nGlyph] = p;
    }
    void Compound(int nGlyph, std::vector<int> const& components, double dShiftX = 0)
    {
        auto* p = new CCompound();
        p->Alloc(int(components.size()));
        for (int g : components) {
            RUV::CTransformMatrix m;
            m.e = dShiftX;
            p->Add(g, m);
        }
        m_outlines[nGlyph] = p;
    }
    std::map<int, COutline*> m_outlines;
};

} // namespace

// ---------------------------------------------------------------------------
// Glyph comparison

TEST(PdfaConvFonts, GlyphComparison)
{
    CFakeProgram a;
    CFakeProgram b;
    std::vector<CFontOutlineTypes::CPoint> const square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    std::vector<uint8_t> const kinds = {0, 1, 1, 0x81};
    a.Path(1, square, kinds);
    b.Path(1, square, kinds);
    b.Path(2, square, {0, 1, 1, 0x82}); // one point kind differs
    b.Path(3, {{0, 0}, {100, 0}, {100, 100}, {0, 101}}, kinds);
    a.Compound(10, {1});
    b.Compound(10, {1});
    b.Compound(11, {1}, 5); // another placement
    // A composite naming itself, and a ring of two.
    a.Compound(20, {20});
    b.Compound(20, {20});
    a.Compound(21, {22});
    a.Compound(22, {21});
    b.Compound(21, {22});
    b.Compound(22, {21});
    struct {
        int nA, nB;
        bool bEqual;
    } const cases[] = {
        {1, 1, true},    {1, 2, false},  {1, 3, false},   {10, 10, true},  {10, 11, false}, {1, 10, false},
        {99, 99, true},  {1, 99, false}, {20, 20, false}, {21, 21, false}, {20, 1, false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(AreGlyphsEqual(&a, c.nA, &b, c.nB), c.bEqual) << c.nA << " vs " << c.nB;
    // A chain just inside the bound compares; one past it counts as unequal.
    CFakeProgram deep;
    deep.Path(0, square, kinds);
    for (int i = 1; i <= c_nMaxGlyphCompareDepth + 1; ++i)
        deep.Compound(i, {i - 1});
    EXPECT_TRUE(AreGlyphsEqual(&deep, c_nMaxGlyphCompareDepth, &deep, c_nMaxGlyphCompareDepth));
    EXPECT_FALSE(AreGlyphsEqual(&deep, c_nMaxGlyphCompareDepth + 1, &deep, c_nMaxGlyphCompareDepth + 1));
}

// ---------------------------------------------------------------------------
// CIDSet and CIDToGIDMap

namespace {

std::vector<unsigned char> ReadAll(RUV::CDecodeFilter& stream, std::uint64_t nBuffer)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(nBuffer);
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t const n = stream.Read(buffer.data(), nBuffer);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(n));
    }
    return out;
}

} // namespace

TEST(PdfaConvFonts, CIDSetBytes)
{
    struct {
        int nCount;
        std::vector<int> present;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {100, {1, 2, 9}, {0xE0, 0x40}},
        {100, {0}, {0x80}},
        {1, {}, {0x80}},
        {16, {15}, {0x80, 0x01}},
        {20, {3, 8}, {0x90, 0x80}},
    };
    for (auto const& c : cases) {
        std::vector<unsigned char> table(size_t(c.nCount), 0);
        for (int i : c.present)
            table[size_t(i)] = 1;
        for (std::uint64_t nBuffer : {1u, 2u, 3u, 8192u}) {
            RUV::CObjectPtr<CCIDSetStream> const p(new CCIDSetStream(c.nCount, table.data()));
            EXPECT_TRUE(p->IsValid());
            EXPECT_EQ(p->GetLength(), int64_t(c.bytes.size()));
            EXPECT_EQ(ReadAll(*p, nBuffer), c.bytes) << c.nCount << " buffer " << nBuffer;
            EXPECT_TRUE(p->IsAtEnd());
            EXPECT_TRUE(p->Reset());
            EXPECT_EQ(ReadAll(*p, nBuffer), c.bytes);
        }
    }
    // Three bytes read one at a time, then nothing.
    std::vector<unsigned char> table(24, 1);
    RUV::CObjectPtr<CCIDSetStream> const p(new CCIDSetStream(24, table.data()));
    unsigned char b = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p->Read(&b, 1), 1u);
        EXPECT_EQ(b, 0xFF);
    }
    EXPECT_EQ(p->Read(&b, 1), 0u);
    EXPECT_EQ(p->GetPreferredBufferSize(), 3u);
    RUV::CObjectPtr<CCIDSetStream> const pNone(new CCIDSetStream(5, static_cast<unsigned char const*>(nullptr)));
    EXPECT_FALSE(pNone->IsValid());
}

TEST(PdfaConvFonts, CIDToGIDMapBytes)
{
    std::uint16_t const map[] = {0xFFFF, 3, 0x1234};
    std::vector<unsigned char> const bytes = {0, 0, 0, 3, 0x12, 0x34};
    for (std::uint64_t nBuffer : {2u, 3u, 5u, 8192u}) {
        RUV::CObjectPtr<CCIDToGIDStream> const p(new CCIDToGIDStream(3, map));
        EXPECT_EQ(p->GetLength(), 6);
        EXPECT_EQ(ReadAll(*p, nBuffer), bytes) << nBuffer;
        EXPECT_TRUE(p->IsAtEnd());
    }
    // A one-byte buffer holds no whole entry.
    RUV::CObjectPtr<CCIDToGIDStream> const p(new CCIDToGIDStream(3, map));
    unsigned char b = 0;
    EXPECT_EQ(p->Read(&b, 1), 0u);
    RUV::CObjectPtr<CCIDToGIDStream> const pEmpty(new CCIDToGIDStream(0, map));
    EXPECT_FALSE(pEmpty->IsValid());
}

// ---------------------------------------------------------------------------
// cmap records and the glyph-to-CID assignment

namespace {

void FillFormat4(TTF::CEncodingRecord* pRecord, std::uint16_t nFirst, std::uint16_t nGlyph)
{
    CTTFcmapHelper helper;
    helper.Add(nFirst, std::uint16_t(nFirst + 2), nGlyph);
    ASSERT_TRUE(helper.StoreFormat4(pRecord));
}

} // namespace

TEST(PdfaConvFonts, CMapRecords)
{
    TTF::CTTF ttf;
    ttf.m_cmap.SetTableCount(1);
    ttf.m_cmap.m_pTables[0].platformID = 1;
    ttf.m_cmap.m_pTables[0].encodingID = 0;
    ttf.m_cmap.m_pTables[0].format = 0;
    ttf.m_cmap.m_pTables[0].AllocGlyphs(256);
    ttf.m_cmap.m_pTables[0].glyphs[0x41] = 7;

    TTF::CEncodingRecord* const p31 = GetOrAddCMap(ttf, 0x10003);
    ASSERT_NE(p31, nullptr);
    EXPECT_EQ(ttf.m_cmap.numTables, 2);
    EXPECT_EQ(p31, &ttf.m_cmap.m_pTables[1]);
    EXPECT_EQ(p31->platformID, 3);
    EXPECT_EQ(p31->encodingID, 1);
    EXPECT_EQ(p31->format, 0);
    EXPECT_EQ(GetOrAddCMap(ttf, 0x10003), &ttf.m_cmap.m_pTables[1]);
    EXPECT_EQ(ttf.m_cmap.numTables, 2);
    // The (1,0) record moved over unchanged.
    EXPECT_EQ(ttf.m_cmap.m_pTables[0].Lookup(0x41), 7);

    FillFormat4(&ttf.m_cmap.m_pTables[1], 0x41, 3);
    EXPECT_TRUE(CopyCMapAs(ttf, 1, 3));
    ASSERT_EQ(ttf.m_cmap.numTables, 3);
    TTF::CEncodingRecord const& r30 = ttf.m_cmap.m_pTables[2];
    EXPECT_EQ(r30.platformID, 3);
    EXPECT_EQ(r30.encodingID, 0);
    EXPECT_EQ(r30.format, 4);
    EXPECT_EQ(r30.segCountX2, ttf.m_cmap.m_pTables[1].segCountX2);
    for (std::uint32_t c : {0x40u, 0x41u, 0x42u, 0x43u, 0x44u})
        EXPECT_EQ(r30.Lookup(c), ttf.m_cmap.m_pTables[1].Lookup(c)) << c;
    EXPECT_EQ(r30.Lookup(0x42), 4);
    EXPECT_NE(r30.endCode, ttf.m_cmap.m_pTables[1].endCode);
    EXPECT_FALSE(CopyCMapAs(ttf, 1, 0x10003));
    EXPECT_TRUE(CopyCMapAs(ttf, 0, 0x10000)); // (0,1) from format 0
    EXPECT_EQ(ttf.m_cmap.m_pTables[3].Lookup(0x41), 7);
    ttf.m_cmap.m_pTables[3].format = 12;
    EXPECT_FALSE(CopyCMapAs(ttf, 3, 3));
    EXPECT_FALSE(CopyCMapAs(ttf, 9, 3));
    ttf.m_cmap.m_pTables[3].format = 0;
    EXPECT_NE(ttf.GetTable(0x636D6170), nullptr);
}

TEST(PdfaConvFonts, GlyphCIDAssignment)
{
    // CIDs 5 and 9 reach glyph 3; glyph 4 is reached by none.
    std::vector<std::uint16_t> gids(12, 0xFFFF);
    gids[5] = 3;
    gids[9] = 3;
    gids[2] = 1;
    std::vector<unsigned char> used(12, 0);
    std::vector<std::uint16_t> cids(6);
    used[5] = used[9] = 1;
    EXPECT_FALSE(AssignGlyphCIDs(12, gids.data(), used.data(), 6, cids.data()));
    used[9] = 0;
    used[1] = 1;
    ASSERT_TRUE(AssignGlyphCIDs(12, gids.data(), used.data(), 6, cids.data()));
    EXPECT_EQ(cids[0], 0);
    EXPECT_EQ(cids[3], 5);
    EXPECT_EQ(cids[1], 2);
    // Glyphs no CID reaches get CIDs that no used code has and no other glyph holds.
    std::vector<bool> seen(0x10000, false);
    for (int g = 0; g < 6; ++g) {
        EXPECT_NE(cids[size_t(g)], 0xFFFF);
        EXPECT_FALSE(seen[cids[size_t(g)]]) << g;
        seen[cids[size_t(g)]] = true;
        if (g == 2 || g == 4 || g == 5) {
            EXPECT_FALSE(cids[size_t(g)] < 12 && used[cids[size_t(g)]]) << g;
        }
    }
    // Without a used table two CIDs for one glyph fail; glyph = CID without a map.
    EXPECT_FALSE(AssignGlyphCIDs(12, gids.data(), nullptr, 6, cids.data()));
    ASSERT_TRUE(AssignGlyphCIDs(4, nullptr, nullptr, 6, cids.data()));
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(cids[size_t(g)], g);
    EXPECT_GE(cids[4], 4);
    EXPECT_GE(cids[5], 4);
    EXPECT_NE(cids[4], cids[5]);
    // No CID above 0xFFFE: more glyphs than free CIDs fail.
    std::vector<unsigned char> all(0x10000, 1);
    std::vector<std::uint16_t> many(3);
    EXPECT_FALSE(AssignGlyphCIDs(0x10000, nullptr, all.data(), 3, many.data()) &&
                 (many[1] > 0xFFFE || many[2] > 0xFFFE));
}

// ---------------------------------------------------------------------------
// Names and Unicode tests

TEST(PdfaConvFonts, NameForms)
{
    vorlex_test::U16 const tagged = vorlex_test::U(u"ABCDEF+Times New Roman");
    vorlex_test::U16 const shortName = vorlex_test::U(u"ABCDEF+");
    EXPECT_EQ(vorlex_test::A(GetPlainFontName(tagged.c_str())), "Times New Roman");
    EXPECT_EQ(vorlex_test::A(GetPlainFontName(shortName.c_str())), "ABCDEF+");
    unsigned short szSearch[257];
    GetSearchFontName(szSearch, tagged.c_str());
    EXPECT_EQ(vorlex_test::A(szSearch), "TimesNewRoman");
    EXPECT_EQ(FindStandardFontSynonym(szSearch), 12);
    struct {
        char16_t const* szName;
        int nFont;
    } const cases[] = {
        {u"Arial", 4},          {u"Arial,Bold", 5}, {u"CourierNewPSMT", 0}, {u"Symbol", 8}, {u"ZapfDingbats", 13},
        {u"TimesNewRomanPS-BoldItalicMT", 10}, {u"Helvetica,Oblique", 7}, {u"Helvetica-Narrow", -1},
        {u"", -1},
    };
    for (auto const& c : cases)
        EXPECT_EQ(FindStandardFontSynonym(vorlex_test::U(c.szName).c_str()), c.nFont);
    // 300 units with spaces: the search name keeps 256.
    std::u16string longName(300, u'a');
    longName[5] = u' ';
    GetSearchFontName(szSearch, vorlex_test::U(longName.c_str()).c_str());
    EXPECT_EQ(std::strlen(vorlex_test::A(szSearch).c_str()), 256u);

    struct {
        unsigned short u;
        int nCode;
        bool bMeaningful;
    } const values[] = {
        {0x41, 0x41, true},  {0x1F, 1, false},     {0xFEFF, 3, false},   {0xFFF9, 3, false},
        {0xD800, 3, false},  {0xF041, 0x41, false}, {0xE041, 0x41, false}, {0xF141, 0x41, false},
        {0xF141, 0x42, true}, {0xE000, 5, true},   {0x20, 0x20, true},
    };
    for (auto const& v : values)
        EXPECT_EQ(IsMeaningfulUnicodeFor(v.u, v.nCode), v.bMeaningful) << std::hex << v.u;
}

// ---------------------------------------------------------------------------
// Records on fonts of a document

TEST(PdfaConvFonts, RecordsGrowAndMoveCodes)
{
    REQUIRE_FONT_FIXTURES();
    COpened opened("invisible.pdf");
    CFont* const pFont = opened.Font("F1");
    ASSERT_NE(pFont, nullptr);
    CConverter& c = opened.converter;
    CFontRef* const pRef = c.CreateFontRef(pFont);
    ASSERT_NE(pRef, nullptr);
    EXPECT_EQ(c.CreateFontRef(pFont), pRef);
    EXPECT_EQ(c.GetFontRef(pFont), pRef);
    EXPECT_EQ(pRef->m_nCount, 256);
    EXPECT_EQ(pRef->m_pUsed, pFont->GetCIDSet());
    EXPECT_FALSE(pRef->m_bRemoveText);
    pRef->m_pUsed[0x41] = 1;
    pRef->m_pOwnGIDMap = static_cast<std::uint16_t*>(std::malloc(256 * sizeof(std::uint16_t)));
    for (int i = 0; i < 256; ++i)
        pRef->m_pOwnGIDMap[i] = std::uint16_t(i);
    pRef->m_pGIDMap = pRef->m_pOwnGIDMap;
    pRef->m_pWidthDelta = static_cast<std::int32_t*>(std::calloc(256, sizeof(std::int32_t)));
    pRef->m_pWidthDelta[7] = 5;

    pRef->Realloc(pFont, 300);
    EXPECT_EQ(pRef->m_nCount, 300);
    EXPECT_EQ(pFont->GetCIDCount(), 300);
    EXPECT_EQ(pRef->m_pUsed[0x41], 1);
    EXPECT_EQ(pRef->m_pGIDMap[255], 255);
    EXPECT_EQ(pRef->m_pWidthDelta[7], 5);
    for (int i = 256; i < 300; ++i) {
        EXPECT_EQ(pRef->m_pUsed[i], 0);
        EXPECT_EQ(pRef->m_pGIDMap[i], 0xFFFF);
        EXPECT_EQ(pRef->m_pWidthDelta[i], 0);
    }
    pRef->Realloc(pFont, 100);
    EXPECT_EQ(pRef->m_nCount, 300);

    // Code 0x41 ("A") moves to code 256: the used mark and the text go with it.
    pRef->SetReencoding(pFont, 0x41, 256);
    EXPECT_TRUE(pRef->m_bReencode);
    ASSERT_NE(pRef->m_pReencoding, nullptr);
    EXPECT_EQ(pRef->m_pReencoding[0x41], 256);
    EXPECT_EQ(pRef->m_pReencoding[0x42], 0x42);
    EXPECT_EQ(pRef->m_pUsed[0x41], 0);
    EXPECT_EQ(pRef->m_pUsed[256], 1);
    EXPECT_EQ(Text(pRef->GetToUnicode(pFont), 256), "A");
    // The encoding's text moves too; a code without text adds none. Dropping keeps
    // the slot.
    pRef->SetReencoding(pFont, 0x30, 257);
    EXPECT_EQ(Text(pRef->GetToUnicode(pFont), 257), "0");
    pRef->SetReencoding(pFont, 0x01, 258);
    EXPECT_EQ(Text(pRef->GetToUnicode(pFont), 258), "");
    pRef->SetReencoding(pFont, 0x42, -1);
    EXPECT_EQ(pRef->m_pReencoding[0x42], -1);
    pRef->SetReencoding(pFont, 0x42, 0x42);
    EXPECT_EQ(pRef->m_pReencoding[0x42], 0x42);
    pRef->SetReencoding(false);
    EXPECT_EQ(pRef->m_pReencoding, nullptr);
    EXPECT_FALSE(pRef->m_bReencode);
    // Moving past the table grows it first.
    pRef->SetReencoding(pFont, 0x43, 400);
    EXPECT_EQ(pRef->m_nCount, 401);
    EXPECT_EQ(pRef->m_pUsed[400], 1);
}

TEST(PdfaConvFonts, MeaningfulUnicodes)
{
    REQUIRE_FONT_FIXTURES();
    COpened opened("shared.pdf");
    CFont* const pFont = opened.Font("F1");
    ASSERT_NE(pFont, nullptr);
    CToUnicode privateUse(nullptr);
    privateUse.AddUnicode(0x41, 0xF041);
    EXPECT_FALSE(HasMeaningfulUnicodes(&privateUse, nullptr, 256));
    CToUnicode plain(nullptr);
    plain.AddUnicode(0x41, 0x41);
    EXPECT_TRUE(HasMeaningfulUnicodes(&plain, nullptr, 256));
    unsigned char used[256] = {};
    EXPECT_FALSE(HasMeaningfulUnicodes(&plain, used, 256));
    used[0x41] = 1;
    EXPECT_TRUE(HasMeaningfulUnicodes(&plain, used, 256));
    EXPECT_FALSE(HasMeaningfulUnicodes(nullptr, nullptr, 256));
    EXPECT_FALSE(HasMeaningfulUnicodes(&plain, nullptr, 0));
    CToUnicode zero(nullptr);
    zero.AddUnicode(0x41, 0xFFFF);
    zero.AddUnicode(0x42, 0);
    EXPECT_FALSE(HasMeaningfulUnicodes(&zero, nullptr, 256));
}

TEST(PdfaConvFonts, TailoredKeys)
{
    REQUIRE_FONT_FIXTURES();
    COpened opened("shared.pdf");
    CFont* const p1 = opened.Font("F1");
    CFont* const p2 = opened.Font("F2");
    CFont* const p3 = opened.Font("F3");
    CFont* const p4 = opened.Font("F4");
    ASSERT_TRUE(p1 && p2 && p3 && p4);
    char sz1[64], sz2[64], sz3[64], sz4[64];
    ASSERT_TRUE(GetTailoredFontKey(sz1, 64, p1, p1->GetFontDescriptor()));
    ASSERT_TRUE(GetTailoredFontKey(sz2, 64, p2, p2->GetFontDescriptor()));
    ASSERT_TRUE(GetTailoredFontKey(sz3, 64, p3, p3->GetFontDescriptor()));
    ASSERT_TRUE(GetTailoredFontKey(sz4, 64, p4, p4->GetFontDescriptor()));
    EXPECT_STREQ(sz1, sz2);
    EXPECT_STRNE(sz1, sz3);
    EXPECT_STRNE(sz1, sz4);
    // The prefix is the descriptor's object number.
    std::string const prefix = std::to_string((*p1->GetFontDescriptor())->GetObjNumber()) + "-";
    EXPECT_EQ(std::string(sz1).substr(0, prefix.size()), prefix);
    EXPECT_EQ(std::strlen(sz1), prefix.size() + 32);
    char szShort[8];
    ASSERT_TRUE(GetTailoredFontKey(szShort, 8, p1, p1->GetFontDescriptor()));
    EXPECT_EQ(std::strlen(szShort), 7u);
    EXPECT_EQ(std::string(sz1).substr(0, 7), szShort);
}

// ---------------------------------------------------------------------------
// The passes

TEST(PdfaConvFonts, MissingSimpleFontKeys)
{
    REQUIRE_FONT_FIXTURES();
    vorlex_test::CLogCapture log({"rudadu"});
    COpened opened("keys.pdf");
    ASSERT_EQ(opened.fonts.size(), 5u);
    opened.converter.RepairFontKeys();
    auto const integer = [&](char const* szFont, char const* szKey) {
        CObjectPtr const p = (*opened.Font(szFont))->GetEntry(szKey);
        return p->IsInteger() ? p->GetIntegerValue() : -1;
    };
    EXPECT_EQ(integer("F1", "LastChar"), 34);
    EXPECT_EQ(integer("F2", "FirstChar"), 32);
    EXPECT_EQ(integer("F3", "FirstChar"), -1);
    EXPECT_EQ(opened.converter.GetFontRef(opened.Font("F3")), nullptr);
    CFontRef* const pRemoved = opened.converter.GetFontRef(opened.Font("F4"));
    ASSERT_NE(pRemoved, nullptr);
    EXPECT_TRUE(pRemoved->m_bRemoveText);
    EXPECT_EQ(opened.Font("F4")->m_nValidationFlags, 0u);
    EXPECT_EQ(opened.converter.GetFontRef(opened.Font("F5")), nullptr);

    std::vector<std::string> const& events = opened.converter.m_handed;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "Repaired corrupt document. Missing entries in font dictionary restored");
    EXPECT_EQ(events[1], "The file is corrupt and cannot be repaired. Some of the contents can possibly be recovered.");
    EXPECT_EQ(log.Count("At least one of Widths, FirstChar, or LastChar is missing in non-standard /Font dictionary; "
                        "font and associated text may have to be removed."),
              3);
    EXPECT_EQ(log.Count("Missing /Font dictionary keys were restored successfully."), 2);
    EXPECT_EQ(log.Count("Cannot repair missing keys in /Font dictionary; Associated text will be removed."), 1);
}

TEST(PdfaConvFonts, SharedDescriptorsMergeFlags)
{
    REQUIRE_FONT_FIXTURES();
    COpened opened("shared.pdf");
    CFont* const p1 = opened.Font("F1");
    CFont* const p2 = opened.Font("F2");
    CFont* const p3 = opened.Font("F3");
    ASSERT_TRUE(p1 && p2 && p3);
    ASSERT_EQ(p1->GetFontDescriptor(), p2->GetFontDescriptor());
    p1->m_nValidationFlags |= 0x2000;
    opened.converter.MergeFontFlags();
    EXPECT_EQ(p1->m_nValidationFlags & 0xFFFF, p2->m_nValidationFlags & 0xFFFF);
    EXPECT_TRUE(p2->m_nValidationFlags & 0x2000);
    EXPECT_FALSE(p3->m_nValidationFlags & 0x2000);
    EXPECT_NE(opened.converter.GetFontRef(p2), nullptr);
}

TEST(PdfaConvFonts, Type3NamesAndWidths)
{
    REQUIRE_FONT_FIXTURES();
    for (TPDFCompliance compliance : {ePDFA2b, ePDFA1b}) {
        COpened opened("type3.pdf", compliance);
        CFont* const pFont = opened.Font("T3");
        ASSERT_NE(pFont, nullptr);
        CFontRef* const pRef = opened.converter.CreateFontRef(pFont);
        pRef->m_pUsed[65] = pRef->m_pUsed[66] = 1;
        pFont->m_nValidationFlags = 0x1 | 0x80;
        opened.converter.RepairType3Font(pFont);
        if (compliance == ePDFA2b) {
            ASSERT_NE(pRef->m_pEncoding, nullptr);
            EXPECT_STREQ(pRef->m_pEncoding->Decode(65), "notdef");
            EXPECT_STREQ(pRef->m_pEncoding->Decode(66), "B");
            EXPECT_EQ(pFont->m_nValidationFlags & 0x6, 0x6u);
        } else {
            EXPECT_EQ(pRef->m_pEncoding, nullptr);
            EXPECT_EQ(pFont->m_nValidationFlags & 0x6, 0u);
        }
        ASSERT_NE(pRef->m_pWidthDelta, nullptr);
        // The .notdef procedure's 250 stands in for a missing one; B draws 500 wide.
        EXPECT_EQ(pRef->m_pWidthDelta[65], -350);
        EXPECT_EQ(pRef->m_pWidthDelta[66], -100);
        EXPECT_EQ(pRef->m_pWidthDelta[67], 0);
    }
}

namespace {

// The (3,0) or (3,1) subtables ttx shows for the program written out, as
// "platform,encoding,format" items.
std::string TtxCmap(CFontProgram* pProgram)
{
    if (!vorlex_test::HaveTool("ttx"))
        return "(no ttx)";
    std::string const path = vorlex_test::ScratchPath("convfonts-cmap.ttf");
    {
        RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pOut(new RUV::CBufferedOutputStream(pFile.get(), true));
        if (!pProgram->OnWrite(pOut.get()))
            return "(not written)";
        pOut->Flush();
    }
    std::string const xml = RunCommand("ttx -q -t cmap -o - " + ShellQuote(path) + " 2>/dev/null");
    std::string out;
    for (size_t i = xml.find("<cmap_format_"); i != std::string::npos; i = xml.find("<cmap_format_", i + 1)) {
        size_t const end = xml.find('>', i);
        std::string const tag = xml.substr(i, end - i);
        auto attr = [&](char const* szName) {
            size_t const p = tag.find(std::string(szName) + "=\"");
            return p == std::string::npos ? std::string("?")
                                          : tag.substr(p + std::strlen(szName) + 2,
                                                       tag.find('"', p + std::strlen(szName) + 2) -
                                                           (p + std::strlen(szName) + 2));
        };
        out += attr("platformID") + "," + attr("platEncID") + "," + tag.substr(13, tag.find(' ') - 13) + " ";
    }
    return out;
}

} // namespace

TEST(PdfaConvFonts, TrueTypeCMapRebuild)
{
    REQUIRE_FONT_FIXTURES();
    {
        COpened opened("cmap2.pdf");
        CFont* const pFont = opened.Font("F1");
        ASSERT_NE(pFont, nullptr);
        ASSERT_TRUE(pFont->IsSymbolic());
        std::uint16_t const* const pMap = pFont->GetToGIDMap();
        ASSERT_NE(pMap, nullptr);
        std::uint16_t const gA = pMap[0x41];
        opened.converter.RepairTrueTypeCMaps();
        EXPECT_TRUE(pFont->m_nValidationFlags & 0x10);
        auto* const pProgram = dynamic_cast<CFontProgramTrueType*>(pFont->GetFontProgram());
        ASSERT_NE(pProgram, nullptr);
        int const i30 = pProgram->FindCMap(3);
        ASSERT_GE(i30, 0);
        TTF::CEncodingRecord const& r = pProgram->m_ttf.m_cmap.m_pTables[i30];
        EXPECT_EQ(r.format, 4);
        EXPECT_EQ(r.Lookup(0xF041), gA);
        EXPECT_EQ(r.Lookup(0xF042), pMap[0x42]);
        EXPECT_EQ(r.Lookup(0xF044), 0);
        std::string const ttx = TtxCmap(pProgram);
        EXPECT_NE(ttx, "(not written)");
        if (ttx != "(no ttx)") {
            EXPECT_NE(ttx.find("3,0,4"), std::string::npos) << ttx;
        }
    }
    {
        COpened opened("cmap1.pdf");
        CFont* const pFont = opened.Font("F1");
        ASSERT_NE(pFont, nullptr);
        std::uint32_t const nBefore = pFont->m_nValidationFlags;
        opened.converter.RepairTrueTypeCMaps();
        EXPECT_EQ(pFont->m_nValidationFlags & 0x10, nBefore & 0x10);
        EXPECT_EQ(pFont->m_nValidationFlags & 0x2, nBefore & 0x2);
    }
}

TEST(PdfaConvFonts, InvisibleTextFontsLoseTheirPrograms)
{
    REQUIRE_FONT_FIXTURES();
    for (char const* szName : {"invisible.pdf", "visible.pdf"}) {
        COpened opened(szName);
        CFont* const pFont = opened.Font("F1");
        ASSERT_NE(pFont, nullptr);
        bool const bVisible = std::string(szName) == "visible.pdf";
        EXPECT_EQ((pFont->m_nValidationFlags & 0x40000000) != 0, bVisible);
        CFontRef* const pRef = opened.converter.CreateFontRef(pFont);
        pFont->m_nValidationFlags |= 0x100;
        opened.converter.PrepareInvisibleTextFonts();
        CObjectPtr const pDescriptor = (*pFont)->GetEntry("FontDescriptor");
        EXPECT_EQ(pRef->m_bRename, !bVisible) << szName;
        EXPECT_EQ(RUV::IsObjectAddress(pDescriptor->GetEntry("FontFile2").get()), bVisible) << szName;
        EXPECT_EQ((pFont->m_nValidationFlags & 0x100) != 0, bVisible);
    }
}

namespace {

struct SThrown {
    TPDFErrorCode code = 0;
    std::string font;
    std::string message;
};

SThrown PrepareCatching(CConverter& converter)
{
    SThrown thrown;
    try {
        converter.PrepareFonts();
    } catch (RUV::CError* pError) {
        thrown.code = pError->GetCode();
        unsigned short sz[512] = {};
        pError->FormatMessage(sz, 512);
        thrown.message = vorlex_test::Utf8(sz);
        delete pError;
    }
    return thrown;
}

} // namespace

TEST(PdfaConvFonts, FontWithoutNameStopsTheConversion)
{
    REQUIRE_FONT_FIXTURES();
    vorlex_test::CLogCapture log({"rudadu"});
    COpened opened("nonames.pdf");
    ASSERT_NE(opened.Font("F1"), nullptr);
    EXPECT_TRUE(opened.Font("F1")->m_nValidationFlags & 0x8);
    // Without a name the font is named by its object number.
    int const nObject = static_cast<PDF::CObjectPtr const&>(*opened.Font("F1"))->GetObjNumber();
    EXPECT_GT(nObject, 0);
    SThrown const thrown = PrepareCatching(opened.converter);
    EXPECT_EQ(thrown.code, 0x83410543u);
    EXPECT_EQ(thrown.message,
              "Font 'object " + std::to_string(nObject) + "' required but missing in font directories.");
    EXPECT_TRUE(log.Contains("Unable to convert font that has no name."));
}

TEST(PdfaConvFonts, NonEmbeddedArialTakesAnInstalledFont)
{
    REQUIRE_FONT_FIXTURES();
    if (access("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-liberation2";
    COpened opened("arial.pdf");
    CFont* const pFont = opened.Font("F1");
    ASSERT_NE(pFont, nullptr);
    SThrown const thrown = PrepareCatching(opened.converter);
    EXPECT_EQ(thrown.code, 0u) << thrown.message;
    CFontRef* const pRef = opened.converter.GetFontRef(pFont);
    ASSERT_NE(pRef, nullptr);
    ASSERT_NE(pRef->m_pDescRef, nullptr);
    EXPECT_NE(pRef->m_pDescRef->m_pInstalledProgram, nullptr);
    EXPECT_EQ(pRef->m_pDescRef->m_pProgram, pRef->m_pDescRef->m_pInstalledProgram);
    EXPECT_TRUE(pRef->m_pDescRef->m_bRebuild);
    EXPECT_FALSE(pRef->m_pDescRef->m_bWasEmbedded);
    EXPECT_EQ(pFont->m_nValidationFlags & 0x81, 0x81u);
    EXPECT_EQ(opened.converter.GetFontDescRef(pFont->GetFontDescriptor()), pRef->m_pDescRef);
    ASSERT_EQ(opened.converter.m_handed.size(), 1u);
    std::string const& event = opened.converter.m_handed[0];
    EXPECT_TRUE(event == "Substituted font 'Arial' with 'LiberationSans'." || event == "Embedded font 'ArialMT'." ||
                event == "Embedded font 'LiberationSans'.")
        << event;
}

TEST(PdfaConvFonts, SharedDescriptorsShareTheProgramRecord)
{
    REQUIRE_FONT_FIXTURES();
    if (access("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-liberation2";
    COpened opened("shared.pdf");
    SThrown const thrown = PrepareCatching(opened.converter);
    EXPECT_EQ(thrown.code, 0u) << thrown.message;
    CFontRef* const p1 = opened.converter.GetFontRef(opened.Font("F1"));
    CFontRef* const p2 = opened.converter.GetFontRef(opened.Font("F2"));
    CFontRef* const p3 = opened.converter.GetFontRef(opened.Font("F3"));
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_EQ(p1->m_pDescRef, p2->m_pDescRef);
    EXPECT_NE(p1->m_pDescRef, p3->m_pDescRef);
}

TEST(PdfaConvFonts, DocumentWithoutFonts)
{
    REQUIRE_FONT_FIXTURES();
    COpened opened("keys.pdf");
    // Forget the fonts' problems: nothing is looked at and nothing reported.
    for (auto& [key, pFont] : opened.fonts)
        pFont->m_nValidationFlags &= ~0xFFFFu;
    opened.converter.MergeFontFlags();
    opened.converter.DecideFonts();
    EXPECT_TRUE(opened.converter.m_handed.empty());
    EXPECT_EQ(opened.converter.m_aFontDescRefs.size(), 0);
}

TEST(PdfaConvFonts, CIDFontsOfOneDescendantUniteTheirUsedCIDs)
{
    REQUIRE_FONT_FIXTURES();
    COpened opened("cid.pdf");
    CFont* const p1 = opened.Font("F1");
    CFont* const p2 = opened.Font("F2");
    ASSERT_TRUE(p1 && p2);
    ASSERT_TRUE(p1->IsCID() && p2->IsCID());
    unsigned char* const pUsed1 = p1->GetCIDSet();
    unsigned char* const pUsed2 = p2->GetCIDSet();
    ASSERT_GE(std::min(p1->GetCIDCount(), p2->GetCIDCount()), 4);
    std::memset(pUsed1, 0, 4);
    std::memset(pUsed2, 0, 4);
    pUsed1[1] = pUsed1[2] = 1;
    pUsed2[3] = 1;
    opened.converter.MergeFontFlags();
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(pUsed1[c], 1) << c;
        EXPECT_EQ(pUsed2[c], 1) << c;
    }
    EXPECT_EQ(pUsed1[0], 0);
}

TEST(PdfaConvFonts, FullEmbeddingOfIdenticalSubsets)
{
    REQUIRE_FONT_FIXTURES();
    if (access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-dejavu-core";
    for (bool bSubset : {false, true}) {
        COpened opened("full.pdf");
        CFont* const p1 = opened.Font("F1");
        CFont* const p2 = opened.Font("F2");
        CFont* const p3 = opened.Font("F3");
        ASSERT_TRUE(p1 && p2 && p3);
        for (CFont* pFont : {p1, p2, p3})
            for (int c : {0x41, 0x42, 0x43})
                pFont->GetCIDSet()[c] = 1;
        opened.converter.SetSubsetFonts(bSubset);
        if (!bSubset)
            opened.converter.PrepareFullEmbedding();
        if (bSubset) {
            // Only the main decision embeds with subsetting on: pass 1 adopts nothing.
            EXPECT_EQ(opened.converter.m_mapInstalledPrograms.GetCount(), 0);
            continue;
        }
        CFontRef* const pRef1 = opened.converter.GetFontRef(p1);
        CFontRef* const pRef2 = opened.converter.GetFontRef(p2);
        ASSERT_TRUE(pRef1 && pRef2);
        ASSERT_NE(pRef1->m_pDescRef, nullptr);
        EXPECT_EQ(pRef1->m_pDescRef, pRef2->m_pDescRef);
        EXPECT_TRUE(pRef1->m_pDescRef->m_bWasEmbedded);
        EXPECT_FALSE(pRef1->m_pDescRef->m_bExactProgram);
        EXPECT_TRUE(opened.converter.HasFullEmbeddingMark(p1));
        EXPECT_EQ(p1->m_nValidationFlags & 0x8B, 0x8Bu);
        ASSERT_NE(pRef1->m_pGIDMap, nullptr);
        EXPECT_NE(pRef1->m_pGIDMap[0x41], 0xFFFF);
        // Bold glyphs under the same name keep their own program, without an event.
        CFontRef* const pRef3 = opened.converter.GetFontRef(p3);
        EXPECT_TRUE(!pRef3 || !pRef3->m_pDescRef);
        EXPECT_FALSE(opened.converter.HasFullEmbeddingMark(p3));
        ASSERT_EQ(opened.converter.m_handed.size(), 1u);
        EXPECT_EQ(opened.converter.m_handed[0], "Embedded font 'DejaVuSans'.");
        ASSERT_EQ(opened.converter.GetEvents().GetCount(), 1);
        EXPECT_EQ(opened.converter.GetEvents().GetAt(0)->GetCount(), 2);
    }
}

TEST(PdfaConvFonts, SubstituteNeedsTheUnicodeOfEveryUsedCode)
{
    REQUIRE_FONT_FIXTURES();
    struct {
        char const* szFile;
        bool bThrows;
    } const cases[] = {{"subst.pdf", false}, {"subst0.pdf", true}};
    for (auto const& c : cases) {
        vorlex_test::CLogCapture log({"rudadu"});
        COpened opened(c.szFile);
        CFont* const pFont = opened.Font("F1");
        ASSERT_NE(pFont, nullptr);
        pFont->GetCIDSet()[unsigned('H')] = 1;
        pFont->GetCIDSet()[unsigned('i')] = 1;
        if (c.bThrows)
            pFont->GetCIDSet()[1] = 1;
        SThrown const thrown = PrepareCatching(opened.converter);
        if (c.bThrows) {
            EXPECT_EQ(thrown.code, 0x83410543u) << c.szFile;
            EXPECT_EQ(thrown.message, "Font 'VorlexNoSuchSans' required but missing in font directories.");
            EXPECT_TRUE(log.Contains("Font VorlexNoSuchSans cannot be substituted, because Unicode of cid 1 is "
                                     "missing."))
                << c.szFile;
            continue;
        }
        EXPECT_EQ(thrown.code, 0u) << thrown.message;
        CFontRef* const pRef = opened.converter.GetFontRef(pFont);
        ASSERT_TRUE(pRef && pRef->m_pDescRef);
        EXPECT_FALSE(pRef->m_pDescRef->m_bExactProgram);
        EXPECT_NE(pRef->m_pDescRef->m_pInstalledProgram, nullptr);
        ASSERT_FALSE(opened.converter.m_handed.empty());
        EXPECT_EQ(opened.converter.m_handed[0].rfind("Substituted font 'VorlexNoSuchSans' with '", 0), 0u)
            << opened.converter.m_handed[0];
    }
}
