// Text fragments over the fonts of PDF documents made here: Unicode pairing, positions and
// advances under adjustments and the text-state values, writing modes, Type 3 glyph
// spaces, the box, the inconsistency records, glyph removal and the adjustment it writes;
// and the text helper cache (decoders built once per font, each entry holding its font).
// Glyph positions are compared with the character quads of mutool draw -F stext and the
// word boxes of pdftotext -bbox (pdfedit_textfragment_fixtures.py writes the pages);
// after a glyph removal the strings are written back into the page and the peers show the
// other glyphs where they were.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/docgraphics.h>
#include <libdoc/doctext.h>
#include <libdoc/doctexthelper.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::Edit::CElementStateCtm;
using PDF::Edit::CElementStateTerminal;
using PDF::Edit::CTextFragment;
using PDF::Edit::CTextHelperCache;
using vorlex_test::CLogCapture;

// --- documents made here -----------------------------------------------------------------

std::string MakePdf(std::vector<std::string> const& objects)
{
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string StreamObject(std::string const& dictionary, std::string const& data)
{
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A ToUnicode map (or an embedded CMap body) over the code space with the bfchar pairs.
std::string ToUnicode(std::string const& space, std::vector<std::pair<std::string, std::string>> const& pairs)
{
    std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n1 begincodespacerange " +
                       space + " endcodespacerange\n" + std::to_string(pairs.size()) + " beginbfchar\n";
    for (auto const& p : pairs)
        text += "<" + p.first + "> <" + p.second + ">\n";
    return text + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// One page whose resources name the font /F1 (object 4; objects 5 on are the extras it
// refers to) and whose content is the last object.
std::string FontPage(std::string const& font, std::string const& content, std::vector<std::string> const& extra = {})
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(5 + extra.size()) +
            " 0 R /Resources << /Font << /F1 4 0 R >> >> >>",
        font};
    objects.insert(objects.end(), extra.begin(), extra.end());
    objects.push_back(StreamObject("", content));
    return MakePdf(objects);
}

// A simple font with widths for 0x20 to 0x44 (space 250, A 500, B 250, C 750, D 400),
// descriptor Ascent 800 / Descent -200, and a ToUnicode map (object 5) when given.
std::string SimpleFont(bool bToUnicode)
{
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
           "/LastChar 68 /Widths [250 " +
           std::string(32, ' ') + [] {
               std::string zeros;
               for (int i = 33; i < 65; ++i)
                   zeros += "0 ";
               return zeros;
           }() + "500 250 750 400] /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
                 "/FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>" +
           (bToUnicode ? " /ToUnicode 5 0 R" : "") + " >>";
}

// A Type 0 font over a non-embedded CIDFontType2 with W (CID 0x20 250, 0x41 500, 0x42
// 250, 0x2041 600, CID 1..3 500 each), W2 for CID 1..3, and ToUnicode object 5.
std::string Type0Font(std::string const& encoding)
{
    return "<< /Type /Font /Subtype /Type0 /BaseFont /FxCID /Encoding " + encoding +
           " /ToUnicode 5 0 R /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /FxCID "
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type "
           "/FontDescriptor /FontName /FxCID /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 "
           "/Descent -200 /CapHeight 700 /StemV 80 >> /DW 1000 /W [1 3 500 32 [250] 65 [500 250] 8257 [600]] "
           "/DW2 [880 -1000] /W2 [1 [-900 250 800] 2 3 -700 250 800] /CIDToGIDMap /Identity >>] >>";
}

// A Type 3 font with the font matrix, codes A (width 60) and B (70), ToUnicode object 5.
std::string Type3Font(std::string const& matrix)
{
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 75 70] /FontMatrix [" + matrix +
           "] /CharProcs << /a 6 0 R /b 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> "
           "/FirstChar 65 /LastChar 66 /Widths [60 70] /Resources << >> /ToUnicode 5 0 R >>";
}

using TExtractor = RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>>;

// The paint-text operators of a page with the CTM they paint under.
struct SText {
    DOC::COperator op;
    RUV::CTransformMatrix ctm;
};

// A document read through the pdfdoc layer, its text operators and a cache; declared so
// that the cache and the operators go before the document that owns their fonts.
struct SDocument {
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    std::vector<std::vector<SText>> pages;
    std::unique_ptr<CTextHelperCache> pCache{new CTextHelperCache(nullptr)};

    ~SDocument()
    {
        pCache.reset();
        pages.clear();
    }
};

std::unique_ptr<SDocument> Read(std::string const& bytes)
{
    auto doc = std::make_unique<SDocument>();
    PDF::CByteStreamPtr const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    doc->pDocument = PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), nullptr, true);
    if (!doc->pDocument)
        return doc;
    for (int n = 1;; ++n) {
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = doc->pDocument->GetPage(n);
        if (!pPage)
            break;
        std::vector<SText> texts;
        TExtractor const pExtractor = pPage->GetContentExtractor(nullptr);
        std::vector<RUV::CTransformMatrix> stack{RUV::CTransformMatrix()};
        for (int i = 0; pExtractor && i < 10000; ++i) {
            DOC::COperator op = pExtractor->GetNext();
            if (op.m_iType == DOC::COperator::eNone)
                break;
            if (op.m_iType == DOC::COperator::eSave)
                stack.push_back(stack.back());
            else if (op.m_iType == DOC::COperator::eRestore && stack.size() > 1)
                stack.pop_back();
            else if (op.m_iType == DOC::COperator::eModifyTransform)
                stack.back().Concatenate(*op.GetMatrix());
            else if (op.m_iType == DOC::COperator::ePaintText)
                texts.push_back(SText{std::move(op), stack.back()});
        }
        doc->pages.push_back(std::move(texts));
    }
    return doc;
}

// A fragment over the parameters under a terminal state below a root with the CTM.
RUV::CObjectPtr<CTextFragment> Fragment(DOC::CTextFragmentParams* pParams, CTextHelperCache* pCache,
                                        RUV::CTransformMatrix const& ctm = RUV::CTransformMatrix())
{
    RUV::CObjectPtr<CElementStateCtm> const pRoot(new CElementStateCtm(nullptr, ctm));
    RUV::CObjectPtr<CElementStateTerminal> const pTerminal(new CElementStateTerminal(pRoot.get(), RUV::CTransformMatrix()));
    return RUV::CObjectPtr<CTextFragment>(new CTextFragment(pTerminal.get(), pParams, pCache, nullptr));
}

