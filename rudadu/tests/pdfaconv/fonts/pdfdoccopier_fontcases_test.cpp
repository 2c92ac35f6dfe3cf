// Whole conversions of font cases: embedded programs damaged as the validator's font
// fixtures damage them (TrueType, CFF and Type 1), CID fonts of both kinds with and
// without programs and glyph maps, and the text bench's document. Fixtures by
// pdfdoccopier_fontcases_fixtures.py (pikepdf, fontTools); outputs judged by our
// validator, pdffonts, pdftotext, pdftoppm, qpdf and fontTools.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfaconv/fonts/pdfconvfonts_encoding_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_tools.h"

#include <rudadu/pdfa/pdfvalidator.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string Script()
{
    return vorlex_test::SourceDir() + "/pdfdoccopier_fontcases_fixtures.py";
}

std::string const& CaseFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-font-cases");
        int status = 0;
        RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " " + ShellQuote(folder) + " 2>&1", &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

bool HavePeers()
{
    for (char const* szTool : {"pdffonts", "pdftotext", "pdftoppm", "qpdf"})
        if (!vorlex_test::HaveTool(szTool))
            return false;
    return true;
}

#define REQUIRE_CASE_FIXTURES()                                                                               \
    do {                                                                                                      \
        if (CaseFixtures().empty() || !HavePeers())                                                           \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, fonts-liberation2, "          \
                            "fonts-dejavu-core, fonts-urw-base35, fonts-noto-cjk, poppler-utils and qpdf";    \
    } while (0)

std::string TargetName(TPDFCompliance target)
{
    switch (target) {
    case ePDFA1b:
        return "1b";
    case ePDFA2b:
        return "2b";
    case ePDFA2u:
        return "2u";
    default:
        return std::to_string(static_cast<int>(target));
    }
}

// Converts the file to the target into a scratch file: its path, empty on failure (the
// errors reported in log).
// With pOpens, the installed font files the run opened and the files it asked for.
std::string ConvertFile(std::string const& input, TPDFCompliance target, std::string const& outName,
                        std::string& log, std::pair<int, int>* pOpens = nullptr)
{
    pdfaconv::CCaptureHandler handler;
    pdfaconv::CTestConverter converter(&handler);
    converter.m_bPrint = false;
    converter.SetCompliance(target);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
    if (!pValidator)
        return std::string();
    converter.DoValidate(pValidator.get());
    std::string const out = vorlex_test::ScratchPath(outName);
    int nResult = 0;
    {
        RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        nResult = converter.DoConvert(pValidator.get(), CByteStreamPtr(pOut.get()));
    }
    for (auto const& e : handler.m_errors)
        log += e.message + "\n";
    for (auto const& e : converter.m_handed)
        log += "event: " + e + "\n";
    if (pOpens)
        *pOpens = {converter.GetInstalledFontFileOpens(), converter.GetInstalledFontFiles()};
    converter.Close();
    return nResult == CConverter::eResultOk ? out : std::string();
}

std::vector<std::string> FontRows(std::string const& path)
{
    return pdfapeer::PdffontsEmbedded(path);
}

double PgmPsnr(std::string const& pathA, std::string const& pathB)
{
    return pdfapeer::PnmPsnr(vorlex_test::ReadFile(pathA), vorlex_test::ReadFile(pathB));
}

// The validator's font findings: embedding, damaged programs, cmap, widths, Unicode,
// CIDSet and CharSet, CIDToGIDMap, required keys and values, CMaps, Type 3.
std::vector<TPDFErrorCode> const& FontCodes()
{
    static std::vector<TPDFErrorCode> const codes = {
        0x0041060Bu, 0x00418604u, 0x00418607u, 0x00418608u, 0x00418609u, 0x00418623u, 0x00418624u,
        0x00418704u, 0x0041880Au, 0x03410527u, 0x03418527u, 0x03418529u, 0x0341852Au, 0x03418531u,
        0x03418618u, 0x03418619u, 0x0341861Au, 0x0342861Au, 0x03428527u, 0x0342852Au, 0x80410603u, 0x80410604u,
        0x80410607u, 0x80410609u, 0x80410701u, 0x80410702u, 0x80410703u, 0x80410705u, 0x83410531u,
        0x83410532u, 0x83420603u, 0x83420607u, 0x83510300u, 0x83510301u, 0x83510302u};
    return codes;
}

// The common judgement of a converted file: qpdf --check clean, every font embedded (as
// many as the input has), the input's text, no font finding of our validator.
void ExpectConvertedFonts(std::string const& input, std::string const& out, TPDFCompliance target,
                          std::string const& log)
{
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string const fonts = RunCommand("pdffonts " + ShellQuote(out) + " 2>&1");
    std::vector<std::string> const rows = FontRows(out);
    EXPECT_EQ(rows.size(), FontRows(input).size()) << fonts;
    for (std::string const& row : rows)
        EXPECT_EQ(row.substr(row.size() - 4), " yes") << fonts;
    EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(out) + " - 2>&1"),
              RunCommand("pdftotext " + ShellQuote(input) + " - 2>&1"));
    pdfaconv::CWholeSetup validation(vorlex_test::ReadFile(out));
    validation.Run(target);
    EXPECT_EQ(validation.m_validator.Findings(FontCodes()), std::vector<std::string>{})
        << validation.m_validator.Dump() << fonts << log;
    EXPECT_EQ(validation.m_validator.FindingsBut({}), std::vector<std::string>{}) << validation.m_validator.Dump();
}

