/*
 * Tests how CDate reads, writes, compares and converts dates, with smaller checks of CTime,
 * CTimeDiff and CStopWatch. Hand-made tables hold the expected fields and texts, and the parse and
 * write tables run through both the 8-bit and the 16-bit overloads. The output of a Python script,
 * fetched once through OracleLines, is a second and independent source of instants, offsets and
 * texts. The time zone is state of the whole process, kept in TZ, so the tests that change it
 * derive from ZoneTest, which restores the old value when they end.
 */
#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>
#include <vorlex_test_env.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using RUV::CDate;
using RUV::CStopWatch;
using RUV::CTime;
using RUV::CTimeDiff;
using Fmt = RUV::CDate::TStringFormat;

namespace {

// The values also serve as indexes into the eight texts per date in the write table, so each has
// to lie between 0 and 7.
constexpr Fmt kAllFormats[] = {CDate::eDateCompact,   CDate::eDateISO8601, CDate::eDateXMP,
                               CDate::eDatePDF,       CDate::eDateXMLSchema, CDate::eDateSpaced,
                               CDate::eDateRFC1123,   CDate::eDateTIFF};

// Widens each byte to one 16-bit unit and appends the zero unit that ends the text for the wide
// overload of Set.
std::vector<unsigned short> Wide(std::string const& s)
{
    std::vector<unsigned short> w;
    // Going through unsigned char keeps bytes from 0x80 up positive; a signed char of 0xB2 would
    // widen to 0xFFB2.
    for (unsigned char c : s)
        w.push_back(c);
    w.push_back(0);
    return w;
}

// ToString counts the terminator in its result, so the text has n - 1 characters. A result of 0
// means failure: it is recorded here and gives an empty string instead of letting n - 1 wrap
// around.
std::string Write(CDate const& d, Fmt f)
{
    char buf[80];
    size_t const n = d.ToString(buf, sizeof buf, f);
    EXPECT_GT(n, 0u);
    return n ? std::string(buf, n - 1) : std::string();
}

std::string WriteWide(CDate const& d, Fmt f)
{
    unsigned short buf[80];
    size_t const n = d.ToString(buf, 80, f);
    std::string out;
    // Leaves out the terminator that n counts: for n = 5 the units 0 to 3 are copied.
    for (size_t i = 0; i + 1 < n; ++i)
        out.push_back(static_cast<char>(buf[i]));
    EXPECT_EQ(buf[n - 1], 0);
    return out;
}

// Sets TZ for one test and puts the old value back afterwards.
class ZoneTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string because a later setenv may invalidate the pointer from
        // getenv. Whether TZ existed is kept apart, since an empty TZ and an unset TZ select
        // different zones.
        char const* old = std::getenv("TZ");
        m_hadTZ = old != nullptr;
        if (old)
            m_oldTZ = old;
    }
    void TearDown() override
    {
        if (m_hadTZ)
            setenv("TZ", m_oldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library take in the restored value, so that the next test does not run in
        // this one's zone.
        tzset();
    }
    // A zone name without data raises no error in the C library, so the presence of the zone file
    // is checked on disk before the name is used.
    static bool HaveZone(std::string const& zone)
    {
        return std::filesystem::exists("/usr/share/zoneinfo/" + zone);
    }
    static void Zone(std::string const& zone)
    {
        setenv("TZ", zone.c_str(), 1);
        // Changing the variable alone does not refresh the zone data the C library has already
        // loaded.
        tzset();
    }
    void RequireZone(std::string const& zone)
    {
        if (!HaveZone(zone))
            GTEST_SKIP() << "no time-zone data for " << zone;
        Zone(zone);
    }

private:
    bool m_hadTZ = false;
    std::string m_oldTZ;
};

// Lines of ruvdate_oracle.py (datetime, email.utils and date(1)).
std::vector<std::string> const& OracleLines()
{
    // A static initialised by a lambda runs the script once per process, on first use; both oracle
    // tests then share the same lines.
    static std::vector<std::string> const lines = [] {
        std::vector<std::string> out;
        std::string const script = vorlex_test::SourceDir() + "/ruvdate_oracle.py";
        std::string const cmd = "python3 '" + script + "'";
        FILE* p = popen(cmd.c_str(), "r");
        // An empty list does not pass unnoticed: each oracle test demands a minimum number of
        // checked lines.
        if (!p)
            return out;
        // fgets takes at most 511 characters at a time, so a longer script line would arrive as
        // two entries.
        char line[512];
        while (fgets(line, sizeof line, p)) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            out.push_back(s);
        }
        // The exit status is checked as well, because a script that stops halfway still leaves
        // plausible lines behind. The failure is charged to whichever test asks for the lines
        // first.
        EXPECT_EQ(pclose(p), 0) << cmd;
        return out;
    }();
    return lines;
}

std::string ZoneZ(std::string s)
{
    // Python writes a zero offset as +00:00, the date writer as Z.
    auto const pos = s.rfind("+00:00");
    // Only an offset at the very end is replaced: "15:30:00+00:00" becomes "15:30:00Z", and a text
    // with another offset is returned as it is.
    if (pos != std::string::npos && pos + 6 == s.size())
        s = s.substr(0, pos) + "Z";
    return s;
}

// Offsets are held in 16-bit fields, which cannot reach 99999, so the marker never equals a real
// one.
constexpr int kLocal = 99999; // "the local zone's current offset"

} // namespace

// ---------------------------------------------------------------------------

class DateParse : public ZoneTest {};