DOC::CTextFragmentParams* FirstParams(SDocument& doc, size_t page = 0, size_t text = 0, int fragment = 0)
{
    if (page >= doc.pages.size() || text >= doc.pages[page].size())
        return nullptr;
    DOC::CPaintTextParams* pText = doc.pages[page][text].op.GetTextParams();
    return pText && fragment < pText->m_Fragments.size() ? pText->m_Fragments[fragment] : nullptr;
}

std::u16string Text(CTextFragment const& f)
{
    return std::u16string(reinterpret_cast<char16_t const*>(f.GetUnicodeString()));
}

std::string Bytes(DOC::CText const& text, int i)
{
    return std::string(reinterpret_cast<char const*>(text.m_Strings[i]), static_cast<size_t>(text.m_Lengths[i]));
}

// --- edge cases on fonts of small documents -------------------------------------------------

struct SPositions {
    std::vector<double> positions;
    std::vector<double> advances;
};

SPositions Positions(CTextFragment const& f)
{
    SPositions out;
    for (auto const& g : f.GetGlyphs()) {
        out.positions.push_back(g.m_dPosition);
        out.advances.push_back(g.m_dAdvance);
    }
    return out;
}

TEST(TextFragment, PositionsAdvancesAndBoxes)
{
    struct SCase {
        char const* szName;
        std::string content;
        std::vector<double> positions;
        std::vector<double> advances;
        double box[4];  // x1 y1 x2 y2
    } const cases[] = {
        {"plain", "BT /F1 10 Tf (AB) Tj ET", {0, 5}, {5, 2.5}, {0, -2, 7.5, 8}},
        {"adjusted", "BT /F1 10 Tf [-1000 (AB)] TJ ET", {10, 15}, {5, 2.5}, {10, -2, 17.5, 8}},
        {"second string adjusted", "BT /F1 10 Tf [(A) 500 (B)] TJ ET", {0, 0}, {5, 2.5}, {0, -2, 5, 8}},
        {"reversed", "BT /F1 10 Tf -100 Tz (AB) Tj ET", {0, -5}, {-5, -2.5}, {-7.5, -2, 0, 8}},
        {"scaled and spaced", "BT /F1 10 Tf 50 Tz 1 Tc 4 Tw (A B) Tj ET", {0, 3, 6.75}, {2.5, 1.25, 1.25},
         {0, -2, 8, 8}},
        {"rise", "BT /F1 20 Tf 3 Ts (C) Tj ET", {0}, {15}, {0, -1, 15, 19}},
        {"empty", "BT /F1 10 Tf () Tj ET", {}, {}, {0, -2, 0, 8}},
    };
    for (SCase const& c : cases) {
        auto doc = Read(FontPage(SimpleFont(false), c.content));
        DOC::CTextFragmentParams* pParams = FirstParams(*doc);
        ASSERT_TRUE(pParams) << c.szName;
        auto const pFragment = Fragment(pParams, doc->pCache.get());
        SPositions const got = Positions(*pFragment);
        ASSERT_EQ(got.positions.size(), c.positions.size()) << c.szName;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_DOUBLE_EQ(got.positions[i], c.positions[i]) << c.szName << " " << i;
            EXPECT_DOUBLE_EQ(got.advances[i], c.advances[i]) << c.szName << " " << i;
        }
        RUV::CRect const& box = pFragment->GetBoundingBox();
        EXPECT_DOUBLE_EQ(box.left, c.box[0]) << c.szName;
        EXPECT_DOUBLE_EQ(box.bottom, c.box[1]) << c.szName;
        EXPECT_DOUBLE_EQ(box.right, c.box[2]) << c.szName;
        EXPECT_DOUBLE_EQ(box.top, c.box[3]) << c.szName;
        EXPECT_EQ(pFragment->GetWritingMode(), 0) << c.szName;
        EXPECT_FALSE(pFragment->HasInconsistentGlyphs()) << c.szName;
    }
}

TEST(TextFragment, UnicodePairingAndRawBytes)
{
    // 0x44 maps to the two units of "fi".
    auto doc = Read(FontPage(SimpleFont(true), "BT /F1 10 Tf [(ABC) -20 (DA)] TJ ET",
                             {StreamObject("", ToUnicode("<00> <FF>", {{"41", "0041"}, {"42", "0042"},
                                                                        {"43", "0043"}, {"44", "00660069"}}))}));
    DOC::CTextFragmentParams* pParams = FirstParams(*doc);
    ASSERT_TRUE(pParams);
    auto const pFragment = Fragment(pParams, doc->pCache.get());
    EXPECT_EQ(Text(*pFragment), u"ABCfiA");
    auto const& glyphs = pFragment->GetGlyphs();
    ASSERT_EQ(glyphs.size(), 5u);
    int const starts[] = {0, 1, 2, 3, 5};
    uint64_t const counts[] = {1, 1, 1, 2, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(glyphs[i].m_iUnicodeStart, starts[i]) << i;
        EXPECT_EQ(glyphs[i].m_nUnicodeCount, counts[i]) << i;
    }
    RUV::CBuffer<unsigned char> const& raw = pFragment->GetRawString();
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(raw.data()), raw.size()), "ABCDA");
    EXPECT_FALSE(pFragment->HasInconsistentGlyphs());
}

TEST(TextFragment, WritingModesAndWordSpacing)
{
    std::string const tu = StreamObject(
        "", ToUnicode("<0000> <FFFF>", {{"0001", "0058"}, {"0002", "0059"}, {"0020", "0020"}, {"0041", "0041"},
                                         {"2041", "00C0"}}));
    std::string const wmode1 = StreamObject(
        "/Type /CMap /CMapName /Fx-V /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        "/WMode 1",
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Fx-V def /WMode 1 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "1 begincidrange <0000> <FFFF> 0 endcidrange\nendcmap CMapName currentdict /CMap defineresource pop end end\n");
    struct SCase {
        char const* szName;
        std::string font;
        std::vector<std::string> extra;
        std::string show;
        int iMode;
        std::vector<double> positions;
        std::vector<double> advances;
    } const cases[] = {
        // Word spacing goes to one-byte 32 and to the two-byte code 0x2041, not to 0x0020.
        {"simple", SimpleFont(false), {}, "(A A)", 0, {0, 6, 11.5}, {5, 2.5, 5}},
        {"Identity-H", Type0Font("/Identity-H"), {tu}, "<0041 0020 0041 2041 0041>", 0, {0, 6, 9.5, 15.5, 24.5},
         {5, 2.5, 5, 6, 5}},
        // Vertical: w1 of CID 1 -900, of CID 2 -700 (W2), of CID 0x41 the DW2 -1000.
        {"Identity-V", Type0Font("/Identity-V"), {tu}, "<0001 0002 0041>", 1, {0, -8, -14}, {-9, -7, -10}},
        {"embedded CMap with WMode 1", Type0Font("6 0 R"), {tu, wmode1}, "<0001 0002>", 1, {0, -8}, {-9, -7}},
    };
    for (SCase const& c : cases) {
        auto doc = Read(FontPage(c.font, "BT /F1 10 Tf 1 Tc 2 Tw " + c.show + " Tj ET", c.extra));
        DOC::CTextFragmentParams* pParams = FirstParams(*doc);
        ASSERT_TRUE(pParams) << c.szName;
        auto const pFragment = Fragment(pParams, doc->pCache.get());
        EXPECT_EQ(pFragment->GetWritingMode(), c.iMode) << c.szName;
        SPositions const got = Positions(*pFragment);
        ASSERT_EQ(got.positions.size(), c.positions.size()) << c.szName;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_DOUBLE_EQ(got.positions[i], c.positions[i]) << c.szName << " " << i;
            EXPECT_DOUBLE_EQ(got.advances[i], c.advances[i]) << c.szName << " " << i;
        }
    }
}