double RenderPsnr(std::string const& input, std::string const& output)
{
    RunCommand("pdftoppm -r 150 -gray -singlefile " + ShellQuote(input) + " " + ShellQuote(output + "-in"));
    RunCommand("pdftoppm -r 150 -gray -singlefile " + ShellQuote(output) + " " + ShellQuote(output + "-out"));
    return PgmPsnr(output + "-in.pgm", output + "-out.pgm");
}

// The line after the prefix in the text, without it; empty when none starts so.
std::string LineAfter(std::string const& text, std::string const& prefix)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return std::string();
}

} // namespace

// Each damaged program is repaired or replaced: the output embeds one program (a kept
// one is written into the copy of the input's font-file object, a replacement leaves no
// second program stream behind), which fontTools reads
// and which draws the text as the undamaged program does; our validator finds no font
// finding, and in strict mode no damage where it finds the input's; the text is the
// input's.
TEST(PdfaFontCases, DamagedProgramsRepairedOrReplaced)
{
    REQUIRE_CASE_FIXTURES();
    struct SCase {
        char const* szName;
        char const* szKey;     // font-file key the output keeps
        char const* szVerdict; // fontTools' verdict on the output's program
        bool bAsInput;         // renders as the damaged input, not as the sound program
        bool bDamageFound;     // strict validation of the input finds the damage
    };
    std::vector<SCase> const cases = {
        {"ttf_sound", "/FontFile2", "sound", false, false},
        {"ttf_tail", "/FontFile2", "sound", false, true},
        // The reader drops the glyf table running past the end: the used codes keep their
        // Unicode values, so the font and its outline-less program stay, drawing nothing
        // as the input draws nothing.
        {"ttf_glyf", "/FontFile2", "sound", true, true},
        // The glyph before the bad loca entry keeps the glyf data up to the table's end
        // (fontTools: "too much glyph data"); every glyph draws.
        {"ttf_loca", "/FontFile2", "warned: too much glyph data", false, true},
        {"ttf_length1", "/FontFile2", "sound", false, false},
        {"cff_sound", "/FontFile3", "sound", false, false},
        {"cff_blues", "/FontFile3", "sound", false, true},
        // Unreadable: replaced by the installed Nimbus Sans, which viewers take for the
        // input too (other hinting than the OpenType subset's).
        {"cff_cut", "/FontFile3", "sound", true, false},
        {"t1_sound", "/FontFile", "sound", false, false},
        {"t1_open", "/FontFile", "sound", false, true},
        {"t1_glyph", "/FontFile", "sound", false, true},
        {"t1_lengths", "/FontFile", "sound", false, false},
    };
    for (SCase const& c : cases) {
        std::string const input = CaseFixtures() + "/damaged_" + c.szName + ".pdf";
        std::string const sound = CaseFixtures() + "/damaged_" + std::string(c.szName).substr(0, std::string(c.szName).find('_')) + "_sound.pdf";
        for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA2u}) {
            SCOPED_TRACE(std::string(c.szName) + " " + TargetName(target));
            std::string log;
            std::string const out =
                ConvertFile(input, target, std::string("damaged_") + c.szName + "-" + TargetName(target) + ".pdf", log);
            ASSERT_FALSE(out.empty()) << log;
            ExpectConvertedFonts(input, out, target, log);
            std::string const facts =
                RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " --program " + ShellQuote(out) + " 2>&1");
            EXPECT_EQ(LineAfter(facts, "keys="), c.szKey) << facts;
            EXPECT_EQ(LineAfter(facts, "verdict=").substr(0, std::strlen(c.szVerdict)), c.szVerdict) << facts;
            EXPECT_EQ(LineAfter(facts, "programs="), "1") << facts;
            EXPECT_GE(RenderPsnr(c.bAsInput ? input : sound, out), 35.0);
            // Our readers find no damage in the written program either (TrueType and CFF
            // damage is a finding in strict mode only).
            pdfaconv::CWholeSetup strict(vorlex_test::ReadFile(out));
            strict.m_validator.m_bStrictMode = true;
            strict.Run(target);
            EXPECT_EQ(strict.m_validator.Findings({0x0341852Au, 0x0342852Au}), std::vector<std::string>{})
                << strict.m_validator.Dump();
            // The input's damage is found there (an unreadable program is not damaged, it
            // is missing; lengths alone are no damage).
            pdfaconv::CWholeSetup strictIn(vorlex_test::ReadFile(input));
            strictIn.m_validator.m_bStrictMode = true;
            strictIn.Run(target);
            EXPECT_EQ(!strictIn.m_validator.Findings({0x0341852Au, 0x0342852Au}).empty(), c.bDamageFound);
        }
    }
}

