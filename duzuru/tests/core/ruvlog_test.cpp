// The library's own statements log to "duzuru"; these tests log as the library does.
#define RUV_LOGGER_NAME "duzuru"
#include <duzuru/core/ruvlogger.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using RUV::Logging::CLogger;
using RUV::Logging::Level;
namespace lv = RUV::Logging;

void ClearLogEnv()
{
    // A value set in the shell that runs the tests, or left behind by a test, would otherwise
    // decide what InitializeFromEnv does. Removing a variable that is not set is no error.
    unsetenv("VRLX_LOG");
    unsetenv("VRLX_LOG_OUTPUT");
    unsetenv("PDF_TRACE_OUTPUT");
}

// A path in a folder of its own: a file a test (or an earlier run of it, with
// --gtest_repeat) wrote is never there.
std::string TempPath(char const* name)
{
    return vorlex_test::NewScratchFolder("log") + "/" + name;
}

std::vector<std::string> ReadLines(std::string const& path)
{
    // A file that cannot be opened gives no lines, just as an empty one does, so a caller that
    // must tell the two apart needs Exists().
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Exists(std::string const& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// "[date time.ms][level   ] logger(tid):file:line: message"; the console adds colour
// marks only on a colour terminal, so both sinks write this layout here.
struct SLine {
    // All fields stay text. The level keeps its padding to eight characters, and tid and line are
    // compared with std::to_string of the expected number.
    std::string level, logger, tid, file, line, message;
};

// Reads a prefix of digits; false when there is none.
bool Digits(std::string_view& rest, std::string* out = nullptr)
{
    // With "42): x" the result is "42" and the rest "): x". Without a digit nothing is consumed,
    // but out is still set, to an empty text.
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
        ++n;
    if (out)
        *out = std::string(rest.substr(0, n));
    rest.remove_prefix(n);
    return n > 0;
}

bool Literal(std::string_view& rest, std::string_view text)
{
    // substr stops at the end of the view, so a rest shorter than the text compares unequal
    // instead of throwing. Nothing is consumed on a mismatch.
    if (rest.substr(0, text.size()) != text)
        return false;
    rest.remove_prefix(text.size());
    return true;
}

bool Until(std::string_view& rest, char stop, std::string& out)
{
    // The stop character stays in the rest for the caller's next Literal(). An empty field fails
    // like a missing stop character.
    std::size_t n = rest.find(stop);
    if (n == 0 || n == std::string_view::npos)
        return false;
    out = std::string(rest.substr(0, n));
    rest.remove_prefix(n);
    return true;
}

// Consumes the line from the front, one field after the other. On false, out may already hold some
// of the fields, so they count only after true.
bool ParseLine(std::string_view rest, SLine& out)
{
    // The time stamp: digit groups of fixed widths between fixed separators.
    static constexpr std::string_view c_stamp = "[dddd-dd-dd dd:dd:dd.ddd][";
    // A 'd' in the pattern matches one digit, every other character only itself. The final "]["
    // closes the stamp and opens the level.
    for (char c : c_stamp) {
        if (rest.empty() || (c == 'd' ? !(rest[0] >= '0' && rest[0] <= '9') : rest[0] != c))
            return false;
        rest.remove_prefix(1);
    }
    // The level has a fixed width of eight: "critical" fills it, "info" is followed by four
    // blanks. The length check keeps remove_prefix within the view.
    if (rest.size() < 8)
        return false;
    out.level = std::string(rest.substr(0, 8));
    rest.remove_prefix(8);
    if (!Literal(rest, "] ") || !Until(rest, '(', out.logger) || !Literal(rest, "(") || !Digits(rest, &out.tid) ||
        !Literal(rest, "):") || !Until(rest, ':', out.file) || !Literal(rest, ":") || !Digits(rest, &out.line) ||
        !Literal(rest, ": "))
        return false;
    out.message = std::string(rest);
    // A line break here means the caller passed more than one record.
    return out.message.find('\n') == std::string::npos;
}

// The registry is one object for the whole process, so a level or sink set by one test would be
// seen by the next. Each test therefore starts from the defaults and puts them back.
class Logging : public testing::Test {
protected:
    void SetUp() override
    {
        // The variables must go first, because InitializeFromEnv reads them.
        ClearLogEnv();
        CLogger::InitializeFromEnv();
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that stops early leaves no log file set for
        // the others.
        ClearLogEnv();
        CLogger::InitializeFromEnv();
    }
};

TEST_F(Logging, DefaultIsCriticalOnConsole)
{
    CLogger& registry = CLogger::GetInstance();
    EXPECT_EQ(CLogger::GetCompiledLogLevel(), lv::info);
    EXPECT_EQ(registry.GetDefaultLogLevel(), lv::critical);
    EXPECT_EQ(registry.GetLogLevel("duzuru"), lv::critical);
    EXPECT_EQ(registry.GetLogLevel("libsig"), lv::critical);
    EXPECT_FALSE(lv::ShouldLog("duzuru", lv::error));

    testing::internal::CaptureStdout();
    RUV_LOG_ERROR("not written");
    // The macro and __LINE__ share a source line, so that the number is the one the record
    // carries. Splitting them breaks the check below.
    RUV_LOG_AT(lv::critical, "on the console {}", 1); int const line = __LINE__;
    std::string out = testing::internal::GetCapturedStdout();

    SLine parsed;
    // Only the text before the first line break is parsed, since ParseLine refuses a message with
    // a break in it.
    ASSERT_TRUE(ParseLine(out.substr(0, out.find('\n')), parsed)) << out;
    EXPECT_EQ(out.find("not written"), std::string::npos);
    EXPECT_EQ(parsed.level, "critical");
    EXPECT_EQ(parsed.line, std::to_string(line));
    EXPECT_EQ(parsed.message, "on the console 1");
}

TEST_F(Logging, LogFileFromEnvIsAppendedAndKeepsConsoleQuiet)
{
    std::string path = TempPath("vrlx.log");
    // The temporary stream closes at the end of the statement, so the line is in the file before
    // the logger opens it. It would be lost if the logger truncated the file.
    std::ofstream(path) << "earlier line\n";
    setenv("VRLX_LOG_OUTPUT", path.c_str(), 1);
    CLogger::InitializeFromEnv();
    // Naming a log file also moves the default level, from critical to info.
    EXPECT_EQ(CLogger::GetInstance().GetDefaultLogLevel(), lv::info);
    EXPECT_EQ(CLogger::GetInstance().GetLogLevel("duzuru"), lv::info);

    std::pair<Level, char const*> const levels[] = {
        {lv::info, "info    "}, {lv::warn, "warning "}, {lv::error, "error   "}};
    testing::internal::CaptureStdout();
    int line = 0;
    for (auto const& level : levels) {
        // Every pass logs from the same source line, so one number serves all three records.
        RUV_LOG_AT(level.first, "message {} {}", level.second, 42); line = __LINE__;
    }
    // Records may still sit in a buffer, so the file is read only after a flush.
    CLogger::GetInstance().Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    auto lines = ReadLines(path);
    // One earlier line and three records. The loop below indexes up to lines[3], so a wrong count
    // has to end the test here.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier line");
    for (std::size_t i = 0; i < 3; ++i) {
        SLine parsed;
        ASSERT_TRUE(ParseLine(lines[i + 1], parsed)) << lines[i + 1];
        EXPECT_EQ(parsed.level, levels[i].second);
        EXPECT_EQ(parsed.logger, "duzuru");
        // The record carries the kernel's thread id, which gettid gives, and not the pthread
        // handle.
        EXPECT_EQ(parsed.tid, std::to_string(gettid()));
        EXPECT_EQ(parsed.file, "ruvlog_test.cpp");
        EXPECT_EQ(parsed.line, std::to_string(line));
        EXPECT_EQ(parsed.message, std::string("message ") + levels[i].second + " 42");
    }
}

TEST_F(Logging, FirstOutputVariableWins)
{
    std::string first = TempPath("first.log");
    std::string second = TempPath("second.log");
    setenv("VRLX_LOG_OUTPUT", first.c_str(), 1);
    setenv("PDF_TRACE_OUTPUT", second.c_str(), 1);
    CLogger::InitializeFromEnv();
    RUV_LOG_INFO("to the first");
    CLogger::GetInstance().Flush();
    EXPECT_EQ(ReadLines(first).size(), 1u);
    // The variable that loses must not even leave an empty file.
    EXPECT_FALSE(Exists(second));

    // With the first variable gone, the same process switches to the second file on the next
    // initialization.
    unsetenv("VRLX_LOG_OUTPUT");
    CLogger::InitializeFromEnv();
    RUV_LOG_INFO("to the second");
    CLogger::GetInstance().Flush();
    EXPECT_EQ(ReadLines(second).size(), 1u);
}

TEST_F(Logging, UnopenableLogFileLeavesWorkingRegistry)
{
    // The logging library creates missing folders, so block the path with a plain file.
    std::string blocker = TempPath("plain-file");
    std::ofstream(blocker) << "x";
    // The second path is a variable that is set but has no text. It is handled as a file that
    // cannot be opened, not as an unset variable.
    for (std::string path : {blocker + "/x.log", std::string()}) {
        setenv("VRLX_LOG_OUTPUT", path.c_str(), 1);
        // Both captures start before the initialization, so that what it reports itself is caught
        // as well.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        CLogger::InitializeFromEnv();
        RUV_LOG_ERROR("goes nowhere");
        CLogger::GetInstance().Flush();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << path;
        // The level follows from the variable being set, not from the file being opened.
        EXPECT_EQ(CLogger::GetInstance().GetDefaultLogLevel(), lv::info);
        EXPECT_FALSE(CLogger::GetInstance().AddFileSink(path.c_str()));
    }
}

TEST_F(Logging, ConfigurationString)
{
    struct SCase {
        char const* config;
        // blankDuzuru is what the name with a leading blank gets, which is a logger of its own.
        Level duzuru, libsig, blankDuzuru, defaultLevel;
    };
    constexpr Level C = lv::critical;
    // Entries apply from left to right and the last match wins: "*:error,libsig:info" leaves
    // libsig at info and the others at error. The level name is "warn", so "warning" is skipped,
    // as are entries with no name, no level, capitals, a blank before the level or a third field.
    // Skipping one does not stop the rest: libsig:trace at the end of the last row still applies.
    SCase const cases[] = {
        {"duzuru:error", lv::error, C, C, C},
        {"*:off", lv::off, lv::off, lv::off, lv::off},
        {"duzuru:warning", C, C, C, C},
        {"duzuru", C, C, C, C},
        {"*:info,*:error", lv::error, lv::error, lv::error, lv::error},
        {"*:error,libsig:info", lv::error, lv::info, lv::error, lv::error},
        {"duzuru:info,duzuru:warn", lv::warn, C, C, C},
        {" duzuru:info", C, C, lv::info, C},
        {",,duzuru:info,,libsig:debug,", lv::info, lv::debug, C, C},
        {"", C, C, C, C},
        {":info,duzuru:,duzuru:INFO,duzuru: info,duzuru:info:x,libsig:trace", C, lv::trace, C, C},
    };
    CLogger& registry = CLogger::GetInstance();
    for (auto const& c : cases) {
        for (bool fromEnv : {true, false}) {
            if (fromEnv) {
                setenv("VRLX_LOG", c.config, 1);
                CLogger::InitializeFromEnv();
            } else {
                ClearLogEnv();
                // Nothing is reset between the rows, so each initialization has to drop the levels
                // of the one before.
                CLogger::InitializeFromString(c.config);
            }
            SCOPED_TRACE(std::string(fromEnv ? "VRLX_LOG=\"" : "string \"") + c.config + "\"");
            // One logger exists before it is asked for, the others do not.
            registry.GetByName("duzuru");
            EXPECT_EQ(registry.GetLogLevel("duzuru"), c.duzuru);
            EXPECT_EQ(registry.GetLogLevel("libsig"), c.libsig);
            EXPECT_EQ(registry.GetLogLevel(" duzuru"), c.blankDuzuru);
            EXPECT_EQ(registry.GetDefaultLogLevel(), c.defaultLevel);
        }
    }
}

TEST_F(Logging, NewDefaultLeavesExistingLoggers)
{
    CLogger& registry = CLogger::GetInstance();
    registry.GetByName("early");
    registry.SetDefaultLogLevel(lv::info);
    EXPECT_EQ(registry.GetLogLevel("early"), lv::critical);
    // No logger of this name exists yet, so the answer is the default that it would be created
    // with.
    EXPECT_EQ(registry.GetLogLevel("late"), lv::info);
    registry.GetByName("late");
    EXPECT_EQ(registry.GetLogLevel("late"), lv::info);

    // A configured level reaches an existing logger and one created later.
    registry.SetLogLevel("early", lv::warn);
    // Set before the logger exists, so the registry has to keep the level until GetByName creates
    // it.
    registry.SetLogLevel("later", lv::error);
    EXPECT_EQ(registry.GetLogLevel("early"), lv::warn);
    registry.GetByName("later");
    EXPECT_EQ(registry.GetLogLevel("later"), lv::error);
    EXPECT_FALSE(lv::ShouldLog("later", lv::warn));
    EXPECT_TRUE(lv::ShouldLog("later", lv::error));

    // Levels outside the scale are refused.
    registry.SetLogLevel("early", static_cast<Level>(42));
    registry.SetDefaultLogLevel(static_cast<Level>(-1));
    EXPECT_EQ(registry.GetLogLevel("early"), lv::warn);
    EXPECT_EQ(registry.GetDefaultLogLevel(), lv::info);
    // A bare comparison with the threshold would let 42 pass, as it is above warn. The same goes
    // for off, which is a threshold and not the level of a message.
    EXPECT_FALSE(lv::ShouldLog("early", static_cast<Level>(42)));
    EXPECT_FALSE(lv::ShouldLog("early", lv::off));
}

using SMessages = std::vector<std::pair<std::string, int>>;

RUV::Logging::LogCallback Recorder(SMessages& messages)
{
    // The vector is held by reference and must outlive the last message logged through the
    // callback. The text is copied, so a record does not depend on the message's own storage.
    return [&messages](RUV::Logging::LogMessage const& m) { messages.emplace_back(std::string(m.message), m.level); };
}

TEST_F(Logging, CallbackGetsTextAndLevelOnly)
{
    SMessages messages;
    CLogger::InitializeCallback(Recorder(messages));
    CLogger::GetInstance().SetLogLevel("duzuru", lv::info);
    RUV_LOG_WARN("count == {:d}", 3);
    RUV_LOG_INFO("plain");
    EXPECT_EQ(messages, (SMessages{{"count == 3", lv::warn}, {"plain", lv::info}}));

    // A bad format is the logging side's problem: no exception, no message.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(RUV_LOG_ERROR("{:d}", "text"));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(Logging, ResetGivesLoggerWithoutSinks)
{
    SMessages before, after;
    CLogger::InitializeCallback(Recorder(before));
    CLogger& registry = CLogger::GetInstance();
    registry.SetLogLevel("duzuru", lv::info);
    // Holding the old logger keeps its address in use, so the fresh one cannot get the same
    // address by chance.
    auto old = registry.GetByName("duzuru");

    registry.Reset();
    EXPECT_EQ(registry.GetDefaultLogLevel(), lv::critical);
    EXPECT_EQ(registry.GetLogLevel("duzuru"), lv::critical);
    auto fresh = registry.GetByName("duzuru");
    EXPECT_NE(fresh, old);
    // Reset put the level back to critical. With info set again, only the lack of a sink can keep
    // the message away.
    registry.SetLogLevel("duzuru", lv::info);
    RUV_LOG_INFO("no sink");
    EXPECT_TRUE(before.empty());

    // The logger already exists at this point, so a new sink has to reach existing loggers too.
    registry.AddCallbackSink(Recorder(after));
    RUV_LOG_INFO("sink added");
    EXPECT_EQ(after, (SMessages{{"sink added", lv::info}}));
    EXPECT_TRUE(before.empty());
}

TEST_F(Logging, ConcurrentFirstUseCreatesOneLogger)
{
    std::shared_ptr<spdlog::logger> seen[8];
    std::vector<std::thread> threads;
    // Each thread writes a slot of its own and the slots are read only after the joins, so they
    // need no lock.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = CLogger::GetInstance().GetByName("shared"); });
    for (auto& t : threads)
        t.join();
    for (auto const& logger : seen)
        EXPECT_EQ(logger, seen[0]);
}

} // namespace