TEST(TextFragment, VerticalBoxFromPositionVectors)
{
    // CID 1: w1 -900, v (250, 800); CID 2: w1 -700, v (250, 800); widths 500.
    auto doc = Read(FontPage(Type0Font("/Identity-V"), "BT /F1 10 Tf 2 Tc <00010002> Tj ET",
                             {StreamObject("", ToUnicode("<0000> <FFFF>", {{"0001", "0058"}, {"0002", "0059"}}))}));
    DOC::CTextFragmentParams* pParams = FirstParams(*doc);
    ASSERT_TRUE(pParams);
    auto const pFragment = Fragment(pParams, doc->pCache.get());
    RUV::CRect const& box = pFragment->GetBoundingBox();
    EXPECT_DOUBLE_EQ(box.left, -2.5);
    EXPECT_DOUBLE_EQ(box.right, 2.5);
    EXPECT_DOUBLE_EQ(box.top, 0);
    EXPECT_DOUBLE_EQ(box.bottom, -7 - 7);

    // No code at all: every side kept its start value and becomes 0.
    auto empty = Read(FontPage(Type0Font("/Identity-V"), "BT /F1 10 Tf <> Tj ET",
                               {StreamObject("", ToUnicode("<0000> <FFFF>", {{"0001", "0058"}}))}));
    ASSERT_TRUE(FirstParams(*empty));
    auto const pEmpty = Fragment(FirstParams(*empty), empty->pCache.get());
    RUV::CRect const& zero = pEmpty->GetBoundingBox();
    EXPECT_EQ(zero.left, 0.0);
    EXPECT_EQ(zero.bottom, 0.0);
    EXPECT_EQ(zero.right, 0.0);
    EXPECT_EQ(zero.top, 0.0);
}

TEST(TextFragment, Type3GlyphSpace)
{
    std::string const tu = StreamObject("", ToUnicode("<00> <FF>", {{"41", "0041"}, {"42", "0042"}}));
    std::string const proc = StreamObject("", "60 0 d0 0 0 50 70 re f");
    // k is the font matrix's first value: A is 60 units of 0.01, B 70 of 0.002.
    auto doc = Read(FontPage(Type3Font("0.01 0 0 0.01 0 0"), "BT /F1 10 Tf [(A) -500 (B)] TJ ET", {tu, proc}));
    ASSERT_TRUE(FirstParams(*doc));
    SPositions got = Positions(*Fragment(FirstParams(*doc), doc->pCache.get()));
    ASSERT_EQ(got.positions.size(), 2u);
    EXPECT_DOUBLE_EQ(got.advances[0], 6);
    // The adjustment is in thousandths of text space whatever the font matrix.
    EXPECT_DOUBLE_EQ(got.positions[1], 11);
    EXPECT_DOUBLE_EQ(got.advances[1], 7);

    auto small = Read(FontPage(Type3Font("0.002 0 0 0.002 0 0"), "BT /F1 10 Tf (AB) Tj ET", {tu, proc}));
    ASSERT_TRUE(FirstParams(*small));
    got = Positions(*Fragment(FirstParams(*small), small->pCache.get()));
    ASSERT_EQ(got.positions.size(), 2u);
    EXPECT_DOUBLE_EQ(got.positions[1], 1.2);
    EXPECT_DOUBLE_EQ(got.advances[1], 1.4);
}

TEST(TextFragment, InconsistentPairingIsLoggedAndShifted)
{
    // One-byte ToUnicode codes over two-byte CMap codes: two records per code.
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        auto doc = Read(FontPage(Type0Font("/Identity-H"), "BT /F1 10 Tf [<0041> -1000 <0042>] TJ ET",
                                 {StreamObject("", ToUnicode("<00> <FF>", {{"00", "005F"}, {"41", "0041"},
                                                                            {"42", "0042"}}))}));
        ASSERT_TRUE(FirstParams(*doc));
        auto const pFragment = Fragment(FirstParams(*doc), doc->pCache.get());
        EXPECT_TRUE(pFragment->HasInconsistentGlyphs());
        EXPECT_EQ(log.Count("Text fragment has more unicodes than glyphs"), 2);
        EXPECT_EQ(Text(*pFragment), u"_A_B");
        auto const& glyphs = pFragment->GetGlyphs();
        ASSERT_EQ(glyphs.size(), 4u);
        // The second string's code fills the first string's left-over record.
        EXPECT_DOUBLE_EQ(glyphs[0].m_dPosition, 0);
        EXPECT_DOUBLE_EQ(glyphs[0].m_dAdvance, 5);
        EXPECT_DOUBLE_EQ(glyphs[1].m_dPosition, 15);
        EXPECT_DOUBLE_EQ(glyphs[1].m_dAdvance, 2.5);
        for (int i : {2, 3}) {
            EXPECT_EQ(glyphs[i].m_dPosition, 0.0) << i;
            EXPECT_EQ(glyphs[i].m_dAdvance, 0.0) << i;
        }
    }
    // Two-byte ToUnicode codes over one-byte codes: the width pass appends records.
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        auto doc = Read(FontPage(SimpleFont(true), "BT /F1 10 Tf (ABA) Tj ET",
                                 {StreamObject("", ToUnicode("<0000> <FFFF>", {{"4142", "0058"}}))}));
        ASSERT_TRUE(FirstParams(*doc));
        auto const pFragment = Fragment(FirstParams(*doc), doc->pCache.get());
        EXPECT_TRUE(pFragment->HasInconsistentGlyphs());
        EXPECT_EQ(log.Count("Text fragment has more glyphs than unicodes"), 1);
        auto const& glyphs = pFragment->GetGlyphs();
        ASSERT_EQ(glyphs.size(), 3u);
        uint64_t const nText = std::char_traits<char16_t>::length(reinterpret_cast<char16_t const*>(
            pFragment->GetUnicodeString()));
        EXPECT_EQ(glyphs[2].m_iUnicodeStart, static_cast<int32_t>(nText));
        EXPECT_EQ(glyphs[2].m_nUnicodeCount, 0u);
        EXPECT_DOUBLE_EQ(glyphs[2].m_dPosition, 7.5);
        EXPECT_DOUBLE_EQ(glyphs[2].m_dAdvance, 5);
    }
}

