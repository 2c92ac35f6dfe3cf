// Wide-character runtime over UTF-16 text in unsigned short units, number
// writers and readers, and the Unicode encoding-form and locale conversions.
//
// The platform's wchar_t is 32-bit, so its wcs* functions cannot be used on
// the library's text; these functions stand in for them. None of them keeps
// state, allocates (except ruv_wcsdup and the locale conversions) or depends on
// the locale (except ruv_a2w, ruv_w2a and ruv_w2a_subst).
//
// Counts are size_t. A UTF-8 text is bytes (char), a UTF-16 text unsigned short
// units and a UTF-32 text unsigned int values, each in native byte order and
// ended by a zero unit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {

// ---------------------------------------------------------------------------
// UTF-16 strings. A null text counts as empty where a text is read.

size_t ruv_wcslen(const unsigned short* text);
// Differences are of units taken as unsigned 16-bit values.
int ruv_wcscmp(const unsigned short* a, const unsigned short* b);
int ruv_wcsncmp(const unsigned short* a, const unsigned short* b, size_t n);
// Compare after simple case folding of each unit (Unicode 5.1 table, BMP).
int ruv_wcsicmp(const unsigned short* a, const unsigned short* b);
int ruv_wcsnicmp(const unsigned short* a, const unsigned short* b, size_t n);
// Searching for unit 0 gives null.
unsigned short* ruv_wcschr(const unsigned short* text, unsigned short unit);
unsigned short* ruv_wcsrchr(const unsigned short* text, unsigned short unit);
// An empty pattern gives the text itself.
unsigned short* ruv_wcsstr(const unsigned short* text, const unsigned short* pattern);
unsigned short* ruv_wcspbrk(const unsigned short* text, const unsigned short* set);
unsigned short* ruv_wcscpy(unsigned short* dest, const unsigned short* text);
// Copies at most n units and zero-fills the rest of the n; no terminator is
// added when the text has n units or more.
unsigned short* ruv_wcsncpy(unsigned short* dest, const unsigned short* text, size_t n);
unsigned short* ruv_wcscat(unsigned short* dest, const unsigned short* text);
// malloc'ed copy (free with free()); null when memory runs out or text is null.
unsigned short* ruv_wcsdup(const unsigned short* text);
// Folds every unit in place; returns the text.
unsigned short* ruv_wcslwr(unsigned short* text);
// The simple case folding of one unit (the unit itself when it has none).
unsigned short ruv_towfold(unsigned short unit);

// ---------------------------------------------------------------------------
// 8-bit text, Windows-1252 letters. Named with the prefix so they never clash
// with a C library's strupr/strlwr/stricmp.

// a-z to A-Z in place.
char* ruv_strupr(char* text);
// A-Z, 0xC0-0xDE gain 0x20; 0x8A, 0x8C, 0x8E gain 0x10; in place.
char* ruv_strlwr(char* text);
// First difference of the lowered bytes (0 to 255), 0 when both end together.
int ruv_stricmp(const char* a, const char* b);
// The 8-bit lower-casing of one byte.
unsigned char ruv_tolower1252(unsigned char c);

// 1 for a NaN, else 0.
int ruv_isnanf(float value);
// 1 for +infinity, -1 for -infinity, else 0.
int ruv_isinf(double value);

// ---------------------------------------------------------------------------
// Integer writers. The text is written right-aligned so that its terminator is
// the buffer's last byte (unit); the result points at its first character. Too
// small a buffer cuts the text on the left. With zeroPad the front of the
// buffer is filled with '0' (after a leading '-'), the text occupies the whole
// buffer and the buffer's start is returned. A null buffer or size 0 gives null.

char* ruv_ltoa(int64_t value, char* buf, size_t size, bool zeroPad);
char* ruv_lltoa(long long value, char* buf, size_t size, bool zeroPad);
char* ruv_ultoa(uint64_t value, char* buf, size_t size, bool zeroPad);
unsigned short* ruv_ultow(uint64_t value, unsigned short* buf, size_t size, bool zeroPad);
// Upper-case hexadecimal.
char* ruv_ltoh(uint64_t value, char* buf, size_t size, bool zeroPad);
char* ruv_lltoh(unsigned long long value, char* buf, size_t size, bool zeroPad);

// Plain decimal text of a real number, never with an exponent: at most 12
// significant digits below 10^12 (digits > 0 lowers that, but never below the
// integer digits), at most `decimals` decimals when decimals >= 0, trailing
// zeros and a bare point removed; NaN, 0 and magnitudes below 1.175e-38 give
// "0"; magnitudes above 3.403e38 are clamped. The text is cut to size - 1
// characters. Returns buf, or null for a null buffer or size <= 0.
char* ruv_ftoa(char* buf, int size, int digits, int decimals, double value);

// The decimal digits of value at p, without a terminator (p has room for 20 bytes);
// returns their end. The digits ruv_ftoa writes for a whole number.
char* ruv_utoa_at(char* p, uint64_t value) noexcept;

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other unit.
inline int ruv_hexvalue(int unit)
{
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (unit >= 'a' && unit <= 'f')
        return unit - 'a' + 10;
    if (unit >= 'A' && unit <= 'F')
        return unit - 'A' + 10;
    return -1;
}

