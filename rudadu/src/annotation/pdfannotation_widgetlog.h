// Messages of widget appearances. The generation is split into steps, but its messages
// name the operation callers know, CreateAppearance, as their function. Private to the
// annotation area.
#pragma once

#include <duzuru/core/ruvlog.h>

#define WIDGET_AP_LOG_AT(level, format, ...)                                                     \
    do {                                                                                         \
        if (::RUV::Logging::ShouldLog(RUV_LOGGER_NAME, level))                                   \
            ::RUV::Logging::LogV(RUV_LOGGER_NAME, level, __FILE__, __LINE__, "CreateAppearance", \
                                 format, ::fmt::make_format_args(__VA_ARGS__));                  \
    } while (false)
#define WIDGET_AP_LOG_ERROR(format, ...) WIDGET_AP_LOG_AT(::RUV::Logging::error, format __VA_OPT__(, ) __VA_ARGS__)
#define WIDGET_AP_LOG_INFO(format, ...) WIDGET_AP_LOG_AT(::RUV::Logging::info, format __VA_OPT__(, ) __VA_ARGS__)
