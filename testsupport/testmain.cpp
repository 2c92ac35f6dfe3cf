// Test entry point: every test program runs with its own empty HOME and PDFTMPDIR,
// so no test sees or leaves state in the real user's folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

extern char** environ;

namespace {

std::string MakeTempDir(char const* tag)
{
    char const* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vorlex-test-" + tag + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    return templ;
}

// Prints a parameter as --gtest_list_tests does: on one line, at most 250 characters.
void PrintOnOneLine(char const* sz)
{
    int const kMaxLength = 250;
    for (int i = 0; *sz; ++sz) {
        if (i >= kMaxLength) {
            std::fputs("...", stdout);
            break;
        }
        if (*sz == '\n') {
            std::fputs("\\n", stdout);
            i += 2;
        } else {
            std::putchar(*sz);
            ++i;
        }
    }
}

// The tests as --gtest_list_tests lists them, each run of tests of one source file after
// a line "@file <path>": a program holding the tests of many files names each test after
// its file (cmake/VorlexTestDiscovery.cmake).
void ListTestsWithFiles()
{
    testing::UnitTest const& unit = *testing::UnitTest::GetInstance();
    std::puts("@begin");
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        testing::TestSuite const& suite = *unit.GetTestSuite(i);
        char const* szFile = nullptr;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            testing::TestInfo const& test = *suite.GetTestInfo(j);
            if (!szFile || std::strcmp(szFile, test.file()) != 0) {
                szFile = test.file();
                std::printf("@file %s\n%s.", szFile, suite.name());
                if (suite.type_param()) {
                    std::fputs("  # TypeParam = ", stdout);
                    PrintOnOneLine(suite.type_param());
                }
                std::putchar('\n');
            }
            std::printf("  %s", test.name());
            if (test.value_param()) {
                std::fputs("  # GetParam() = ", stdout);
                PrintOnOneLine(test.value_param());
            }
            std::putchar('\n');
        }
    }
    std::fflush(stdout);
}

// A run of several tests (cmake/VorlexTestDiscovery.cmake registers the tests of a suite
// as one CTest test) tells CTest it skipped, by the exit code --vorlex_skip_code=<n>,
// only when every test in it skipped. A skip among passing tests is not lost: with the
// counts of the run it is written to the file named by VORLEX_TEST_LOG, when that is set
// (scripts/test.sh sums them and lists the skips).
void AppendToLog(std::string const& log, std::string const& text)
{
    if (log.empty() || text.empty())
        return;
    // One write per run: appends of parallel runs do not interleave.
    int const fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t const n = write(fd, text.data(), text.size());
    (void)n;
    close(fd);
}

int ReportRun(char const* szProgram, std::string const& log, int nSkipCode, int rc)
{
    testing::UnitTest const& unit = *testing::UnitTest::GetInstance();
    if (!log.empty()) {
        std::string const program = std::filesystem::path(szProgram).filename().string();
        std::string text = "run " + std::to_string(unit.test_to_run_count()) + " passed " +
                           std::to_string(unit.successful_test_count()) + " skipped " +
                           std::to_string(unit.skipped_test_count()) + " failed " +
                           std::to_string(unit.failed_test_count()) + "\n";
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            testing::TestSuite const& suite = *unit.GetTestSuite(i);
            for (int j = 0; j < suite.total_test_count(); ++j) {
                testing::TestInfo const& test = *suite.GetTestInfo(j);
                if (test.should_run() && test.result()->Skipped())
                    text += "skipped " + program + " " + suite.name() + "." + test.name() + "\n";
            }
        }
        AppendToLog(log, text);
    }
    if (rc == 0 && nSkipCode > 0 && unit.test_to_run_count() > 0 &&
        unit.skipped_test_count() == unit.test_to_run_count())
        return nSkipCode;
    return rc;
}

// The tests of a suite share a process (cmake/VorlexTestDiscovery.cmake): after each test
// the environment and the working folder are as they were before it. HOME and PDFTMPDIR
// keep what the tests put there: fixtures made once serve every test of the program.
class FreshStateEachTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(testing::TestInfo const&) override
    {
        m_env = Environment();
        std::error_code ec;
        m_cwd = std::filesystem::current_path(ec);
    }

    void OnTestEnd(testing::TestInfo const&) override
    {
        std::map<std::string, std::string> const now = Environment();
        for (auto const& [name, value] : now) {
            if (!m_env.count(name))
                unsetenv(name.c_str());
        }
        for (auto const& [name, value] : m_env) {
            auto const it = now.find(name);
            if (it == now.end() || it->second != value)
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::error_code ec;
        if (!m_cwd.empty() && std::filesystem::current_path(ec) != m_cwd)
            std::filesystem::current_path(m_cwd, ec);
    }

private:
    static std::map<std::string, std::string> Environment()
    {
        std::map<std::string, std::string> env;
        for (char** p = environ; p && *p; ++p) {
            char const* eq = std::strchr(*p, '=');
            if (eq && eq != *p)
                env.emplace(std::string(*p, static_cast<std::size_t>(eq - *p)), std::string(eq + 1));
        }
        return env;
    }

    std::map<std::string, std::string> m_env;
    std::filesystem::path m_cwd;
};

} // namespace

int main(int argc, char** argv)
{
    std::string home = MakeTempDir("home");
    std::string tmp = MakeTempDir("tmp");
    setenv("HOME", home.c_str(), 1);
    setenv("PDFTMPDIR", tmp.c_str(), 1);
    // Peers with thread pools (tesseract and ImageMagick through OpenMP, numpy through
    // OpenBLAS) run one thread: tests run side by side, and idle OpenMP workers spin, which
    // cost a scan test over a hundred times its own CPU time on a loaded machine.
    for (char const* szName : {"OMP_THREAD_LIMIT", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MAGICK_THREAD_LIMIT"})
        setenv(szName, "1", 0);

    // Read once: programs a test starts (itself with a filter, say) do not log their runs.
    std::string log;
    if (char const* szLog = std::getenv("VORLEX_TEST_LOG"))
        log = szLog;
    unsetenv("VORLEX_TEST_LOG");
    int nSkipCode = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--vorlex_skip_code=", 19) == 0) {
            nSkipCode = std::atoi(argv[i] + 19);
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }

    testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    if (argc > 1 && std::strcmp(argv[1], "--vorlex_list_tests") == 0)
        ListTestsWithFiles();
    else {
        testing::UnitTest::GetInstance()->listeners().Append(new FreshStateEachTest);
        rc = ReportRun(argv[0], log, nSkipCode, RUN_ALL_TESTS());
    }

    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::remove_all(tmp, ec);
    return rc;
}