// Each row gives a text, the format it is read as, and the complete state expected afterwards.
// Reading and conforming are separate results: "D:20231224153000+05" is read as PDF with offset
// 300 but does not conform, while "2023-1" fails as ISO 8601 with conform still true and only the
// year kept.
TEST_F(DateParse, Table)
{
    RequireZone("Asia/Kolkata");
    // GetLocalUTCOffset returns seconds and the offset field holds minutes: 19800 / 60 = 330.
    // Kolkata has no summer time, so the value does not depend on the day the test runs.
    int const local = CDate::GetLocalUTCOffset() / 60;
    ASSERT_EQ(local, 330);

    // Fields that were not read keep defaults: month and day 1, the times 0. The offset is in
    // minutes; a text without a zone gets kLocal when it is read successfully, but 0 when reading
    // fails before any offset.
    struct Case {
        char const* text;
        Fmt fmt;
        bool ok;
        bool conform;
        int y, mo, d, h, mi, s, ms, off;
        // One bit per field read, from year 0x001 through month, day, hour, minute and second to
        // millisecond 0x040, then offset hours 0x080 and offset minutes 0x100. A full time with
        // zone but no fraction gives 0x03F + 0x080 + 0x100 = 0x1BF; "+01" without minutes gives
        // 0x0BF. "2023-12-24" read as PDF gives 0x081, because "-12" after the year is taken as an
        // offset of -720 minutes.
        unsigned mask;
    } const cases[] = {
        // PDF
        {"D:2023", CDate::eDatePDF, true, true, 2023, 1, 1, 0, 0, 0, 0, kLocal, 0x001},
        {"D:20231224153000+01'00'", CDate::eDatePDF, true, true, 2023, 12, 24, 15, 30, 0, 0, 60, 0x1BF},
        {"D:20231224153000-05'00", CDate::eDatePDF, true, true, 2023, 12, 24, 15, 30, 0, 0, -300, 0x1BF},
        {"D:20231224153000Z", CDate::eDatePDF, true, true, 2023, 12, 24, 15, 30, 0, 0, 0, 0x1BF},
        {"D:20231224153000", CDate::eDatePDF, true, true, 2023, 12, 24, 15, 30, 0, 0, kLocal, 0x03F},
        {"20231224153000Z", CDate::eDatePDF, true, true, 2023, 12, 24, 15, 30, 0, 0, 0, 0x1BF},
        {"D:20231224153000+05", CDate::eDatePDF, true, false, 2023, 12, 24, 15, 30, 0, 0, 300, 0x0BF},
        {"D:20231224153000+05:30", CDate::eDatePDF, true, false, 2023, 12, 24, 15, 30, 0, 0, 330, 0x1BF},
        {"2023-12-24", CDate::eDatePDF, true, false, 2023, 1, 1, 0, 0, 0, 0, -720, 0x081},
        {"D:20231224T153000", CDate::eDatePDF, true, false, 2023, 12, 24, 15, 30, 0, 0, kLocal, 0x03F},
        {"D:202312241530:00", CDate::eDatePDF, true, false, 2023, 12, 24, 15, 30, 0, 0, kLocal, 0x03F},
        {"D:20231224153000.5Z", CDate::eDatePDF, true, false, 2023, 12, 24, 15, 30, 0, 500, 0, 0x1FF},
        {"D:2023122415", CDate::eDatePDF, true, true, 2023, 12, 24, 15, 0, 0, 0, kLocal, 0x00F},
        {" \t D:2023  ", CDate::eDatePDF, true, true, 2023, 1, 1, 0, 0, 0, 0, kLocal, 0x001},
        {"D:2023 x", CDate::eDatePDF, true, false, 2023, 1, 1, 0, 0, 0, 0, kLocal, 0x001},
        // ISO 8601
        {"2023-12-24", CDate::eDateISO8601, true, true, 2023, 12, 24, 0, 0, 0, 0, kLocal, 0x007},
        {"2023-12-24T15:30:00.5+05:30", CDate::eDateISO8601, true, true, 2023, 12, 24, 15, 30, 0, 500, 330, 0x1FF},
        {"2023-12-24T15:30:00.123456-08:00", CDate::eDateISO8601, true, true, 2023, 12, 24, 15, 30, 0, 123, -480, 0x1FF},
        {"2023-12-24T15:30:00.05Z", CDate::eDateISO8601, true, true, 2023, 12, 24, 15, 30, 0, 50, 0, 0x1FF},
        {"2023-12-24T15:30:00.Z", CDate::eDateISO8601, true, true, 2023, 12, 24, 15, 30, 0, 0, 0, 0x1FF},
        {"2023-12-24T15:30:00+0100", CDate::eDateISO8601, true, false, 2023, 12, 24, 15, 30, 0, 0, 60, 0x1BF},
        {"2023-12-24T15:30:00+01", CDate::eDateISO8601, true, true, 2023, 12, 24, 15, 30, 0, 0, 60, 0x0BF},
        {"2023-12-24T15:30:00+01'00'", CDate::eDateISO8601, true, false, 2023, 12, 24, 15, 30, 0, 0, 60, 0x1BF},
        {"D:2023-12-24", CDate::eDateISO8601, true, false, 2023, 12, 24, 0, 0, 0, 0, kLocal, 0x007},
        {"2023-12-24 15:30", CDate::eDateISO8601, true, false, 2023, 12, 24, 0, 0, 0, 0, kLocal, 0x007},
        {"20231224T1530", CDate::eDateISO8601, true, true, 2023, 12, 24, 15, 30, 0, 0, kLocal, 0x01F},
        {"2023Z", CDate::eDateISO8601, true, true, 2023, 1, 1, 0, 0, 0, 0, 0, 0x181},
        // XMP
        {"2023-12-24T15:30:00Z", CDate::eDateXMP, true, true, 2023, 12, 24, 15, 30, 0, 0, 0, 0x1BF},
        {"2023-12-24T15:30+01:00", CDate::eDateXMP, true, true, 2023, 12, 24, 15, 30, 0, 0, 60, 0x19F},
        {"2023-12-24T15", CDate::eDateXMP, true, false, 2023, 12, 24, 15, 0, 0, 0, kLocal, 0x00F},
        {"2023-12-24T15:30", CDate::eDateXMP, true, false, 2023, 12, 24, 15, 30, 0, 0, kLocal, 0x01F},
        {"2023-12-24T15Z", CDate::eDateXMP, true, false, 2023, 12, 24, 15, 0, 0, 0, 0, 0x18F},
        {"2023-12-24", CDate::eDateXMP, true, true, 2023, 12, 24, 0, 0, 0, 0, kLocal, 0x007},
        {"2023-12", CDate::eDateXMP, true, true, 2023, 12, 1, 0, 0, 0, 0, kLocal, 0x003},
        {"20231224", CDate::eDateXMP, true, false, 2023, 12, 24, 0, 0, 0, 0, kLocal, 0x007},
        {"2023-12-24Z", CDate::eDateXMP, true, false, 2023, 12, 24, 0, 0, 0, 0, 0, 0x187},
        {"D:2023-12-24T15:30:00Z", CDate::eDateXMP, true, false, 2023, 12, 24, 15, 30, 0, 0, 0, 0x1BF},
        {"2023-12-24T15:30:00+01'00", CDate::eDateXMP, true, false, 2023, 12, 24, 15, 30, 0, 0, 60, 0x1BF},
        // XML Schema, compact, spaced
        {"2023-12-24T15:30:00-03:30", CDate::eDateXMLSchema, true, true, 2023, 12, 24, 15, 30, 0, 0, -210, 0x1BF},
        {"20231224153000.5+0130", CDate::eDateCompact, true, true, 2023, 12, 24, 15, 30, 0, 500, 90, 0x1FF},
        {"2023-12-24 15:30:00.250+01:00", CDate::eDateSpaced, true, true, 2023, 12, 24, 15, 30, 0, 250, 60, 0x1FF},
        {"2023-12-24  ", CDate::eDateSpaced, true, true, 2023, 12, 24, 0, 0, 0, 0, kLocal, 0x007},
        // TIFF
        {"2023:12:24 15:30:00", CDate::eDateTIFF, true, true, 2023, 12, 24, 15, 30, 0, 0, kLocal, 0x03F},
        {"2023.12.24 15:30:00", CDate::eDateTIFF, true, true, 2023, 12, 24, 15, 30, 0, 0, kLocal, 0x03F},
        {"2023:12:24", CDate::eDateTIFF, true, true, 2023, 12, 24, 0, 0, 0, 0, kLocal, 0x007},
        // Dates no calendar has are read but do not conform.
        {"2024-13-45", CDate::eDateXMP, true, false, 2024, 13, 45, 0, 0, 0, 0, kLocal, 0x007},
        {"2023-02-29", CDate::eDateISO8601, true, false, 2023, 2, 29, 0, 0, 0, 0, kLocal, 0x007},
        {"2024-02-29", CDate::eDateISO8601, true, true, 2024, 2, 29, 0, 0, 0, 0, kLocal, 0x007},
        {"2024-04-31", CDate::eDateXMP, true, false, 2024, 4, 31, 0, 0, 0, 0, kLocal, 0x007},
        {"2023-12-24T24:00:00Z", CDate::eDateXMP, true, false, 2023, 12, 24, 24, 0, 0, 0, 0, 0x1BF},
        {"2023-12-24T23:59:60Z", CDate::eDateXMP, true, true, 2023, 12, 24, 23, 59, 60, 0, 0, 0x1BF},
        {"D:20231224153000+25'00'", CDate::eDatePDF, true, false, 2023, 12, 24, 15, 30, 0, 0, 1500, 0x1BF},
        {"D:20231224153000+01'75'", CDate::eDatePDF, true, false, 2023, 12, 24, 15, 30, 0, 0, 135, 0x1BF},
        // Failures keep what was read.
        {"", CDate::eDatePDF, false, true, 0, 1, 1, 0, 0, 0, 0, 0, 0x000},
        {"   ", CDate::eDateISO8601, false, true, 0, 1, 1, 0, 0, 0, 0, 0, 0x000},
        {"D:", CDate::eDatePDF, false, true, 0, 1, 1, 0, 0, 0, 0, 0, 0x000},
        {"202", CDate::eDateISO8601, false, true, 0, 1, 1, 0, 0, 0, 0, 0, 0x000},
        {"2023-1", CDate::eDateISO8601, false, true, 2023, 1, 1, 0, 0, 0, 0, 0, 0x001},
        {"2023-12-2", CDate::eDateISO8601, false, true, 2023, 12, 1, 0, 0, 0, 0, 0, 0x003},
        {"2023-12-24T1", CDate::eDateISO8601, false, true, 2023, 12, 24, 0, 0, 0, 0, 0, 0x007},
        {"2023-12-24T15:3", CDate::eDateISO8601, false, true, 2023, 12, 24, 15, 0, 0, 0, 0, 0x00F},
        {"2023-12-24T15:30:0", CDate::eDateISO8601, false, true, 2023, 12, 24, 15, 30, 0, 0, 0, 0x01F},
        {"2023-12-24T15:30:00+1", CDate::eDateISO8601, false, true, 2023, 12, 24, 15, 30, 0, 0, 0, 0x03F},
        {"2023-12-24T15:30:00+01:", CDate::eDateISO8601, false, true, 2023, 12, 24, 15, 30, 0, 0, 60, 0x0BF},
        {"2023-12-24T15:30:00+01:3", CDate::eDateISO8601, false, true, 2023, 12, 24, 15, 30, 0, 0, 60, 0x0BF},
        {"D:20231224153000x", CDate::eDatePDF, false, false, 2023, 12, 24, 15, 30, 0, 0, 0, 0x03F},
        {"2023:12:24", CDate::eDateISO8601, false, false, 2023, 1, 1, 0, 0, 0, 0, 0, 0x001},
        {"2023:12:24 1", CDate::eDateTIFF, false, true, 2023, 12, 24, 0, 0, 0, 0, 0, 0x007},
        {"Sun, 24 Dec 2023 15:30:00 GMT", CDate::eDateISO8601, false, true, 0, 1, 1, 0, 0, 0, 0, 0, 0x000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" format " << c.fmt);
        for (bool wide : {false, true}) {
            CDate d;
            // Starts as the opposite of the expected value, so a Set that leaves the flag alone
            // fails the row.
            bool conform = !c.conform;
            // The temporary vector from Wide lives until the end of this full expression, which
            // covers the whole call of Set.
            bool const ok = wide ? d.Set(Wide(c.text).data(), c.fmt, &conform) : d.Set(c.text, c.fmt, &conform);
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(conform, c.conform);
            EXPECT_EQ(d.year, c.y);
            EXPECT_EQ(d.month, c.mo);
            EXPECT_EQ(d.day, c.d);
            EXPECT_EQ(d.hour, c.h);
            EXPECT_EQ(d.minute, c.mi);
            EXPECT_EQ(d.second, c.s);
            EXPECT_EQ(d.millisecond, c.ms);
            // The field has to hold the real 330 minutes, even though the mask shows no offset
            // bits for such a row.
            EXPECT_EQ(d.offset, c.off == kLocal ? local : c.off);
            EXPECT_EQ(d.fieldMask, c.mask);
            // Reading does not work out the weekday; that takes a separate SetDayOfWeek.
            EXPECT_EQ(d.dayOfWeek, 0);
        }
    }
}

