// The last passes of the font preparation on documents made by
// pdfconvfonts_encoding_fixtures.py: code 0 of CID fonts in PDF/A-2 and -1, the usage
// and descriptor flags of programs shared by symbolic and non-symbolic fonts, the
// Unicode completion of levels u and a, width corrections, the glyphs a subset keeps,
// and shared records switching a simple font to the Type 0 form.
#include "pdfa/pdfconvfonts_encoding_testutil.h"

#include <rudadu/font/pdffontprogram.h>
#include <rudadu/pdfa/pdfconvfonts.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaconv;

namespace {

// Every font of the fixture gets the flags (on top of the validator's) before the
// preparation runs.
void Prepare(CConv& conv, std::uint32_t nFlags)
{
    for (auto& [key, pFont] : conv.fonts)
        pFont->m_nValidationFlags |= nFlags;
    conv.converter.PrepareFonts();
}

std::vector<unsigned short> TextOf(IToUnicode const* pMap, int nCode)
{
    unsigned short text[32];
    unsigned long const n = pMap ? pMap->GetUnicodes(static_cast<unsigned short>(nCode), text, 32) : 0;
    return std::vector<unsigned short>(text, text + n);
}

} // namespace

TEST(PdfaConvFontsGlyphs, Code0MovesInPdfA2AndStaysInPdfA1)
{
    REQUIRE_ENCODING_FIXTURES();
    for (TPDFCompliance compliance : {ePDFA2b, ePDFA1b}) {
        CConv conv("code0.pdf", compliance);
        CFont* const pFont = conv.Font("F1");
        ASSERT_NE(pFont, nullptr);
        Prepare(conv, 0x1);
        CFontRef* const pRef = conv.converter.GetFontRef(pFont);
        ASSERT_NE(pRef, nullptr);
        ASSERT_NE(pRef->m_pDescRef, nullptr);
        if (compliance == ePDFA1b) {
            EXPECT_TRUE(!pRef->m_bReencode || pRef->m_pReencoding[0] == 0);
            EXPECT_TRUE(pRef->m_pDescRef->m_bCIDSet);
            continue;
        }
        ASSERT_TRUE(pRef->m_bReencode);
        int const c = pRef->m_pReencoding[0];
        ASSERT_GT(c, 0);
        // The first code that is unused, has no glyph and says nothing.
        EXPECT_EQ(c, pFont->GetCIDCount() - 1) << "count " << pRef->m_nCount;
        EXPECT_TRUE(pRef->m_pUsed[c]);
        EXPECT_FALSE(pRef->m_pUsed[0]);
        EXPECT_EQ(TextOf(pRef->CreateToUnicode(pFont), c), std::vector<unsigned short>{'A'});
        ASSERT_NE(pRef->m_pGIDMap, nullptr);
        EXPECT_NE(pRef->m_pGIDMap[c], 0xFFFF);
        EXPECT_TRUE(pRef->m_pDescRef->m_bRebuild);
        EXPECT_TRUE(pFont->m_nValidationFlags & 0x480);
        // CID 1 keeps its glyph and is kept for the subset.
        unsigned char const* const pSet = pRef->m_pDescRef->m_pProgram->GetGIDSet();
        ASSERT_NE(pSet, nullptr);
        EXPECT_TRUE(pSet[pRef->m_pGIDMap[1]]);
        EXPECT_TRUE(pSet[pRef->m_pGIDMap[c]]);
    }
}

TEST(PdfaConvFontsGlyphs, Code0WithoutUnicodeKeepsItsOutline)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("code0.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F2");
    ASSERT_NE(pFont, nullptr);
    Prepare(conv, 0x1);
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_NE(pRef, nullptr);
    ASSERT_TRUE(pRef->m_bReencode);
    // The subset's .notdef has an outline: it is drawn under the mark -2.
    EXPECT_EQ(pRef->m_pReencoding[0], -2);
    EXPECT_EQ(pRef->m_pReencoding[2], 2);
}