// CIDFontType0 (a CID-keyed CFF subset of Noto Sans CJK, a name-keyed one of Nimbus
// Sans) and CIDFontType2 (DejaVu Sans,
// through CIDToGIDMap /Identity, a map stream, or none) fonts under Identity-H, embedded
// and not: the output embeds one program fontTools reads, draws what the input draws
// (where the input embeds its program), keeps the text, and its W arrays give the
// advances of the programs' hmtx tables.
TEST(PdfaFontCases, CIDFontsRenderAndKeepTheirWidths)
{
    REQUIRE_CASE_FIXTURES();
    struct SCase {
        char const* szName;
        bool bEmbedded;
        bool bTrueType;
    };
    std::vector<SCase> const cases = {
        {"cff_embedded", true, false}, {"cff_nonembedded", false, false}, {"cff_namekeyed", true, false},
        {"tt_embedded", true, true},
        {"tt_map", true, true},        {"tt_nomap", true, true},          {"tt_nonembedded", false, true},
    };
    for (SCase const& c : cases) {
        std::string const input = CaseFixtures() + "/cid_" + c.szName + ".pdf";
        // "<cid>=<advance> ..." of the used CIDs, from the input program's hmtx.
        std::string advances = vorlex_test::ReadFile(CaseFixtures() + "/cid_" + c.szName + ".txt");
        while (!advances.empty() && advances.back() == '\n')
            advances.pop_back();
        std::string cids;
        {
            std::istringstream items(advances);
            std::string item;
            while (items >> item)
                cids += (cids.empty() ? "" : ",") + item.substr(0, item.find('='));
        }
        for (TPDFCompliance target : {ePDFA2b, ePDFA2u}) {
            SCOPED_TRACE(std::string(c.szName) + " " + TargetName(target));
            std::string log;
            std::string const out =
                ConvertFile(input, target, std::string("cid_") + c.szName + "-" + TargetName(target) + ".pdf", log);
            ASSERT_FALSE(out.empty()) << log;
            ExpectConvertedFonts(input, out, target, log);
            if (c.bEmbedded) {
                EXPECT_GE(RenderPsnr(input, out), 35.0);
            }
            // One program, of the font's kind, which fontTools reads whole.
            std::string const facts =
                RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " --program " + ShellQuote(out) + " 2>&1");
            EXPECT_EQ(LineAfter(facts, "keys="), c.bTrueType ? "/FontFile2" : "/FontFile3") << facts;
            EXPECT_EQ(LineAfter(facts, "verdict="), "sound") << facts;
            EXPECT_EQ(LineAfter(facts, "programs="), "1") << facts;
            std::string const widths =
                RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " --widths " + ShellQuote(out) + " 2>&1");
            // Every used CID's width as the program's advance (the W arrays may hold more).
            std::string const written = " " + LineAfter(widths, "W ") + " ";
            std::istringstream items(advances);
            std::string item;
            while (items >> item)
                EXPECT_NE(written.find(" " + item + " "), std::string::npos) << item << "\n" << widths;
            if (c.bTrueType) {
                EXPECT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " --program-advances " +
                                     ShellQuote(out) + " " + cids + " 2>&1"),
                          advances + "\n");
            }
        }
    }
}