TEST(DateParseOnly, NullTextRFC1123AndWideUnits)
{
    // Starts from a valid date, so the checks below prove that a refused text clears the old
    // value.
    CDate d(2020, 1, 2, 3, 4, 5, 6, 7);
    bool conform = false;
    EXPECT_FALSE(d.Set(static_cast<char const*>(nullptr), CDate::eDatePDF, &conform));
    EXPECT_FALSE(d.IsValid());
    EXPECT_FALSE(conform); // untouched: no text was looked at
    // RFC 1123 is a form for writing only: Set refuses even a well-formed text and leaves an empty
    // mask.
    EXPECT_FALSE(d.Set("Sun, 24 Dec 2023 15:30:00 GMT", CDate::eDateRFC1123, &conform));
    EXPECT_FALSE(d.Set("2023-12-24", CDate::eDateRFC1123));
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.fieldMask, 0);

    // A non-ASCII minus sign is no offset sign; a high byte is no digit.
    std::vector<unsigned short> w = Wide("2023-12-24T15:30:00x05:00");
    // Index 19 is the "x" right after the 19 characters of date and time. Everything up to the
    // seconds is kept, hence 0x3F.
    w[19] = 0x2212;
    EXPECT_FALSE(d.Set(w.data(), CDate::eDateISO8601));
    EXPECT_EQ(d.fieldMask, 0x3F);
    // Units are not cut to 8 bits: U+FF2D would otherwise read as "-".
    w = Wide("2023-12-24");
    // The low byte of 0xFF2D is 0x2D, the code of "-", so a cut to 8 bits would accept this text.
    w[4] = 0xFF2D;
    EXPECT_FALSE(d.Set(w.data(), CDate::eDateISO8601, &conform));
    EXPECT_FALSE(conform);
    EXPECT_EQ(d.fieldMask, 0x1);
    // The literal is split so that the hex escape ends after B2 and does not take in the digit 2.
    // The byte is superscript two in Latin-1, which some digit tests accept.
    EXPECT_FALSE(d.Set("2023-\xB2" "2", CDate::eDateISO8601));
    EXPECT_EQ(d.fieldMask, 0x1);
    EXPECT_FALSE(d.Set("2023\xFF", CDate::eDateISO8601, &conform));
    EXPECT_FALSE(conform);
}

