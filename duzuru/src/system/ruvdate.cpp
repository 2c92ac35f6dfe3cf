#include <duzuru/system/ruvdate.h>

#include <cstdlib>
#include <type_traits>
#include <ctime>

namespace RUV {

namespace {

static_assert(CLOCKS_PER_SEC == 1000000, "stop-watch ticks are microseconds");

constexpr uint16_t kY = CDate::eFieldYear;
constexpr uint16_t kMo = CDate::eFieldMonth;
constexpr uint16_t kD = CDate::eFieldDay;
constexpr uint16_t kH = CDate::eFieldHour;
constexpr uint16_t kMi = CDate::eFieldMinute;
constexpr uint16_t kS = CDate::eFieldSecond;
constexpr uint16_t kMs = CDate::eFieldMillisecond;
constexpr uint16_t kOH = CDate::eFieldOffsetHours;
constexpr uint16_t kOM = CDate::eFieldOffsetMinutes;
constexpr uint16_t kDow = CDate::eFieldDayOfWeek;

char const* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
char const* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int64_t FloorDiv(int64_t a, int64_t b) noexcept
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date. Months outside 1 to 12
// and days beyond the month carry over as in the C library's normalisation.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) noexcept
{
    y += FloorDiv(m - 1, 12);
    m = m - 1 - FloorDiv(m - 1, 12) * 12 + 1;
    y -= m <= 2;
    int64_t const era = FloorDiv(y, 400);
    int64_t const yoe = y - era * 400;
    int64_t const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    int64_t const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (d - 1);
}

// 0 Sunday to 6 Saturday.
int WeekdayOf(int64_t nDays) noexcept
{
    int64_t const w = (nDays + 4) % 7; // 1970-01-01 was a Thursday
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// The local zone's offset at t in seconds, as the local breakdown states it. Not through
// mktime: that re-reads the zone's settings on every call, which threads must not share.
bool LocalOffsetAt(time_t t, int& nSeconds) noexcept
{
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr)
        return false;
    // No zone is a day or more from UTC.
    if (local.tm_gmtoff <= -86400 || local.tm_gmtoff >= 86400)
        return false;
    nSeconds = static_cast<int>(local.tm_gmtoff);
    return true;
}

int16_t CurrentLocalOffsetMinutes() noexcept
{
    int n = 0;
    LocalOffsetAt(time(nullptr), n);
    return static_cast<int16_t>(n / 60);
}

bool FitsInt16(int64_t v) noexcept
{
    return v >= -32768 && v <= 32767;
}

// ---------------------------------------------------------------------------
// Reading

template <class C>
class CReader {
public:
    explicit CReader(C const* p) noexcept : m_p(p) {}

    // The current unit as an unsigned value; 0 at the end.
    uint32_t Peek(size_t n = 0) const noexcept { return static_cast<std::make_unsigned_t<C>>(m_p[n]); }
    void Skip() noexcept { ++m_p; }
    void SkipBlanks() noexcept
    {
        while (IsBlank(Peek()))
            ++m_p;
    }
    static bool IsBlank(uint32_t c) noexcept { return c == 32 || (c >= 9 && c <= 13); }
    static bool IsDigit(uint32_t c) noexcept { return c >= '0' && c <= '9'; }

