/*
 * Keeps a process-wide registry of named spdlog loggers that share one list of sinks, and routes
 * log calls through it. ShouldLog and LogV fetch a logger by name, which creates it on first use
 * with the current sinks and its configured or default level. Setup functions clear the registry
 * and then add console, file or callback sinks and levels, either from code, from a string or from
 * environment variables. One shared mutex guards the registry's maps, sinks and default level;
 * methods ending in Unlocked expect the caller to hold it exclusively, except the level lookup,
 * for which a shared lock is enough.
 */
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvobject.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>

namespace RUV::Logging {

namespace {

// The %^ and %$ marks bound the coloured part, here the level, so only the console pattern has
// them.
char const c_consolePattern[] = "[%Y-%m-%d %H:%M:%S.%e][%^%-8l%$] %n(%t):%s:%#: %v";
char const c_filePattern[] = "[%Y-%m-%d %H:%M:%S.%e][%-8l] %n(%t):%s:%#: %v";
char const c_callbackPattern[] = "%n:%s:%#: %v";

// Set when the registry is destroyed at process end, so that log statements run by
// later static destructors do nothing instead of touching a dead registry.
constinit std::atomic<bool> s_registryGone{false};

// Hands only the message text and its level to the caller's function; the pattern is
// kept for symmetry with the other sinks but the caller never sees a formatted line.
template <class Mutex>
class callback_sink final : public spdlog::sinks::base_sink<Mutex> {
public:
    explicit callback_sink(LogCallback callback) : m_callback(std::move(callback)) {}

protected:
    // base_sink calls this with its mutex held, so calls to one callback never overlap, and the
    // callback must not log back into the same sink. The view points into the message's own buffer
    // and is valid only during the call.
    void sink_it_(spdlog::details::log_msg const& msg) override
    {
        if (m_callback)
            m_callback(LogMessage{std::string_view(msg.payload.data(), msg.payload.size()),
                                  static_cast<std::int32_t>(msg.level)});
    }
    void flush_() override {}

private:
    LogCallback m_callback;
};

// Levels a message can carry; "off" is a logger setting, not a message level.
bool IsMessageLevel(Level level)
{
    // Without this check "off" would pass should_log, which compares numerically: the highest
    // value is at or above every threshold.
    return level >= trace && level <= critical;
}

bool IsLevel(Level level)
{
    return level >= trace && level <= off;
}

// The index in c_names is the level's numeric value, so the names must stay in enum order: "warn"
// matches at 3 and yields Level 3. Matching is exact, so "WARN" or "warning" fails, and level is
// then left untouched.
bool ParseLevel(std::string_view name, Level& level)
{
    static constexpr std::string_view c_names[] = {"trace", "debug", "info", "warn", "error", "critical", "off"};
    for (int i = 0; i <= off; ++i) {
        if (name == c_names[i]) {
            level = static_cast<Level>(i);
            return true;
        }
    }
    return false;
}

// A plain cast, so Level must keep the same numbering as spdlog's enum; GetLogLevelUnlocked casts
// back the same way.
spdlog::level::level_enum ToSpd(Level level)
{
    return static_cast<spdlog::level::level_enum>(level);
}

// Same channel as the logging library's own error handler: a logging failure must
// not disturb the operation that logs.
void ReportLogError(std::string_view logger, char const* szWhat)
{
    // The name is a view that need not end in a null, hence the explicit length.
    std::fprintf(stderr, "[*** LOG ERROR ***] [%.*s] %s\n", static_cast<int>(logger.size()), logger.data(),
                 szWhat ? szWhat : "");
}

} // namespace

// The environment is applied on construction, so logging works without any Initialize call.
// Nothing on this path may call GetInstance, which would re-enter the initialization of its own
// static.
CLogger::CLogger()
{
    std::unique_lock lock(m_lock);
    InitializeFromEnvUnlocked();
}

CLogger::~CLogger()
{
    s_registryGone.store(true);
}

CLogger& CLogger::GetInstance()
{
    static CLogger s_instance;
    return s_instance;
}

// Reset and new sink happen under one lock, so no other thread can create a logger while the sink
// list is empty. The level stays at the critical default that the reset sets.
void CLogger::Initialize()
{
    CLogger& registry = GetInstance();
    std::unique_lock lock(registry.m_lock);
    registry.ResetUnlocked();
    registry.AddConsoleSinkUnlocked();
}

void CLogger::InitializeCallback(LogCallback callback)
{
    CLogger& registry = GetInstance();
    std::unique_lock lock(registry.m_lock);
    registry.ResetUnlocked();
    registry.AddCallbackSinkUnlocked(std::move(callback));
}

void CLogger::InitializeFromString(std::string_view config)
{
    CLogger& registry = GetInstance();
    std::unique_lock lock(registry.m_lock);
    registry.ResetUnlocked();
    registry.AddConsoleSinkUnlocked();
    registry.ApplyStringConfigUnlocked(config);
}

void CLogger::InitializeFromEnv()
{
    CLogger& registry = GetInstance();
    std::unique_lock lock(registry.m_lock);
    registry.InitializeFromEnvUnlocked();
}

// PDF_TRACE_OUTPUT is consulted only when VRLX_LOG_OUTPUT is unset; a variable set to an empty
// string still counts as set. File output raises the default level from critical to info. VRLX_LOG
// comes last, so an entry such as "*:debug" overrides either default.
void CLogger::InitializeFromEnvUnlocked()
{
    ResetUnlocked();
    char const* szOutput = std::getenv("VRLX_LOG_OUTPUT");
    if (!szOutput)
        szOutput = std::getenv("PDF_TRACE_OUTPUT");
    if (szOutput) {
        // A log file was asked for: even when it cannot be opened, nothing goes to the console.
        AddFileSinkUnlocked(szOutput);
        m_defaultLevel = info;
    } else {
        AddConsoleSinkUnlocked();
    }
    if (char const* szConfig = std::getenv("VRLX_LOG"))
        ApplyStringConfigUnlocked(szConfig);
}

// The common case, an existing logger, needs only the shared lock.
std::shared_ptr<spdlog::logger> CLogger::GetByName(std::string_view name)
{
    {
        std::shared_lock lock(m_lock);
        auto it = m_loggers.find(name);
        if (it != m_loggers.end())
            return it->second;
    }
    std::unique_lock lock(m_lock);
    // Looked up again because another thread may have created the logger between the release of
    // the shared lock and this exclusive one.
    auto it = m_loggers.find(name);
    if (it != m_loggers.end())
        return it->second;
    try {
        // The logger copies the sink list, which is why AddSinkUnlocked must also update existing
        // loggers.
        auto logger = std::make_shared<spdlog::logger>(std::string(name), m_sinks.begin(), m_sinks.end());
        logger->set_level(ToSpd(GetLogLevelUnlocked(name)));
        m_loggers.emplace(std::string(name), logger);
        return logger;
    } catch (std::bad_alloc const&) {
        ThrowMemoryAllocateError();
    }
}

Level CLogger::GetLogLevel(std::string_view name) const
{
    std::shared_lock lock(m_lock);
    return GetLogLevelUnlocked(name);
}

// A live logger's own level wins, then the level configured for the name, then the default.
Level CLogger::GetLogLevelUnlocked(std::string_view name) const
{
    auto logger = m_loggers.find(name);
    if (logger != m_loggers.end())
        return static_cast<Level>(logger->second->level());
    auto level = m_levels.find(name);
    if (level != m_levels.end())
        return level->second;
    return m_defaultLevel;
}

void CLogger::SetLogLevel(std::string_view name, Level level)
{
    std::unique_lock lock(m_lock);
    SetLogLevelUnlocked(name, level);
}

// The level is remembered by name even when no such logger exists yet, so GetByName can apply it
// on creation; a live logger is changed at once.
void CLogger::SetLogLevelUnlocked(std::string_view name, Level level)
{
    // An out-of-range level would index past the logging library's level names.
    if (!IsLevel(level))
        return;
    try {
        auto configured = m_levels.find(name);
        if (configured != m_levels.end())
            configured->second = level;
        else
            m_levels.emplace(std::string(name), level);
    } catch (std::bad_alloc const&) {
        ThrowMemoryAllocateError();
    }
    auto logger = m_loggers.find(name);
    if (logger != m_loggers.end())
        logger->second->set_level(ToSpd(level));
}

Level CLogger::GetDefaultLogLevel() const
{
    std::shared_lock lock(m_lock);
    return m_defaultLevel;
}

void CLogger::SetDefaultLogLevel(Level level)
{
    if (!IsLevel(level))
        return;
    std::unique_lock lock(m_lock);
    // Affects only loggers created later; existing ones keep the level they were given.
    m_defaultLevel = level;
}

// Takes comma-separated name:level items, with "*" for the default. For "*:warn,core:debug" the
// first item ends at 6 and pos becomes 7; the second ends at 17, the size, and pos becomes 18,
// which stops the loop. Malformed items are skipped, spaces are not trimmed, and a later entry for
// the same name wins.
void CLogger::ApplyStringConfigUnlocked(std::string_view config)
{
    std::size_t pos = 0;
    while (pos <= config.size()) {
        std::size_t end = config.find(',', pos);
        if (end == std::string_view::npos)
            end = config.size();
        std::string_view item = config.substr(pos, end - pos);
        pos = end + 1;

        std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = item.substr(0, colon);
        Level level;
        if (name.empty() || !ParseLevel(item.substr(colon + 1), level))
            continue;
        if (name == "*")
            m_defaultLevel = level;
        else
            SetLogLevelUnlocked(name, level);
    }
}

void CLogger::AddSinkUnlocked(std::shared_ptr<spdlog::sinks::sink> sink, std::string const& pattern)
{
    try {
        // The sink lets everything through, leaving the filtering to each logger's level.
        sink->set_level(spdlog::level::trace);
        sink->set_pattern(pattern);
        m_sinks.push_back(sink);
        for (auto& entry : m_loggers)
            entry.second->sinks().push_back(sink);
    } catch (std::bad_alloc const&) {
        ThrowMemoryAllocateError();
    }
}

void CLogger::AddConsoleSink()
{
    std::unique_lock lock(m_lock);
    AddConsoleSinkUnlocked();
}

void CLogger::AddConsoleSinkUnlocked()
{
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink<spdlog::details::console_mutex>>(
            spdlog::color_mode::automatic);
    } catch (std::bad_alloc const&) {
        ThrowMemoryAllocateError();
    }
    AddSinkUnlocked(std::move(sink), c_consolePattern);
}