TEST(TextFragment, ConcatenatedCtmIsTextMatrixThenChain)
{
    auto doc = Read(FontPage(SimpleFont(false), "BT /F1 10 Tf 2 0 0 2 5 7 Tm (A) Tj ET"));
    ASSERT_TRUE(FirstParams(*doc));
    auto const pFragment =
        Fragment(FirstParams(*doc), doc->pCache.get(), RUV::CTransformMatrix(0, 1, -1, 0, 100, 200));
    RUV::CTransformMatrix m;
    pFragment->GetConcatenatedCTM(m);
    // Text matrix first: (1, 0) goes to (7, 7) in text space, then turned to (93, 207).
    RUV::CPoint point{1, 0};
    m.Transform(point);
    EXPECT_DOUBLE_EQ(point.x, 93);
    EXPECT_DOUBLE_EQ(point.y, 207);
}

// --- glyph removal and its adjustment -----------------------------------------------------

// The fragment parameters' strings and adjustments as "[adj]bytes" items.
std::string Strings(DOC::CText const& text)
{
    std::string out;
    for (int i = 0; i < text.GetCount(); ++i) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "[%g]", text.GetAdjustment(i));
        out += (out.empty() ? "" : " ") + std::string(sz) + Bytes(text, i);
    }
    return out;
}

TEST(TextFragment, RemoveGlyphAtSplitsTheString)
{
    struct SCase {
        char const* szShow;
        int nIndex;
        char const* szStrings;
        std::u16string text;
        std::vector<int> starts;
    } const cases[] = {
        {"[-100 (ABC)] TJ", 1, "[-100]A [-250]C", u"AC", {0, 1}},
        {"(ABC) Tj", 0, "[0] [-500]BC", u"BC", {0, 1}},
        {"(ABC) Tj", 2, "[0]AB [-750]", u"AB", {0, 1}},
        {"[(AB) -30 (CD)] TJ", 3, "[0]AB [-30]C [-400]", u"ABC", {0, 1, 2}},
        {"[(AB) -30 (DC)] TJ", 2, "[0]AB [-30] [-400]C", u"ABC", {0, 1, 2}},
        {"(A B) Tj", 1, "[0]A [-450]B", u"AB", {0, 1}},
        {"(ABC) Tj", 3, "[0]ABC", u"ABC", {0, 1, 2}},
        {"(ABC) Tj", -1, "[0]ABC", u"ABC", {0, 1, 2}},
    };
    std::string const tu = StreamObject("", ToUnicode("<00> <FF>", {{"20", "0020"}, {"41", "0041"}, {"42", "0042"},
                                                                    {"43", "0043"}, {"44", "00660069"}}));
    for (SCase const& c : cases) {
        auto doc = Read(FontPage(SimpleFont(true), std::string("BT /F1 10 Tf 2 Tw ") + c.szShow + " ET", {tu}));
        DOC::CTextFragmentParams* pParams = FirstParams(*doc);
        ASSERT_TRUE(pParams) << c.szShow;
        auto const pFragment = Fragment(pParams, doc->pCache.get());
        pFragment->RemoveGlyphAt(c.nIndex);
        EXPECT_EQ(Strings(pParams->m_Text), c.szStrings) << c.szShow << " " << c.nIndex;
        EXPECT_EQ(Text(*pFragment), c.text) << c.szShow << " " << c.nIndex;
        auto const& glyphs = pFragment->GetGlyphs();
        ASSERT_EQ(glyphs.size(), c.starts.size()) << c.szShow << " " << c.nIndex;
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(glyphs[i].m_iUnicodeStart, c.starts[i]) << c.szShow << " " << c.nIndex << " " << i;
    }
}

TEST(TextFragment, CalculateAdjustment)
{
    std::string const tu = StreamObject("", ToUnicode("<00> <FF>", {{"41", "0041"}, {"42", "0042"}}));
    std::string const proc = StreamObject("", "60 0 d0 0 0 50 70 re f");
    struct SCase {
        char const* szName;
        std::string font;
        std::string state;
        double dAdvance;
        bool bSpace;
        double dExpected;
        double dSize = 10;  // set on the parameters (the content extractor drops size 0)
    } const cases[] = {
        {"plain", SimpleFont(false), "10 Tf", 5, false, -500},
        {"spacing", SimpleFont(false), "10 Tf 1 Tc 2 Tw", 5, true, -800},
        {"no word spacing", SimpleFont(false), "10 Tf 1 Tc 2 Tw", 5, false, -600},
        // The advance carries Th already; the spacing is scaled with the adjustment.
        {"scaled", SimpleFont(false), "10 Tf 1 Tc 50 Tz", 2.5, false, -600},
        // Thousandths of text space, also in a glyph space of 0.01.
        {"Type 3", Type3Font("0.01 0 0 0.01 0 0"), "10 Tf", 6, false, -600},
        // Nothing can move the pen: 0 rather than inf or NaN.
        {"no size", SimpleFont(false), "10 Tf", 5, false, 0, 0},
        {"no scaling", SimpleFont(false), "10 Tf 0 Tz", 0, false, 0},
        // A turned glyph space (a = 0): no advance, but a finite number for the spacing.
        {"turned Type 3", Type3Font("0 0.01 -0.01 0 0 0"), "10 Tf 1 Tc", 0, false, -100},
    };
    for (SCase const& c : cases) {
        auto doc = Read(FontPage(c.font, "BT /F1 " + c.state + " (AB) Tj ET", {tu, proc}));
        ASSERT_TRUE(FirstParams(*doc)) << c.szName;
        FirstParams(*doc)->m_dFontSize = c.dSize;
        auto const pFragment = Fragment(FirstParams(*doc), doc->pCache.get());
        double const r = pFragment->CalculateAdjustment(c.dAdvance, c.bSpace);
        EXPECT_TRUE(std::isfinite(r)) << c.szName;
        EXPECT_DOUBLE_EQ(r, c.dExpected) << c.szName;
    }
    // With no size the removal writes a 0, never a NaN.
    auto doc = Read(FontPage(Type3Font("0 0.01 -0.01 0 0 0"), "BT /F1 10 Tf (AB) Tj ET", {tu, proc}));
    ASSERT_TRUE(FirstParams(*doc));
    FirstParams(*doc)->m_dFontSize = 0;
    auto const pFragment = Fragment(FirstParams(*doc), doc->pCache.get());
    pFragment->RemoveGlyphAt(0);
    EXPECT_EQ(Strings(FirstParams(*doc)->m_Text), "[0] [0]B");
}

