// The validator against a corpus of PDF/A test files whose names carry their verdict:
// "... 6-1-2-t01-fail-a.pdf" must fail its level, "... -pass-a.pdf" must conform. Every
// file below each level's folder (PDF_A-1a, 1b, 2a, 2b, 2u, 3b) is validated against that
// level; a verdict other than the name's fails the test unless docs/pdfa.md lists the file
// among the known disagreements (the table there is the one list, read here).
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
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace PDF;

namespace {

struct SLevel {
    char const* szLevel; // top folder
    TPDFCompliance compliance;
};

SLevel const c_levels[] = {
    {"PDF_A-1a", ePDFA1a}, {"PDF_A-1b", ePDFA1b}, {"PDF_A-2a", ePDFA2a},
    {"PDF_A-2b", ePDFA2b}, {"PDF_A-2u", ePDFA2u}, {"PDF_A-3b", ePDFA3b},
};

// The paths (below the corpus folder) of the known disagreements: the first cell of each
// row of the table under the heading "Known disagreements with the corpus" of
// docs/pdfa.md that holds a path in backquotes.
std::set<std::string> const& KnownDisagreements()
{
    static std::set<std::string> const known = [] {
        std::set<std::string> paths;
        std::ifstream docs(vorlex_test::SourceRoot() + "/docs/pdfa.md");
        bool bInTable = false;
        for (std::string line; std::getline(docs, line);) {
            if (line.rfind("#", 0) == 0) {
                bInTable = line.find("Known disagreements with the corpus") != std::string::npos;
                continue;
            }
            if (!bInTable || line.rfind("| `", 0) != 0)
                continue;
            std::size_t const nEnd = line.find('`', 3);
            if (nEnd != std::string::npos)
                paths.insert(line.substr(3, nEnd - 3));
        }
        return paths;
    }();
    return known;
}

bool IsKnown(std::string const& path)
{
    return KnownDisagreements().count(path) != 0;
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

// Test names say the level; gtest need not print the record.
void PrintTo(SLevel const& level, std::ostream* pOut)
{
    *pOut << level.szLevel;
}

TEST(CorpusKnownList, IsReadFromTheDocs)
{
    // The docs' table is there and every path in it names a level folder.
    ASSERT_FALSE(KnownDisagreements().empty()) << "no known disagreement read from docs/pdfa.md";
    for (auto const& path : KnownDisagreements()) {
        bool bLevel = false;
        for (auto const& level : c_levels)
            bLevel = bLevel || path.rfind(std::string(level.szLevel) + "/", 0) == 0;
        EXPECT_TRUE(bLevel) << path;
        EXPECT_FALSE(Label(std::filesystem::path(path).filename().string()).empty()) << path;
    }
}

class CorpusLevel : public ::testing::TestWithParam<SLevel> {};

TEST_P(CorpusLevel, VerdictsFollowTheNames)
{
    SLevel const& level = GetParam();
    std::string const root = vorlex_test::SharedTestData("verapdf");
    if (root.empty())
        GTEST_SKIP() << "the shared PDF/A corpus (testdata/verapdf) is not there";
    std::filesystem::path const folder = std::filesystem::path(root) / level.szLevel;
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

    // Per clause family (the folder below the level): files, agreements, false accepts.
    struct SCount {
        int nFiles = 0;
        int nAgree = 0;
        int nFalseAccepts = 0;
    };
    std::map<std::string, SCount> families;
    std::vector<std::string> unexpected;
    for (auto const& file : files) {
        std::filesystem::path const relative(file);
        std::string const family = std::next(relative.begin())->string();
        std::string const expected = Label(relative.filename().string());
        ASSERT_FALSE(expected.empty()) << file << " names no verdict";
        SVerdict const verdict = Validate(root + "/" + file, level.compliance);
        std::string const got = verdict.bConforming ? "pass" : "fail";
        if (report.is_open())
            report << level.szLevel << '\t' << family << '\t' << file << '\t' << expected << '\t'
                   << (verdict.bOpened ? got : "not opened") << '\t' << verdict.findings << '\n';
        bool const bAgree = got == expected;
        SCount& count = families[family];
        ++count.nFiles;
        count.nAgree += bAgree ? 1 : 0;
        count.nFalseAccepts += !bAgree && got == "pass" ? 1 : 0;
        if (bAgree == IsKnown(file))
            unexpected.push_back((bAgree ? "now agrees, drop it from the list in docs/pdfa.md: "
                                         : "expected " + expected + ", got " + got + ": ") +
                                 file + (verdict.findings.empty() ? "" : "\n    " + verdict.findings));
    }
    for (auto const& line : unexpected)
        ADD_FAILURE() << line;
    int nFiles = 0;
    int nAgree = 0;
    for (auto const& [family, count] : families) {
        nFiles += count.nFiles;
        nAgree += count.nAgree;
        std::printf("%s/%s: %d of %d agree, %d false accepts\n", level.szLevel, family.c_str(), count.nAgree,
                    count.nFiles, count.nFalseAccepts);
    }
    RecordProperty("agree", nAgree);
    RecordProperty("files", nFiles);
}

std::string LevelName(::testing::TestParamInfo<SLevel> const& info)
{
    std::string name = info.param.szLevel;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusLevel, ::testing::ValuesIn(c_levels), LevelName);

} // namespace