// ---------------------------------------------------------------------------

class DateWrite : public ZoneTest {};

// Writes eight dates in all eight forms. The zone is fixed because several forms fall back on the
// local offset, here +0530.
TEST_F(DateWrite, Table)
{
    RequireZone("Asia/Kolkata");
    // A millisecond of -1 means none is given, unlike the 0 in zeroMs, which the spaced form
    // writes as ".000".
    CDate const full(2023, 12, 24, 15, 30, 0, -1, 60);
    // No offset is given, so the local one is stored without its mask bits. RFC 1123 writes it
    // anyway; the other forms leave it out for a date without a time.
    CDate const dateOnly(2023, 12, 24);
    // Once there is an hour, ISO 8601 and XMP add the unmarked local offset. XMP also completes
    // the time to 15:00, while ISO 8601 stops at T15.
    CDate const hourOnly(2023, 12, 24, 15);
    CDate const zeroMs(2023, 12, 24, 15, 30, 0, 0, 0);
    // 50 ms is written as ".05", since trailing zeros are dropped, but as ".050" in the spaced
    // form; PDF and RFC 1123 have no fraction. -570 minutes is -09:30.
    CDate const ms50(2023, 12, 24, 15, 30, 0, 50, -570);
    CDate offsetMinutesOnly;
    offsetMinutesOnly.year = 2023;
    offsetMinutesOnly.month = 1;
    offsetMinutesOnly.day = 1;
    offsetMinutesOnly.offset = 60;
    // With only the minutes bit of the offset set, ISO 8601 and XMP end after the year, whereas
    // the compact, PDF and spaced forms write the full +01:00.
    offsetMinutesOnly.fieldMask = CDate::eFieldYear | CDate::eFieldOffsetMinutes;
    CDate noMask = dateOnly;
    // Even with an empty mask the year is written. XML Schema and RFC 1123 need a complete date
    // and take month and day from the fields, mask or not.
    noMask.fieldMask = 0;
    // Values outside the calendar are written as they stand: year 5 is padded to 0005 and month 13
    // is named "Unk". The weekday comes from the carried date, 1 January 0006, a Sunday. The
    // offset -1 means not given, so the local +05:30 applies.
    CDate odd(5, 13, 1, 7, 8, 9, 120, -1);

    struct Case {
        CDate const* date;
        char const* forms[8]; // by format value
    } const cases[] = {
        {&full,
         {"20231224153000+0100", "2023-12-24T15:30:00+01:00", "2023-12-24T15:30:00+01:00", "D:20231224153000+01'00",
          "2023-12-24T15:30:00+01:00", "2023-12-24 15:30:00+01:00", "Sun, 24 Dec 2023 15:30:00 +0100",
          "20231224153000+0100"}},
        {&dateOnly,
         {"20231224", "2023-12-24", "2023-12-24", "D:20231224", "2023-12-24T00:00:00", "2023-12-24",
          "Sun, 24 Dec 2023 00:00:00 +0530", "20231224"}},
        {&hourOnly,
         {"2023122415", "2023-12-24T15+05:30", "2023-12-24T15:00+05:30", "D:2023122415", "2023-12-24T15:00:00",
          "2023-12-24 15", "Sun, 24 Dec 2023 15:00:00 +0530", "2023122415"}},
        {&zeroMs,
         {"20231224153000Z", "2023-12-24T15:30:00Z", "2023-12-24T15:30:00Z", "D:20231224153000Z",
          "2023-12-24T15:30:00Z", "2023-12-24 15:30:00.000Z", "Sun, 24 Dec 2023 15:30:00 GMT", "20231224153000Z"}},
        {&ms50,
         {"20231224153000.05-0930", "2023-12-24T15:30:00.05-09:30", "2023-12-24T15:30:00.05-09:30",
          "D:20231224153000-09'30", "2023-12-24T15:30:00.05-09:30", "2023-12-24 15:30:00.050-09:30",
          "Sun, 24 Dec 2023 15:30:00 -0930", "20231224153000.05-0930"}},
        {&offsetMinutesOnly,
         {"2023+0100", "2023", "2023", "D:2023+01'00", "2023-01-01T00:00:00+01:00", "2023+01:00",
          "Sun, 01 Jan 2023 00:00:00 +0100", "2023+0100"}},
        {&noMask,
         {"2023", "2023", "2023", "D:2023", "2023-12-24T00:00:00", "2023", "Sun, 24 Dec 2023 00:00:00 +0530",
          "2023"}},
        {&odd,
         {"00051301070809.12", "0005-13-01T07:08:09.12+05:30", "0005-13-01T07:08:09.12+05:30", "D:00051301070809",
          "0005-13-01T07:08:09.12", "0005-13-01 07:08:09.120", "Sun, 01 Unk 0005 07:08:09 +0530",
          "00051301070809.12"}},
    };
    for (auto const& c : cases) {
        for (Fmt f : kAllFormats) {
            SCOPED_TRACE(testing::Message() << c.forms[0] << " format " << f);
            EXPECT_EQ(Write(*c.date, f), c.forms[f]);
            EXPECT_EQ(WriteWide(*c.date, f), c.forms[f]);
        }
    }
}