TEST(PdfaConvFontsGlyphs, UsageAndFlagsOfAProgramOfSymbolicAndNonSymbolicFonts)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("code0.pdf", ePDFA2b);
    CFont* const pSymbolic = conv.Font("F4");
    CFont* const pPlain = conv.Font("F5");
    ASSERT_TRUE(pSymbolic && pPlain);
    for (auto& [key, pFont] : conv.fonts)
        pFont->m_nValidationFlags |= 0x80;
    conv.converter.MergeFontFlags();
    conv.converter.DecideFonts();
    CFontRef* const pA = conv.converter.GetFontRef(pSymbolic);
    CFontRef* const pB = conv.converter.GetFontRef(pPlain);
    ASSERT_TRUE(pA && pB && pA->m_pDescRef && pB->m_pDescRef);
    // F4 is treated as symbolic, as its descriptor says; F5 is not.
    pA->m_bSymbolic = true;
    pB->m_bSymbolic = false;
    conv.converter.SetDescriptorFlags();
    EXPECT_EQ(pA->m_pDescRef->m_nUsage, 6);
    EXPECT_EQ(pB->m_pDescRef->m_nUsage, 6);
    // Each descriptor already says what its font is.
    EXPECT_EQ(pA->m_pDescRef->m_nFlags, 0);
    EXPECT_EQ(pB->m_pDescRef->m_nFlags, 0);
    // CID fonts use their programs as composite fonts.
    CFontRef* const pCID = conv.converter.GetFontRef(conv.Font("F1"));
    ASSERT_TRUE(pCID && pCID->m_pDescRef);
    EXPECT_EQ(pCID->m_pDescRef->m_nUsage & 1, 1);
}

TEST(PdfaConvFontsGlyphs, UnicodeCompletionAtLevelUOnly)
{
    REQUIRE_ENCODING_FIXTURES();
    for (TPDFCompliance compliance : {ePDFA2u, ePDFA2b}) {
        CConv conv("code0.pdf", compliance);
        CFont* const pSimple = conv.Font("F6");
        CFont* const pCID = conv.Font("F3");
        ASSERT_TRUE(pSimple && pCID);
        Prepare(conv, 0x4);
        CFontRef* const pRef = conv.converter.GetFontRef(pSimple);
        ASSERT_NE(pRef, nullptr);
        ASSERT_TRUE(pRef->m_pUsed && pRef->m_pUsed[200]);
        CFontRef* const pCIDRef = conv.converter.GetFontRef(pCID);
        ASSERT_NE(pCIDRef, nullptr);
        ASSERT_GT(pCIDRef->m_nCount, 3);
        ASSERT_TRUE(pCIDRef->m_pUsed[3]);
        if (compliance == ePDFA2b) {
            EXPECT_FALSE(pSimple->m_nValidationFlags & 0x800);
            EXPECT_FALSE(pRef->m_bGuessed);
            continue;
        }
        CToUnicode* const pMap = pRef->CreateToUnicode(pSimple);
        EXPECT_EQ(TextOf(pMap, 200), std::vector<unsigned short>{0xF0C8});
        EXPECT_EQ(TextOf(pMap, 'A'), std::vector<unsigned short>{'A'});
        EXPECT_TRUE(pSimple->m_nValidationFlags & 0x800);
        std::vector<unsigned short> const cid = TextOf(pCIDRef->CreateToUnicode(pCID), 3);
        ASSERT_EQ(cid.size(), 1u);
        // A guess, or else the private-use value of the CID.
        EXPECT_TRUE(cid[0] == 0xE000 + 3 || (cid[0] >= 0x20 && cid[0] != 0xFFFD)) << std::hex << cid[0];
        EXPECT_EQ(TextOf(pCIDRef->CreateToUnicode(pCID), 1), std::vector<unsigned short>{'A'});
    }
}