// --- the cache --------------------------------------------------------------------------

TEST(TextHelperCache, OneDecoderPerFontUntilClear)
{
    auto doc = Read(FontPage(Type0Font("/Identity-V"), "BT /F1 10 Tf <0001> Tj <0002> Tj ET",
                             {StreamObject("", ToUnicode("<0000> <FFFF>", {{"0001", "0058"}}))}));
    ASSERT_EQ(doc->pages.size(), 1u);
    ASSERT_EQ(doc->pages[0].size(), 1u);
    auto& fragments = doc->pages[0][0].op.GetTextParams()->m_Fragments;
    ASSERT_EQ(fragments.size(), 2);
    DOC::IFont* pFont = fragments[0]->m_pFont.get();
    ASSERT_EQ(pFont, fragments[1]->m_pFont.get());
    auto* pCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont);
    ASSERT_TRUE(pCid);
    CTextHelperCache& cache = *doc->pCache;
    auto const a = Fragment(fragments[0], &cache);
    DOC::CToUnicodeDecoder* pToUnicode = cache.GetToUnicodeDecoder(pFont);
    DOC::CWidthsDecoder* pWidths = cache.GetWidthsDecoder(pFont);
    DOC::CVerticalMetricsDecoder* pVertical = cache.GetVerticalMetricsDecoder(pCid);
    DOC::CFontMetrics* pMetrics = cache.GetFontMetrics(pFont);
    ASSERT_TRUE(pToUnicode && pWidths && pVertical && pMetrics);
    auto const b = Fragment(fragments[1], &cache);
    EXPECT_EQ(cache.GetToUnicodeDecoder(pFont), pToUnicode);
    EXPECT_EQ(cache.GetWidthsDecoder(pFont), pWidths);
    EXPECT_EQ(cache.GetVerticalMetricsDecoder(pCid), pVertical);
    EXPECT_EQ(cache.GetFontMetrics(pFont), pMetrics);
    EXPECT_EQ(cache.GetToUnicodeDecoder(nullptr), nullptr);

    // After Clear the next request makes a new one; the old one is gone, so a
    // second object is alive while the first one's address may be reused: compare the
    // decoding rather than the pointers.
    cache.Clear();
    DOC::CWidthsDecoder* pNew = cache.GetWidthsDecoder(pFont);
    ASSERT_TRUE(pNew);
    DOC::CWidthsDecoder::TSlice code(reinterpret_cast<unsigned char const*>("\x00\x01"), 2);
    EXPECT_EQ(pNew->DecodeChar(code), 500);
}

// A font of no document that tells when it is destroyed.
class CCountedFont : public RUV::CObject, public virtual DOC::ISimpleFont {
public:
    explicit CCountedFont(bool* pbDestroyed, bool bThrow = false) : m_pbDestroyed(pbDestroyed), m_bThrow(bThrow) {}
    ~CCountedFont() override { *m_pbDestroyed = true; }

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override { name.Clear(); }
    void OnGetMetrics(DOC::CFontMetrics& metrics) override
    {
        metrics.m_dAscent = 700;
        if (m_bThrow)
            throw new RUV::CError(0x80310002);
    }
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>& widths) override
    {
        widths = DOC::CGlyphMetrics<double>(400.0);
        if (m_bThrow)
            throw new RUV::CError(0x80310002);
    }
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override { return {}; }
    bool OnIsEmbedded() const override { return false; }
    int OnGetType() const override { return 0; }
    RUV::CObjectPtr<DOC::ISimpleEncoding> OnGetSimpleEncoding() override { return {}; }

private:
    bool* m_pbDestroyed;
    bool m_bThrow;
};

TEST(TextHelperCache, EntriesHoldTheirFonts)
{
    bool bDestroyed = false;
    CTextHelperCache cache(nullptr);
    {
        RUV::CObjectPtr<DOC::IFont> const pFont(new CCountedFont(&bDestroyed));
        ASSERT_TRUE(cache.GetWidthsDecoder(pFont.get()));
        ASSERT_TRUE(cache.GetFontMetrics(pFont.get()));
    }
    // The caller's reference is gone; the entries keep the font, so its address cannot
    // pass to another font while the decoders made for it are handed out.
    EXPECT_FALSE(bDestroyed);
    cache.Clear();
    EXPECT_TRUE(bDestroyed);

    bool bSecond = false;
    {
        auto const pCache = std::make_unique<CTextHelperCache>(nullptr);
        RUV::CObjectPtr<DOC::IFont> const pFont(new CCountedFont(&bSecond));
        ASSERT_TRUE(pCache->GetToUnicodeDecoder(pFont.get()));
    }
    EXPECT_TRUE(bSecond);
}

TEST(TextHelperCache, LoadFailuresLoggedOnceAndKept)
{
    bool bDestroyed = false;
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CTextHelperCache cache(nullptr);
    RUV::CObjectPtr<DOC::IFont> const pFont(new CCountedFont(&bDestroyed, true));
    DOC::CFontMetrics* pMetrics = cache.GetFontMetrics(pFont.get());
    ASSERT_TRUE(pMetrics);
    // Kept as far as it was loaded.
    EXPECT_EQ(pMetrics->m_dAscent, 700);
    EXPECT_EQ(cache.GetFontMetrics(pFont.get()), pMetrics);
    EXPECT_EQ(log.Count("Error loading font metrics: "), 1);
    ASSERT_TRUE(cache.GetWidthsDecoder(pFont.get()));
    ASSERT_TRUE(cache.GetWidthsDecoder(pFont.get()));
    EXPECT_EQ(log.Count("Error loading font widths: "), 1);
}

