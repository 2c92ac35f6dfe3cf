// The formatting toolkit of the serializer: its printf-like formatter, number and string
// texts, and the lenient number readers. Everything here works on caller buffers and
// never writes past the size it is given.
#include <rudadu/syntax/pdfserializer.h>

#include <rudadu/syntax/pdfscanner.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace PDF {

namespace {

// WinAnsiEncoding code of a UTF-16 unit. Control characters pass as they are, a
// character without a code becomes the bullet.
unsigned char WinAnsiCode(unsigned short u) noexcept
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        if (u < 0x20 || WinAnsiEncoding::ToUnicode(static_cast<unsigned char>(u)) == u ||
            WinAnsiEncoding::ToUnicode(static_cast<unsigned char>(u)) == 0)
            return static_cast<unsigned char>(u);
    }
    for (int c = 0x80; c <= 0x9F; ++c) {
        unsigned short v = WinAnsiEncoding::ToUnicode(static_cast<unsigned char>(c));
        if (v == u)
            return static_cast<unsigned char>(c);
        // The codes without a character keep the unit of the same value, so that a byte
        // mapped to UTF-16 and back is unchanged.
        if (v == 0 && u == c)
            return static_cast<unsigned char>(c);
    }
    return 0x95; // bullet
}

// The UTF-16 unit of a WinAnsiEncoding byte; a byte without a character keeps its value.
unsigned short WinAnsiUnicode(unsigned char b) noexcept
{
    unsigned short u = WinAnsiEncoding::ToUnicode(b);
    return u != 0 ? u : b;
}

// Output of the formatter: stops storing at the last unit before the terminator.
template <class C>
struct COut {
    C* p;
    size_t n;
    size_t size;
    bool Put(unsigned c)
    {
        if (n + 1 >= size)
            return false;
        p[n++] = static_cast<C>(c);
        return true;
    }
    void PutAscii(char const* s)
    {
        for (; *s; ++s)
            Put(static_cast<unsigned char>(*s));
    }
};

// Decimal text of a signed 64-bit value, zero-padded after the sign to nWidth characters.
void WriteDecimal(char* text, size_t textSize, int64_t value, int nWidth, bool bZero)
{
    char digits[24];
    // The magnitude of the smallest value has no signed form.
    uint64_t const nMagnitude =
        value < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char const* d = ruv_ultoa(nMagnitude, digits, sizeof digits, false);
    size_t nDigits = std::strlen(d);
    size_t nSign = value < 0 ? 1 : 0;
    size_t nPad = 0;
    if (bZero && nWidth > 0 && static_cast<size_t>(nWidth) > nDigits + nSign)
        nPad = static_cast<size_t>(nWidth) - nDigits - nSign;
    size_t k = 0;
    if (nSign && k + 1 < textSize)
        text[k++] = '-';
    for (size_t i = 0; i < nPad && k + 1 < textSize; ++i)
        text[k++] = '0';
    for (size_t i = 0; i < nDigits && k + 1 < textSize; ++i)
        text[k++] = d[i];
    text[k] = 0;
}

void WriteHex(char* text, size_t textSize, uint64_t value, int nWidth, bool bZero)
{
    char digits[24];
    char const* d = ruv_ltoh(value, digits, sizeof digits, false);
    size_t nDigits = std::strlen(d);
    size_t nPad = bZero && nWidth > 0 && static_cast<size_t>(nWidth) > nDigits ? nWidth - nDigits : 0;
    size_t k = 0;
    for (size_t i = 0; i < nPad && k + 1 < textSize; ++i)
        text[k++] = '0';
    for (size_t i = 0; i < nDigits && k + 1 < textSize; ++i)
        text[k++] = d[i];
    text[k] = 0;
}

bool IsDigit(unsigned c) noexcept
{
    return c >= '0' && c <= '9';
}

// The widest field a directive may ask for.
constexpr int kMaxWidth = 79;

// The shared formatter over 8-bit (C = char) or UTF-16 (C = unsigned short) text.
// A real beyond the range of reals (an infinity too) as the largest 32-bit integer with
// its sign: ruv_ftoa would write a 39-digit integer, which qpdf refuses and mupdf,
// keeping integer parts in 32 bits, wraps; 2147483647 reads back as it is everywhere.
// The same bound as the content writer's.
double WithinReals(double d) noexcept
{
    constexpr double c_dMaxReal = 3.403e38;
    constexpr double c_dBeyondReal = 2147483647.0;
    if (d > c_dMaxReal)
        return c_dBeyondReal;
    if (d < -c_dMaxReal)
        return -c_dBeyondReal;
    return d;
}