// Optional '-', digits, optional '.' and digits; no exponent, no blanks.
double ruv_wtof(const unsigned short* text);
// "0x" (lower-case x) then hexadecimal digits, else optional '-' and decimal
// digits; anything else gives 0.
long ruv_wtol(const unsigned short* text);

// ---------------------------------------------------------------------------
// Formatter: printf-like directives %[flag][width][.prec][l|ll|L|h]conv over a
// UTF-16 format with backslash escapes interpreted at run time (\n \t \\ \101
// ...). %d %i %u %x %X take int (64-bit with l), %x of an int is its 32-bit
// pattern; %p 16 hex digits; %c one unit; %s UTF-16 text; %S 8-bit text, one
// unit per byte; %e %f %g %E %G the ruv_ftoa text with the width as significant
// digits and the precision as decimals. A width pads integers only, and only
// with the flag '0' (zeros); digits that do not fit the width are dropped from
// the left. Returns the units written without the terminator, or `size` when
// the output filled the buffer (then there is no terminator). A null buffer or
// size 0 writes nothing and returns 0.
size_t ruv_swprintf(unsigned short* buf, size_t size, const unsigned short* format, ...);
size_t ruv_vswprintf(unsigned short* buf, size_t size, const unsigned short* format, va_list args);

// Scanner: %d %i %u %x %X (int, short with h, 64-bit with l), %e %f %g %E %G
// (float, double with l), %s (UTF-16 word), %S (8-bit word), %c (one unit),
// %C (one byte). Returns the number of targets stored, -1 for an unknown
// conversion.
int ruv_swscanf(const unsigned short* text, const unsigned short* format, ...);
int ruv_vswscanf(const unsigned short* text, const unsigned short* format, va_list args);

// ---------------------------------------------------------------------------
// Unicode encoding forms.

// Result of a one-character decoder for a malformed sequence or lone surrogate.
#define RUV_UTF_INVALID 0xFFFFFFFFu

// One character from UTF-16: a surrogate pair gives the combined code point;
// any other surrogate gives RUV_UTF_INVALID and consumes one unit. Returns the
// position after what was read (pos itself when pos >= end).
const unsigned short* UTF16_to_UTF32_char(unsigned int* out, const unsigned short* pos,
                                          const unsigned short* end);
// One UTF-8 sequence (over-long forms and encoded surrogates accepted).
// Malformed: RUV_UTF_INVALID, consuming up to the first byte that is not a
// continuation byte (at least one byte; to the end when cut by the end).
const char* UTF8_to_UTF32_char(unsigned int* out, const char* pos, const char* end);
// Writes one unit or a surrogate pair; a null end only counts. Code points
// above 0x10FFFF write nothing and return pos. With one unit of room left for
// a pair only the high surrogate is written.
unsigned short* UTF32_to_UTF16_char(unsigned short* pos, unsigned short* end, unsigned int cp);
// Writes 1 to 4 bytes (shortest form); a null end only counts. Code points
// above 0x10FFFF write nothing and return pos; a sequence that does not fit
// writes nothing complete and returns end.
char* UTF32_to_UTF8_char(char* pos, char* end, unsigned int cp);

// Whole texts. srcLen counts source units; (size_t)-1 means up to and
// including the terminating zero. A zero source unit ends the conversion and is
// written and counted. Returns the destination units produced (or needed, with
// a null dest), 0 on failure: malformed UTF-8, unpaired UTF-16 surrogate, or a
// destination too small (what was written stays). Code points above 0x10FFFF
// are dropped on the way to UTF-8 and UTF-16.
size_t UTF8_to_UTF16(const char* src, size_t srcLen, unsigned short* dest, size_t destSize);
size_t UTF16_to_UTF8(const unsigned short* src, size_t srcLen, char* dest, size_t destSize);
size_t UTF8_to_UTF32(const char* src, size_t srcLen, unsigned int* dest, size_t destSize);
size_t UTF32_to_UTF8(const unsigned int* src, size_t srcLen, char* dest, size_t destSize);
size_t UTF16_to_UTF32(const unsigned short* src, size_t srcLen, unsigned int* dest, size_t destSize);
size_t UTF32_to_UTF16(const unsigned int* src, size_t srcLen, unsigned short* dest, size_t destSize);

// ---------------------------------------------------------------------------
// Process-locale 8-bit text (mbstowcs / wcstombs family; the library never sets
// the locale).

// Units written including the terminator when it fits, 0 on failure. A null
// dest or size 0 gives strlen(src) + 1. A null src writes an empty text and
// returns 0.
size_t ruv_a2w(unsigned short* dest, size_t destSize, const char* src);
// Bytes written, including the terminator when written; 0 on failure (unpaired
// surrogate, a character the locale cannot represent). A null dest gives the
// bytes needed including the terminator. A null src writes an empty text and
// returns 0.
size_t ruv_w2a(char* dest, size_t destSize, const unsigned short* src);
// As ruv_w2a for texts shown to people (messages, metadata, extracted text), where a
// text must not be lost for one character: a character the locale cannot represent
// (an unpaired surrogate too) is written as its compatibility form when the locale
// holds all of it (U+FB01 as "fi", U+FF21 as "A", U+2122 as "TM"), otherwise as '?'.
// *substituted (when not null) receives the number of characters so written. A
// buffer too small receives the whole characters that fit without a terminator and
// the result is the bytes written.
size_t ruv_w2a_subst(char* dest, size_t destSize, const unsigned short* src, size_t* substituted);

} // extern "C"