TEST(TextFragment, MissingDecodersLeaveItEmpty)
{
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    auto doc = Read(FontPage(SimpleFont(false), "BT /F1 10 Tf (AB) Tj ET"));
    ASSERT_TRUE(FirstParams(*doc));
    auto const pFragment = Fragment(FirstParams(*doc), nullptr);
    EXPECT_EQ(log.Count("Failed to get width decoder"), 1);
    EXPECT_EQ(pFragment->GetGlyphs().size(), 0u);
    EXPECT_EQ(Text(*pFragment), u"");
    RUV::CRect const& box = pFragment->GetBoundingBox();
    EXPECT_EQ(box.left, 0.0);
    EXPECT_EQ(box.top, 0.0);
    pFragment->RemoveGlyphAt(0);
    EXPECT_EQ(log.Count("Failed to get to-unicode decoder"), 1);
    EXPECT_EQ(Strings(FirstParams(*doc)->m_Text), "[0]AB");
}

// --- against the peers ------------------------------------------------------------------

bool HavePeers()
{
    return vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("pdftotext") &&
           vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import pikepdf, fontTools' 2>&1").empty();
}

// Writes the fixture, with the contents given replacing those of some pages.
std::string WriteFixture(std::string const& name, std::map<int, std::string> const& contents = {})
{
    std::string const folder = vorlex_test::NewScratchFolder("pdfedittext");
    std::string const path = folder + "/" + name;
    std::string args;
    for (auto const& [page, content] : contents) {
        std::string const file = folder + "/content" + std::to_string(page) + ".txt";
        vorlex_test::WriteFile(file, content);
        args += " " + std::to_string(page) + "=" + vorlex_test::ShellQuote(file);
    }
    int status = 0;
    std::string const output = vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfedit_textfragment_fixtures.py") +
                                " " + vorlex_test::ShellQuote(path) + args + " 2>&1",
                            &status);
    if (status != 0)
        ADD_FAILURE() << output;
    return status == 0 ? path : std::string();
}

struct SChar {
    double quad[8];
    double x, y;
    std::u16string c;
};

// The characters of mutool's structured text per page, in page space (y up).
std::vector<std::vector<SChar>> MutoolChars(std::string const& path)
{
    std::string const xml = vorlex_test::RunCommand("mutool draw -F stext -o - " + vorlex_test::ShellQuote(path) +
                                                    " 2>/dev/null");
    std::vector<std::vector<SChar>> pages;
    std::regex const token("<page id=\"[^\"]*\" width=\"[^\"]*\" height=\"([^\"]*)\"|<char quad=\"([^\"]*)\" x=\"([^\"]*)\" "
                           "y=\"([^\"]*)\"[^>]* c=\"([^\"]*)\"");
    double dHeight = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), token), end; it != end; ++it) {
        std::smatch const& m = *it;
        if (m[1].matched) {
            dHeight = std::stod(m[1]);
            pages.emplace_back();
            continue;
        }
        if (pages.empty())
            continue;
        SChar c{};
        std::istringstream quad(m[2].str());
        for (int i = 0; i < 8; ++i) {
            quad >> c.quad[i];
            if (i % 2)
                c.quad[i] = dHeight - c.quad[i];
        }
        c.x = std::stod(m[3]);
        c.y = dHeight - std::stod(m[4]);
        std::string const ch = m[5].str();
        c.c = ch == "&amp;" ? u"&" : ch == "&lt;" ? u"<" : ch == "&gt;" ? u">" : ch == "&quot;" ? u"\"" : [&] {
            std::u16string out;
            for (unsigned char b : ch)
                out.push_back(b);
            return out;
        }();
        pages.back().push_back(c);
    }
    return pages;
}

struct SWord {
    double xMin, yMin, xMax, yMax;
    std::string text;
};

// pdftotext's words per page, in page space (y up).
std::vector<std::vector<SWord>> PdftotextWords(std::string const& path)
{
    std::string const html = vorlex_test::RunCommand("pdftotext -bbox " + vorlex_test::ShellQuote(path) +
                                                     " - 2>/dev/null");
    std::vector<std::vector<SWord>> pages;
    std::regex const token("<page width=\"[^\"]*\" height=\"([^\"]*)\"|<word xMin=\"([^\"]*)\" yMin=\"([^\"]*)\" "
                           "xMax=\"([^\"]*)\" yMax=\"([^\"]*)\">([^<]*)</word>");
    double dHeight = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), token), end; it != end; ++it) {
        std::smatch const& m = *it;
        if (m[1].matched) {
            dHeight = std::stod(m[1]);
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().push_back(SWord{std::stod(m[2]), dHeight - std::stod(m[5]), std::stod(m[4]),
                                         dHeight - std::stod(m[3]), m[6].str()});
        }
    }
    return pages;
}

// Where a glyph's outline sits on the page: the origin its font program draws from (the
// horizontal origin, reached from the vertical one by the position vector in vertical
// writing) and, in horizontal writing, the corners of its advance over the box's height.
struct SPlaced {
    std::u16string c;
    RUV::CPoint origin;
    RUV::CPoint corners[4];  // lower left, lower right, upper left, upper right
    bool bVertical;
};

std::vector<SPlaced> Place(CTextFragment const& f, CTextHelperCache& cache)
{
    std::vector<SPlaced> out;
    RUV::CTransformMatrix m;
    f.GetConcatenatedCTM(m);
    DOC::CTextFragmentParams const& params = *f.GetParams();
    std::u16string const text = Text(f);
    RUV::CRect const& box = f.GetBoundingBox();
    // The codes, two bytes each in the CID fonts of the fixture.
    auto* pCid = dynamic_cast<DOC::ICidKeyedFont*>(params.m_pFont.get());
    RUV::CBuffer<unsigned char> const& raw = f.GetRawString();
    size_t i = 0;
    for (auto const& g : f.GetGlyphs()) {
        SPlaced p;
        p.c = text.substr(static_cast<size_t>(g.m_iUnicodeStart), static_cast<size_t>(g.m_nUnicodeCount));
        p.bVertical = f.GetWritingMode() == 1;
        if (p.bVertical) {
            DOC::CVerticalMetricsDecoder::TSlice code(raw.data() + 2 * i, 2);
            DOC::CVerticalGlyphMetric metric;
            cache.GetVerticalMetricsDecoder(pCid)->DecodeChar(code, metric);
            double const s = 0.001 * params.m_dFontSize;
            p.origin = RUV::CPoint{-metric.m_dVx * s, g.m_dPosition - metric.m_dVy * s};
        } else {
            p.origin = RUV::CPoint{g.m_dPosition, params.m_dRise};
            double const x2 = g.m_dPosition + g.m_dAdvance;
            p.corners[0] = RUV::CPoint{g.m_dPosition, box.bottom};
            p.corners[1] = RUV::CPoint{x2, box.bottom};
            p.corners[2] = RUV::CPoint{g.m_dPosition, box.top};
            p.corners[3] = RUV::CPoint{x2, box.top};
            for (auto& c : p.corners)
                m.Transform(c);
        }
        m.Transform(p.origin);
        out.push_back(p);
        ++i;
    }
    return out;
}

