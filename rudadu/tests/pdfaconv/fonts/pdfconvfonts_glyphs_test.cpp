// The last passes of the font preparation on documents made by
// pdfconvfonts_encoding_fixtures.py: code 0 of CID fonts in PDF/A-2 and -1, the usage
// and descriptor flags of programs shared by symbolic and non-symbolic fonts, the
// Unicode completion of levels u and a, width corrections, the glyphs a subset keeps,
// and shared records switching a simple font to the Type 0 form.
#include "pdfaconv/fonts/pdfconvfonts_encoding_testutil.h"

#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/pdfafont/pdfconvfonts.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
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
    EXPECT_EQ(pRef->m_pWidthDelta[unsigned('A')], 0);
    EXPECT_EQ(pRef->m_pWidthDelta[unsigned('B')], 0);
    EXPECT_EQ(pRef->m_pWidthDelta[unsigned('C')], -100);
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

// Fonts whose font files share one program (equal data: files of their own, or one file
// under encodings of their own) each repair a program of their own: the glyph one adds
// is not added again to the other's, and both convert.
TEST(PdfaConvFontsGlyphs, RepairsOfFontsSharingAProgramChangeTheirOwn)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    for (char const* szFile : {"type1files.pdf", "type1encodings.pdf"}) {
        {
            CConv conv(szFile, ePDFA2b);
            CFont* const pF1 = conv.Font("F1");
            CFont* const pF2 = conv.Font("F2");
            ASSERT_TRUE(pF1 && pF2) << szFile;
            // Read for the analysis, the program is shared.
            ASSERT_EQ(pF1->GetFontProgram(), pF2->GetFontProgram()) << szFile;
            int const nGlyphs = pF1->GetFontProgram()->OnGetGlyphCount();
            conv.converter.PrepareFonts();
            CFontRef* const pRef1 = conv.converter.GetFontRef(pF1);
            CFontRef* const pRef2 = conv.converter.GetFontRef(pF2);
            ASSERT_TRUE(pRef1 && pRef1->m_pDescRef && pRef2 && pRef2->m_pDescRef) << szFile;
            CFontProgram* const p1 = pRef1->m_pDescRef->m_pProgram;
            CFontProgram* const p2 = pRef2->m_pDescRef->m_pProgram;
            ASSERT_TRUE(p1 && p2) << szFile;
            EXPECT_NE(p1, p2) << szFile;
            EXPECT_EQ(p1, pF1->GetFontProgram()) << szFile;
            EXPECT_EQ(p2, pF2->GetFontProgram()) << szFile;
            EXPECT_FALSE(pF1->GetFontFile()->IsShared()) << szFile;
            // One notdef glyph each: F1 shows code 65, F2 too.
            EXPECT_EQ(p1->OnGetGlyphCount(), nGlyphs + 1) << szFile;
            EXPECT_EQ(p2->OnGetGlyphCount(), nGlyphs + 1) << szFile;
        }
        for (TPDFCompliance target : {ePDFA2b, ePDFA2u}) {
            std::string log;
            std::string const out = pdfaconv::ConvertLogged(EncodingFixtures() + "/" + szFile, target,
                                                            vorlex_test::ScratchPath(std::string("shared-") + szFile),
                                                            log);
            EXPECT_FALSE(out.empty()) << szFile << " " << target << "\n" << log;
        }
    }
}

