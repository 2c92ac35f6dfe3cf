// The validator's fixtures, conforming and broken on purpose, converted to PDF/A-1b, -2b,
// -2u and -3b: every conversion succeeds and our validator finds the output conforming.
// An input the library cannot open or convert at all is listed below with the outcome it
// must keep; any other outcome fails with the output's findings.
#include <rudadu/pdfaconv/pdffileconverter.h>

#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_tools.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The scripts that write the validator's fixtures (each takes the folder to write to).
char const* const c_scripts[] = {
    "pdfvalidator_fixtures.py",          "pdfvalidator_walk_fixtures.py",     "pdfcontentvalidator_fixtures.py",
    "pdfvalidator_fontpeers_fixtures.py", "pdfvalidator_graphics_fixtures.py", "pdfvalidator_xobject_fixtures.py",
    "pdfvalidator_annot_fixtures.py",    "pdfvalidator_form_fixtures.py",     "pdfvalidator_nav_fixtures.py",
    "pdfvalidator_struct_fixtures.py",   "pdfvalidator_embedded_fixtures.py",
};

// Outcomes other than a conforming output, by fixture ("script/file.pdf") and target
// ("*" for every target).
struct SExpected {
    char const* szFixture;
    char const* szTarget;
    char const* szOutcome;
};
SExpected const c_expected[] = {
    // No page at all: nothing to convert (the open's error ends the run).
    {"pdfvalidator_walk_fixtures/tree_empty.pdf", "*", "not converted (4)"},
    // A non-embedded CID font of an Identity ordering without ToUnicode that no installed
    // font is: nothing tells which glyphs a substitute should show, so the missing-font
    // error ends the run.
    {"pdfcontentvalidator_fixtures/composite_identity.pdf", "*", "not converted (4)"},
    {"pdfcontentvalidator_fixtures/composite_mixed.pdf", "*", "not converted (4)"},
    // A portfolio whose pages are only its cover: PDF/A-1 keeps no embedded files, so the
    // run refuses it ("The file is a collection (PDF Portfolio).").
    {"pdfvalidator_embedded_fixtures/rule_collection.pdf", "1b", "not converted (4)"},
};

struct STarget {
    char const* szName;
    TPDFCompliance compliance;
};
STarget const c_targets[] = {{"1b", ePDFA1b}, {"2b", ePDFA2b}, {"2u", ePDFA2u}, {"3b", ePDFA3b}};

// Every fixture, written once per test program: "script/file.pdf" to its path. Empty when
// the Python modules are missing.
std::map<std::string, std::string> const& Fixtures()
{
    static std::map<std::string, std::string> const files = [] {
        std::map<std::string, std::string> out;
        std::string const root = vorlex_test::NewScratchFolder("pdfa-fixtureset");
        for (char const* szScript : c_scripts) {
            std::string const stem = std::filesystem::path(szScript).stem().string();
            std::string const folder = root + "/" + stem;
            std::filesystem::create_directories(folder);
            int status = 0;
            std::string const log =
                RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/../pdfa/" + szScript) + " " +
                               ShellQuote(folder) + " 2>&1",
                           &status);
            if (status != 0)
                return std::map<std::string, std::string>();
            for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
                if (entry.is_regular_file() && entry.path().extension() == ".pdf")
                    out[stem + "/" + std::filesystem::relative(entry.path(), folder).string()] = entry.path();
        }
        return out;
    }();
    return files;
}

// The whole validator (every hook its own, as the C API's analysis has it) over the
// bytes: "" when they open and conform, else what it found.
std::string Findings(std::string const& bytes, TPDFCompliance compliance)
{
    CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CValidator validator(&document);
    if (!validator.Open(pStream.get(), CTextString(""), compliance))
        return "output not opened";
    validator.Validate();
    if (validator.IsConforming())
        return "";
    std::string out = "not conforming:\n";
    for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
        auto const* p = validator.GetObserver().GetError(i);
        char line[64];
        std::snprintf(line, sizeof line, "0x%08X cat 0x%X obj %d page %d ", p->m_code, p->m_nCategory, p->m_nObjNo,
                      p->m_nPage);
        out += line + vorlex_test::A(p->m_szMessage) + "\n";
    }
    return out;
}

// Converts the input in one run of the file converter (embedded files too), the output
// then validated here; the outcome is "" for a conforming output, else what went wrong with
// the output's findings.
std::string ConvertAndCheck(std::string const& path, TPDFCompliance compliance)
{
    RUV::CAPIErrorHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(compliance);
    converter.m_bPostAnalysis = false;
    std::string const outPath = vorlex_test::ScratchPath("fixtureset-output.pdf");
    int nResult = 0;
    {
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        CByteStreamPtr pOut(new RUV::CFileStream(outPath.c_str(), RUV::CFileStream::eWrite));
        nResult = converter.Convert(pIn.get(), CTextString(), pOut);
    }
    if (nResult == CFileConverter::eCannotOpen)
        return "not opened";
    // Conversion errors (visible changes) still give an output, which must conform.
    if (nResult != CFileConverter::eConverted && nResult != CFileConverter::eConversionErrors)
        return "not converted (" + std::to_string(nResult) + ")";
    return Findings(vorlex_test::ReadFile(outPath), compliance);
}

class PdfaFixtureSet : public ::testing::TestWithParam<STarget> {};

TEST_P(PdfaFixtureSet, EveryValidatorFixtureConvertsToAConformingOutput)
{
    std::map<std::string, std::string> const& fixtures = Fixtures();
    if (fixtures.empty())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, reportlab and fontTools (python3-pikepdf, "
                        "python3-reportlab, python3-fonttools)";
    STarget const target = GetParam();
    int nConforming = 0;
    for (auto const& [name, path] : fixtures) {
        std::string expected;
        for (SExpected const& e : c_expected)
            if (name == e.szFixture && (std::string(e.szTarget) == "*" || target.szName == std::string(e.szTarget)))
                expected = e.szOutcome;
        std::string const outcome = ConvertAndCheck(path, target.compliance);
        nConforming += outcome.empty();
        if (expected.empty()) {
            EXPECT_EQ(outcome, "") << name << " to PDF/A-" << target.szName;
            continue;
        }
        // The outcome's first line, and the code when one is named.
        std::size_t const nBreak = expected.find('\n');
        EXPECT_EQ(outcome.substr(0, outcome.find('\n')), expected.substr(0, nBreak))
            << name << " to PDF/A-" << target.szName << ": " << outcome;
        if (nBreak != std::string::npos) {
            EXPECT_NE(outcome.find(expected.substr(nBreak + 1)), std::string::npos)
                << name << " to PDF/A-" << target.szName << ": " << outcome;
        }
    }
    EXPECT_GT(nConforming, 200);
}

INSTANTIATE_TEST_SUITE_P(Targets, PdfaFixtureSet, ::testing::ValuesIn(c_targets),
                         [](::testing::TestParamInfo<STarget> const& info) { return std::string(info.param.szName); });

} // namespace