// Every placed glyph against the nearest mutool character of the same text: origin and,
// for horizontal writing, the quad within 0.01. mutool's own spaces for gaps stay out.
void CompareWithMutool(std::vector<SPlaced> const& placed, std::vector<SChar> const& chars, std::string const& what,
                       double dTolerance = 0.01)
{
    for (size_t i = 0; i < placed.size(); ++i) {
        SPlaced const& p = placed[i];
        SChar const* pBest = nullptr;
        double dBest = 1e9;
        for (SChar const& c : chars) {
            double const d = std::hypot(c.x - p.origin.x, c.y - p.origin.y);
            if (c.c == p.c && d < dBest) {
                dBest = d;
                pBest = &c;
            }
        }
        ASSERT_TRUE(pBest) << what << " glyph " << i;
        EXPECT_NEAR(pBest->x, p.origin.x, dTolerance) << what << " glyph " << i;
        EXPECT_NEAR(pBest->y, p.origin.y, dTolerance) << what << " glyph " << i;
        if (p.bVertical)
            continue;
        // mutool's quad runs upper left, upper right, lower left, lower right.
        int const order[] = {2, 3, 0, 1};
        for (int k = 0; k < 4; ++k) {
            RUV::CPoint const& corner = p.corners[order[k]];
            EXPECT_NEAR(pBest->quad[2 * k], corner.x, dTolerance) << what << " glyph " << i << " corner " << k;
            EXPECT_NEAR(pBest->quad[2 * k + 1], corner.y, dTolerance) << what << " glyph " << i << " corner " << k;
        }
    }
}

struct SFixtureText {
    std::unique_ptr<SDocument> doc;
    std::vector<std::vector<RUV::CObjectPtr<CTextFragment>>> fragments;  // per page
};

SFixtureText ReadFixture(std::string const& path)
{
    SFixtureText out;
    out.doc = Read(vorlex_test::ReadFile(path));
    for (auto& page : out.doc->pages) {
        out.fragments.emplace_back();
        for (auto& text : page) {
            auto& params = text.op.GetTextParams()->m_Fragments;
            for (int i = 0; i < params.size(); ++i)
                out.fragments.back().push_back(Fragment(params[i], out.doc->pCache.get(), text.ctm));
        }
    }
    return out;
}

constexpr size_t c_nFixturePages = 5;

TEST(TextFragmentPeers, GlyphsWhereMutoolDrawsThem)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftotext, pikepdf and fontTools are needed";
    std::string const path = WriteFixture("fragments.pdf");
    ASSERT_FALSE(path.empty());
    SFixtureText const fixture = ReadFixture(path);
    ASSERT_EQ(fixture.fragments.size(), c_nFixturePages);
    std::vector<std::vector<SChar>> const chars = MutoolChars(path);
    ASSERT_EQ(chars.size(), c_nFixturePages);
    int const modes[] = {0, 0, 1, 0, 0};
    size_t const counts[] = {2, 1, 1, 1, 1};
    for (size_t page = 0; page < c_nFixturePages; ++page) {
        ASSERT_EQ(fixture.fragments[page].size(), counts[page]) << page + 1;
        for (auto const& pFragment : fixture.fragments[page]) {
            EXPECT_EQ(pFragment->GetWritingMode(), modes[page]) << page + 1;
            EXPECT_FALSE(pFragment->HasInconsistentGlyphs()) << page + 1;
            CompareWithMutool(Place(*pFragment, *fixture.doc->pCache), chars[page],
                              "page " + std::to_string(page + 1));
        }
    }
}

// Each word of pdftotext starts where its first glyph starts and ends where its last
// glyph's advance ends (horizontal runs that are not turned).
void CompareWithPdftotext(CTextFragment const& f, std::vector<SWord> const& words, std::string const& what)
{
    RUV::CTransformMatrix m;
    f.GetConcatenatedCTM(m);
    std::u16string const text = Text(f);
    std::vector<std::pair<double, double>> spans;  // page x of each glyph's start and end
    for (auto const& g : f.GetGlyphs()) {
        RUV::CPoint a{g.m_dPosition, 0}, b{g.m_dPosition + g.m_dAdvance, 0};
        m.Transform(a);
        m.Transform(b);
        spans.emplace_back(a.x, b.x);
    }
    // Words in text order: split the glyphs at spaces and at the gaps pdftotext splits at.
    size_t nMatched = 0;
    for (SWord const& w : words) {
        bool bStart = false, bEnd = false;
        for (size_t i = 0; i < spans.size(); ++i) {
            char16_t const c = text[static_cast<size_t>(f.GetGlyphs()[i].m_iUnicodeStart)];
            bStart = bStart || (c == static_cast<char16_t>(w.text.front()) && std::fabs(spans[i].first - w.xMin) < 0.01);
            bEnd = bEnd || (c == static_cast<char16_t>(w.text.back()) && std::fabs(spans[i].second - w.xMax) < 0.01);
        }
        EXPECT_TRUE(bStart) << what << " word " << w.text << " at " << w.xMin;
        EXPECT_TRUE(bEnd) << what << " word " << w.text << " to " << w.xMax;
        nMatched += bStart && bEnd;
    }
    EXPECT_GT(nMatched, 0u) << what;
}

TEST(TextFragmentPeers, WordsWherePdftotextFindsThem)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftotext, pikepdf and fontTools are needed";
    std::string const path = WriteFixture("words.pdf");
    ASSERT_FALSE(path.empty());
    SFixtureText const fixture = ReadFixture(path);
    ASSERT_EQ(fixture.fragments.size(), c_nFixturePages);
    std::vector<std::vector<SWord>> const words = PdftotextWords(path);
    ASSERT_EQ(words.size(), c_nFixturePages);
    for (size_t page : {0, 1, 3, 4}) {
        auto const& pFragment = fixture.fragments[page][0];
        std::vector<SWord> line;
        // The first run of page 1 is the line at y 623; its turned second run is left out.
        for (SWord const& w : words[page])
            if (page != 0 || w.yMax > 600)
                line.push_back(w);
        CompareWithPdftotext(*pFragment, line, "page " + std::to_string(page + 1));
    }
}