// Two fonts of different encodings on one descriptor and font file share the program
// read; through the analysis and the conversion each still maps its codes to the glyphs
// of its own names (code 65 alpha in one, gamma in the other; alpha at 65 in one, at 67
// in the other), whichever the converter meets first, and both convert with the widths
// they have. (PdfFont.FontsSharingAProgramGetTheGlyphsOfTheirOwnNames covers a map left
// in the program by another caller.)
TEST(PdfaConvFontsGlyphs, FontsOfOtherEncodingsOverOneProgramMapTheirOwnNames)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    // The font keys of the one with [65 /alpha /beta] and of the one with [65 /gamma 67 /alpha].
    struct CCase {
        char const* m_szFile;
        char const* m_szA;
        char const* m_szB;
    } const cases[] = {{"type1names.pdf", "F1", "F2"}, {"type1names-swapped.pdf", "F2", "F1"}};
    for (auto const& [c, target] : {std::pair{cases[0], ePDFA2b}, std::pair{cases[1], ePDFA2b},
                                    std::pair{cases[0], ePDFA2u}, std::pair{cases[1], ePDFA2u}}) {
        {
            CConv conv(c.m_szFile, target);
            CFont* const pA = conv.Font(c.m_szA);
            CFont* const pB = conv.Font(c.m_szB);
            ASSERT_TRUE(pA && pB) << c.m_szFile;
            CFontProgram* const pProgram = pA->GetFontProgram();
            ASSERT_NE(pProgram, nullptr) << c.m_szFile;
            EXPECT_EQ(pB->GetFontProgram(), pProgram) << c.m_szFile;
            char const* const* const pCharset = pProgram->OnGetCharset();
            ASSERT_NE(pCharset, nullptr) << c.m_szFile;
            auto glyph = [&](char const* szName) {
                for (int g = 0; g < pProgram->OnGetGlyphCount(); ++g)
                    if (pCharset[g] && std::strcmp(pCharset[g], szName) == 0)
                        return g;
                return -1;
            };
            int const nAlpha = glyph("alpha");
            int const nBeta = glyph("beta");
            int const nGamma = glyph("gamma");
            ASSERT_TRUE(nAlpha > 0 && nBeta > 0 && nGamma > 0) << c.m_szFile;
            // The analysis has read both fonts' glyphs through the shared program.
            std::uint16_t const* const pMapA = pA->GetToGIDMap();
            std::uint16_t const* const pMapB = pB->GetToGIDMap();
            ASSERT_TRUE(pMapA && pMapB) << c.m_szFile;
            EXPECT_EQ(pMapA[65], nAlpha) << c.m_szFile;
            EXPECT_EQ(pMapA[66], nBeta) << c.m_szFile;
            EXPECT_EQ(pMapB[65], nGamma) << c.m_szFile;
            EXPECT_EQ(pMapB[67], nAlpha) << c.m_szFile;
            // The widths agree with the glyphs named: neither font needs a repair (at 2u
            // both get a record for the text they lack).
            conv.converter.PrepareFonts();
            if (target == ePDFA2b) {
                EXPECT_EQ(conv.converter.GetFontRef(pA), nullptr) << c.m_szFile;
                EXPECT_EQ(conv.converter.GetFontRef(pB), nullptr) << c.m_szFile;
            }
        }
        std::string log;
        std::string const scratch = "names-" + std::to_string(target) + "-" + c.m_szFile;
        std::string const out = pdfaconv::ConvertLogged(EncodingFixtures() + "/" + c.m_szFile, target,
                                                        vorlex_test::ScratchPath(scratch), log, true);
        EXPECT_FALSE(out.empty()) << c.m_szFile << "\n" << log;
        EXPECT_EQ(log.find("idth"), std::string::npos) << c.m_szFile << "\n" << log;
    }
}

namespace {

std::string const kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A program as the font copy would embed it, in a scratch file.
std::string WrittenProgram(CFontProgram* pProgram, std::string const& name)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    bool bWritten;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        bWritten = pProgram->OnWrite(pOutput.get()) && pOutput->Flush();
    }
    if (!bWritten)
        return std::string();
    pMemory->Reset();
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pMemory.get());
    std::string const path = vorlex_test::NewScratchFolder("pdfa-convfonts-glyphs") + "/" + name;
    vorlex_test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// fontTools on a program file: "cff CID GLYPHS" for a bare CFF font, else the sfnt's
