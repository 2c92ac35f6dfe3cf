// What the sfnt sources share: the log statements, which all name the one source
// "rudadu/src/fontfile/ttf.cpp" whatever file holds them, and a few byte helpers.
#pragma once

#include <duzuru/core/ruvlog.h>

#include <cstdint>

#define TTF_LOG_AT(level, format, ...)                                                                     \
    do {                                                                                                   \
        if (::RUV::Logging::ShouldLog(RUV_LOGGER_NAME, static_cast<::RUV::Logging::Level>(level)))         \
            ::RUV::Logging::LogV(RUV_LOGGER_NAME, static_cast<::RUV::Logging::Level>(level), "rudadu/src/fontfile/ttf.cpp", \
                                 __LINE__, __func__, format, ::fmt::make_format_args(__VA_ARGS__));        \
    } while (0)

// Levels as the logging library numbers them: 2 info, 4 error.
#define TTF_INFO(format, ...) TTF_LOG_AT(2, format __VA_OPT__(, ) __VA_ARGS__)
#define TTF_ERROR(format, ...) TTF_LOG_AT(4, format __VA_OPT__(, ) __VA_ARGS__)

namespace TTF {

inline uint32_t Round4(uint32_t n) noexcept { return (n + 3u) & ~3u; }

inline uint16_t BE16(uint8_t const* p) noexcept { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t BE32(uint8_t const* p) noexcept
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The length of a zero-ended UTF-16 text; 0 for null.
inline uint64_t Length16(uint16_t const* p) noexcept
{
    uint64_t n = 0;
    if (p)
        while (p[n])
            ++n;
    return n;
}

// Throws the base library's out-of-memory error.
[[noreturn]] void ThrowOutOfMemory();
// malloc/realloc that throw instead of answering null (n 0 frees and answers null).
void* Realloc(void* p, uint64_t n);

// The largest power of two not above n and its exponent (0 and 0 for n 0).
inline void PowerOfTwo(uint32_t n, uint32_t& nPower, uint32_t& nExponent) noexcept
{
    nPower = 0;
    nExponent = 0;
    if (n == 0)
        return;
    nPower = 1;
    while (nPower * 2 <= n) {
        nPower *= 2;
        ++nExponent;
    }
}

} // namespace TTF