template <class C>
size_t Format(C* buffer, size_t size, C const* format, va_list args)
{
    if (!buffer || size == 0)
        return 0;
    COut<C> out{buffer, 0, size};
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    va_list ap;
    va_copy(ap, args);
    C const* f = format;
    while (*f) {
        unsigned c = static_cast<unsigned>(*f) & (sizeof(C) == 1 ? 0xFFu : 0xFFFFu);
        if (c == '\\') {
            ++f;
            unsigned e = static_cast<unsigned>(*f) & (sizeof(C) == 1 ? 0xFFu : 0xFFFFu);
            if (e == 0)
                break;
            if (IsDigit(e)) {
                // Octal digits up to the first other character (8 and 9 count on, as
                // written, in base 8).
                unsigned v = 0;
                while (IsDigit(static_cast<unsigned>(*f) & 0xFFFFu)) {
                    v = v * 8 + ((static_cast<unsigned>(*f) & 0xFFFFu) - '0');
                    ++f;
                }
                out.Put(v & (sizeof(C) == 1 ? 0xFFu : 0xFFFFu));
                continue;
            }
            switch (e) {
            case 'b': out.Put('\b'); break;
            case 'f': out.Put('\f'); break;
            case 'n': out.Put('\n'); break;
            case 'r': out.Put('\r'); break;
            case 't': out.Put('\t'); break;
            default: out.Put(e); break;
            }
            ++f;
            continue;
        }
        if (c != '%') {
            out.Put(c);
            ++f;
            continue;
        }
        ++f;
        if (*f == '%') {
            out.Put('%');
            ++f;
            continue;
        }
        bool bZero = false;
        if (*f == ' ' || *f == '#' || *f == '+' || *f == '-' || *f == '0') {
            bZero = *f == '0';
            ++f;
        }
        int nWidth = -1;
        while (IsDigit(static_cast<unsigned>(*f) & 0xFFFFu)) {
            int d = static_cast<int>((static_cast<unsigned>(*f) & 0xFFFFu) - '0');
            nWidth = nWidth < 0 ? d : std::min(nWidth * 10 + d, 100000);
            ++f;
        }
        int nPrecision = -1;
        if (*f == '.') {
            ++f;
            nPrecision = 0;
            while (IsDigit(static_cast<unsigned>(*f) & 0xFFFFu)) {
                nPrecision = std::min(nPrecision * 10 + static_cast<int>((static_cast<unsigned>(*f) & 0xFFFFu) - '0'), 100000);
                ++f;
            }
        }
        // "l" and "ll" take a 64-bit argument; "L" and "h" are read and ignored.
        bool bLong = false;
        while (*f == 'l' || *f == 'L' || *f == 'h') {
            bLong = bLong || *f == 'l';
            ++f;
        }
        unsigned conv = static_cast<unsigned>(*f) & 0xFFFFu;
        if (conv == 0)
            break;
        ++f;
        char text[96];
        switch (conv) {
        case 'd':
        case 'i': {
            int64_t v = bLong ? static_cast<int64_t>(va_arg(ap, long)) : va_arg(ap, int);
            WriteDecimal(text, sizeof text, v, std::min(nWidth, kMaxWidth), bZero);
            out.PutAscii(text);
            break;
        }
        case 'x':
        case 'X': {
            uint64_t v = bLong ? static_cast<uint64_t>(va_arg(ap, unsigned long)) : va_arg(ap, unsigned int);
            WriteHex(text, sizeof text, v, std::min(nWidth, kMaxWidth), bZero);
            out.PutAscii(text);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G': {
            double const v = WithinReals(va_arg(ap, double));
            if constexpr (sizeof(C) == 1)
                out.PutAscii(ruv_ftoa(text, 80, nWidth > 0 ? nWidth : 0, nPrecision, v));
            else
                out.PutAscii(ruv_ftoa(text, 80, 0, -1, v));
            break;
        }
        case 's':
            if constexpr (sizeof(C) == 1) {
                char const* s = va_arg(ap, char const*);
                out.PutAscii(s ? s : "(null)");
            } else {
                unsigned short const* s = va_arg(ap, unsigned short const*);
                for (; s && *s; ++s)
                    out.Put(*s);
            }
            break;
        case 'S':
            if constexpr (sizeof(C) == 1) {
                unsigned short const* s = va_arg(ap, unsigned short const*);
                if (!s)
                    out.PutAscii("(null)");
                for (; s && *s; ++s)
                    out.Put(WinAnsiCode(*s));
            } else {
                char const* s = va_arg(ap, char const*);
                if (!s)
                    out.PutAscii("(null)");
                for (; s && *s; ++s)
                    out.Put(WinAnsiUnicode(static_cast<unsigned char>(*s)));
            }
            break;
        case 'c':
        case 'C':
            out.Put(static_cast<unsigned>(va_arg(ap, int)) & 0xFFu);
            break;
        default:
            // An unknown conversion still consumes its argument, so the following
            // directives read theirs.
            (void)va_arg(ap, int);
            out.Put('%');
            out.Put(conv);
            break;
        }
    }
    va_end(ap);
    buffer[out.n] = 0;
    return out.n;
}