TEST(PdfaConvFontsGlyphs, WidthsCorrectedBeyondRounding)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("widths.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    Prepare(conv, 0x80);
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_NE(pRef, nullptr);
    ASSERT_NE(pRef->m_pWidthDelta, nullptr);
    EXPECT_EQ(pRef->m_pWidthDelta['A'], 0);
    EXPECT_EQ(pRef->m_pWidthDelta['B'], 0);
    EXPECT_EQ(pRef->m_pWidthDelta['C'], -100);
    // The subset keeps .notdef and the three letters only.
    CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
    unsigned char const* const pSet = pProgram->GetGIDSet();
    int nKept = 0;
    for (int g = 0; g < pProgram->OnGetGlyphCount(); ++g)
        nKept += pSet[g] ? 1 : 0;
    EXPECT_EQ(nKept, 3);
}

TEST(PdfaConvFontsGlyphs, SharedRecordOfSimpleAndCIDFontGivesTheType0Form)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("code0.pdf", ePDFA2b);
    CFont* const pSimple = conv.Font("F6");
    CFont* const pCID = conv.Font("F3");
    ASSERT_TRUE(pSimple && pCID);
    for (CFont* pFont : {pSimple, pCID})
        pFont->m_nValidationFlags |= 0x80;
    conv.converter.MergeFontFlags();
    conv.converter.DecideFonts();
    CFontRef* const pA = conv.converter.GetFontRef(pSimple);
    CFontRef* const pB = conv.converter.GetFontRef(pCID);
    ASSERT_TRUE(pA && pB && pA->m_pDescRef);
    // Both use one program record.
    pB->m_pDescRef = pA->m_pDescRef;
    // The simple font as a re-encoded simple font (its unknown name gave it the Type 0
    // form already).
    pA->m_bToType0 = false;
    pA->SetReencoding(true);
    conv.converter.ReconcileSharedRecords();
    EXPECT_TRUE(pA->m_pDescRef->m_bShared);
    EXPECT_TRUE(pA->m_bToType0);
    EXPECT_FALSE(pA->m_bReencode);
    EXPECT_EQ(pA->m_pEncoding, nullptr);
    EXPECT_FALSE(pB->m_bToType0);
}

// Two used CIDs of a CFF CID font that share one glyph through a CIDToGIDMap: the glyph
// is duplicated, the second CID reaches the copy, and the program becomes CID-keyed by
// the new glyph-to-CID table; no event.
TEST(PdfaConvFontsGlyphs, CIDsSharingAGlyphGetACopy)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    CConv conv("cidcff.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    pFont->m_nValidationFlags |= 0x1000;
    conv.converter.MergeFontFlags();
    conv.converter.DecideFonts();
    conv.converter.ReconcileSharedRecords();
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    // The code-to-glyph map of the CIDToGIDMap stream (a CIDFontType0 font's own map
    // follows the program's charset): CIDs 1 and 2 on glyph 5.
    ASSERT_GE(pRef->m_nCount, 4);
    auto* const pMap = static_cast<std::uint16_t*>(std::malloc(sizeof(std::uint16_t) * std::size_t(pRef->m_nCount)));
    std::fill(pMap, pMap + pRef->m_nCount, std::uint16_t(0xFFFF));
    pMap[0] = 0;
    pMap[1] = pMap[2] = 5;
    pMap[3] = 7;
    std::free(pRef->m_pOwnGIDMap);
    pRef->m_pOwnGIDMap = pRef->m_pGIDMap = pMap;
    int const nGlyphs = pRef->m_pDescRef->m_pProgram->OnGetGlyphCount();
    conv.converter.PrepareGlyphMap(pFont);
    EXPECT_EQ(pRef->m_pDescRef->m_nCIDState, 1);
    for (std::string const& event : conv.converter.m_handed)
        EXPECT_EQ(event.find("CIDToGIDMap"), std::string::npos) << event;
    ASSERT_NE(pRef->m_pGIDMap, nullptr);
    unsigned const g1 = pRef->m_pGIDMap[1];
    unsigned const g2 = pRef->m_pGIDMap[2];
    EXPECT_EQ(g1, 5u);
    EXPECT_NE(g2, 5u);
    EXPECT_GE(g2, static_cast<unsigned>(nGlyphs));
    EXPECT_EQ(pRef->m_pGIDMap[3], 7u);
    CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
    EXPECT_LT(g2, static_cast<unsigned>(pProgram->OnGetGlyphCount()));
    EXPECT_TRUE(pRef->m_pDescRef->m_bRebuild);
    EXPECT_TRUE(AreGlyphsEqual(pProgram, static_cast<int>(g1), pProgram, static_cast<int>(g2)));
    // The copy is kept for the subset with the two others.
    unsigned char const* const pSet = pProgram->GetGIDSet();
    EXPECT_TRUE(pSet[g1] && pSet[g2] && pSet[7]);
}

