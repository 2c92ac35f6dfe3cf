// Calendar dates with time-zone offsets and their text forms, points in time
// in seconds since 1970-01-01T00:00:00 UTC, and a processor-time stop-watch.
//
// The text forms are read and written by this code alone, never through the
// C library's locale-dependent formatters, so month and day names and digits
// are the same in every locale.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace RUV {

// A difference of two points in time, in seconds.
class CTimeDiff {
public:
    constexpr CTimeDiff() noexcept = default;
    constexpr explicit CTimeDiff(int64_t nSeconds) noexcept : m_nSeconds(nSeconds) {}

    constexpr int64_t GetSeconds() const noexcept { return m_nSeconds; }
    constexpr auto operator<=>(CTimeDiff const&) const noexcept = default;

private:
    int64_t m_nSeconds = 0;
};

// Seconds since 1970-01-01T00:00:00 UTC.
class CTime {
public:
    constexpr CTime() noexcept = default;
    constexpr explicit CTime(int64_t nSeconds) noexcept : m_nSeconds(nSeconds) {}

    static CTime Now() noexcept;

    constexpr int64_t GetSeconds() const noexcept { return m_nSeconds; }
    constexpr CTimeDiff operator-(CTime const& other) const noexcept { return CTimeDiff(m_nSeconds - other.m_nSeconds); }
    constexpr CTime& operator+=(CTimeDiff const& diff) noexcept
    {
        m_nSeconds += diff.GetSeconds();
        return *this;
    }
    constexpr auto operator<=>(CTime const&) const noexcept = default;

private:
    int64_t m_nSeconds = 0;
};

// A calendar date and time of day with milliseconds, an offset from UTC and
// a record of which fields were given. All fields zero is the invalid date.
class CDate {
public:
    enum TStringFormat {
        eDateCompact = 0,   // YYYYMMDDHHmmSS.s+HHmm
        eDateISO8601 = 1,   // YYYY-MM-DDTHH:mm:SS.s+HH:mm, fields from the right optional
        eDateXMP = 2,       // ISO 8601 with minutes required after the hour
        eDatePDF = 3,       // D:YYYYMMDDHHmmSS+HH'mm
        eDateXMLSchema = 4, // complete ISO 8601 date and time
        eDateSpaced = 5,    // YYYY-MM-DD HH:mm:SS.sss+HH:mm
        eDateRFC1123 = 6,   // Sun, 24 Dec 2023 15:30:00 GMT (written only)
        eDateTIFF = 7,      // YYYY:MM:DD HH:mm:SS (written like eDateCompact)
    };

    // Bits of fieldMask.
    enum TField : uint16_t {
        eFieldYear = 0x001,
        eFieldMonth = 0x002,
        eFieldDay = 0x004,
        eFieldHour = 0x008,
        eFieldMinute = 0x010,
        eFieldSecond = 0x020,
        eFieldMillisecond = 0x040,
        eFieldOffsetHours = 0x080,
        eFieldOffsetMinutes = 0x100,
        eFieldDayOfWeek = 0x200,
        eFieldsOffset = 0x180,
        // What the system passes when it fills a date from a time.
        eFieldsFromTime = 0x3BF,
    };

    int16_t year = 0;
    int16_t month = 0;       // 1 to 12
    int16_t day = 0;         // 1 to 31
    int16_t hour = 0;        // 0 to 23
    int16_t minute = 0;
    int16_t second = 0;
    int16_t millisecond = 0; // 0 to 999
    int16_t offset = 0;      // minutes east of UTC
    int16_t dayOfWeek = 0;   // 1 Sunday to 7 Saturday, 0 unknown
    uint16_t fieldMask = 0;

    constexpr CDate() noexcept = default;
    // -1 for any argument after the year means not given; an offset of -1
    // takes the local zone's current offset without marking it as given.
    explicit CDate(int16_t nYear, int16_t nMonth = -1, int16_t nDay = -1, int16_t nHour = -1, int16_t nMinute = -1,
                   int16_t nSecond = -1, int16_t nMillisecond = -1, int16_t nOffset = -1) noexcept
    {
        Set(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond, nOffset);
    }

    bool Set(int16_t nYear, int16_t nMonth = -1, int16_t nDay = -1, int16_t nHour = -1, int16_t nMinute = -1,
             int16_t nSecond = -1, int16_t nMillisecond = -1, int16_t nOffset = -1) noexcept;

    // Parses 8-bit (char) or UTF-16 (unsigned short) text; true when a date
    // was read. The parse is lenient: *pConforming (when given) tells whether
    // the text keeps to the strict form of eFormat. On failure the fields read
    // so far stay. eDateRFC1123 is never read.
    template <class C>
    bool Set(C const* pText, TStringFormat eFormat, bool* pConforming = nullptr) noexcept;

    // Writes the date with its terminator; returns the characters written
    // including the terminator, 0 when the buffer is too small, and the size
    // needed for a null buffer or a size of 0.
    template <class C>
    size_t ToString(C* pBuffer, size_t nSize, TStringFormat eFormat) const noexcept;

    bool SetInvalid() noexcept;
    // Any of year, month, day, hour, minute, second or offset non-zero, every field in
    // its calendar range and the offset less than a day.
    bool IsValid() const noexcept;

    // From a time (null: now), keeping the fields of nMask; the millisecond
    // field is left as it is. False when the time cannot be broken down.
    bool SetUTC(CTime const* pTime = nullptr, uint16_t nMask = eFieldsFromTime) noexcept;
    bool SetLocalTime(CTime const* pTime = nullptr, uint16_t nMask = eFieldsFromTime) noexcept;

    // Year to second read as UTC, less the offset; milliseconds dropped.
    CTime GetTime() const noexcept;
    bool ToUTC() noexcept;
    // The local zone's offset from UTC in seconds at a time (null: now);
    // *pLocalTime receives that time plus the offset.
    static int GetLocalUTCOffset(CTime const* pTime = nullptr, CTime* pLocalTime = nullptr) noexcept;
    void SetDayOfWeek() noexcept;

    // Dates compare as the points in time they denote.
    bool operator==(CDate const& other) const noexcept { return GetTime() == other.GetTime(); }
    std::strong_ordering operator<=>(CDate const& other) const noexcept { return GetTime() <=> other.GetTime(); }
};

extern template bool CDate::Set<char>(char const*, TStringFormat, bool*) noexcept;
extern template bool CDate::Set<unsigned short>(unsigned short const*, TStringFormat, bool*) noexcept;
extern template size_t CDate::ToString<char>(char*, size_t, TStringFormat) const noexcept;
extern template size_t CDate::ToString<unsigned short>(unsigned short*, size_t, TStringFormat) const noexcept;

// Accumulates processor time (the POSIX clock) across start and stop pairs.
class CStopWatch {
public:
    CStopWatch() noexcept = default;
    virtual ~CStopWatch() = default;

    bool Start() noexcept;
    bool Stop() noexcept;
    // Clears the total; a running watch goes on from now.
    bool Reset() noexcept;
    double GetSeconds() const noexcept;

private:
    bool m_bRunning = false;
    int64_t m_nTicks = 0;
    int64_t m_nStart = 0;
};

} // namespace RUV
