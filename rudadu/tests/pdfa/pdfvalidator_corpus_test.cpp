// The validator against a corpus of PDF/A test files whose names carry their verdict:
// "... 6-1-2-t01-fail-a.pdf" must fail its level, "... -pass-a.pdf" must conform. Every
// file of each clause family is validated against the level of its top folder; a verdict
// other than the name's fails the test unless the file is listed below with the reason.
// The corpus lives in the shared test data (verapdf/); the tests skip without it.
//
// VORLEX_CORPUS_REPORT=<file> appends one line per file (level, family, file, expected,
// verdict, findings) for looking into the disagreements; VORLEX_CORPUS_FILTER=<text> keeps
// only the files whose path holds the text.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using namespace PDF;

namespace {

struct SFamily {
    char const* szLevel;  // top folder
    char const* szFolder; // clause family folder inside it
    TPDFCompliance compliance;
};

SFamily const c_families[] = {
    {"PDF_A-1b", "6.1 File structure", ePDFA1b},   {"PDF_A-1b", "6.2 Graphics", ePDFA1b},
    {"PDF_A-1b", "6.3 Fonts", ePDFA1b},            {"PDF_A-1b", "6.4 Transparency", ePDFA1b},
    {"PDF_A-1b", "6.5 Annotations", ePDFA1b},      {"PDF_A-1b", "6.7 Metadata", ePDFA1b},
    {"PDF_A-1b", "6.9 Interactive Forms", ePDFA1b}, {"PDF_A-2b", "6.1 File structure", ePDFA2b},
    {"PDF_A-2b", "6.2 Graphics", ePDFA2b},         {"PDF_A-2b", "6.3 Annotations", ePDFA2b},
    {"PDF_A-2b", "6.4 Interactive forms", ePDFA2b}, {"PDF_A-2b", "6.5 Action", ePDFA2b},
    {"PDF_A-2b", "6.6 Metadata", ePDFA2b},
};

// Files whose verdict differs from their name, by path below the corpus folder, with why.
struct SKnown {
    char const* szPath;
    char const* szWhy;
};
SKnown const c_known[] = {
    // Under PDF/A-1 no metadata stream may have a filter, the page's included.
    {"PDF_A-1b/6.7 Metadata/6.7.2 Properties/veraPDF test suite 6-7-2-t05-pass-a.pdf",
     "compressed page metadata"},
    // The PDF/A-2 extension schema's Schema type requires its property field.
    {"PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas/6.6.2.3.3 Extension schema container "
     "schemas/veraPDF test suite 6-6-2-3-3-t05-pass-a.pdf",
     "an extension schema without pdfaSchema:property"},
};

bool IsKnown(std::string const& path)
{
    for (auto const& k : c_known)
        if (path == k.szPath)
            return true;
    return false;
}

struct SVerdict {
    bool bOpened = false;
    bool bConforming = false;
    std::string findings; // "code message" lines joined with " | "
};

SVerdict Validate(std::string const& path, TPDFCompliance compliance)
{
    SVerdict out;
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    vorlex_test::CRecordingHandler handler;
    handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
    CDocument document(&handler);
    CValidator validator(&document);
    if (validator.Open(pStream.get(), CTextString(""), compliance) && validator.Validate()) {
        out.bOpened = true;
        out.bConforming = validator.IsConforming();
        for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
            auto const* p = validator.GetObserver().GetError(i);
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X ", p->m_code);
            if (!out.findings.empty())
                out.findings += " | ";
            out.findings += code + vorlex_test::A(p->m_szMessage);
        }
    }
    validator.Close();
    document.Close();
    if (std::getenv("VORLEX_CORPUS_FILTER"))
        std::printf("%s:\n%s\n", path.c_str(), handler.Dump().c_str());
    return out;
}

// "pass" or "fail" from the name's last part ("...-t01-fail-a.pdf"), "" when neither.
std::string Label(std::string const& name)
{
    if (name.find("-pass-") != std::string::npos)
        return "pass";
    if (name.find("-fail-") != std::string::npos)
        return "fail";
    return "";
}

// Test names say the family; gtest need not print the record.
void PrintTo(SFamily const& family, std::ostream* pOut)
{
    *pOut << family.szLevel << "/" << family.szFolder;
}

class CorpusFamily : public ::testing::TestWithParam<SFamily> {};

TEST_P(CorpusFamily, VerdictsFollowTheNames)
{
    SFamily const& family = GetParam();
    std::string const root = vorlex_test::SharedTestData("verapdf");
    if (root.empty())
        GTEST_SKIP() << "the shared PDF/A corpus (testdata/verapdf) is not there";
    std::filesystem::path const folder = std::filesystem::path(root) / family.szLevel / family.szFolder;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << folder << " is not there";

    char const* const szFilter = std::getenv("VORLEX_CORPUS_FILTER");
    std::vector<std::string> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf")
            files.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    if (szFilter) {
        std::erase_if(files, [&](std::string const& f) { return f.find(szFilter) == std::string::npos; });
        if (files.empty())
            GTEST_SKIP() << "no file matches the filter";
    }

    std::ofstream report;
    if (char const* szReport = std::getenv("VORLEX_CORPUS_REPORT"))
        report.open(szReport, std::ios::app);

    int nAgree = 0;
    int nFalseAccepts = 0;
    std::vector<std::string> unexpected;
    for (auto const& file : files) {
        std::string const expected = Label(std::filesystem::path(file).filename().string());
        ASSERT_FALSE(expected.empty()) << file << " names no verdict";
        SVerdict const verdict = Validate(root + "/" + file, family.compliance);
        std::string const got = verdict.bConforming ? "pass" : "fail";
        if (report.is_open())
            report << family.szLevel << '\t' << family.szFolder << '\t' << file << '\t' << expected << '\t'
                   << (verdict.bOpened ? got : "not opened") << '\t' << verdict.findings << '\n';
        bool const bAgree = got == expected;
        nAgree += bAgree ? 1 : 0;
        nFalseAccepts += !bAgree && got == "pass" ? 1 : 0;
        if (bAgree == IsKnown(file))
            unexpected.push_back((bAgree ? "now agrees, drop it from the list: " : "expected " + expected + ", got " +
                                                                                       got + ": ") +
                                 file + (verdict.findings.empty() ? "" : "\n    " + verdict.findings));
    }
    for (auto const& line : unexpected)
        ADD_FAILURE() << line;
    if (szFilter)
        return;
    // The agreement the known list allows, and never a false accept in the file structure.
    EXPECT_GE(nAgree * 100, int(files.size()) * 99) << nAgree << " of " << files.size() << " agree";
    if (std::string(family.szFolder).rfind("6.1 ", 0) == 0) {
        EXPECT_EQ(0, nFalseAccepts);
    }
    RecordProperty("agree", nAgree);
    RecordProperty("files", int(files.size()));
    std::printf("%s/%s: %d of %zu agree, %d false accepts\n", family.szLevel, family.szFolder, nAgree, files.size(),
                nFalseAccepts);
}

std::string FamilyName(::testing::TestParamInfo<SFamily> const& info)
{
    std::string name = std::string(info.param.szLevel) + "_" + info.param.szFolder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFamily, ::testing::ValuesIn(c_families), FamilyName);

} // namespace