// A used code of a simple Type 1 font named .notdef: in PDF/A-2 it is named "notdef" in
// a Differences encoding over WinAnsi and reaches a new glyph of that name (a copy of
// glyph 0), with a ToUnicode entry at level u; in PDF/A-1 nothing changes.
TEST(PdfaConvFontsGlyphs, Type1CodesWithoutGlyphGetANotdefGlyph)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    for (TPDFCompliance compliance : {ePDFA2u, ePDFA1b}) {
        CConv conv("type1.pdf", compliance);
        CFont* const pFont = conv.Font("F1");
        ASSERT_NE(pFont, nullptr);
        // The encoding itself is left as it is: the glyph repair alone.
        for (auto& [key, pOther] : conv.fonts)
            pOther->m_nValidationFlags = (pOther->m_nValidationFlags & ~0x2u) | 0x1;
        conv.converter.PrepareFonts();
        CFontRef* const pRef = conv.converter.GetFontRef(pFont);
        ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
        ASSERT_EQ(pRef->m_pDescRef->m_pProgram->OnGetType(), 1);
        if (compliance == ePDFA1b) {
            // .notdef is a name like any other in PDF/A-1.
            EXPECT_EQ(pRef->m_pEncoding, nullptr);
            EXPECT_TRUE(pRef->m_pDescRef->m_bCharSet);
            continue;
        }
        auto const* const pDiff = dynamic_cast<CDifferenceEncoding const*>(pRef->m_pEncoding);
        ASSERT_NE(pDiff, nullptr);
        ASSERT_NE(pDiff->GetBaseEncoding(), nullptr);
        EXPECT_STREQ(pDiff->GetBaseEncoding()->GetName(), "WinAnsiEncoding");
        EXPECT_STREQ(pDiff->Decode('A'), "A");
        EXPECT_TRUE(pFont->m_nValidationFlags & 0x80);
        EXPECT_TRUE(pRef->m_pDescRef->m_bRebuild);
        EXPECT_STREQ(pDiff->Decode(66), "notdef");
        ASSERT_NE(pRef->m_pGIDMap, nullptr);
        int const g = pRef->m_pGIDMap[66];
        CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
        ASSERT_GT(g, 0);
        ASSERT_LT(g, pProgram->OnGetGlyphCount());
        char const* const* const pNames = pProgram->OnGetCharset();
        ASSERT_NE(pNames, nullptr);
        EXPECT_STREQ(pNames[g], "notdef");
        // The code keeps the text the font gives it (else U+0020 at level u).
        std::vector<unsigned short> const own = TextOf(pFont->GetToUnicode(), 66);
        EXPECT_EQ(TextOf(pRef->CreateToUnicode(pFont), 66), own.empty() ? std::vector<unsigned short>{0x20} : own);
        EXPECT_TRUE(pFont->m_nValidationFlags & 0x400);
    }
}