// Literal and hexadecimal lengths of the string forms.
void StringFormLengths(unsigned char const* p, uint64_t n, uint64_t& nLiteral, uint64_t& nHex)
{
    nLiteral = 2;
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        if (b == '(' || b == ')' || b == '\\' || b == '\b' || b == '\t' || b == '\n' || b == '\f' || b == '\r')
            nLiteral += 2;
        else if (b >= 32 && b <= 126)
            nLiteral += 1;
        else
            nLiteral += 4;
    }
    nHex = 2 + 2 * n;
}

char const kHexDigits[] = "0123456789ABCDEF";

} // namespace

size_t CGenerator::snprintf(char* pBuffer, size_t nSize, char const* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    size_t n = Format<char>(pBuffer, nSize, szFormat, args);
    va_end(args);
    return n;
}

size_t CGenerator::vsnprintf(char* pBuffer, size_t nSize, char const* szFormat, va_list args)
{
    return Format<char>(pBuffer, nSize, szFormat, args);
}

size_t CGenerator::snprintf(unsigned short* pBuffer, size_t nSize, unsigned short const* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    size_t n = Format<unsigned short>(pBuffer, nSize, szFormat, args);
    va_end(args);
    return n;
}

size_t CGenerator::vsnprintf(unsigned short* pBuffer, size_t nSize, unsigned short const* szFormat, va_list args)
{
    return Format<unsigned short>(pBuffer, nSize, szFormat, args);
}

char* CGenerator::ftoa(double dValue, char* pBuffer, int nSize)
{
    char* const pText = ruv_ftoa(pBuffer, nSize, 0, -1, WithinReals(dValue));
    if (!pText)
        return pText;
    // A whole real beyond the readers' 64-bit integers (3.4e38 is 39 digits) keeps a point,
    // so that they take it as the real it is and not as an integer out of range; smaller
    // whole reals stay bare digits, as they always were written.
    size_t const nLength = std::strlen(pText);
    if (std::fabs(WithinReals(dValue)) >= 9223372036854775808.0 && !std::strchr(pText, '.') &&
        pText + nLength + 2 < pBuffer + nSize) {
        pText[nLength] = '.';
        pText[nLength + 1] = '0';
        pText[nLength + 2] = '\0';
    }
    return pText;
}

char* CGenerator::ltoa(long nValue, char* pBuffer, int nSize, bool bZeroFill)
{
    return i64toa(nValue, pBuffer, nSize, bZeroFill);
}

char* CGenerator::i64toa(int64_t nValue, char* pBuffer, int nSize, bool bZeroFill)
{
    if (!pBuffer || nSize <= 0)
        return nullptr;
    // The sign stands in front of the digits, or with zero-fill at the buffer's start in
    // front of the zeros; too small a buffer keeps the rightmost characters.
    return ruv_ltoa(nValue, pBuffer, static_cast<size_t>(nSize), bZeroFill);
}

char* CGenerator::ltoh(long nValue, char* pBuffer, int nSize, bool bZeroFill)
{
    if (!pBuffer || nSize <= 0)
        return nullptr;
    return ruv_ltoh(static_cast<uint64_t>(nValue), pBuffer, static_cast<size_t>(nSize), bZeroFill);
}