// tables and its glyphs as NAME:CONTOURS.
std::string FontToolsOf(std::string const& path)
{
    static char const* const kScript =
        "import io, sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.cffLib import CFFFontSet\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "if data[:4] in (b'OTTO', b'\\x00\\x01\\x00\\x00', b'true'):\n"
        "    f = TTFont(io.BytesIO(data))\n"
        "    out = ' '.join(sorted(t for t in f.keys() if t != 'GlyphOrder'))\n"
        "    if 'glyf' in f:\n"
        "        out += ' | ' + ' '.join('%s:%d' % (g, max(f['glyf'][g].numberOfContours, 0)) for g in f.getGlyphOrder())\n"
        "    print(out)\n"
        "else:\n"
        "    cff = CFFFontSet()\n"
        "    cff.decompile(io.BytesIO(data), TTFont())\n"
        "    top = cff.topDictIndex[0]\n"
        "    print('cff', int(hasattr(top, 'ROS')), len(top.CharStrings))\n";
    return vorlex_test::RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(path) + " 2>&1");
}

} // namespace

// A CIDFontType2 font that takes an installed OpenType program with CFF outlines (Noto
// Sans CJK for a non-embedded font) takes the plain CFF program once its glyph map is
// normalised, to be rebuilt.
TEST(PdfaConvFontsGlyphs, CIDFontType2TakesThePlainCFFProgram)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access(kNotoCJK.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    CConv conv("cjk.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    ASSERT_EQ(pFont->GetType(), CFont::eTrueType);
    Prepare(conv, 0x8 | 0x200);
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    CFontDescRef* const pDesc = pRef->m_pDescRef;
    EXPECT_EQ(pDesc->m_nCIDState, 1);
    EXPECT_EQ(dynamic_cast<CFontProgramOpenType*>(pDesc->m_pProgram), nullptr);
    ASSERT_NE(dynamic_cast<CFontProgramType1C*>(pDesc->m_pProgram), nullptr);
    EXPECT_EQ(pDesc->m_pInstalledProgram, pDesc->m_pProgram);
    EXPECT_TRUE(pDesc->m_bRebuild);
    EXPECT_EQ(pDesc->m_pProgram->OnGetGlyphCount(), 65535);
    for (std::string const& event : conv.converter.m_handed)
        EXPECT_EQ(event.find("CIDToGIDMap"), std::string::npos) << event;
}

// A CIDFontType0 font (not embedded: Noto Sans CJK is installed) over an OpenType program
// with CFF outlines takes the plain CFF program.
TEST(PdfaConvFontsGlyphs, CIDFontType0TakesThePlainCFFProgram)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access(kNotoCJK.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    CConv conv("otf.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F2");
    ASSERT_NE(pFont, nullptr);
    ASSERT_EQ(pFont->GetType(), CFont::eCIDType0);
    Prepare(conv, 0x8 | 0x200);
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    CFontDescRef* const pDesc = pRef->m_pDescRef;
    EXPECT_EQ(dynamic_cast<CFontProgramOpenType*>(pDesc->m_pProgram), nullptr);
    ASSERT_NE(dynamic_cast<CFontProgramType1C*>(pDesc->m_pProgram), nullptr);
    EXPECT_EQ(pDesc->m_pInstalledProgram, pDesc->m_pProgram);
    EXPECT_EQ(pDesc->m_pProgram->OnGetGlyphCount(), 65535);
}

// In PDF/A-1 only, a simple font over an OpenType program with TrueType outlines takes
// the TrueType program, which reaches the same glyphs, unless other fonts share the
// program. The font layer reads no such program (an "OTTO" file without CFF outlines is
// refused), so the records get one made here: the sfnt side of an OpenType program read
// from a TrueType file.
TEST(PdfaConvFontsGlyphs, OpenTypeProgramOfTrueTypeOutlinesConvertedInPdfA1)
{
    REQUIRE_ENCODING_FIXTURES();
    std::string const ttfPath = EncodingFixtures() + "/dejavu-abc.ttf";
    for (TPDFCompliance compliance : {ePDFA1b, ePDFA2b}) {
        SCOPED_TRACE(compliance == ePDFA1b ? "PDF/A-1b" : "PDF/A-2b");
        CConv conv("otf.pdf", compliance);
        CFont* const pFont = conv.Font("F3");
        CFont* const pShared = conv.Font("F4");
        ASSERT_TRUE(pFont && pShared);
        for (auto& [key, pOther] : conv.fonts)
            pOther->m_nValidationFlags |= 0x200;
        conv.converter.MergeFontFlags();
        conv.converter.DecideFonts();
        conv.converter.ReconcileSharedRecords();
        std::vector<CFontProgramOpenType*> programs;
        for (CFont* p : {pFont, pShared}) {
            CFontRef* const pRef = conv.converter.GetFontRef(p);
            ASSERT_TRUE(pRef && pRef->m_pDescRef);
            RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(ttfPath.c_str(), RUV::CFileStream::eRead));
            RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pFile.get(), false, 8192));
            auto* const pOpenType = new CFontProgramOpenType();
            CFontProgram* const pProgram = pOpenType;
            bool const bRead = pOpenType->m_tt.OnRead(pInput.get(), nullptr, true);
            pRef->m_pDescRef->SetInstalledProgram(pProgram);
            ASSERT_TRUE(bRead && !pOpenType->m_bCFF);
            pRef->m_pDescRef->m_pProgram = pProgram;
            std::free(pRef->m_pOwnGIDMap);
            pRef->m_pOwnGIDMap = pRef->m_pGIDMap = nullptr;
            programs.push_back(pOpenType);
        }
        conv.converter.GetFontRef(pShared)->m_pDescRef->m_bShared = true;
        // A program kept in this form counts no glyphs (they would be the CFF side's), so
        // the glyph marking that follows the conversion stops with the corrupt-font error.
        auto prepare = [&conv](CFont* p) {
            try {
                conv.converter.PrepareGlyphMap(p);
                return true;
            } catch (RUV::CError* pError) {
                delete pError;
                return false;
            }
        };
        bool const bPrepared = prepare(pFont);
        EXPECT_FALSE(prepare(pShared));
        CFontDescRef* const pDesc = conv.converter.GetFontRef(pFont)->m_pDescRef;
        // The shared program stays OpenType in every part, and so does the other in PDF/A-2.
        EXPECT_EQ(conv.converter.GetFontRef(pShared)->m_pDescRef->m_pProgram, programs[1]);
        if (compliance == ePDFA2b) {
            EXPECT_EQ(pDesc->m_pProgram, programs[0]);
            continue;
        }
        EXPECT_TRUE(bPrepared);
        ASSERT_NE(pDesc->m_pProgram, programs[0]);
        EXPECT_EQ(dynamic_cast<CFontProgramOpenType*>(pDesc->m_pProgram), nullptr);
        EXPECT_EQ(pDesc->m_pProgram->OnGetType(), 2);
        EXPECT_EQ(pDesc->m_pInstalledProgram, pDesc->m_pProgram);
        // As a TrueType program: glyf outlines, no CFF; the letters keep their glyphs.
        std::string const ttf = FontToolsOf(WrittenProgram(pDesc->m_pProgram, "f3.ttf"));
        EXPECT_NE(ttf.find(" glyf "), std::string::npos) << ttf;
        EXPECT_EQ(ttf.find("CFF"), std::string::npos) << ttf;
        CFontRef* const pRef = conv.converter.GetFontRef(pFont);
        ASSERT_NE(pRef->m_pGIDMap, nullptr);
        char const* const* const pNames = pDesc->m_pProgram->OnGetCharset();
        ASSERT_NE(pNames, nullptr);
        for (int c : {'A', 'B', 'C'})
            EXPECT_STREQ(pNames[pRef->m_pGIDMap[c]], std::string(1, char(c)).c_str()) << c;
    }
}