// ToString has three outcomes: the size needed for a null buffer or a size of 0, the size written
// when the text fits, and 0 when it does not. Sizes are in units and include the terminator, so
// these 25 characters need 26.
TEST(DateWriteOnly, BufferSizes)
{
    CDate const d(2023, 12, 24, 15, 30, 0, -1, 60);
    std::string const want = "2023-12-24T15:30:00+01:00";
    size_t const need = want.size() + 1;
    EXPECT_EQ(d.ToString(static_cast<char*>(nullptr), 100, CDate::eDateISO8601), need);
    char buf[64];
    EXPECT_EQ(d.ToString(buf, 0, CDate::eDateISO8601), need);
    EXPECT_EQ(d.ToString(buf, need, CDate::eDateISO8601), need);
    EXPECT_EQ(std::string(buf), want);
    // A buffer one unit short still receives a terminated text, cut to 24 characters; only the
    // result 0 tells it from a complete one.
    EXPECT_EQ(d.ToString(buf, need - 1, CDate::eDateISO8601), 0u);
    EXPECT_EQ(std::string(buf), want.substr(0, want.size() - 1));
    EXPECT_EQ(d.ToString(buf, 1, CDate::eDateISO8601), 0u);
    EXPECT_EQ(buf[0], 0);
    unsigned short w[64];
    // "Sun, 24 Dec 2023 15:30:00 +0100" has 31 characters, so 32 units with the terminator.
    EXPECT_EQ(d.ToString(static_cast<unsigned short*>(nullptr), 0, CDate::eDateRFC1123), 32u);
    EXPECT_EQ(d.ToString(w, 32, CDate::eDateRFC1123), 32u);
    EXPECT_EQ(d.ToString(w, 31, CDate::eDateRFC1123), 0u);
}

// ---------------------------------------------------------------------------

TEST(DateValues, ValidityAndNumbers)
{
    CDate d;
    EXPECT_FALSE(d.IsValid());
    // Milliseconds, weekday and mask do not count towards validity, so setting all three changes
    // nothing.
    d.millisecond = 5;
    d.dayOfWeek = 3;
    d.fieldMask = 0x3FF;
    EXPECT_FALSE(d.IsValid());
    // An offset alone on no calendar day is no date; on a day it is.
    d.offset = 1;
    EXPECT_FALSE(d.IsValid());
    d.month = 1;
    d.day = 1;
    EXPECT_TRUE(d.IsValid());
    struct SField {
        char const* szName;
        int16_t CDate::*pField;
        int16_t nBad;
        int16_t nGood;
    };
    // Each entry pairs the first value past a limit with the last one inside it. Second 60 is
    // allowed for leap seconds, and an offset must stay under a full day: 1439 minutes pass, 1440
    // do not.
    for (SField const& f : {SField{"month 13", &CDate::month, 13, 12}, SField{"month 0", &CDate::month, 0, 1},
                            SField{"day 32", &CDate::day, 32, 31}, SField{"hour 24", &CDate::hour, 24, 23},
                            SField{"minute 60", &CDate::minute, 60, 59}, SField{"second 61", &CDate::second, 61, 60},
                            SField{"offset a day", &CDate::offset, 24 * 60, 23 * 60 + 59}}) {
        SCOPED_TRACE(f.szName);
        CDate date(2024, 1, 1, 0, 0, 0, 0, 0);
        // The pointer to member changes one field of an otherwise valid date, so that field alone
        // decides the result.
        date.*f.pField = f.nBad;
        EXPECT_FALSE(date.IsValid());
        date.*f.pField = f.nGood;
        EXPECT_TRUE(date.IsValid());
    }
    EXPECT_TRUE(d.SetInvalid());
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.fieldMask, 0);

    // -1 marks a number as not given: month falls back to 1 and hour to 0, and their mask bits
    // stay clear. The offset 0 is given and sets both offset bits.
    EXPECT_TRUE(d.Set(2023, -1, 5, -1, 7, -1, -1, 0));
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 5);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 7);
    EXPECT_EQ(d.fieldMask, CDate::eFieldYear | CDate::eFieldDay | CDate::eFieldMinute | CDate::eFieldsOffset);
    // Zero is a given year, unlike -1, so its bit is set.
    CDate const y0(0);
    EXPECT_EQ(y0.fieldMask, CDate::eFieldYear);
    EXPECT_TRUE(y0.IsValid()); // month and day are 1

    CTime t(100);
    // Times and differences are signed: 100 - 250 = -150, a moment before the epoch.
    t += CTimeDiff(-250);
    EXPECT_EQ(t.GetSeconds(), -150);
    EXPECT_EQ((CTime(10) - CTime(25)).GetSeconds(), -15);
    EXPECT_LT(CTime(1), CTime(2));
}