// At level u the Unicode guesser is made only for a font with a used code that lacks a
// usable Unicode value: for these Identity CID fonts, whose ToUnicode maps cover every
// used CID, it would hash every glyph of the installed program of the same name.
TEST(PdfaFontCases, NoUnicodeGuessWhereEveryUsedCodeHasUnicode)
{
    REQUIRE_CASE_FIXTURES();
    for (char const* szName : {"cff_embedded", "tt_embedded"}) {
        SCOPED_TRACE(szName);
        std::string const input = CaseFixtures() + "/cid_" + szName + ".pdf";
        pdfaconv::CCaptureHandler handler;
        pdfaconv::CFontTestConverter converter(&handler);
        converter.m_bPrint = false;
        converter.SetCompliance(ePDFA2u);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
        ASSERT_NE(pValidator, nullptr);
        converter.DoValidate(pValidator.get());
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        converter.GetOutputDocument()->Create(CByteStreamPtr(pOut.get()), CTextString(), CTextString(), -1, 128,
                                              nullptr, nullptr, CString(), true);
        converter.PrepareFonts();
        int nFonts = 0;
        for (CFont* pFont : converter.GetInputFonts()) {
            if (!pFont || pFont->IsDescendant())
                continue;
            ++nFonts;
            CFontRef* const pRef = converter.GetFontRef(pFont);
            ASSERT_NE(pRef, nullptr);
            EXPECT_FALSE(pRef->m_bGuessed);
            EXPECT_EQ(pRef->m_pGuesser, nullptr);
            // No value was completed either.
            EXPECT_EQ(pFont->m_nValidationFlags & 0x800u, 0u);
        }
        EXPECT_EQ(nFonts, 1);
        converter.Close();
    }
}

namespace {

using pdfapeer::WordBoxes;

} // namespace

// Three pages of the text bench's document (bench/rudadu/pdfa/pdfa_text_bench_fixtures.py): twenty
// fonts, ten rebuilt from installed programs, eight embedded subsets copied, two whose
// unnamed code 1 is removed glyph by glyph. To PDF/A-2u every font is embedded, the
// text and every word's place are the input's.
TEST(PdfaFontCases, TextBenchDocumentConverted)
{
    REQUIRE_CASE_FIXTURES();
    std::string const input = vorlex_test::ScratchPath("text-bench-3.pdf");
    int status = 0;
    RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceRoot() + "/bench/rudadu/pdfa/pdfa_text_bench_fixtures.py") +
                   " bench " + ShellQuote(input) + " 3 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(FontRows(input).size(), 20u);
    std::string log;
    std::pair<int, int> opens;
    std::string const out = ConvertFile(input, ePDFA2u, "text-bench-3-2u.pdf", log, &opens);
    ASSERT_FALSE(out.empty()) << log;
    ExpectConvertedFonts(input, out, ePDFA2u, log);
    // Ten fonts are rebuilt from installed programs, several from the same file (three
    // from the regular sans alone), validated first: each installed file is opened once.
    EXPECT_GT(opens.second, 1);
    EXPECT_EQ(opens.first, opens.second);
    std::vector<std::string> const before = WordBoxes(input);
    EXPECT_GT(before.size(), 1000u);
    EXPECT_EQ(WordBoxes(out), before);
    // The removed code appears in no page content of the output; the input's does show it.
    auto contains1 = [](std::string const& path) {
        return RunCommand("/usr/bin/python3 -c 'import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                          "d=b\"\".join(pg.Contents.read_bytes() for pg in p.pages); "
                          "print(b\"\\\\001\" in d or b\"\\x01\" in d, b\"/F19 \" in d)' " +
                          ShellQuote(path) + " 2>&1");
    };
    EXPECT_EQ(contains1(input), "True True\n");
    EXPECT_EQ(contains1(out), "False True\n");
}