// A CID normalisation that would need a copy of a glyph in a program with no room for
// one (Noto Sans CJK holds 65,535 glyphs): the collision is logged, the record fails for
// good, the event is reported for the font (again on a second pass) and the glyph map
// stays as it was.
TEST(PdfaConvFontsGlyphs, CollisionWithoutRoomForACopyRemovesTheMap)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access(kNotoCJK.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    CConv conv("cjk.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    pFont->m_nValidationFlags |= 0x8 | 0x1000;
    conv.converter.MergeFontFlags();
    conv.converter.DecideFonts();
    conv.converter.ReconcileSharedRecords();
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    ASSERT_EQ(pRef->m_pDescRef->m_pProgram->OnGetGlyphCount(), 65535);
    // The used CIDs 264 ("A") and 843 (hiragana a) on one glyph.
    ASSERT_GT(pRef->m_nCount, 1125);
    ASSERT_TRUE(pRef->m_pUsed && pRef->m_pUsed[264] && pRef->m_pUsed[843] && pRef->m_pUsed[1125]);
    auto* const pMap = static_cast<std::uint16_t*>(std::malloc(sizeof(std::uint16_t) * std::size_t(pRef->m_nCount)));
    std::fill(pMap, pMap + pRef->m_nCount, std::uint16_t(0xFFFF));
    pMap[0] = 0;
    pMap[264] = pMap[843] = 100;
    pMap[1125] = 200;
    std::free(pRef->m_pOwnGIDMap);
    pRef->m_pOwnGIDMap = pRef->m_pGIDMap = pMap;
    std::vector<std::string> messages;
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        conv.converter.PrepareGlyphMap(pFont);
        conv.converter.PrepareGlyphMap(pFont);
        messages = log.Messages();
    }
    EXPECT_EQ(pRef->m_pDescRef->m_nCIDState, 2);
    int nLogged = 0;
    for (std::string const& m : messages)
        if (m.rfind("Collision in of font CIDToGIDMap", 0) == 0) {
            ++nLogged;
            EXPECT_EQ(m.rfind("Collision in of font CIDToGIDMap NotoSansCJKjp-Regular of gid 100: 843 U+", 0), 0u) << m;
            EXPECT_NE(m.find(" vs 264 U+"), std::string::npos) << m;
        }
    EXPECT_EQ(nLogged, 1);
    int nEvents = 0;
    for (std::string const& event : conv.converter.m_handed)
        if (event.find("CIDToGIDMap") != std::string::npos) {
            ++nEvents;
            EXPECT_EQ(event,
                      "Removed non-standard CIDToGIDMap of font 'NotoSansCJKjp-Regular'. This might have altered some text.");
        }
    // Handed on once; the second pass counts it again.
    EXPECT_EQ(nEvents, 1);
    int nCounted = 0;
    CConversionEvents& events = conv.converter.GetEvents();
    for (int i = 0; i < events.GetCount(); ++i)
        if (vorlex_test::Utf8(events.GetAt(i)->GetMessage()).find("CIDToGIDMap") != std::string::npos)
            nCounted += events.GetAt(i)->GetCount();
    EXPECT_EQ(nCounted, 2);
    // The map as it was; no copy was made.
    ASSERT_NE(pRef->m_pGIDMap, nullptr);
    EXPECT_EQ(pRef->m_pGIDMap[264], 100);
    EXPECT_EQ(pRef->m_pGIDMap[843], 100);
    EXPECT_EQ(pRef->m_pGIDMap[1125], 200);
    EXPECT_EQ(pRef->m_pDescRef->m_pProgram->OnGetGlyphCount(), 65535);
}

