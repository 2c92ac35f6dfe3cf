// Log statements of the system. Each library logs to the logger named after its
// folder (RUV_LOGGER_NAME, set by the build). The registry lives in ruvlog.cpp; this
// header stays light so that every source can include it.
#pragma once

#include <fmt/core.h>

#ifndef RUV_LOGGER_NAME
#define RUV_LOGGER_NAME "vorlex"
#endif

namespace RUV {
namespace Logging {

// Numbered as the logging library numbers its levels.
enum Level : int {
    trace = 0,
    debug = 1,
    info = 2,
    warn = 3,
    error = 4,
    critical = 5,
    off = 6,
};

// Whether the logger of that name lets a message of that level through.
bool ShouldLog(char const* szLogger, Level level);

// Formats and writes one message; the source location names file, line and function.
void LogV(char const* szLogger, Level level, char const* szFile, int nLine, char const* szFunction,
          fmt::string_view format, fmt::format_args args);

} // namespace Logging
} // namespace RUV

#define RUV_LOG_AT(level, format, ...)                                                            \
    do {                                                                                          \
        if (::RUV::Logging::ShouldLog(RUV_LOGGER_NAME, level))                                    \
            ::RUV::Logging::LogV(RUV_LOGGER_NAME, level, __FILE__, __LINE__, __func__, format,    \
                                 ::fmt::make_format_args(__VA_ARGS__));                           \
    } while (0)

#define RUV_LOG_ERROR(format, ...) RUV_LOG_AT(::RUV::Logging::error, format __VA_OPT__(, ) __VA_ARGS__)
#define RUV_LOG_WARN(format, ...) RUV_LOG_AT(::RUV::Logging::warn, format __VA_OPT__(, ) __VA_ARGS__)
#define RUV_LOG_INFO(format, ...) RUV_LOG_AT(::RUV::Logging::info, format __VA_OPT__(, ) __VA_ARGS__)