int64_t CGenerator::stoa(unsigned char const* pBytes, int64_t nLength, char* pBuffer, int64_t nSize)
{
    if (!pBuffer || nSize <= 0)
        return 0;
    if (!pBytes || nLength < 0)
        nLength = 0;
    uint64_t nLiteral, nHex;
    StringFormLengths(pBytes, static_cast<uint64_t>(nLength), nLiteral, nHex);
    uint64_t nShorter = std::min(nLiteral, nHex);
    if (nShorter >= static_cast<uint64_t>(nSize)) {
        RUV_LOG_ERROR("stoa: buffer overflow");
        pBuffer[0] = 0;
        return 0;
    }
    char* q = pBuffer;
    if (nLiteral < nHex) {
        *q++ = '(';
        for (int64_t i = 0; i < nLength; ++i) {
            unsigned char b = pBytes[i];
            switch (b) {
            case '\b': *q++ = '\\'; *q++ = 'b'; break;
            case '\t': *q++ = '\\'; *q++ = 't'; break;
            case '\n': *q++ = '\\'; *q++ = 'n'; break;
            case '\f': *q++ = '\\'; *q++ = 'f'; break;
            case '\r': *q++ = '\\'; *q++ = 'r'; break;
            case '(':
            case ')':
            case '\\':
                *q++ = '\\';
                *q++ = static_cast<char>(b);
                break;
            default:
                if (b >= 32 && b <= 126) {
                    *q++ = static_cast<char>(b);
                } else {
                    *q++ = '\\';
                    *q++ = static_cast<char>('0' + (b >> 6));
                    *q++ = static_cast<char>('0' + ((b >> 3) & 7));
                    *q++ = static_cast<char>('0' + (b & 7));
                }
                break;
            }
        }
        *q++ = ')';
    } else {
        *q++ = '<';
        for (int64_t i = 0; i < nLength; ++i) {
            *q++ = kHexDigits[pBytes[i] >> 4];
            *q++ = kHexDigits[pBytes[i] & 15];
        }
        *q++ = '>';
    }
    *q = 0;
    return q - pBuffer;
}

void CGenerator::EnsureScratch(TScratchBuffer& buffer, uint64_t nNeeded)
{
    if (buffer.size() >= nNeeded)
        return;
    // Whole 64 KiB steps, so that a run of growing strings reallocates rarely.
    uint64_t nSize = (nNeeded + 0xFFFF) & ~static_cast<uint64_t>(0xFFFF);
    buffer.resize(nSize);
}

int64_t CGenerator::stoa(unsigned char const* pBytes, int64_t nLength, TScratchBuffer& buffer)
{
    if (nLength < 0)
        nLength = 0;
    EnsureScratch(buffer, 2 * static_cast<uint64_t>(nLength) + 3);
    return stoa(pBytes, nLength, buffer.data(), static_cast<int64_t>(buffer.size()));
}

namespace {

// The lenient reader of atof.
double ReadLenient(char const* sz, bool bFraction)
{
    double dValue = 0;
    double dScale = 0;
    bool bNegative = false;
    for (; *sz; ++sz) {
        char c = *sz;
        if (c == ' ')
            continue;
        if (c == '-') {
            bNegative = true;
            continue;
        }
        if (c == '.' && bFraction && dScale == 0) {
            dScale = 1;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (dScale != 0) {
            dScale /= 10;
            dValue += (c - '0') * dScale;
        } else {
            dValue = dValue * 10 + (c - '0');
        }
    }
    return bNegative ? -dValue : dValue;
}

} // namespace

long CGenerator::atol(char const* sz)
{
    if (!sz) {
        RUV_LOG_ERROR("atol: Invalid string");
        return 0;
    }
    // Accumulated as a magnitude and saturated, so that a text of too many digits gives
    // the largest value of its sign instead of wrapping.
    uint64_t n = 0;
    bool bNegative = false;
    bool bSaturated = false;
    for (; *sz; ++sz) {
        char c = *sz;
        if (c == ' ')
            continue;
        if (c == '-') {
            bNegative = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (!bSaturated && (__builtin_mul_overflow(n, 10u, &n) || __builtin_add_overflow(n, unsigned(c - '0'), &n)))
            bSaturated = true;
    }
    uint64_t const nMax = static_cast<uint64_t>(std::numeric_limits<long>::max());
    if (bNegative)
        return bSaturated || n > nMax + 1 ? std::numeric_limits<long>::min()
                                          : static_cast<long>(static_cast<uint64_t>(0) - n);
    return bSaturated || n > nMax ? std::numeric_limits<long>::max() : static_cast<long>(n);
}

double CGenerator::atof(char const* sz)
{
    if (!sz) {
        RUV_LOG_ERROR("atof: Invalid string");
        return 0;
    }
    return ReadLenient(sz, true);
}

} // namespace PDF