namespace {

struct STrueTypeRepair {
    CConv conv;
    CFontRef* pRef[4] = {};
    int nGlyphs[4] = {}; // of each program before the passes

    explicit STrueTypeRepair(TPDFCompliance compliance) : conv("ttglyphs.pdf", compliance)
    {
        char const* const keys[] = {"F1", "F2", "F3", "F4"};
        for (auto& [key, pFont] : conv.fonts)
            pFont->m_nValidationFlags = (pFont->m_nValidationFlags & ~0x2u) | 0x1;
        conv.converter.MergeFontFlags();
        conv.converter.DecideFonts();
        for (int i = 0; i < 4; ++i) {
            pRef[i] = conv.converter.GetFontRef(conv.Font(keys[i]));
            if (pRef[i] && pRef[i]->m_pDescRef && pRef[i]->m_pDescRef->m_pProgram)
                nGlyphs[i] = pRef[i]->m_pDescRef->m_pProgram->OnGetGlyphCount();
        }
        conv.converter.ReconcileSharedRecords();
        conv.converter.PrepareGlyphMaps();
    }
    int Entry(int i, int c) const { return pRef[i]->m_bReencode ? pRef[i]->m_pReencoding[c] : c; }
    CFontProgram* Program(int i) const { return pRef[i]->m_pDescRef->m_pProgram; }
};

} // namespace

