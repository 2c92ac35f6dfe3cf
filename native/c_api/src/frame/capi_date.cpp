// Dates, lengths and conformance names at the C API.
#include "capi.h"

namespace {

constexpr double kPointsPerMm = 2.8346456692913384;

struct TConformanceText {
    unsigned short sz[12];
};

TConformanceText g_aConformanceTexts[17];

char const* const g_aConformanceNames[17] = {"PDF 1.0",  "PDF 1.1",  "PDF 1.2",  "PDF 1.3",  "PDF 1.4",  "PDF 1.5",
                                             "PDF 1.6",  "PDF 1.7",  "PDF 2.0",  "PDF/A-1b", "PDF/A-1a", "PDF/A-2b",
                                             "PDF/A-2u", "PDF/A-2a", "PDF/A-3b", "PDF/A-3u", "PDF/A-3a"};

// The UTF-16 names exist before any exported function can be called.
bool FillConformanceTexts()
{
    for (int i = 0; i < 17; ++i) {
        int j = 0;
        for (; g_aConformanceNames[i][j] && j < 11; ++j)
            g_aConformanceTexts[i].sz[j] = static_cast<unsigned char>(g_aConformanceNames[i][j]);
        g_aConformanceTexts[i].sz[j] = 0;
    }
    return true;
}
[[maybe_unused]] bool const g_bConformanceTexts = FillConformanceTexts();

} // namespace

TConformanceName const g_aConformances[17] = {
    {0x1000, g_aConformanceNames[0], g_aConformanceTexts[0].sz},
    {0x1100, g_aConformanceNames[1], g_aConformanceTexts[1].sz},
    {0x1200, g_aConformanceNames[2], g_aConformanceTexts[2].sz},
    {0x1300, g_aConformanceNames[3], g_aConformanceTexts[3].sz},
    {0x1400, g_aConformanceNames[4], g_aConformanceTexts[4].sz},
    {0x1500, g_aConformanceNames[5], g_aConformanceTexts[5].sz},
    {0x1600, g_aConformanceNames[6], g_aConformanceTexts[6].sz},
    {0x1700, g_aConformanceNames[7], g_aConformanceTexts[7].sz},
    {0x2000, g_aConformanceNames[8], g_aConformanceTexts[8].sz},
    {0x1401, g_aConformanceNames[9], g_aConformanceTexts[9].sz},
    {0x1402, g_aConformanceNames[10], g_aConformanceTexts[10].sz},
    {0x1701, g_aConformanceNames[11], g_aConformanceTexts[11].sz},
    {0x1702, g_aConformanceNames[12], g_aConformanceTexts[12].sz},
    {0x1703, g_aConformanceNames[13], g_aConformanceTexts[13].sz},
    {0x1711, g_aConformanceNames[14], g_aConformanceTexts[14].sz},
    {0x1712, g_aConformanceNames[15], g_aConformanceTexts[15].sz},
    {0x1713, g_aConformanceNames[16], g_aConformanceTexts[16].sz},
};

CApiDate& CApiDate::operator=(TVorlexSys_Date const& date)
{
    // 16-bit arithmetic, as the record's fields are.
    int16_t nOffset = static_cast<int16_t>(static_cast<int16_t>(date.iTZHour * 60 + date.iTZMinute) * date.iTZSign);
    m_date.Set(date.iYear, date.iMonth, date.iDay, date.iHour, date.iMinute, date.iSecond, -1, nOffset);
    return *this;
}

CApiDate::operator TVorlexSys_Date() const
{
    TVorlexSys_Date d{};
    d.iYear = m_date.year;
    d.iMonth = m_date.month;
    d.iDay = m_date.day;
    d.iHour = m_date.hour;
    d.iMinute = m_date.minute;
    d.iSecond = m_date.second;
    // A date that names no offset holds the machine's zone, which says nothing of the
    // date: it is given at offset 0 (its fields read as UTC), whatever the machine.
    int nOffset = (m_date.fieldMask & RUV::CDate::eFieldsOffset) != 0 ? m_date.offset : 0;
    d.iTZSign = nOffset < 0 ? -1 : 1;
    int nAbs = nOffset < 0 ? -nOffset : nOffset;
    d.iTZHour = static_cast<short>(nAbs / 60);
    d.iTZMinute = static_cast<short>(nAbs % 60);
    return d;
}

extern "C" {

VORLEX_API double VorlexGeomUnits_Length_CreateFrom_inch(double dInch)
{
    return dInch * 72.0;
}

VORLEX_API double VorlexGeomUnits_Length_CreateFrom_mm(double dMm)
{
    return dMm * kPointsPerMm;
}

VORLEX_API double VorlexGeomUnits_Length_ConvertTo_inch(double dLength)
{
    return dLength / 72.0;
}

VORLEX_API double VorlexGeomUnits_Length_ConvertTo_mm(double dLength)
{
    return dLength / kPointsPerMm;
}

} // extern "C"