bool CLogger::AddFileSink(char const* szPath)
{
    std::unique_lock lock(m_lock);
    return AddFileSinkUnlocked(szPath);
}

bool CLogger::AddFileSinkUnlocked(char const* szPath)
{
    if (!szPath)
        return false;
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        // The false argument means append, so an existing log file is kept.
        sink = std::make_shared<spdlog::sinks::basic_file_sink<std::mutex>>(std::string(szPath), false);
    } catch (std::bad_alloc const&) {
        // Must come before the std::exception handler, which would otherwise catch bad_alloc too
        // and turn it into a plain false.
        ThrowMemoryAllocateError();
    } catch (std::exception const& e) {
        ReportLogError("", e.what());
        return false;
    }
    AddSinkUnlocked(std::move(sink), c_filePattern);
    return true;
}

void CLogger::AddCallbackSink(LogCallback callback)
{
    std::unique_lock lock(m_lock);
    AddCallbackSinkUnlocked(std::move(callback));
}

void CLogger::AddCallbackSinkUnlocked(LogCallback callback)
{
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        sink = std::make_shared<callback_sink<std::mutex>>(std::move(callback));
    } catch (std::bad_alloc const&) {
        ThrowMemoryAllocateError();
    }
    AddSinkUnlocked(std::move(sink), c_callbackPattern);
}