// Used codes of simple TrueType fonts that reach no glyph. A non-symbolic font: a code
// named .notdef (PDF/A-2 and 3) that has a meaningful Unicode value is kept, which takes
// the Type 0 form and a new glyph; one without is drawn with .notdef's outline under
// -2 - c; a named code whose glyph the program lacks gets a new glyph of that name; a
// kept code 0 moves to the first free code in PDF/A-2 and 3 and stays on glyph 0 in
// PDF/A-1. A symbolic font: a code without a glyph and without Unicode goes under -2 - c,
// one with Unicode gets a new glyph, and a meaningful code 0 moves to the first free code
// with its Unicode. The new glyphs are copies of glyph 0 (fontTools reads them).
TEST(PdfaConvFontsGlyphs, TrueTypeCodesWithoutGlyphsByFontKind)
{
    REQUIRE_ENCODING_FIXTURES();
    {
        SCOPED_TRACE("PDF/A-2u");
        STrueTypeRepair t(ePDFA2u);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(t.pRef[i] && t.pRef[i]->m_pDescRef && t.Program(i) && t.pRef[i]->m_pGIDMap) << i;
        ASSERT_EQ(t.Program(0)->OnGetType(), 2);
        EXPECT_FALSE(t.pRef[0]->m_bSymbolic);
        EXPECT_TRUE(t.pRef[1]->m_bSymbolic);
        // F1: code 1 (.notdef, "Q") kept in the Type 0 form on a new glyph; code 2
        // (.notdef, no text) drawn by .notdef's outline.
        EXPECT_TRUE(t.pRef[0]->m_bToType0);
        EXPECT_EQ(t.Entry(0, 1), 1);
        EXPECT_GE(t.pRef[0]->m_pGIDMap[1], t.nGlyphs[0]);
        EXPECT_EQ(t.Entry(0, 2), -2 - 2);
        EXPECT_EQ(t.Entry(0, 'A'), 'A');
        EXPECT_TRUE(t.pRef[0]->m_pDescRef->m_bRebuild);
        EXPECT_TRUE(t.conv.Font("F1")->m_nValidationFlags & 0x80);
        // F3: code 1 (.notdef, no text) under -3; code 2 named Q on a new glyph "Q"; the
        // font stays simple.
        EXPECT_FALSE(t.pRef[2]->m_bToType0);
        EXPECT_EQ(t.Entry(2, 1), -2 - 1);
        EXPECT_EQ(t.Entry(2, 2), 2);
        int const q = t.pRef[2]->m_pGIDMap[2];
        ASSERT_GE(q, t.nGlyphs[2]);
        ASSERT_LT(q, t.Program(2)->OnGetGlyphCount());
        // F2 (symbolic): code 4 under -6, code 3 on a new glyph, code 0 ("Z") moved to
        // code 1 with its text, on a new glyph.
        EXPECT_EQ(t.Entry(1, 4), -2 - 4);
        EXPECT_GE(t.pRef[1]->m_pGIDMap[3], t.nGlyphs[1]);
        ASSERT_TRUE(t.pRef[1]->m_bReencode);
        int const moved = t.pRef[1]->m_pReencoding[0];
        EXPECT_EQ(moved, 1);
        ASSERT_GT(moved, 0);
        EXPECT_TRUE(t.pRef[1]->m_pUsed[moved]);
        EXPECT_FALSE(t.pRef[1]->m_pUsed[0]);
        EXPECT_GE(t.pRef[1]->m_pGIDMap[moved], t.nGlyphs[1]);
        EXPECT_EQ(TextOf(t.pRef[1]->CreateToUnicode(t.conv.Font("F2")), moved), std::vector<unsigned short>{'Z'});
        EXPECT_EQ(t.Entry(1, 'A'), 'A');
        // F4: code 0 (no name, "K") is kept in the Type 0 form and moves to code 1 with
        // its width and text, on a new glyph.
        EXPECT_TRUE(t.pRef[3]->m_bToType0);
        ASSERT_TRUE(t.pRef[3]->m_bReencode);
        EXPECT_EQ(t.pRef[3]->m_pReencoding[0], 1);
        EXPECT_TRUE(t.pRef[3]->m_pUsed[1]);
        EXPECT_FALSE(t.pRef[3]->m_pUsed[0]);
        EXPECT_GE(t.pRef[3]->m_pGIDMap[1], t.nGlyphs[3]);
        EXPECT_EQ(t.conv.Font("F4")->GetW0(1), t.conv.Font("F4")->GetW0(0));
        EXPECT_EQ(TextOf(t.pRef[3]->CreateToUnicode(t.conv.Font("F4")), 1), std::vector<unsigned short>{'K'});
        EXPECT_EQ(t.Entry(3, 'A'), 'A');
        // The programs as embedded: each new glyph is a copy of glyph 0 (the subset's
        // .notdef, 2 contours), as a viewer draws a code without glyph; F3's is named Q.
        auto glyphsOf = [](std::string const& listing) {
            size_t const bar = listing.find(" | ");
            std::istringstream in(bar == std::string::npos ? std::string() : listing.substr(bar + 3));
            return std::vector<std::string>{std::istream_iterator<std::string>(in), {}};
        };
        std::string const f3 = FontToolsOf(WrittenProgram(t.Program(2), "f3.ttf"));
        std::vector<std::string> const order3 = glyphsOf(f3);
        ASSERT_EQ(int(order3.size()), t.Program(2)->OnGetGlyphCount()) << f3;
        EXPECT_EQ(order3[0], ".notdef:2");
        EXPECT_EQ(order3[size_t(q)], "Q:2") << f3;
        std::string const f2 = FontToolsOf(WrittenProgram(t.Program(1), "f2.ttf"));
        std::vector<std::string> const order2 = glyphsOf(f2);
        ASSERT_EQ(int(order2.size()), t.Program(1)->OnGetGlyphCount()) << f2;
        for (int c : {moved, 3}) {
            std::string const& g = order2[t.pRef[1]->m_pGIDMap[c]];
            EXPECT_EQ(g.substr(g.rfind(':')), ":2") << c << " " << g;
        }
    }
    {
        SCOPED_TRACE("PDF/A-1b");
        STrueTypeRepair t(ePDFA1b);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(t.pRef[i] && t.pRef[i]->m_pDescRef && t.Program(i) && t.pRef[i]->m_pGIDMap) << i;
        // .notdef is a name like any other: F1 stays as it is.
        EXPECT_FALSE(t.pRef[0]->m_bToType0);
        for (int c : {1, 2, int('A')})
            EXPECT_EQ(t.Entry(0, c), c);
        EXPECT_EQ(t.Program(0)->OnGetGlyphCount(), t.nGlyphs[0]);
        // F3: still the empty glyph for Q; code 1 stays on .notdef.
        EXPECT_EQ(t.Entry(2, 1), 1);
        EXPECT_GE(t.pRef[2]->m_pGIDMap[2], t.nGlyphs[2]);
        // F2: glyph 0 counts as a glyph in PDF/A-1, a missing one does not.
        EXPECT_EQ(t.Entry(1, 4), -2 - 4);
        EXPECT_GE(t.pRef[1]->m_pGIDMap[3], t.nGlyphs[1]);
        // F4: code 0 is kept in the Type 0 form on glyph 0, where it stays.
        EXPECT_TRUE(t.pRef[3]->m_bToType0);
        EXPECT_EQ(t.Entry(3, 0), 0);
        EXPECT_EQ(t.pRef[3]->m_pGIDMap[0], 0);
    }
}