// The rows cover both sides of the century rule. From 28 February to 1 March is 86400 seconds in
// 1900 and 2100, which have no leap day, while 1600 and 2000 have a 29 February. Other rows lie
// just before the epoch and at 2147483648, one past the signed 32-bit range.
TEST(DateValues, LeapYearsWeekdaysAndTimes)
{
    struct Case {
        int y, m, d, h, mi, s, off;
        int64_t epoch;
        int weekday; // 1 Sunday
    } const cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 0, 5},
        {1969, 12, 31, 23, 59, 59, 0, -1, 4},
        {2000, 2, 29, 0, 0, 0, 0, 951782400, 3},
        {2000, 1, 1, 0, 0, 0, 0, 946684800, 7},
        {2024, 2, 29, 0, 0, 0, 0, 1709164800, 5},
        {2024, 3, 1, 0, 30, 0, 60, 1709249400, 6},
        {1900, 3, 1, 0, 0, 0, 0, -2203891200, 5},
        {1900, 2, 28, 0, 0, 0, 0, -2203977600, 4},
        {2100, 3, 1, 0, 0, 0, 0, 4107542400, 2},
        {2100, 2, 28, 0, 0, 0, 0, 4107456000, 1},
        {1600, 2, 29, 0, 0, 0, 0, -11670998400, 3},
        {2038, 1, 19, 3, 14, 8, 0, 2147483648, 3},
        {2023, 12, 24, 15, 30, 0, -570, 1703466000, 1},
        {2023, 2, 29, 0, 0, 0, 0, 1677628800, 4}, // carries into March 1st
        {2023, 13, 1, 0, 0, 0, 0, 1704067200, 2}, // carries into the next year
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << '-' << c.m << '-' << c.d);
        CDate d(c.y, c.m, c.d, c.h, c.mi, c.s, -1, c.off);
        // The offset is subtracted to reach UTC: 15:30 at -570 minutes is 01:00 on the next day,
        // 1703466000.
        EXPECT_EQ(d.GetTime().GetSeconds(), c.epoch);
        d.SetDayOfWeek();
        // The weekday belongs to the date as written, not to the UTC day: the row with -570 stays
        // Sunday the 24th although it is already Monday in UTC.
        EXPECT_EQ(d.dayOfWeek, c.weekday);
        // SetDayOfWeek fills the field without marking it as present.
        EXPECT_EQ(d.fieldMask & CDate::eFieldDayOfWeek, 0);
    }
    // Dates compare as the instants they denote.
    EXPECT_TRUE(CDate(2023, 12, 24, 16, 30, 0, -1, 60) == CDate(2023, 12, 24, 15, 30, 0, -1, 0));
    // 15:30 at +01:00 is 14:30 UTC, an hour before the right-hand side, although the clock times
    // are equal.
    EXPECT_TRUE(CDate(2023, 12, 24, 15, 30, 0, -1, 60) < CDate(2023, 12, 24, 15, 30, 0, -1, 0));
}

TEST(DateValues, ToUTC)
{
    CDate d;
    ASSERT_TRUE(d.Set("2024-03-01T00:30:00.250+01:00", CDate::eDateISO8601));
    ASSERT_TRUE(d.ToUTC());
    EXPECT_EQ(Write(d, CDate::eDateISO8601), "2024-02-29T23:30:00Z");
    // The milliseconds survive the conversion, but the new mask has no bit for them, which is why
    // the text above shows no fraction.
    EXPECT_EQ(d.millisecond, 250);
    EXPECT_EQ(d.dayOfWeek, 5);
    EXPECT_EQ(d.fieldMask, CDate::eFieldsFromTime);
    EXPECT_EQ(d.GetTime().GetSeconds(), 1709249400);

    // Adding five hours to 20:00 crosses the day, the month, the year and the epoch at once.
    ASSERT_TRUE(d.Set("1969-12-31T20:00:00-05:00", CDate::eDateXMP));
    ASSERT_TRUE(d.ToUTC());
    EXPECT_EQ(Write(d, CDate::eDatePDF), "D:19700101010000Z");
}

TEST(DateValues, SetUTCMasks)
{
    CTime const t(1703431800); // 2023-12-24T15:30:00Z, a Sunday
    CDate d;
    d.millisecond = 77;
    // A CTime holds whole seconds, so the request for milliseconds is ignored: the old 77 stays
    // and its bit is not set.
    ASSERT_TRUE(d.SetUTC(&t, CDate::eFieldsFromTime | CDate::eFieldMillisecond));
    EXPECT_EQ(Write(d, CDate::eDateISO8601), "2023-12-24T15:30:00Z");
    EXPECT_EQ(d.dayOfWeek, 1);
    EXPECT_EQ(d.millisecond, 77);
    EXPECT_EQ(d.fieldMask, CDate::eFieldsFromTime);
    // Fields outside the mask get defaults instead of keeping what the previous call stored: month
    // 1 rather than 12, hour 0 rather than 15.
    ASSERT_TRUE(d.SetUTC(&t, CDate::eFieldYear | CDate::eFieldDay | CDate::eFieldMinute));
    EXPECT_EQ(d.year, 2023);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 24);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 30);
    EXPECT_EQ(d.dayOfWeek, 0);
    ASSERT_TRUE(d.SetUTC(&t, 0));
    EXPECT_EQ(d.year, 0);
    EXPECT_EQ(d.fieldMask, 0);

    // This many seconds is over a hundred billion years, beyond any 32-bit year, so the conversion
    // has to report failure.
    CTime const huge(INT64_MAX / 2);
    EXPECT_FALSE(d.SetUTC(&huge));
    CDate now;
    // Without a time the current one is used, so this check relies on the machine's clock being
    // set.
    ASSERT_TRUE(now.SetUTC());
    EXPECT_GE(now.year, 2024);
}