    // Exactly n digits, consumed only when all are there. The terminator is
    // not a digit, so this never reads past it.
    bool Digits(int n, int& nValue) noexcept
    {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t const c = Peek(static_cast<size_t>(i));
            if (!IsDigit(c))
                return false;
            v = v * 10 + static_cast<int>(c - '0');
        }
        m_p += n;
        nValue = v;
        return true;
    }

private:
    C const* m_p;
};

enum class TLast { eYear, eMonth, eDay, eHour, eMinute, eSecond, eMillisecond };

// ---------------------------------------------------------------------------
// Writing

class CWriter {
public:
    void Put(char c) noexcept
    {
        if (m_n < sizeof(m_text) - 1)
            m_text[m_n++] = c;
    }
    void Put(char const* s) noexcept
    {
        while (*s)
            Put(*s++);
    }
    // Exactly nDigits decimal digits of |v|, zero-padded.
    void Number(int v, int nDigits) noexcept
    {
        unsigned u = static_cast<unsigned>(std::abs(v));
        char buf[8];
        for (int i = nDigits - 1; i >= 0; --i) {
            buf[i] = static_cast<char>('0' + u % 10);
            u /= 10;
        }
        for (int i = 0; i < nDigits; ++i)
            Put(buf[i]);
    }
    size_t Length() const noexcept { return m_n; }
    char const* Text() const noexcept { return m_text; }

private:
    char m_text[64] = {};
    size_t m_n = 0;
};

void Compose(CDate const& date, CDate::TStringFormat eFormat, CWriter& w) noexcept
{
    if (eFormat == CDate::eDateRFC1123) {
        int const wd = WeekdayOf(DaysFromCivil(date.year, date.month, date.day));
        w.Put(kWeekdays[wd]);
        w.Put(", ");
        w.Number(date.day, 2);
        w.Put(' ');
        w.Put(date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : "Unk");
        w.Put(' ');
        w.Number(date.year, 4);
        w.Put(' ');
        w.Number(date.hour, 2);
        w.Put(':');
        w.Number(date.minute, 2);
        w.Put(':');
        w.Number(date.second, 2);
        w.Put(' ');
        if (date.offset == 0) {
            w.Put("GMT");
        } else {
            w.Put(date.offset > 0 ? '+' : '-');
            int const a = std::abs(static_cast<int>(date.offset));
            w.Number(a / 60, 2);
            w.Number(a % 60, 2);
        }
        return;
    }

    uint16_t sel = date.fieldMask | kY;
    if (sel & kOM)
        sel |= kOH;
    if (sel & kMs)
        sel |= kS;
    if (sel & kS)
        sel |= kMi;
    if (sel & kMi)
        sel |= kH;
    if (sel & kH)
        sel |= kD;
    if (sel & kD)
        sel |= kMo;

    bool const pdf = eFormat == CDate::eDatePDF;
    bool const spaced = eFormat == CDate::eDateSpaced;
    bool const isoLike = eFormat == CDate::eDateISO8601 || eFormat == CDate::eDateXMP ||
                         eFormat == CDate::eDateXMLSchema;
    bool const separated = isoLike || spaced;

    if (eFormat == CDate::eDateISO8601 || eFormat == CDate::eDateXMP) {
        if (!(sel & kH)) {
            sel &= static_cast<uint16_t>(~(kOH | kOM));
        } else {
            sel |= kOH | kOM;
            if (eFormat == CDate::eDateXMP)
                sel |= kMi;
        }
    } else if (eFormat == CDate::eDateXMLSchema) {
        sel |= kY | kMo | kD | kH | kMi | kS;
        if (sel & (kOH | kOM))
            sel |= kOH | kOM;
    }

    if (pdf)
        w.Put("D:");
    w.Number(date.year, 4);
    if (sel & kMo) {
        if (separated)
            w.Put('-');
        w.Number(date.month, 2);
    }
    if (sel & kD) {
        if (separated)
            w.Put('-');
        w.Number(date.day, 2);
    }
    if (sel & kH) {
        if (isoLike)
            w.Put('T');
        else if (spaced)
            w.Put(' ');
        w.Number(date.hour, 2);
    }
    if (sel & kMi) {
        if (separated)
            w.Put(':');
        w.Number(date.minute, 2);
    }
    if (sel & kS) {
        if (separated)
            w.Put(':');
        w.Number(date.second, 2);
    }
    if ((sel & kMs) && !pdf && (spaced || date.millisecond != 0)) {
        w.Put('.');
        int const ms = std::abs(static_cast<int>(date.millisecond)) % 1000;
        if (spaced) {
            w.Number(ms, 3);
        } else {
            char digits[3] = {static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                              static_cast<char>('0' + ms % 10)};
            int n = 3;
            while (n > 1 && digits[n - 1] == '0')
                --n;
            for (int i = 0; i < n; ++i)
                w.Put(digits[i]);
        }
    }
    if (sel & kOH) {
        if (date.offset == 0) {
            w.Put('Z');
            return;
        }
        int const a = std::abs(static_cast<int>(date.offset));
        w.Put(date.offset > 0 ? '+' : '-');
        w.Number(a / 60, 2);
        if (pdf)
            w.Put('\'');
        if (sel & kOM) {
            if (separated)
                w.Put(':');
            w.Number(a % 60, 2);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CTime

CTime CTime::Now() noexcept
{
    return CTime(static_cast<int64_t>(time(nullptr)));
}

// ---------------------------------------------------------------------------
// CDate

bool CDate::Set(int16_t nYear, int16_t nMonth, int16_t nDay, int16_t nHour, int16_t nMinute, int16_t nSecond,
                int16_t nMillisecond, int16_t nOffset) noexcept
{
    *this = CDate();
    month = 1;
    day = 1;
    year = nYear;
    fieldMask = kY;
    auto take = [this](int16_t v, int16_t& field, uint16_t bit) {
        if (v != -1) {
            field = v;
            fieldMask |= bit;
        }
    };
    take(nMonth, month, kMo);
    take(nDay, day, kD);
    take(nHour, hour, kH);
    take(nMinute, minute, kMi);
    take(nSecond, second, kS);
    take(nMillisecond, millisecond, kMs);
    if (nOffset == -1) {
        offset = CurrentLocalOffsetMinutes();
    } else {
        offset = nOffset;
        fieldMask |= kOH | kOM;
    }
    return true;
}

namespace {
bool FieldsInRange(CDate const& d) noexcept
{
    static constexpr int8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > kDays[d.month - 1])
        return false;
    bool const leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    if (d.month == 2 && d.day == 29 && !leap)
        return false;
    // Second 60 is a leap second, which ISO 8601 and XMP allow.
    return d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 60;
}
} // namespace

template <class C>
bool CDate::Set(C const* pText, TStringFormat eFormat, bool* pConforming) noexcept
{
    *this = CDate();
    if (pText == nullptr || eFormat == eDateRFC1123)
        return false;
    bool unused = true;
    bool& conform = pConforming != nullptr ? *pConforming : unused;
    conform = true;
    month = 1;
    day = 1;

    bool const iso = eFormat == eDateISO8601;
    bool const xmp = eFormat == eDateXMP;
    bool const pdf = eFormat == eDatePDF;
    bool const tiff = eFormat == eDateTIFF;

    CReader<C> r(pText);
    r.SkipBlanks();
    if (r.Peek() == 'D' && r.Peek(1) == ':') {
        r.Skip();
        r.Skip();
        if (iso || xmp)
            conform = false;
    }
    int v = 0;
    if (!r.Digits(4, v))
        return false;
    year = static_cast<int16_t>(v);
    fieldMask = kY;
    TLast last = TLast::eYear;

    // Between two date fields: a digit, "-" (in PDF dates the sign of an
    // offset instead), or with TIFF ":" or ".".
    auto dateSeparator = [&]() {
        uint32_t const c = r.Peek();
        if (CReader<C>::IsDigit(c)) {
            if (xmp)
                conform = false;
            return true;
        }
        if (c == '-' && !pdf) {
            r.Skip();
            return true;
        }
        if ((c == ':' || c == '.') && tiff) {
            r.Skip();
            return true;
        }
        return false;
    };

    // Between two time fields: a digit, or ":" (which PDF dates leave out).
    auto timeSeparator = [&]() {
        uint32_t const c = r.Peek();
        if (CReader<C>::IsDigit(c)) {
            if (xmp)
                conform = false;
            return true;
        }
        if (c == ':') {
            r.Skip();
            if (pdf)
                conform = false;
            return true;
        }
        return false;
    };

    do {
        if (!dateSeparator())
            break;
        if (!r.Digits(2, v))
            return false;
        month = static_cast<int16_t>(v);
        fieldMask |= kMo;
        last = TLast::eMonth;

        if (!dateSeparator())
            break;
        if (!r.Digits(2, v))
            return false;
        day = static_cast<int16_t>(v);
        fieldMask |= kD;
        last = TLast::eDay;

        uint32_t c = r.Peek();
        if (CReader<C>::IsDigit(c)) {
            if (iso || xmp)
                conform = false;
        } else if (c == 'T') {
            r.Skip();
            if (pdf)
                conform = false;
        } else if (tiff && CReader<C>::IsBlank(c)) {
            r.Skip();
        } else if (eFormat == eDateSpaced && CReader<C>::IsBlank(c) && CReader<C>::IsDigit(r.Peek(1))) {
            // The spaced form's own separator; without this it could not
            // read back what it writes.
            r.Skip();
        } else {
            break;
        }
        if (!r.Digits(2, v))
            return false;
        hour = static_cast<int16_t>(v);
        fieldMask |= kH;
        last = TLast::eHour;

        if (!timeSeparator()) {
            if (xmp)
                conform = false; // XMP requires the minutes after the hour
            break;
        }
        if (!r.Digits(2, v))
            return false;
        minute = static_cast<int16_t>(v);
        fieldMask |= kMi;
        last = TLast::eMinute;

        if (!timeSeparator())
            break;
        if (!r.Digits(2, v))
            return false;
        second = static_cast<int16_t>(v);
        fieldMask |= kS;
        last = TLast::eSecond;

        if (r.Peek() == '.') {
            r.Skip();
            if (pdf)
                conform = false;
            int ms = 0;
            int n = 0;
            for (; n < 3 && CReader<C>::IsDigit(r.Peek()); ++n) {
                ms = ms * 10 + static_cast<int>(r.Peek() - '0');
                r.Skip();
            }
            while (CReader<C>::IsDigit(r.Peek()))
                r.Skip();
            static int const kScale[4] = {0, 100, 10, 1};
            millisecond = static_cast<int16_t>(ms * kScale[n]);
            fieldMask |= kMs;
            last = TLast::eMillisecond;
        }
    } while (false);

    bool const afterTime = last >= TLast::eHour;
    uint32_t const c = r.Peek();
    if (c == 0 || CReader<C>::IsBlank(c)) {
        if (afterTime && xmp)
            conform = false;
        offset = CurrentLocalOffsetMinutes();
    } else {
        if (xmp && !afterTime)
            conform = false;
        if (c == 'Z') {
            r.Skip();
            offset = 0;
            fieldMask |= kOH | kOM;
        } else {
            int const sign = c == '-' ? -1 : 1;
            if (c == '+' || c == '-')
                r.Skip();
            else
                conform = false;
            int hours = 0;
            if (!r.Digits(2, hours))
                return false;
            fieldMask |= kOH;
            offset = static_cast<int16_t>(sign * hours * 60);
            bool apostrophe = false;
            if (r.Peek() == '\'') {
                r.Skip();
                apostrophe = true;
                if (iso || xmp)
                    conform = false;
            } else if (pdf) {
                conform = false;
            }
            int minutes = 0;
            bool haveMinutes = false;
            if (r.Digits(2, minutes)) {
                haveMinutes = true;
                if (!apostrophe && (iso || xmp))
                    conform = false;
            } else if (r.Peek() == ':') {
                r.Skip();
                if (pdf)
                    conform = false;
                if (!r.Digits(2, minutes))
                    return false;
                haveMinutes = true;
            }
            if (haveMinutes) {
                fieldMask |= kOM;
                if (r.Peek() == '\'') {
                    r.Skip();
                    if (iso || xmp)
                        conform = false;
                }
            }
            if (hours > 23 || minutes > 59)
                conform = false;
            offset = static_cast<int16_t>(sign * (hours * 60 + minutes));
        }
    }

    r.SkipBlanks();
    if (r.Peek() != 0)
        conform = false;
    // The parse stays lenient, but a date no calendar has does not conform to any format.
    if (!FieldsInRange(*this))
        conform = false;
    return true;
}

template <class C>
size_t CDate::ToString(C* pBuffer, size_t nSize, TStringFormat eFormat) const noexcept
{
    CWriter w;
    Compose(*this, eFormat, w);
    size_t const n = w.Length();
    if (pBuffer == nullptr || nSize == 0)
        return n + 1;
    char const* text = w.Text();
    size_t const fit = n < nSize ? n : nSize - 1;
    for (size_t i = 0; i < fit; ++i)
        pBuffer[i] = static_cast<C>(static_cast<unsigned char>(text[i]));
    pBuffer[fit] = 0;
    return fit == n ? n + 1 : 0;
}

template bool CDate::Set<char>(char const*, TStringFormat, bool*) noexcept;
template bool CDate::Set<unsigned short>(unsigned short const*, TStringFormat, bool*) noexcept;
template size_t CDate::ToString<char>(char*, size_t, TStringFormat) const noexcept;
template size_t CDate::ToString<unsigned short>(unsigned short*, size_t, TStringFormat) const noexcept;

bool CDate::SetInvalid() noexcept
{
    *this = CDate();
    return true;
}

bool CDate::IsValid() const noexcept
{
    bool const bSet = year != 0 || month != 0 || day != 0 || hour != 0 || minute != 0 || second != 0 || offset != 0;
    // A date no calendar has (month 13, 31 April, hour 24) or an offset of a day or more
    // is no date: callers renew or refuse it.
    return bSet && FieldsInRange(*this) && offset > -24 * 60 && offset < 24 * 60;
}

CTime CDate::GetTime() const noexcept
{
    int64_t const days = DaysFromCivil(year, month, day);
    return CTime(days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second - int64_t{offset} * 60);
}

bool CDate::SetUTC(CTime const* pTime, uint16_t nMask) noexcept
{
    time_t const t = static_cast<time_t>(pTime != nullptr ? pTime->GetSeconds() : CTime::Now().GetSeconds());
    struct tm u {};
    if (gmtime_r(&t, &u) == nullptr || !FitsInt16(int64_t{u.tm_year} + 1900))
        return false;
    year = static_cast<int16_t>((nMask & kY) ? u.tm_year + 1900 : 0);
    month = static_cast<int16_t>((nMask & kMo) ? u.tm_mon + 1 : 1);
    day = static_cast<int16_t>((nMask & kD) ? u.tm_mday : 1);
    hour = static_cast<int16_t>((nMask & kH) ? u.tm_hour : 0);
    minute = static_cast<int16_t>((nMask & kMi) ? u.tm_min : 0);
    second = static_cast<int16_t>((nMask & kS) ? u.tm_sec : 0);
    offset = 0;
    dayOfWeek = static_cast<int16_t>((nMask & kDow) ? u.tm_wday + 1 : 0);
    fieldMask = static_cast<uint16_t>(nMask & ~kMs);
    return true;
}

bool CDate::SetLocalTime(CTime const* pTime, uint16_t nMask) noexcept
{
    CTime const t = pTime != nullptr ? *pTime : CTime::Now();
    if (!SetUTC(&t, eFieldsFromTime))
        return false;
    time_t const tt = static_cast<time_t>(t.GetSeconds());
    struct tm l {};
    if (localtime_r(&tt, &l) == nullptr || !FitsInt16(int64_t{l.tm_year} + 1900))
        return false;
    if (nMask & kY)
        year = static_cast<int16_t>(l.tm_year + 1900);
    month = static_cast<int16_t>((nMask & kMo) ? l.tm_mon + 1 : 1);
    day = static_cast<int16_t>((nMask & kD) ? l.tm_mday : 1);
    hour = static_cast<int16_t>((nMask & kH) ? l.tm_hour : 0);
    minute = static_cast<int16_t>((nMask & kMi) ? l.tm_min : 0);
    second = static_cast<int16_t>((nMask & kS) ? l.tm_sec : 0);
    offset = 0;
    if (nMask & (kOH | kOM)) {
        int n = 0;
        LocalOffsetAt(tt, n);
        offset = static_cast<int16_t>(n / 60);
    }
    dayOfWeek = static_cast<int16_t>((nMask & kDow) ? l.tm_wday + 1 : 0);
    fieldMask = static_cast<uint16_t>(nMask & ~kMs);
    return true;
}

bool CDate::ToUTC() noexcept
{
    // SetUTC leaves the milliseconds as they are and clears their bit.
    CTime const t = GetTime();
    return SetUTC(&t, eFieldsFromTime);
}

int CDate::GetLocalUTCOffset(CTime const* pTime, CTime* pLocalTime) noexcept
{
    CTime const t = pTime != nullptr ? *pTime : CTime::Now();
    int n = 0;
    LocalOffsetAt(static_cast<time_t>(t.GetSeconds()), n);
    if (pLocalTime != nullptr)
        *pLocalTime = CTime(t.GetSeconds() + n);
    return n;
}

void CDate::SetDayOfWeek() noexcept
{
    dayOfWeek = static_cast<int16_t>(WeekdayOf(DaysFromCivil(year, month, day)) + 1);
}

// ---------------------------------------------------------------------------
// CStopWatch

bool CStopWatch::Start() noexcept
{
    m_bRunning = true;
    m_nStart = static_cast<int64_t>(clock());
    return true;
}

bool CStopWatch::Stop() noexcept
{
    // Stopping a stopped watch must not count the time since its last start twice.
    if (m_bRunning)
        m_nTicks += static_cast<int64_t>(clock()) - m_nStart;
    m_bRunning = false;
    return true;
}

bool CStopWatch::Reset() noexcept
{
    m_nTicks = 0;
    // A start of 0 would count all processor time the process has used.
    m_nStart = m_bRunning ? static_cast<int64_t>(clock()) : 0;
    return true;
}

double CStopWatch::GetSeconds() const noexcept
{
    int64_t ticks = m_nTicks;
    if (m_bRunning)
        ticks += static_cast<int64_t>(clock()) - m_nStart;
    return static_cast<double>(ticks) / 1000000.0;
}

} // namespace RUV
