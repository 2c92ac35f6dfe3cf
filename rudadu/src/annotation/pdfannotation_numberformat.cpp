// Number formatting of text field values: the one format script a text field may carry
// that we carry out without running JavaScript, a first line calling AFNumber_Format. The
// call is parsed in full before anything is written, so a refused script leaves the
// output as it was and the caller keeps the unformatted value.
#include <rudadu/annotation/pdfwidget.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace PDF {

namespace {

using UnitString = RUV::CBasicString<unsigned short>;

// More decimals than any real form asks for; a larger count (a script may hold any run of
// digits) would make 10^d infinite or write a field of zeros.
constexpr int c_nMaxDecimals = 20;
// Scaled magnitudes from 2^63 on do not fit the 64-bit integer the digits come from.
constexpr double c_dMaxScaled = 9223372036854775808.0;
// 10^0 to 10^20, all exact in a double.
constexpr double c_adPowersOfTen[c_nMaxDecimals + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

struct SNumberFormat {
    int nDecimals = 0;
    int nSeparatorStyle = 0;
    int nNegativeStyle = 0;
    bool bCurrencyFirst = false;
    UnitString currency;
};

bool IsDigit(unsigned short c) noexcept
{
    return c >= '0' && c <= '9';
}

int HexValue(unsigned short c) noexcept
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsOctalDigit(unsigned short c) noexcept
{
    return c >= '0' && c <= '7';
}

void SkipSpaces(unsigned short const*& p) noexcept
{
    while (*p == ' ')
        ++p;
}

// Spaces, the character expected, spaces.
bool Expect(unsigned short const*& p, unsigned short c) noexcept
{
    SkipSpaces(p);
    if (*p != c)
        return false;
    ++p;
    SkipSpaces(p);
    return true;
}

// One digit "0" to "3".
bool ReadStyle(unsigned short const*& p, int& nStyle) noexcept
{
    if (*p < '0' || *p > '3')
        return false;
    nStyle = *p++ - '0';
    return true;
}

// The raw currency text between [pBegin, pEnd) with its escapes decoded: \uXXXX and three
// octal digits; any other backslash refuses the call.
bool DecodeCurrency(unsigned short const* pBegin, unsigned short const* pEnd, UnitString& out)
{
    for (unsigned short const* p = pBegin; p < pEnd;) {
        if (*p != '\\') {
            out += *p++;
            continue;
        }
        ptrdiff_t const nLeft = pEnd - p - 1;
        if (nLeft >= 5 && p[1] == 'u' && HexValue(p[2]) >= 0 && HexValue(p[3]) >= 0 && HexValue(p[4]) >= 0 &&
            HexValue(p[5]) >= 0) {
            out += static_cast<unsigned short>(HexValue(p[2]) << 12 | HexValue(p[3]) << 8 | HexValue(p[4]) << 4 |
                                               HexValue(p[5]));
            p += 6;
            continue;
        }
        if (nLeft >= 3 && IsOctalDigit(p[1]) && IsOctalDigit(p[2]) && IsOctalDigit(p[3])) {
            out += static_cast<unsigned short>((p[1] - '0') << 6 | (p[2] - '0') << 3 | (p[3] - '0'));
            p += 4;
            continue;
        }
        return false;
    }
    return true;
}

// AFNumber_Format(decimals, separator style, negative style, currency style, "currency",
// placement). Whatever follows the placement letter is not looked at.
bool ParseCall(unsigned short const* p, SNumberFormat& format)
{
    static char const s_szName[] = "AFNumber_Format";
    for (char const* q = s_szName; *q; ++q, ++p) {
        if (*p != static_cast<unsigned char>(*q))
            return false;
    }
    if (!Expect(p, '('))
        return false;
    // Any run of digits: the count saturates above the bound rather than overflowing.
    int nDecimals = 0;
    while (IsDigit(*p)) {
        if (nDecimals <= c_nMaxDecimals)
            nDecimals = nDecimals * 10 + (*p - '0');
        ++p;
    }
    if (nDecimals > c_nMaxDecimals)
        return false;
    format.nDecimals = nDecimals;
    int nCurrencyStyle = 0;
    if (!Expect(p, ',') || !ReadStyle(p, format.nSeparatorStyle) || !Expect(p, ',') ||
        !ReadStyle(p, format.nNegativeStyle) || !Expect(p, ',') || !ReadStyle(p, nCurrencyStyle) ||
        !Expect(p, ','))
        return false;
    if (*p != '"')
        return false;
    unsigned short const* const pText = ++p;
    while (*p && *p != '"')
        ++p;
    if (*p != '"')
        return false;
    if (!DecodeCurrency(pText, p, format.currency))
        return false;
    ++p;
    if (!Expect(p, ','))
        return false;
    if (*p != 't' && *p != 'f')
        return false;
    format.bCurrencyFirst = *p == 't';
    return true;
}

// The number in the value: a leading "-", the digits and the decimal point of the
// separator style; everything else is dropped. Without digits the number is 0. False when
// the number is too large for a double.
bool ScanNumber(unsigned short const* p, int nSeparatorStyle, double& dValue)
{
    unsigned short const cPoint = nSeparatorStyle <= 1 ? '.' : ',';
    std::string text;
    if (*p == '-') {
        text += '-';
        ++p;
    }
    for (; *p; ++p) {
        if (IsDigit(*p))
            text += static_cast<char>(*p);
        else if (*p == cPoint)
            text += '.';
    }
    dValue = 0;
    // from_chars reads "." as the decimal point whatever the process locale says.
    char const* const pFirst = text.data();
    char const* const pLast = pFirst + text.size();
    std::from_chars_result const r = std::from_chars(pFirst, pLast, dValue, std::chars_format::fixed);
    if (r.ec == std::errc::invalid_argument) {
        dValue = 0; // "", "-", "." and the like
        return true;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero at any decimals count; too large cannot be formatted.
        char const* pDigit = pFirst + (*pFirst == '-');
        for (; pDigit < r.ptr && *pDigit != '.'; ++pDigit) {
            if (*pDigit != '0')
                return false;
        }
        dValue = 0;
        return true;
    }
    return std::isfinite(dValue);
}

} // namespace

int JSNumberFormat(RUV::CBasicString<unsigned short>& out, unsigned short const* pValue, unsigned short const* pScript)
{
    if (!pValue || !*pValue || !pScript || !*pScript)
        return -1;
    SNumberFormat format;
    if (!ParseCall(pScript, format))
        return -1;
    double dValue = 0;
    if (!ScanNumber(pValue, format.nSeparatorStyle, dValue))
        return -1;
    int const d = format.nDecimals;
    double const dScaled = std::floor(dValue * c_adPowersOfTen[d] + 0.5);
    if (!std::isfinite(dScaled) || std::fabs(dScaled) >= c_dMaxScaled)
        return -1;
    int64_t const nRounded = static_cast<int64_t>(dScaled);
    bool const bNegative = nRounded < 0;
    uint64_t nMagnitude = bNegative ? 0 - static_cast<uint64_t>(nRounded) : static_cast<uint64_t>(nRounded);
    // The digits of the magnitude, least significant first: 0 has the one digit "0".
    char aDigits[20];
    int n = 0;
    do {
        aDigits[n++] = static_cast<char>('0' + nMagnitude % 10);
        nMagnitude /= 10;
    } while (nMagnitude != 0);

    unsigned short const cDecimal = format.nSeparatorStyle <= 1 ? '.' : ',';
    unsigned short const cGroup = format.nSeparatorStyle == 0 ? ',' : format.nSeparatorStyle == 2 ? '.' : 0;
    bool const bParentheses = format.nNegativeStyle >= 2;
    UnitString text;
    if (bNegative) {
        if (format.nNegativeStyle == 0)
            text += static_cast<unsigned short>('-');
        else if (bParentheses)
            text += static_cast<unsigned short>('(');
    }
    if (format.bCurrencyFirst)
        text += format.currency;
    if (n <= d && d > 0) {
        text += static_cast<unsigned short>('0');
        text += cDecimal;
        for (int i = n; i < d; ++i)
            text += static_cast<unsigned short>('0');
    }
    for (int p = n - 1; p >= 0; --p) {
        text += static_cast<unsigned short>(aDigits[p]);
        if (cGroup && p > d && (p - d) % 3 == 0)
            text += cGroup;
        if (p == d && d > 0)
            text += cDecimal;
    }
    if (bNegative && bParentheses)
        text += static_cast<unsigned short>(')');
    out += text;

    bool const bRedStyle = format.nNegativeStyle == 1 || format.nNegativeStyle == 3;
    if (!bRedStyle)
        return 0;
    return bNegative ? 1 : 2;
}

} // namespace PDF
