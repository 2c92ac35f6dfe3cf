// The process-wide registry of named loggers behind the log statements of ruvlog.h.
// Only code that configures logging needs this header; log statements need ruvlog.h alone.
#pragma once

#include <duzuru/core/ruvlog.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spdlog {
class logger;
namespace sinks {
class sink;
} // namespace sinks
} // namespace spdlog

namespace RUV {
namespace Logging {

// What a caller's callback gets for one message. The text is not terminated and is
// valid only during the call.
struct LogMessage {
    std::string_view message;
    std::int32_t level;
};

using LogCallback = std::function<void(LogMessage const&)>;

class CLogger {
public:
    // The registry, created on first use; creation applies the environment
    // (VRLX_LOG_OUTPUT or PDF_TRACE_OUTPUT, then VRLX_LOG).
    static CLogger& GetInstance();

    // Each of these starts from an empty registry.
    static void Initialize();
    static void InitializeCallback(LogCallback callback);
    static void InitializeFromString(std::string_view config);
    static void InitializeFromEnv();

    // The lowest level of the log statements built into the system.
    static Level GetCompiledLogLevel() { return info; }

    std::shared_ptr<spdlog::logger> GetByName(std::string_view name);
    Level GetLogLevel(std::string_view name) const;
    void SetLogLevel(std::string_view name, Level level);
    Level GetDefaultLogLevel() const;
    // Loggers that exist already keep their level.
    void SetDefaultLogLevel(Level level);

    void AddConsoleSink();
    // False when the file cannot be opened for appending; the registry is unchanged then.
    bool AddFileSink(char const* szPath);
    void AddCallbackSink(LogCallback callback);

    void Flush();
    // Drops every logger, configured level and sink; the default level becomes critical.
    // Loggers that callers still hold keep writing to their sinks.
    void Reset();

    CLogger(CLogger const&) = delete;
    CLogger& operator=(CLogger const&) = delete;

protected:
    // These expect m_lock held (for writing, except GetLogLevelUnlocked).
    void ResetUnlocked();
    void AddSinkUnlocked(std::shared_ptr<spdlog::sinks::sink> sink, std::string const& pattern);
    void AddConsoleSinkUnlocked();
    bool AddFileSinkUnlocked(char const* szPath);
    void AddCallbackSinkUnlocked(LogCallback callback);
    Level GetLogLevelUnlocked(std::string_view name) const;
    void SetLogLevelUnlocked(std::string_view name, Level level);
    void ApplyStringConfigUnlocked(std::string_view config);
    void InitializeFromEnvUnlocked();

private:
    CLogger();
    ~CLogger();

    struct SNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept
        {
            return std::hash<std::string_view>()(name);
        }
    };
    template <class T>
    using TNameMap = std::unordered_map<std::string, T, SNameHash, std::equal_to<>>;

    mutable std::shared_mutex m_lock;
    TNameMap<std::shared_ptr<spdlog::logger>> m_loggers;
    TNameMap<Level> m_levels;
    Level m_defaultLevel = critical;
    std::vector<std::shared_ptr<spdlog::sinks::sink>> m_sinks;
};

} // namespace Logging
} // namespace RUV