// The fragment as a text object of its own, with full precision, under its CTM.
std::string Content(DOC::CTextFragmentParams const& p, RUV::CTransformMatrix const& ctm)
{
    auto num = [](double d) {
        char sz[40];
        std::snprintf(sz, sizeof sz, "%.17g", d);
        return std::string(sz);
    };
    std::string out = "q " + num(ctm.a) + " " + num(ctm.b) + " " + num(ctm.c) + " " + num(ctm.d) + " " + num(ctm.e) +
                      " " + num(ctm.f) + " cm BT /F1 " + num(p.m_dFontSize) + " Tf " + num(p.m_dCharSpacing) +
                      " Tc " + num(p.m_dWordSpacing) + " Tw " + num(p.m_dHorizontalScaling * 100) + " Tz " +
                      num(p.m_dRise) + " Ts " + num(p.m_Matrix.a) + " " + num(p.m_Matrix.b) + " " + num(p.m_Matrix.c) +
                      " " + num(p.m_Matrix.d) + " " + num(p.m_Matrix.e) + " " + num(p.m_Matrix.f) + " Tm [";
    for (int i = 0; i < p.m_Text.GetCount(); ++i) {
        out += " " + num(p.m_Text.GetAdjustment(i)) + " <";
        for (unsigned char b : Bytes(p.m_Text, i)) {
            char sz[3];
            std::snprintf(sz, sizeof sz, "%02X", b);
            out += sz;
        }
        out += ">";
    }
    return out + " ] TJ ET Q";
}

// The glyph whose removal is written back: the middle one, or the next that is no space
// (mutool fills a gap with a space of its own).
size_t WrittenIndex(CTextFragment const& f)
{
    std::u16string const text = Text(f);
    auto const& glyphs = f.GetGlyphs();
    size_t i = glyphs.size() / 2;
    while (i + 1 < glyphs.size() && text[static_cast<size_t>(glyphs[i].m_iUnicodeStart)] == u' ')
        ++i;
    return i;
}

TEST(TextFragmentPeers, RemovingEachGlyphLeavesTheOthersInPlace)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftotext, pikepdf and fontTools are needed";
    std::string const path = WriteFixture("remove.pdf");
    ASSERT_FALSE(path.empty());
    SFixtureText const fixture = ReadFixture(path);
    ASSERT_EQ(fixture.fragments.size(), c_nFixturePages);
    std::vector<std::vector<SChar>> const before = MutoolChars(path);
    std::map<int, std::string> contents;
    // The first run of every page: simple with Tc, Tw, Tz and Ts under a cm, CID
    // horizontal, CID vertical, Type 3 with Tc and Tz, the plain line.
    for (size_t page = 0; page < c_nFixturePages; ++page) {
        CTextFragment const& original = *fixture.fragments[page][0];
        RUV::CTransformMatrix const& ctm = fixture.doc->pages[page][0].ctm;
        size_t const nGlyphs = original.GetGlyphs().size();
        ASSERT_GT(nGlyphs, 2u) << page + 1;
        size_t const nWritten = WrittenIndex(original);
        for (size_t index = 0; index < nGlyphs; ++index) {
            std::string const what = "page " + std::to_string(page + 1) + " without glyph " + std::to_string(index);
            // A copy of the parameters, the glyph removed, read again.
            DOC::CTextFragmentParams copy(*original.GetParams());
            auto const pEdited = Fragment(&copy, fixture.doc->pCache.get(), ctm);
            pEdited->RemoveGlyphAt(static_cast<int>(index));
            EXPECT_EQ(pEdited->GetGlyphs().size(), nGlyphs - 1) << what;
            auto const pReread = Fragment(&copy, fixture.doc->pCache.get(), ctm);
            auto const& now = pReread->GetGlyphs();
            ASSERT_EQ(now.size(), nGlyphs - 1) << what;
            for (size_t i = 0, j = 0; i < nGlyphs; ++i) {
                if (i == index)
                    continue;
                EXPECT_NEAR(now[j].m_dPosition, original.GetGlyphs()[i].m_dPosition, 1e-9) << what << " " << i;
                EXPECT_NEAR(now[j].m_dAdvance, original.GetGlyphs()[i].m_dAdvance, 1e-9) << what << " " << i;
                ++j;
            }
            if (index == nWritten)
                contents[static_cast<int>(page + 1)] = Content(copy, ctm);
        }
    }

    // The middle glyph of each page removed and written back: mutool draws every other
    // glyph where it drew it before (within 1e-3), and the removed one is gone.
    std::string const edited = WriteFixture("removed.pdf", contents);
    ASSERT_FALSE(edited.empty());
    std::vector<std::vector<SChar>> const after = MutoolChars(edited);
    ASSERT_EQ(after.size(), c_nFixturePages);
    for (size_t page = 0; page < c_nFixturePages; ++page) {
        CTextFragment const& original = *fixture.fragments[page][0];
        std::vector<SPlaced> placed = Place(original, *fixture.doc->pCache);
        size_t const index = WrittenIndex(original);
        SPlaced const removed = placed[index];
        placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(index));
        // Positions as mutool drew them before, to 1e-3 (mutool prints six digits).
        std::vector<SPlaced> drawn;
        for (SPlaced const& p : placed) {
            SChar const* pBest = nullptr;
            for (SChar const& c : before[page])
                if (c.c == p.c && (!pBest || std::hypot(c.x - p.origin.x, c.y - p.origin.y) <
                                                 std::hypot(pBest->x - p.origin.x, pBest->y - p.origin.y)))
                    pBest = &c;
            ASSERT_TRUE(pBest) << page + 1;
            SPlaced q = p;
            q.origin = RUV::CPoint{pBest->x, pBest->y};
            q.bVertical = true;  // origins only
            drawn.push_back(q);
        }
        std::vector<SChar> line;
        for (SChar const& c : after[page])
            if (page != 0 || c.y > 600)
                line.push_back(c);
        CompareWithMutool(drawn, line, "page " + std::to_string(page + 1) + " after removal", 1e-3);
        // No character of the removed one's text is drawn at its origin any more.
        for (SChar const& c : line)
            EXPECT_FALSE(c.c == removed.c && std::hypot(c.x - removed.origin.x, c.y - removed.origin.y) < 0.01)
                << "page " << page + 1;
    }
}

} // namespace