class DateLocal : public ZoneTest {};

TEST_F(DateLocal, MasksAndCurrentOffset)
{
    RequireZone("Europe/Zurich");
    CTime const summer(1688220000); // 2023-07-01T14:00:00Z = 16:00 in Zurich
    CDate d;
    ASSERT_TRUE(d.SetLocalTime(&summer));
    EXPECT_EQ(Write(d, CDate::eDateISO8601), "2023-07-01T16:00:00+02:00");
    EXPECT_EQ(d.dayOfWeek, 7);
    // The offset of +02:00 is stored with the fields, so going back to an instant loses nothing.
    EXPECT_EQ(d.GetTime(), summer);

    // Without the offset bits the offset is 0; without the year the UTC year stays.
    CTime const newYear(1704063600); // 2023-12-31T23:00:00Z = 2024-01-01T00:00 in Zurich
    ASSERT_TRUE(d.SetLocalTime(&newYear, CDate::eFieldMonth | CDate::eFieldDay | CDate::eFieldHour));
    EXPECT_EQ(d.year, 2023);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.offset, 0);
    EXPECT_EQ(d.dayOfWeek, 0);
    EXPECT_EQ(d.fieldMask, CDate::eFieldMonth | CDate::eFieldDay | CDate::eFieldHour);

    CTime local;
    // The result is in seconds. The second argument receives the instant moved by that offset, so
    // that reading it as UTC gives the local clock time.
    EXPECT_EQ(CDate::GetLocalUTCOffset(&newYear, &local), 3600);
    EXPECT_EQ(local.GetSeconds(), 1704063600 + 3600);

    // Dates without a zone take the zone's offset now, unmarked.
    int const nowOffset = CDate::GetLocalUTCOffset() / 60;
    // Zurich is at 60 minutes in winter and 120 in summer, and which one applies depends on the
    // day the test runs.
    EXPECT_TRUE(nowOffset == 60 || nowOffset == 120);
    // A July date gets today's offset, not July's: run in January, it holds 60.
    CDate const numbers(2023, 7, 1, 12);
    EXPECT_EQ(numbers.offset, nowOffset);
    EXPECT_EQ(numbers.fieldMask & CDate::eFieldsOffset, 0);
    ASSERT_TRUE(d.Set("2023-07-01T12:00:00", CDate::eDateISO8601));
    EXPECT_EQ(d.offset, nowOffset);

    // A change of zone within the process has to take effect at once, with no offset left over
    // from Zurich. The two instants fall on either side of New York's summer time.
    Zone("America/New_York");
    EXPECT_EQ(CDate::GetLocalUTCOffset(&summer), -4 * 3600);
    EXPECT_EQ(CDate::GetLocalUTCOffset(&newYear), -5 * 3600);
}

// ---------------------------------------------------------------------------
// Against python3 (datetime, email.utils) and date(1).

TEST(DateOracle, FixedOffsetFormsAndRoundTrips)
{
    int checked = 0;
    for (std::string const& line : OracleLines()) {
        if (line.rfind("F ", 0) != 0)
            continue;
        // Fields are split at blanks, in a fixed order; the RFC 1123 text comes last because it
        // contains blanks itself and is read as the rest of the line. The spaced form carries "_"
        // for its blank so that it stays one field.
        std::istringstream in(line.substr(2));
        int64_t epoch = 0;
        int off = 0, ms = 0;
        std::string iso, spaced, pdf, compact, rfc;
        in >> epoch >> off >> ms >> iso >> spaced >> pdf >> compact;
        std::getline(in >> std::ws, rfc);
        for (char& ch : spaced)
            if (ch == '_')
                ch = ' ';
        SCOPED_TRACE(line);

        CDate d;
        bool conform = false;
        ASSERT_TRUE(d.Set(iso.c_str(), CDate::eDateISO8601, &conform));
        EXPECT_TRUE(conform);
        EXPECT_EQ(d.GetTime().GetSeconds(), epoch);
        EXPECT_EQ(d.offset, off);
        EXPECT_EQ(d.millisecond, ms);
        ASSERT_TRUE(d.Set(iso.c_str(), CDate::eDateXMP, &conform));
        EXPECT_TRUE(conform);

        // Python writes milliseconds in full; the ISO writers drop trailing zeros.
        std::string fraction;
        if (ms != 0) {
            // The ISO text has a fixed layout: 19 characters of date and time, the point at 19,
            // three digits from 20 and the offset from 23. For 50 ms ".050" becomes ".05"; the
            // loop stops before the point because ms is not 0.
            fraction = "." + iso.substr(20, 3);
            while (fraction.back() == '0')
                fraction.pop_back();
        }
        std::string const isoWant = ZoneZ(iso.substr(0, 19) + fraction + iso.substr(23));
        EXPECT_EQ(Write(d, CDate::eDateISO8601), isoWant);
        EXPECT_EQ(Write(d, CDate::eDateXMP), isoWant);
        EXPECT_EQ(Write(d, CDate::eDateXMLSchema), isoWant);
        EXPECT_EQ(Write(d, CDate::eDateSpaced), ZoneZ(spaced));
        EXPECT_EQ(Write(d, CDate::eDatePDF), pdf);
        EXPECT_EQ(Write(d, CDate::eDateCompact), compact);
        EXPECT_EQ(Write(d, CDate::eDateTIFF), compact);
        EXPECT_EQ(Write(d, CDate::eDateRFC1123), rfc);

        // Every readable form reads back what it wrote, strictly.
        for (Fmt f : kAllFormats) {
            // Set does not read RFC 1123, so there is nothing to compare.
            if (f == CDate::eDateRFC1123)
                continue;
            SCOPED_TRACE(f);
            std::string const text = Write(d, f);
            CDate back;
            bool strict = false;
            ASSERT_TRUE(back.Set(Wide(text).data(), f, &strict));
            EXPECT_TRUE(strict);
            EXPECT_EQ(back.GetTime().GetSeconds(), epoch);
            EXPECT_EQ(back.offset, off);
            // The PDF form drops the fraction. The instant still matches, because it counts whole
            // seconds.
            EXPECT_EQ(back.millisecond, f == CDate::eDatePDF ? 0 : ms);
            EXPECT_EQ(Write(back, f), text);
        }
        ++checked;
    }
    // Keeps the test from passing when the script gave no usable lines.
    EXPECT_GE(checked, 50);
}