// Reaches sinks only through registered loggers, so a sink shared by several is flushed once for
// each.
void CLogger::Flush()
{
    std::unique_lock lock(m_lock);
    for (auto& entry : m_loggers)
        entry.second->flush();
}

void CLogger::Reset()
{
    std::unique_lock lock(m_lock);
    ResetUnlocked();
}

// Callers still holding a logger keep it and its old sinks alive through their shared_ptr; the
// next GetByName for that name builds a new one.
void CLogger::ResetUnlocked()
{
    m_defaultLevel = critical;
    m_loggers.clear();
    m_levels.clear();
    m_sinks.clear();
}

bool ShouldLog(char const* szLogger, Level level)
{
    if (!szLogger || !IsMessageLevel(level) || s_registryGone.load(std::memory_order_relaxed))
        return false;
    try {
        // Asking about a name also creates its logger, fixing its level from the settings of that
        // moment.
        return CLogger::GetInstance().GetByName(szLogger)->should_log(ToSpd(level));
    } catch (...) {
        return false;
    }
}

void LogV(char const* szLogger, Level level, char const* szFile, int nLine, char const* szFunction,
          fmt::string_view format, fmt::format_args args)
{
    if (!szLogger || !IsMessageLevel(level) || s_registryGone.load(std::memory_order_relaxed))
        return;
    try {
        // Holding the shared_ptr keeps the logger alive even if another thread resets the registry
        // meanwhile.
        auto logger = CLogger::GetInstance().GetByName(szLogger);
        // Checked before formatting, so a suppressed message costs no formatting work.
        if (!logger->should_log(ToSpd(level)))
            return;
        fmt::memory_buffer text;
        fmt::vformat_to(fmt::appender(text), format, args);
        // The text is passed as a finished string, so braces in it are not interpreted as a format
        // again.
        logger->log(spdlog::source_loc{szFile ? szFile : "", nLine, szFunction ? szFunction : ""}, ToSpd(level),
                    spdlog::string_view_t(text.data(), text.size()));
    } catch (std::exception const& e) {
        // Also reached when the format string does not fit its arguments, since fmt reports that
        // by throwing.
        ReportLogError(szLogger, e.what());
    } catch (...) {
        // Out of memory while logging: the message is lost, the caller goes on.
    }
}

} // namespace RUV::Logging
