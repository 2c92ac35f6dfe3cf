// The log statements of the format-neutral document layer: every message names the
// source "rudadu/src/pdfdoc" and the function, whichever file holds it.
#pragma once

#include <duzuru/core/ruvlog.h>

#define PDFDOC_LOG_AT(level, format, ...)                                                                  \
    do {                                                                                                   \
        if (::RUV::Logging::ShouldLog(RUV_LOGGER_NAME, level))                                             \
            ::RUV::Logging::LogV(RUV_LOGGER_NAME, level, "rudadu/src/pdfdoc", __LINE__, __func__, format,  \
                                 ::fmt::make_format_args(__VA_ARGS__));                                    \
    } while (0)

#define PDFDOC_LOG_ERROR(format, ...) PDFDOC_LOG_AT(::RUV::Logging::error, format __VA_OPT__(, ) __VA_ARGS__)
#define PDFDOC_LOG_INFO(format, ...) PDFDOC_LOG_AT(::RUV::Logging::info, format __VA_OPT__(, ) __VA_ARGS__)