class DateOracleZones : public ZoneTest {};

// Lines starting with "L" carry the offset in seconds and a weekday; those starting with "D" carry
// the offset as text and an RFC 1123 date. Both feed the same checks of the local fields.
TEST_F(DateOracleZones, LocalBreakdownsAndOffsets)
{
    int checked = 0;
    std::string current;
    for (std::string const& line : OracleLines()) {
        bool const fromDate = line.rfind("D ", 0) == 0;
        if (line.rfind("L ", 0) != 0 && !fromDate)
            continue;
        std::istringstream in(line.substr(2));
        std::string zone;
        int64_t epoch = 0;
        in >> zone >> epoch;
        // Zones missing on this machine are passed over without failing; the minimum at the end
        // limits how many may drop out.
        if (!HaveZone(zone))
            continue;
        // The zone is switched only when the name changes, so consecutive lines for one zone share
        // a single tzset.
        if (zone != current) {
            Zone(zone);
            current = zone;
        }
        SCOPED_TRACE(line);
        int gmtoff = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, weekday = 0;
        std::string rfc;
        if (fromDate) {
            std::string z;
            in >> y >> mo >> d >> h >> mi >> s >> z;
            ASSERT_EQ(z.size(), 5u);
            // The sign applies to hours and minutes together: "-0330" gives -(3 * 3600 + 30 * 60)
            // = -12600.
            gmtoff = (z[0] == '-' ? -1 : 1) * (std::stoi(z.substr(1, 2)) * 3600 + std::stoi(z.substr(3, 2)) * 60);
            std::getline(in >> std::ws, rfc);
        } else {
            in >> gmtoff >> y >> mo >> d >> h >> mi >> s >> weekday;
        }
        CTime const t(epoch);
        CTime local;
        EXPECT_EQ(CDate::GetLocalUTCOffset(&t, &local), gmtoff);
        EXPECT_EQ(local.GetSeconds(), epoch + gmtoff);

        CDate date;
        ASSERT_TRUE(date.SetLocalTime(&t));
        EXPECT_EQ(date.year, y);
        EXPECT_EQ(date.month, mo);
        EXPECT_EQ(date.day, d);
        EXPECT_EQ(date.hour, h);
        EXPECT_EQ(date.minute, mi);
        EXPECT_EQ(date.second, s);
        // The date keeps whole minutes only: an offset of 1786 seconds is stored as 29 minutes.
        EXPECT_EQ(date.offset, gmtoff / 60);
        EXPECT_EQ(date.fieldMask, CDate::eFieldsFromTime);
        // With such an offset the odd seconds are lost, here 46, so the way back to the instant is
        // exact only for whole minutes.
        if (gmtoff % 60 == 0) {
            EXPECT_EQ(date.GetTime(), t);
        }
        if (fromDate) {
            std::string want = rfc;
            // Cuts the five characters "+0000" and puts GMT in their place, as the date writer
            // does for a zero offset.
            if (gmtoff == 0)
                want = want.substr(0, want.size() - 5) + "GMT";
            EXPECT_EQ(Write(date, CDate::eDateRFC1123), want);
        } else {
            // The script counts weekdays from 0, CDate from 1 for Sunday, with 0 left for a
            // weekday that is not set.
            EXPECT_EQ(date.dayOfWeek, weekday + 1);
            CDate utc;
            ASSERT_TRUE(utc.SetUTC(&t));
            // The same instant reached in two ways, directly and through local time, has to give
            // the same text.
            CDate converted = date;
            ASSERT_TRUE(converted.ToUTC());
            EXPECT_EQ(Write(converted, CDate::eDateXMP), Write(utc, CDate::eDateXMP));
        }
        ++checked;
    }
    EXPECT_GE(checked, 100);
}

// ---------------------------------------------------------------------------

TEST(StopWatch, AccumulatesWhileRunning)
{
    CStopWatch w;
    EXPECT_EQ(w.GetSeconds(), 0.0);
    EXPECT_TRUE(w.Start());
    // Burn processor time until the clock has moved (bounded).
    clock_t const start = clock();
    // volatile keeps the compiler from removing the additions as unused work.
    volatile unsigned sink = 0;
    for (long i = 0; i < 2000000000L && clock() == start; ++i)
        sink = sink + static_cast<unsigned>(i);
    EXPECT_TRUE(w.Stop());
    double const s = w.GetSeconds();
    EXPECT_GT(s, 0.0);
    // Once stopped, the value is frozen: processor time spent between the two reads does not
    // count.
    EXPECT_EQ(w.GetSeconds(), s);
    EXPECT_TRUE(w.Stop()); // a second stop adds nothing
    EXPECT_EQ(w.GetSeconds(), s);
    EXPECT_TRUE(w.Reset());
    EXPECT_EQ(w.GetSeconds(), 0.0);

    // Reset while running restarts from now rather than from the process start.
    w.Start();
    w.Reset();
    // The process has used processor time before this test began. A Reset that put the start at
    // zero would report all of it, so the reading has to be below the total.
    EXPECT_LT(w.GetSeconds(), static_cast<double>(clock()) / CLOCKS_PER_SEC);
}
