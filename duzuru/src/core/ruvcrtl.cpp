// Wide-character runtime over UTF-16 text, number writers and readers, and the
// Unicode encoding-form and locale conversions.
#include <duzuru/core/ruvcrtl.h>

#include <bit>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <algorithm>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The name u16 is used for UTF-16 units throughout and u32 for code points, so the build stops on
// a platform where those types have another size.
static_assert(sizeof(unsigned short) == 2 && sizeof(unsigned int) == 4);
static_assert(sizeof(wchar_t) == 4, "the locale conversions expect UTF-32 wchar_t");

namespace {

using u16 = unsigned short;
using u32 = unsigned int;

// One case-folding rule, from a UTF-16 unit to the unit it folds to. Fold searches the table by
// halving, so the rows of the include must ascend by from.
struct TFoldPair {
    u16 from;
    u16 to;
};

constexpr TFoldPair kFoldTable[] = {
#include "ruvcasefold.inc"
};
// Pins the row count, so a row lost from or added to the include stops the build until this number
// is changed with it.
static_assert(sizeof(kFoldTable) / sizeof(kFoldTable[0]) == 995);

// Folds one unit to its lower-case form for the case-blind comparisons and ruv_wcslwr. ASCII is
// answered without the table. Each unit is looked up by itself, so the two halves of a surrogate
// pair are not folded as one character.
inline u16 Fold(u16 unit)
{
    if (unit < 0x80) {
        return (unit >= 'A' && unit <= 'Z') ? static_cast<u16>(unit + 0x20) : unit;
    }
    size_t lo = 0;
    size_t hi = sizeof(kFoldTable) / sizeof(kFoldTable[0]);
    // Lower-bound search: rows before lo have a smaller from, rows at hi and after have one equal
    // or greater. With 995 rows it ends within ten steps.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kFoldTable[mid].from < unit) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // The position found may be one past the last row, when the unit is above every from, so the
    // bound is tested before the row is read.
    if (lo < sizeof(kFoldTable) / sizeof(kFoldTable[0]) && kFoldTable[lo].from == unit) {
        return kFoldTable[lo].to;
    }
    return unit;
}

inline unsigned char Lower1252(unsigned char c)
{
    // In Windows-1252 these capitals lie 0x20 below their small letters, as in 0x41 to 0x61 or
    // 0xC9 to 0xE9.
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE)) {
        return static_cast<unsigned char>(c + 0x20);
    }
    // The three accented capitals in the 0x80 block are only 0x10 below their small forms, so 0x8A
    // becomes 0x9A.
    if (c == 0x8A || c == 0x8C || c == 0x8E) {
        return static_cast<unsigned char>(c + 0x10);
    }
    return c;
}

// Stands in for a null text, so that the string loops can read a terminator at once instead of
// testing for null themselves.
const u16 kEmpty[1] = {0};

inline const u16* OrEmpty(const u16* text) { return text ? text : kEmpty; }

// Integer text right-aligned in buf[0..size-1] with the terminator last. The
// text is cut on the left when it does not fit; with zeroPad the front is
// filled with '0' (a '-' goes first when there is room for it).
template <typename Ch>
Ch* WriteInteger(uint64_t magnitude, bool negative, unsigned base, Ch* buf, size_t size, bool zeroPad)
{
    // The result points at the first character of the text, which without zeroPad is usually
    // somewhere inside buf and not at its start. Callers must use the returned pointer.
    if (!buf || size == 0) {
        return nullptr;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    Ch* p = buf + size - 1;
    *p = 0;
    // The test comes after the first digit, so a magnitude of 0 still yields "0".
    do {
        // The buffer is full and the higher digits are dropped: 12345 with size 4 gives "345".
        if (p == buf) {
            break;
        }
        *--p = static_cast<Ch>(kDigits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    if (zeroPad) {
        Ch* digits = p;
        while (p > buf) {
            *--p = '0';
        }
        // The sign takes the place of a padding zero, so -42 with size 6 gives "-0042". When the
        // digits already reach buf[0] there is no padding to replace and the sign is left out.
        if (negative && digits > buf) {
            buf[0] = '-';
        }
        return buf;
    }
    if (negative && p > buf) {
        *--p = '-';
    }
    return p;
}

inline uint64_t Magnitude(int64_t value)
{
    // Negating in unsigned arithmetic keeps INT64_MIN exact.
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Powers of ten as the compiler rounds the literals.
constexpr double kPow10[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27,
    1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41,
    1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55,
    1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63, 1e64,
};

// 10 to the minus index, each the nearest double as the compiler reads it.
constexpr double kNegPow10[] = {
    1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13,
    1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23, 1e-24, 1e-25, 1e-26, 1e-27,
    1e-28, 1e-29, 1e-30, 1e-31, 1e-32, 1e-33, 1e-34, 1e-35, 1e-36, 1e-37, 1e-38, 1e-39, 1e-40,
};


// ---------------------------------------------------------------------------
// Formatter output: stops writing at the buffer's end.

struct TWideSink {
    u16* buf;
    size_t size;
    // Units stored so far. Both writers test it before each store, so it never passes size. When
    // it equals size, no room is left for a terminator, which ruv_vswprintf checks at the end.
    size_t pos;

    bool Full() const { return pos >= size; }
    void Put(u16 unit)
    {
        if (pos < size) {
            buf[pos++] = unit;
        }
    }
    void PutAscii(const char* text)
    {
        while (*text && pos < size) {
            // Going through unsigned char keeps a byte such as 0xE9 as the unit 0x00E9. A signed
            // char would widen to 0xFFE9.
            buf[pos++] = static_cast<unsigned char>(*text++);
        }
    }
};

inline bool IsDigit(u16 unit) { return unit >= '0' && unit <= '9'; }

inline bool IsFlag(u16 unit)
{
    // '0' counts as a flag here, so in "%05d" the zero is taken first and the width that follows
    // is read as 5.
    return unit == ' ' || unit == '#' || unit == '+' || unit == '-' || unit == '0';
}

// Reads decimal digits, saturating far beyond any meaningful width.
int ReadCount(const u16*& p)
{
    int value = 0;
    while (IsDigit(*p)) {
        // Once the value reaches 100000 further digits are consumed but no longer added. The
        // largest result is therefore 999999, from 99999 and one more digit, and the int cannot
        // overflow.
        if (value < 100000) {
            value = value * 10 + (*p - '0');
        }
        ++p;
    }
    return value;
}

// One parsed conversion, filled by ParseDirective and read by both the formatter and the scanner.
// The defaults describe a bare directive, so a fresh object is needed for each '%'.
struct TDirective {
    bool zeroFlag = false;
    bool hasWidth = false;
    int width = 0;
    bool hasPrecision = false;
    int precision = 0;
    // Set by 'l' and by "ll" alike; both mean a 64-bit integer argument, and in the scanner a
    // double instead of a float.
    bool isLong = false;
    bool isShort = false;
    u16 conversion = 0;
};

// Parses flag, width, precision and length after the '%'; p ends on the
// conversion unit (which may be the terminator).
void ParseDirective(const u16*& p, TDirective& d)
{
    // At most one flag is taken, and '0' is the one that changes anything later; the others are
    // just consumed. In "%-05d" the '-' is the flag, "05" is read as width 5 and zeroFlag stays
    // false.
    if (IsFlag(*p)) {
        d.zeroFlag = *p == '0';
        ++p;
    }
    if (IsDigit(*p)) {
        d.hasWidth = true;
        d.width = ReadCount(p);
    }
    // A point without digits means precision 0, because ReadCount returns 0 when it finds no
    // digit. Without a point hasPrecision stays false, which the formatter turns into "no limit on
    // decimals".
    if (*p == '.') {
        ++p;
        d.hasPrecision = true;
        d.precision = ReadCount(p);
    }
    if (*p == 'l') {
        d.isLong = true;
        ++p;
        if (*p == 'l') {
            ++p;
        }
    } else if (*p == 'L') {
        ++p;
    } else if (*p == 'h') {
        d.isShort = true;
        ++p;
    }
    // The caller steps over this unit itself, after testing it for 0, so that a format ending
    // inside a directive never moves the pointer past its terminator.
    d.conversion = *p;
}

void PutInteger(TWideSink& out, const TDirective& d, uint64_t magnitude, bool negative, unsigned base)
{
    // The field width sets the size of the buffer given to WriteInteger, so it limits the digits
    // as well: "%3d" of 12345 writes "345". Padding comes with the zero flag alone, so "%5d" of 42
    // writes "42" and "%05d" writes "00042".
    char field[80];
    char* text;
    if (d.hasWidth) {
        // Capped so that the width and its terminator fit in field.
        int width = d.width > 79 ? 79 : d.width;
        text = WriteInteger<char>(magnitude, negative, base, field, static_cast<size_t>(width) + 1,
                                  d.zeroFlag);
    } else {
        // Room for 20 decimal digits, the most a 64-bit magnitude has, with sign and terminator to
        // spare.
        text = WriteInteger<char>(magnitude, negative, base, field, 24, false);
    }
    out.PutAscii(text);
}

inline u16 EscapeUnit(u16 unit)
{
    // A unit without a special meaning stands for itself, so an escaped '"' yields '"'. Both the
    // formatter and the scanner use this mapping.
    switch (unit) {
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    default: return unit;
    }
}

// ---------------------------------------------------------------------------
// Scanner helpers.

inline void SkipBlanks(const u16*& in)
{
    // Control characters count as blanks along with the space. The terminator is tested apart,
    // since it is below 0x20 too and the scan must not run past it.
    while (*in != 0 && *in <= 0x20) {
        ++in;
    }
}

// Takes the next pointer argument and stores through it at the size the length modifier named,
// keeping the low bits of a value too wide for it. The list is passed by reference so that the
// caller's position moves on with each store.
inline void StoreInteger(va_list& args, const TDirective& d, uint64_t value)
{
    if (d.isShort) {
        *va_arg(args, short*) = static_cast<short>(value);
    } else if (d.isLong) {
        *va_arg(args, int64_t*) = static_cast<int64_t>(value);
    } else {
        *va_arg(args, int*) = static_cast<int>(static_cast<unsigned int>(value));
    }
}

// ---------------------------------------------------------------------------
// Encoding forms. Internal decoders work on bounded ranges.

constexpr u32 kInvalid = RUV_UTF_INVALID;
constexpr u32 kMaxCodePoint = 0x10FFFF;

// Reads one character and returns where the next begins. The caller guarantees p < end. At least
// one byte is consumed in every case, so loops over a range always advance, even across malformed
// input.
inline const unsigned char* Decode8(const unsigned char* p, const unsigned char* end, u32& cp)
{
    unsigned b = *p;
    if (b < 0x80) {
        cp = b;
        return p + 1;
    }
    // A continuation byte (0x80 to 0xBF) cannot start a character, and a lead of 0xF8 or above
    // belongs to no UTF-8 form. One byte is skipped.
    if (b < 0xC0 || b >= 0xF8) {
        cp = kInvalid;
        return p + 1;
    }
    // The number of continuation bytes also gives the payload mask of the lead: 1 leaves 0x1F, 2
    // leaves 0x0F, 3 leaves 0x07. For E2 82 AC, need is 2 and value goes from 0x2 to 0x82 to
    // 0x20AC.
    int need = b >= 0xF0 ? 3 : (b >= 0xE0 ? 2 : 1);
    u32 value = b & (0x3F >> need);
    const unsigned char* q = p + 1;
    for (int i = 0; i < need; ++i) {
        if (q == end) {
            cp = kInvalid;
            return end;
        }
        unsigned c = *q;
        // The byte that breaks the sequence is not consumed, so a caller that goes on can read it
        // as the start of the next character.
        if ((c & 0xC0) != 0x80) {
            cp = kInvalid;
            return q;
        }
        value = (value << 6) | (c & 0x3F);
        ++q;
    }
    // Four bytes can spell a value above 0x10FFFF. It is passed on as decoded; the UTF-16 and
    // UTF-8 writers leave it out because Units16 and Units8 return 0 for it.
    cp = value;
    return q;
}

inline const u16* Decode16(const u16* p, const u16* end, u32& cp)
{
    u32 u = *p;
    if (u < 0xD800 || u > 0xDFFF) {
        cp = u;
        return p + 1;
    }
    // The second unit is read only when it lies inside the range. For D83D DE00 the sum is 0x10000
    // + 0xF400 + 0x200, which is 0x1F600.
    if (u <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        cp = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00u);
        return p + 2;
    }
    // A surrogate without its partner is invalid, and one unit is consumed so that a following
    // valid unit is still read.
    cp = kInvalid;
    return p + 1;
}

// Units needed for a code point, with 0 meaning that it has no encoding. Callers must handle the 0
// before calling Encode16, which does not check the range.
inline size_t Units16(u32 cp) { return cp > kMaxCodePoint ? 0 : (cp > 0xFFFF ? 2 : 1); }

inline size_t Units8(u32 cp)
{
    return cp > kMaxCodePoint ? 0 : cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// The inverse of the pair arithmetic in Decode16. The caller has already made sure that there is
// room for Units16(cp) units.
inline void Encode16(u16* p, u32 cp)
{
    if (cp <= 0xFFFF) {
        p[0] = static_cast<u16>(cp);
    } else {
        // What remains has 20 bits, ten for each half: 0x1F600 leaves 0xF600, which gives D83D and
        // DE00.
        cp -= 0x10000;
        p[0] = static_cast<u16>(0xD800 + (cp >> 10));
        p[1] = static_cast<u16>(0xDC00 + (cp & 0x3FF));
    }
}

// Writes as many bytes as Units8 returned for the same value, and the two must agree on the limits
// 0x80, 0x800 and 0x10000. The code point 0x20AC becomes E2 82 AC.
inline void Encode8(char* p, u32 cp)
{
    auto* q = reinterpret_cast<unsigned char*>(p);
    if (cp < 0x80) {
        q[0] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        q[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        q[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        q[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        q[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        q[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        q[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        q[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        q[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        q[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
}

// These overloads let ConvertRange pick the encoding from the type of the destination pointer. The
// pointer given to UnitsFor serves just for that choice and is never read, so null will do.
inline void EncodeUnit(u16* p, u32 cp) { Encode16(p, cp); }
inline void EncodeUnit(char* p, u32 cp) { Encode8(p, cp); }
inline void EncodeUnit(u32* p, u32 cp) { *p = cp; }
inline size_t UnitsFor(const u16*, u32 cp) { return Units16(cp); }
inline size_t UnitsFor(const char*, u32 cp) { return Units8(cp); }
// UTF-32 output keeps every decoded value.
inline size_t UnitsFor(const u32*, u32) { return 1; }

// Counts units up to but not including the zero; the text must not be null.
template <typename T>
size_t TextLength(const T* text)
{
    const T* p = text;
    while (*p) {
        ++p;
    }
    return static_cast<size_t>(p - text);
}

inline const unsigned char* DecodeAny(const unsigned char* p, const unsigned char* end, u32& cp)
{
    return Decode8(p, end, cp);
}
inline const u16* DecodeAny(const u16* p, const u16* end, u32& cp) { return Decode16(p, end, cp); }
// A UTF-32 unit is taken as it stands, without any check of its value.
inline const u32* DecodeAny(const u32* p, const u32*, u32& cp)
{
    cp = *p;
    return p + 1;
}

// The shared rules of the six whole-text conversions over a bounded source;
// a zero source unit ends the conversion with a terminator.
template <typename Src, typename Dst>
size_t ConvertRange(const Src* p, const Src* end, Dst* dest, size_t destSize, size_t produced)
{
    while (p < end) {
        // The zero is looked for before decoding. Its terminator is counted in the result, so a
        // source range without a zero gives a result without a terminator, and the count then
        // covers text alone.
        if (*p == 0) {
            if (dest) {
                if (produced >= destSize) {
                    return 0;
                }
                dest[produced] = 0;
            }
            return produced + 1;
        }
        u32 cp;
        p = DecodeAny(p, end, cp);
        // A malformed UTF-8 or UTF-16 source fails the whole conversion with 0, though units
        // already stored stay in dest. UTF-32 input is exempt, since there the value was copied
        // and not judged by a decoder.
        if (cp == kInvalid && sizeof(Src) != 4) {
            return 0;
        }
        size_t units = UnitsFor(static_cast<const Dst*>(nullptr), cp);
        // A code point above 0x10FFFF is left out of the result and the conversion goes on.
        if (units == 0) {
            continue;
        }
        if (dest) {
            // With a destination, produced never exceeds destSize, so the subtraction cannot wrap.
            // A character is stored whole or not at all.
            if (units > destSize - produced) {
                return 0;
            }
            EncodeUnit(dest + produced, cp);
        }
        produced += units;
    }
    return produced;
}

// Common entry of the whole-text conversions. A null dest asks for the number of units needed,
// terminator included when the source has one; a result of 0 means no input, malformed input or
// too little room.
template <typename Src, typename Dst>
size_t Convert(const Src* src, size_t srcLen, Dst* dest, size_t destSize)
{
    if (!src || srcLen == 0 || (dest && destSize == 0)) {
        return 0;
    }
    // A length of -1 marks a terminated text. One is added so that the range includes the
    // terminator and the output gets one too.
    if (srcLen == static_cast<size_t>(-1)) {
        srcLen = TextLength(src) + 1;
    }
    return ConvertRange(src, src + srcLen, dest, destSize, 0);
}

// UTF-8 to UTF-16 with fast paths for runs of ASCII, the common case of names
// and most texts, and for well-formed two- and three-byte sequences. Counting
// (dest null) takes the same paths without stores.
template <bool kStore>
size_t Utf8ToUtf16Loop(const unsigned char* p, const unsigned char* end, u16* dest, size_t destSize)
{
    // Must give the same results as ConvertRange would for this pair of encodings: 0 on malformed
    // input or lack of room, code points above 0x10FFFF skipped, and a zero byte ending the text
    // with its terminator counted.
    size_t produced = 0;
    while (p < end) {
        unsigned b = *p;
        if (b < 0x80) {
            if (b == 0) {
                if (kStore) {
                    if (produced >= destSize) {
                        return 0;
                    }
                    dest[produced] = 0;
                }
                return produced + 1;
            }
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            // A block is taken only when 16 bytes can be read and, if storing, 16 units can be
            // written. Shorter remainders fall to the loop below.
            while (end - p >= 16 && (!kStore || destSize - produced >= 16)) {
                __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // The first mask has a bit for each byte of 0x80 or above, the second for each
                // zero byte. Either kind needs handling one at a time, so the block is left
                // untouched for the code after the loop.
                if ((_mm_movemask_epi8(bytes) | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) != 0) {
                    break;
                }
                if (kStore) {
                    // Interleaving with zero bytes widens each ASCII byte to a 16-bit unit, as 41
                    // 42 becomes 41 00 42 00. The low and high halves of the block fill eight
                    // units each.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + produced), _mm_unpacklo_epi8(bytes, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + produced + 8),
                                     _mm_unpackhi_epi8(bytes, zero));
                }
                p += 16;
                produced += 16;
            }
#endif
            // Takes the ASCII bytes that remain before a zero, a multibyte lead or the end, then
            // returns to the outer loop, which deals with whichever it is.
            while (p < end && *p != 0 && *p < 0x80) {
                if (kStore) {
                    if (produced >= destSize) {
                        return 0;
                    }
                    dest[produced] = *p;
                }
                ++produced;
                ++p;
            }
            continue;
        }
        u32 cp;
        // Two-byte sequences reach at most 0x7FF and three-byte ones at most 0xFFFF, so both give
        // exactly one unit and share the store at the bottom of the loop.
        if (b >= 0xC0 && b < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            cp = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            p += 2;
        } else if (b >= 0xE0 && b < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            p += 3;
        } else {
            // What arrives here is a four-byte sequence or something broken or cut short. Decode8
            // tells them apart, and a valid one may need two units, so this branch does its own
            // counting and storing.
            p = Decode8(p, end, cp);
            if (cp == kInvalid) {
                return 0;
            }
            size_t units = Units16(cp);
            if (units == 0) {
                continue;
            }
            if (kStore) {
                if (units > destSize - produced) {
                    return 0;
                }
                Encode16(dest + produced, cp);
            }
            produced += units;
            continue;
        }
        if (kStore) {
            if (produced >= destSize) {
                return 0;
            }
            dest[produced] = static_cast<u16>(cp);
        }
        ++produced;
    }
    return produced;
}

size_t Utf8ToUtf16(const unsigned char* p, const unsigned char* end, u16* dest, size_t destSize)
{
    // The choice between storing and counting is made once, outside the loop. The counting form
    // never looks at its size, so 0 serves.
    return dest ? Utf8ToUtf16Loop<true>(p, end, dest, destSize) : Utf8ToUtf16Loop<false>(p, end, dest, 0);
}

// Pointer advanced by n elements without arithmetic on a null pointer (the
// counting forms of the one-character encoders may start from null).
template <typename T>
T* Advance(T* p, size_t n)
{
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) + n * sizeof(T));
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Strings

// Eight units a step where the text is 2-aligned: a 16-byte aligned load never crosses a
// page, so reading past the terminator inside one is harmless. The address and thread
// sanitizers would report such a load, so they do not watch this function.
__attribute__((no_sanitize("address", "thread"))) size_t ruv_wcslen(const unsigned short* text)
{
    if (!text) {
        return 0;
    }
#if defined(__SSE2__)
    // A text at an odd address could never reach a 16-byte boundary in steps of one unit, so it is
    // left to the plain loop.
    if ((reinterpret_cast<uintptr_t>(text) & 1) == 0) {
        const u16* p = text;
        // Steps unit by unit to the boundary that the aligned loads below require.
        for (; (reinterpret_cast<uintptr_t>(p) & 15) != 0; ++p) {
            if (*p == 0) {
                return static_cast<size_t>(p - text);
            }
        }
        const __m128i zero = _mm_setzero_si128();
        for (;; p += 8) {
            const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, zero));
            if (mask != 0) {
                // Each unit equal to zero sets two bits of the mask, one for each byte, so the
                // position of the lowest bit is halved. A zero in the fourth unit gives mask 0xC0,
                // lowest bit 6, index 3.
                return static_cast<size_t>(p - text) + (static_cast<unsigned>(__builtin_ctz(mask)) >> 1);
            }
        }
    }
#endif
    return TextLength(text);
}

// Null compares as an empty text. The order is that of UTF-16 units and not of code points, so a
// surrogate pair sorts before a unit such as 0xFF01.
int ruv_wcscmp(const unsigned short* a, const unsigned short* b)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    while (*a == *b && *a != 0) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int ruv_wcsncmp(const unsigned short* a, const unsigned short* b, size_t n)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (; n != 0; --n, ++a, ++b) {
        // When the units are equal and zero both texts have ended, and the difference returned is
        // 0.
        if (*a != *b || *a == 0) {
            return static_cast<int>(*a) - static_cast<int>(*b);
        }
    }
    return 0;
}

int ruv_wcsicmp(const unsigned short* a, const unsigned short* b)
{
    // The largest count stands for no limit; the comparison then ends at a difference or at the
    // terminators.
    return ruv_wcsnicmp(a, b, static_cast<size_t>(-1));
}

int ruv_wcsnicmp(const unsigned short* a, const unsigned short* b, size_t n)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (; n != 0; --n, ++a, ++b) {
        u16 fa = Fold(*a);
        u16 fb = Fold(*b);
        if (fa != fb || *a == 0) {
            // The sign of the result comes from the folded units. 'A' against '_' gives 0x61 -
            // 0x5F = 2, where ruv_wcscmp gives a negative result.
            return static_cast<int>(fa) - static_cast<int>(fb);
        }
    }
    return 0;
}

unsigned short* ruv_wcschr(const unsigned short* text, unsigned short unit)
{
    // Searching for the terminator gives null, unlike the standard wcschr, which returns its
    // position. ruv_wcsrchr follows the same rule.
    if (!text || unit == 0) {
        return nullptr;
    }
    for (; *text; ++text) {
        if (*text == unit) {
            return const_cast<u16*>(text);
        }
    }
    return nullptr;
}

unsigned short* ruv_wcsrchr(const unsigned short* text, unsigned short unit)
{
    if (!text || unit == 0) {
        return nullptr;
    }
    const u16* found = nullptr;
    for (; *text; ++text) {
        if (*text == unit) {
            found = text;
        }
    }
    return const_cast<u16*>(found);
}

unsigned short* ruv_wcsstr(const unsigned short* text, const unsigned short* pattern)
{
    if (!text) {
        return nullptr;
    }
    // A null or empty pattern is found at the start of the text.
    if (!pattern || *pattern == 0) {
        return const_cast<u16*>(text);
    }
    for (; *text; ++text) {
        if (*text != *pattern) {
            continue;
        }
        const u16* t = text;
        const u16* q = pattern;
        while (*q && *t == *q) {
            ++t;
            ++q;
        }
        if (*q == 0) {
            return const_cast<u16*>(text);
        }
        // The text ran out in the middle of a match, so what is left is shorter than the pattern.
        // Later starting points have even less, and the search can end here.
        if (*t == 0) {
            return nullptr;
        }
    }
    return nullptr;
}

// Finds the first unit of text that occurs anywhere in set, whatever the order of set.
unsigned short* ruv_wcspbrk(const unsigned short* text, const unsigned short* set)
{
    if (!text || !set) {
        return nullptr;
    }
    for (; *text; ++text) {
        for (const u16* s = set; *s; ++s) {
            if (*s == *text) {
                return const_cast<u16*>(text);
            }
        }
    }
    return nullptr;
}

// Null text leaves dest empty. The caller provides a dest with room for the text and its
// terminator.
unsigned short* ruv_wcscpy(unsigned short* dest, const unsigned short* text)
{
    text = OrEmpty(text);
    u16* d = dest;
    while ((*d++ = *text++) != 0) {
    }
    return dest;
}

// Writes exactly n units. A shorter text is filled up with zeros; a text of n units or more leaves
// dest without a terminator.
unsigned short* ruv_wcsncpy(unsigned short* dest, const unsigned short* text, size_t n)
{
    text = OrEmpty(text);
    size_t i = 0;
    for (; i < n && text[i] != 0; ++i) {
        dest[i] = text[i];
    }
    for (; i < n; ++i) {
        dest[i] = 0;
    }
    return dest;
}

unsigned short* ruv_wcscat(unsigned short* dest, const unsigned short* text)
{
    // dest must already be a terminated text, since its end is found by reading it. A null text
    // appends nothing.
    ruv_wcscpy(dest + TextLength(dest), text);
    return dest;
}

// The copy comes from malloc and belongs to the caller, who releases it with free. Null comes back
// both for a null text and when memory is short.
unsigned short* ruv_wcsdup(const unsigned short* text)
{
    if (!text) {
        return nullptr;
    }
    size_t count = ruv_wcslen(text) + 1;
    auto* copy = static_cast<u16*>(malloc(count * sizeof(u16)));
    if (copy) {
        memcpy(copy, text, count * sizeof(u16));
    }
    return copy;
}

// Works in place: Fold maps one unit to one unit, so the length cannot change.
unsigned short* ruv_wcslwr(unsigned short* text)
{
    if (text) {
        for (u16* p = text; *p; ++p) {
            *p = Fold(*p);
        }
    }
    return text;
}

unsigned short ruv_towfold(unsigned short unit)
{
    return Fold(unit);
}

char* ruv_strupr(char* text)
{
    if (text) {
        for (char* p = text; *p; ++p) {
            // Only ASCII letters change here, while ruv_strlwr also lowers the accented letters of
            // Windows-1252. The two are therefore not inverses for bytes from 0x80 up.
            if (*p >= 'a' && *p <= 'z') {
                *p = static_cast<char>(*p - 0x20);
            }
        }
    }
    return text;
}

char* ruv_strlwr(char* text)
{
    if (text) {
        for (char* p = text; *p; ++p) {
            *p = static_cast<char>(Lower1252(static_cast<unsigned char>(*p)));
        }
    }
    return text;
}

int ruv_stricmp(const char* a, const char* b)
{
    // Null compares as an empty text. The bytes are compared in their Windows-1252 small forms,
    // and the loop ends at the first difference or when both texts end together.
    a = a ? a : "";
    b = b ? b : "";
    for (;; ++a, ++b) {
        int la = Lower1252(static_cast<unsigned char>(*a));
        int lb = Lower1252(static_cast<unsigned char>(*b));
        if (la != lb || la == 0) {
            return la - lb;
        }
    }
}

unsigned char ruv_tolower1252(unsigned char c)
{
    return Lower1252(c);
}

int ruv_isnanf(float value)
{
    return std::isnan(value) ? 1 : 0;
}

// Returns 1 for positive infinity, -1 for negative infinity, and 0 for finite values and NaN.
int ruv_isinf(double value)
{
    if (!std::isinf(value)) {
        return 0;
    }
    return value > 0 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Numbers

char* ruv_ltoa(int64_t value, char* buf, size_t size, bool zeroPad)
{
    // The text ends at the end of buf, so the start has to be taken from the return value: 42 with
    // size 10 and no padding comes back as buf + 7.
    return WriteInteger<char>(Magnitude(value), value < 0, 10, buf, size, zeroPad);
}

char* ruv_lltoa(long long value, char* buf, size_t size, bool zeroPad)
{
    return WriteInteger<char>(Magnitude(static_cast<int64_t>(value)), value < 0, 10, buf, size, zeroPad);
}

char* ruv_ultoa(uint64_t value, char* buf, size_t size, bool zeroPad)
{
    return WriteInteger<char>(value, false, 10, buf, size, zeroPad);
}

unsigned short* ruv_ultow(uint64_t value, unsigned short* buf, size_t size, bool zeroPad)
{
    return WriteInteger<u16>(value, false, 10, buf, size, zeroPad);
}

char* ruv_ltoh(uint64_t value, char* buf, size_t size, bool zeroPad)
{
    // Digits are upper-case and carry no prefix. With zeroPad the size fixes the length, so 255
    // with size 5 gives "00FF".
    return WriteInteger<char>(value, false, 16, buf, size, zeroPad);
}

char* ruv_lltoh(unsigned long long value, char* buf, size_t size, bool zeroPad)
{
    return WriteInteger<char>(value, false, 16, buf, size, zeroPad);
}

namespace {

// 10 to the power e, for the exponents the formatter reaches (-40 to 64).
inline double Pow10(int e)
{
    // The index is not checked. Both tables end just where the stated range ends, so widening the
    // range means extending them.
    return e >= 0 ? kPow10[e] : kNegPow10[-e];
}

// The e with Pow10(e) <= a < Pow10(e + 1), for a from 1.175e-38 to 3.403e38 (normal, so
// its exponent bits give 2^b <= a < 2^(b+1)): floor(b * log10 2), here 78913 / 2^18, is e
// or one below, and the comparisons with the same powers settle it.
inline int DecimalExponent(double a)
{
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    // Takes the 11 exponent bits and removes the bias of 1023. For 1000 this gives 9, and 9 *
    // 78913 >> 18 is 2; the first loop then raises it to 3 because 1000 >= 10^3.
    int const binary = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
    int e = (binary * 78913) >> 18;
    while (a >= Pow10(e + 1)) {
        ++e;
    }
    while (a < Pow10(e)) {
        --e;
    }
    return e;
}

// std::round of a non-negative x below 2^53: its whole part, plus one when the
// remainder (exact there) is a half or more.
inline uint64_t RoundHalfUp(double x)
{
    auto const whole = static_cast<uint64_t>(x);
    // Comparing the remainder avoids adding 0.5 to x, where the sum itself may round: the largest
    // double below 0.5 would then become 1.
    return whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// Powers up to 10^19, the greatest that fits in 64 bits. The guess in DigitCount is at most 64 *
// 1233 >> 12 = 19, the last index.
constexpr uint64_t kWholePow10[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// The number of decimal digits of v (1 for 0): from its bit length, floor(bits * log10 2)
// (1233 / 2^12) is the count or one above it.
inline int DigitCount(uint64_t v)
{
    // Both 999 and 1000 have 10 bits and give the guess 3. 1000 is not below 10^3 and counts 4
    // digits, while 999 is below it and counts 3. Zero would come out as 0 digits, hence its own
    // case.
    int const guess = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
    return v == 0 ? 1 : guess + 1 - (v < kWholePow10[guess] ? 1 : 0);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The n lowest decimal digits of v, zero-padded, into p[0, n).
inline void PutDigits(char* p, uint64_t v, int n)
{
    // Fills from the right, two digits a step. For 12345 with n = 5, "45" goes to p + 3, "23" to p
    // + 1, and the odd digit 1 is left for p[0]. No terminator is written, and digits of v beyond
    // n are dropped.
    while (n >= 2) {
        auto const pair = static_cast<unsigned>(v % 100);
        v /= 100;
        n -= 2;
        memcpy(p + n, kDigitPairs + 2 * pair, 2);
    }
    if (n > 0) {
        p[0] = static_cast<char>('0' + v % 10);
    }
}

} // namespace

// Writes no terminator and returns the position after the last digit, so that more text can be
// appended there. p needs room for up to 20 characters.
char* ruv_utoa_at(char* p, uint64_t value) noexcept
{
    int const n = DigitCount(value);
    PutDigits(p, value, n);
    return p + n;
}

// Writes a double in plain decimal form, never with an exponent. digits asks for significant
// digits (0 or less means 12) and decimals caps the places after the point (negative means no
// cap). Trailing zeros are not kept, so 1.5 with two decimals is "1.5". The result is buf, with
// the text cut on the right if it does not fit.
char* ruv_ftoa(char* buf, int size, int digits, int decimals, double value)
{
    if (!buf || size <= 0) {
        return nullptr;
    }
    buf[0] = 0;
    if (size == 1) {
        return buf;
    }
    // The text is built in place when the buffer has the room the building takes (blocks
    // of zeros and digits written beyond the text's end), else in a local one and cut.
    char local[128];
    // The longest text, a sign, "0.", 37 zeros and 12 digits, has 52 characters, so local has
    // ample room for it and for the block writes.
    char* const text = size >= static_cast<int>(sizeof local) ? buf : local;
    size_t len = 0;
    double a = std::fabs(value);
    // NaN fails the comparisons and goes on to the next branch.
    if (a >= 1.0 && a < 1e12 && a == std::floor(a)) {
        // A whole number below 10^12 keeps all its digits whatever the digits and
        // decimals asked: written as it is, without the scaling below (the common case
        // of content coordinates).
        if (value < 0) {
            text[len++] = '-';
        }
        auto const whole = static_cast<uint64_t>(a);
        int const n = DigitCount(whole);
        PutDigits(text + len, whole, n);
        len += static_cast<size_t>(n);
    } else if (std::isnan(value) || a < 1.175e-38) {
        // NaN, zero and magnitudes below the smallest normal float are written as "0" without a
        // sign.
        text[len++] = '0';
    } else {
        // Infinity and anything above the float range is written as this limit, about 39 digits
        // long. The cap also keeps e at 38 or less, inside the tables.
        if (a > 3.403e38) {
            a = 3.403e38;
        }
        // The first significant digit's place: 10^e <= a < 10^(e+1).
        int e = DecimalExponent(a);
        // The place of the last digit kept: 10^k.
        int k;
        bool zero = false;
        // Large values keep 15 digits. With e from 12 to 14 the whole part is kept exactly to the
        // unit and the decimals are rounded away.
        if (e > 14) {
            k = e - 14;
        } else if (e >= 12) {
            k = 0;
        } else {
            int n = 12;
            if (digits > 0) {
                n = digits;
                // Digits before the point are never given up to meet a small digits: 12345.6 with
                // digits 3 has e = 4, so n becomes 5, k is 0 and the text is "12346".
                if (n < e + 1) {
                    n = e + 1;
                }
                if (n > 12) {
                    n = 12;
                }
            }
            k = e - n + 1;
            if (decimals >= 0) {
                // More decimals than any double has keep the sums below in range.
                if (decimals > 400) {
                    decimals = 400;
                }
                // The first significant digit lies beyond the last decimal allowed, and the result
                // is "0" with no rounding up: 0.07 with one decimal has e = -2 and 1 - 2 < 0.
                if (decimals + e < 0) {
                    zero = true;
                }
                // The cap on decimals wins when it is coarser than the significant digits. 3.14159
                // with two decimals has e = 0 and k = -11, which becomes -2, so m is 314.
                if (k < -decimals) {
                    k = -decimals;
                }
            }
        }
        // The kept digits as a whole number m (at most 16 digits, far below 2^53),
        // a = m * 10^k rounded half away from zero; since a >= 10^e >= 10^k, m >= 1.
        uint64_t m = 0;
        if (!zero) {
            // Scaling uses the positive powers in both directions because those up to 10^22 are
            // exact doubles, while a negative power is already rounded. The index stays within the
            // table: -k is at most 49 (e = -38 with 12 digits) and k at most 24 (e = 38).
            double scaled = k < 0 ? a * kPow10[-k] : a / kPow10[k];
            m = RoundHalfUp(scaled);
        }
        // No sign is written here, so a small negative value becomes "0" and not "-0".
        if (m == 0) {
            text[len++] = '0';
        } else {
            // Trailing zeros of the decimals are dropped, and with them a bare point.
            while (k <= -4 && m % 10000 == 0) {
                m /= 10000;
                k += 4;
            }
            // Finishes what the steps of four left over. 2.5 starts as m = 250000000000 with k =
            // -11 and ends as m = 25 with k = -1. The loops stop at k = 0, so zeros of the whole
            // part stay.
            while (k < 0 && m % 10 == 0) {
                m /= 10;
                ++k;
            }
            // Counted after rounding and stripping, since both change the length. 9.999 with two
            // decimals rounds to m = 1000, is stripped to 10 with k = 0, and e becomes 1.
            int const mlen = DigitCount(m);
            // Rounding may carry into one more digit.
            e = k + mlen - 1;
            if (value < 0) {
                text[len++] = '-';
            }
            if (e < 0) {
                // "0." and up to 37 zeros (e >= -38), then the digits.
                text[len++] = '0';
                text[len++] = '.';
                // A fixed block of zeros is laid down and the digits then overwrite the surplus.
                // For 0.05, e is -2, so one zero is kept after the point before the 5.
                memset(text + len, '0', 40);
                len += static_cast<size_t>(-e - 1);
                PutDigits(text + len, m, mlen);
                len += static_cast<size_t>(mlen);
            } else if (k < 0) {
                // Here e <= 11 and k >= e - 11: at most 12 digits before the point and
                // 11 after. The digits are written once and copied in two blocks of 16
                // bytes, the point between; what a block carries beyond is overwritten
                // or cut off.
                char digitsOf[32] = {};
                PutDigits(digitsOf, m, mlen);
                // Digits before the point. With m = 314 and k = -2 it is 1: "314" is copied, the
                // point overwrites the character after the 3, and "14" follows it.
                int const whole = mlen + k;
                memcpy(text + len, digitsOf, 16);
                len += static_cast<size_t>(whole);
                text[len++] = '.';
                memcpy(text + len, digitsOf + whole, 16);
                len += static_cast<size_t>(-k);
            } else {
                // Nothing after the point is left, so the digits are followed by the k zeros that
                // the scaling took off.
                PutDigits(text + len, m, mlen);
                len += static_cast<size_t>(mlen);
                memset(text + len, '0', static_cast<size_t>(k));
                len += static_cast<size_t>(k);
            }
        }
    }
    // Text beyond the buffer is dropped from the right, so "12345" with size 4 becomes "123".
    size_t room = static_cast<size_t>(size) - 1;
    if (len > room) {
        len = room;
    }
    if (text != buf) {
        memcpy(buf, text, len);
    }
    buf[len] = 0;
    return buf;
}

// Reads an optional '-', digits and a fraction, and stops at the first other unit, so "-12.5kg"
// gives -12.5. Leading blanks, '+' and exponents are not accepted; a text that starts with one of
// these gives 0.
double ruv_wtof(const unsigned short* text)
{
    if (!text) {
        return 0.0;
    }
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    uint64_t whole = 0;
    while (IsDigit(*text)) {
        whole = whole * 10 + (*text - '0');
        ++text;
    }
    double value = static_cast<double>(static_cast<int64_t>(whole));
    if (*text == '.') {
        ++text;
        double c = 0.1;
        while (IsDigit(*text)) {
            value += (*text - '0') * c;
            c /= 10;
            ++text;
        }
    }
    return negative ? -value : value;
}

long ruv_wtol(const unsigned short* text)
{
    if (!text) {
        return 0;
    }
    unsigned long value = 0;
    // The prefix is recognised at the very start and with a small x only. "-0x10" is read as
    // decimal and gives 0, ending at the 'x'.
    if (text[0] == '0' && text[1] == 'x') {
        for (text += 2; ruv_hexvalue(*text) >= 0; ++text) {
            value = value * 16 + static_cast<unsigned long>(ruv_hexvalue(*text));
        }
        return static_cast<long>(value);
    }
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    for (; IsDigit(*text); ++text) {
        value = value * 10 + static_cast<unsigned long>(*text - '0');
    }
    // Accumulating and negating in unsigned arithmetic makes overlong input wrap instead of
    // overflowing, and lets the lowest long be read exactly.
    return static_cast<long>(negative ? 0ul - value : value);
}

// ---------------------------------------------------------------------------
// Formatter

size_t ruv_swprintf(unsigned short* buf, size_t size, const unsigned short* format, ...)
{
    // The work is done by the va_list form, and the result is the same.
    va_list args;
    va_start(args, format);
    size_t result = ruv_vswprintf(buf, size, format, args);
    va_end(args);
    return result;
}

size_t ruv_vswprintf(unsigned short* buf, size_t size, const unsigned short* format, va_list args)
{
    if (!buf || size == 0) {
        return 0;
    }
    va_list ap;
    // Arguments are taken from a copy, so the caller's list keeps its position.
    va_copy(ap, args);
    TWideSink out{buf, size, 0};
    const u16* p = OrEmpty(format);
    while (*p && !out.Full()) {
        u16 unit = *p;
        // Backslash escapes are interpreted here at run time, for formats that carry the backslash
        // itself as a unit. A backslash at the very end stops the output.
        if (unit == '\\') {
            u16 next = p[1];
            if (next == 0) {
                break;
            }
            if (IsDigit(next)) {
                unsigned value = 0;
                // Digits after a backslash form an octal code of any length, kept to 16 bits:
                // "\101" puts 0x41. Because all following digits are taken, a literal digit cannot
                // come right after such a code.
                for (p += 1; IsDigit(*p); ++p) {
                    value = (value * 8 + (*p - '0')) & 0xFFFF;
                }
                out.Put(static_cast<u16>(value));
                continue;
            }
            out.Put(next == '\\' ? u16{'\\'} : EscapeUnit(next));
            p += 2;
            continue;
        }
        if (unit != '%') {
            out.Put(unit);
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out.Put('%');
            ++p;
            continue;
        }
        TDirective d;
        ParseDirective(p, d);
        // The format ended inside a directive. Nothing is written for it and no argument is taken.
        if (d.conversion == 0) {
            break;
        }
        ++p;
        switch (d.conversion) {
        case 'd':
        case 'i': {
            // A short arrives promoted to int, so 'h' needs no case of its own.
            int64_t v = d.isLong ? static_cast<int64_t>(va_arg(ap, long long)) : va_arg(ap, int);
            PutInteger(out, d, Magnitude(v), v < 0, 10);
            break;
        }
        case 'u': {
            uint64_t v = d.isLong ? static_cast<uint64_t>(va_arg(ap, unsigned long long))
                                  : va_arg(ap, unsigned int);
            PutInteger(out, d, v, false, 10);
            break;
        }
        case 'x':
        case 'X': {
            // An int shows its own 32-bit pattern, -1 as FFFFFFFF.
            uint64_t v = d.isLong ? static_cast<uint64_t>(va_arg(ap, long long))
                                  : static_cast<unsigned int>(va_arg(ap, int));
            PutInteger(out, d, v, false, 16);
            break;
        }
        case 'p': {
            // Sixteen digits and the terminator, so a pointer is shown zero-padded at full width
            // and without a prefix.
            char field[17];
            out.PutAscii(WriteInteger<char>(reinterpret_cast<uintptr_t>(va_arg(ap, void*)), false, 16,
                                            field, sizeof(field), true));
            break;
        }
        case 'c':
        case 'C':
            out.Put(static_cast<u16>(va_arg(ap, int)));
            break;
        case 's': {
            // A null text writes nothing. Width and precision are parsed but have no effect on 's'
            // and 'S'.
            const u16* s = va_arg(ap, const u16*);
            if (s) {
                while (*s && !out.Full()) {
                    out.Put(*s++);
                }
            }
            break;
        }
        case 'S': {
            // Narrow text is widened byte by byte with no decoding, so each byte of a multibyte
            // character becomes a unit of its own.
            const char* s = va_arg(ap, const char*);
            if (s) {
                out.PutAscii(s);
            }
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G': {
            char field[80];
            double v = va_arg(ap, double);
            // The width is passed on as a number of significant digits and not as a field width,
            // so "%8.2f" means 8 digits with at most two decimals. The exponent conversions take
            // the same path and also give plain decimals.
            out.PutAscii(ruv_ftoa(field, sizeof(field), d.hasWidth ? d.width : 0,
                                  d.hasPrecision ? d.precision : -1, v));
            break;
        }
        // An unknown conversion still uses up one argument, then appears in the output as '%' and
        // its letter.
        default:
            (void)va_arg(ap, long long);
            out.Put('%');
            out.Put(d.conversion);
            break;
        }
    }
    va_end(ap);
    // A result equal to size tells the caller that the buffer was filled to its end and holds no
    // terminator. A smaller result is the length of the terminated text.
    if (out.pos >= size) {
        return size;
    }
    buf[out.pos] = 0;
    return out.pos;
}

// ---------------------------------------------------------------------------
// Scanner

int ruv_swscanf(const unsigned short* text, const unsigned short* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = ruv_vswscanf(text, format, args);
    va_end(args);
    return result;
}

// Matches text against the format and returns how many values were stored; a mismatch or the end
// of either text ends the scan with that count. Empty input gives 0, and an unknown conversion
// gives -1 even when earlier values were stored.
int ruv_vswscanf(const unsigned short* text, const unsigned short* format, va_list args)
{
    const u16* in = OrEmpty(text);
    const u16* f = OrEmpty(format);
    va_list ap;
    // The copy leaves the caller's list in place. It also gives a real va_list object to pass by
    // reference to StoreInteger: where va_list is an array type, the parameter is merely a
    // pointer.
    va_copy(ap, args);
    int stored = 0;
    for (;;) {
        if (*f == 0 || *in == 0) {
            break;
        }
        // An escape matches one input unit. Octal codes are not read here, so a backslash and a 7
        // match the digit 7.
        if (*f == '\\') {
            if (f[1] == 0) {
                break;
            }
            u16 expected = f[1] == '\\' ? u16{'\\'} : EscapeUnit(f[1]);
            if (*in != expected) {
                break;
            }
            ++in;
            f += 2;
            continue;
        }
        // Ordinary units must match exactly, and that includes blanks: a space in the format
        // matches one space and not a run of them.
        if (*f != '%') {
            if (*in != *f) {
                break;
            }
            ++in;
            ++f;
            continue;
        }
        ++f;
        if (*f == '%') {
            if (*in != '%') {
                break;
            }
            ++in;
            ++f;
            continue;
        }
        TDirective d;
        ParseDirective(f, d);
        if (d.conversion == 0) {
            break;
        }
        ++f;
        // An absent width and a width of 0 both mean no limit. Blanks skipped beforehand do not
        // count towards the limit, but a sign does.
        int limit = d.width > 0 ? d.width : INT_MAX;
        int used = 0;
        // An optional sign within the field width; true when there was one.
        auto readSign = [&](bool& negative) {
            if (used < limit && (*in == '-' || *in == '+')) {
                negative = *in == '-';
                ++in;
                ++used;
                return true;
            }
            return false;
        };
        // A break inside the switch leaves the switch alone, so a failed conversion sets this flag
        // to end the outer loop as well.
        bool stop = false;
        switch (d.conversion) {
        case 'd':
        case 'i':
        case 'u': {
            SkipBlanks(in);
            bool negative = false;
            bool const sign = readSign(negative);
            uint64_t value = 0;
            int count = 0;
            while (used < limit && IsDigit(*in)) {
                value = value * 10 + (*in - '0');
                ++in;
                ++used;
                ++count;
            }
            // A sign without digits passes and stores 0. With neither, the scan stops and the
            // argument stays untaken.
            if (count == 0 && !sign) {
                stop = true;
                break;
            }
            // Negation is done in 64 unsigned bits and StoreInteger then narrows it, so -5 arrives
            // intact in a short, an int or a 64-bit target.
            StoreInteger(ap, d, negative ? uint64_t{0} - value : value);
            ++stored;
            break;
        }
        case 'x':
        case 'X': {
            SkipBlanks(in);
            uint64_t value = 0;
            int count = 0;
            while (used < limit && ruv_hexvalue(*in) >= 0) {
                value = value * 16 + static_cast<unsigned>(ruv_hexvalue(*in));
                ++in;
                ++used;
                ++count;
            }
            if (count == 0) {
                stop = true;
                break;
            }
            StoreInteger(ap, d, value);
            ++stored;
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G': {
            SkipBlanks(in);
            bool negative = false;
            bool const sign = readSign(negative);
            uint64_t mantissa = 0;
            int power = 0;
            bool point = false;
            bool overflow = false;
            int count = 0;
            while (used < limit) {
                if (IsDigit(*in)) {
                    ++count;
                    // The limit is 922337203685477580, so ten times the mantissa plus a digit
                    // still fits in 64 bits. Later digits are dropped, and those before the point
                    // raise power instead. For "12.5" the mantissa is 125 and power is -1.
                    if (mantissa <= 0x0CCCCCCCCCCCCCCCull) {
                        mantissa = mantissa * 10 + (*in - '0');
                        if (point) {
                            --power;
                        }
                    } else {
                        overflow = true;
                        if (!point) {
                            ++power;
                        }
                    }
                } else if (*in == '.') {
                    // A second point ends the whole scan, and the number being read is not stored.
                    // This path returns directly, so it closes the argument list itself.
                    if (point) {
                        va_end(ap);
                        return stored;
                    }
                    point = true;
                } else {
                    break;
                }
                ++in;
                ++used;
            }
            if (count == 0 && !point && !sign) {
                stop = true;
                break;
            }
            double value = static_cast<double>(mantissa);
            // A number without a point that fits the mantissa is converted directly, without a
            // call to pow.
            if (point || overflow) {
                value *= std::pow(10.0, power);
            }
            if (negative) {
                value = -value;
            }
            if (d.isLong) {
                *va_arg(ap, double*) = value;
            } else {
                *va_arg(ap, float*) = static_cast<float>(value);
            }
            ++stored;
            break;
        }
        case 's':
        case 'S': {
            SkipBlanks(in);
            if (*in == 0) {
                stop = true;
                break;
            }
            // The word runs to the next unit of 0x20 or below. The field width plays no part here,
            // so the target must have room for the longest word expected and a terminator. 'S'
            // keeps the low byte of each unit.
            if (d.conversion == 's') {
                u16* target = va_arg(ap, u16*);
                while (*in > 0x20) {
                    *target++ = *in++;
                }
                *target = 0;
            } else {
                char* target = va_arg(ap, char*);
                while (*in > 0x20) {
                    *target++ = static_cast<char>(*in++ & 0xFF);
                }
                *target = 0;
            }
            ++stored;
            break;
        }
        // No blanks are skipped, so a space can be read as the character. The test at the top of
        // the loop guarantees that *in is not the terminator, so stepping past it is allowed.
        case 'c':
            *va_arg(ap, u16*) = *in++;
            ++stored;
            break;
        case 'C':
            *va_arg(ap, char*) = static_cast<char>(*in++ & 0xFF);
            ++stored;
            break;
        default:
            va_end(ap);
            return -1;
        }
        if (stop) {
            break;
        }
    }
    va_end(ap);
    return stored;
}

// ---------------------------------------------------------------------------
// Encoding forms

const unsigned short* UTF16_to_UTF32_char(unsigned int* out, const unsigned short* pos,
                                          const unsigned short* end)
{
    u32 cp = kInvalid;
    // At the end of the range, or for a null pos, nothing is read: out receives the invalid value
    // and pos comes back unchanged. A loop must therefore test pos < end itself.
    // UTF8_to_UTF32_char behaves in the same way.
    if (pos && pos < end) {
        pos = Decode16(pos, end, cp);
    }
    if (out) {
        *out = cp;
    }
    return pos;
}

const char* UTF8_to_UTF32_char(unsigned int* out, const char* pos, const char* end)
{
    u32 cp = kInvalid;
    if (pos && pos < end) {
        pos = reinterpret_cast<const char*>(Decode8(reinterpret_cast<const unsigned char*>(pos),
                                                    reinterpret_cast<const unsigned char*>(end), cp));
    }
    if (out) {
        *out = cp;
    }
    return pos;
}

unsigned short* UTF32_to_UTF16_char(unsigned short* pos, unsigned short* end, unsigned int cp)
{
    size_t units = Units16(cp);
    if (units == 0) {
        return pos;
    }
    // A null end selects counting: pos moves on by the units needed and nothing is written.
    // Starting from null and calling for each character adds up the total size.
    if (!end) {
        return Advance(pos, units);
    }
    if (!pos || pos >= end) {
        return pos;
    }
    // With a single unit left, just the high half of the pair is written, and the returned
    // position equals end.
    if (units == 2 && end - pos < 2) {
        *pos = static_cast<u16>(0xD800 + ((cp - 0x10000) >> 10));
        return pos + 1;
    }
    Encode16(pos, cp);
    return pos + units;
}

char* UTF32_to_UTF8_char(char* pos, char* end, unsigned int cp)
{
    size_t units = Units8(cp);
    if (units == 0) {
        return pos;
    }
    if (!end) {
        return Advance(pos, units);
    }
    // A sequence that does not fit is not begun, and end is returned to show that the buffer is
    // full. UTF32_to_UTF16_char returns pos unchanged when it finds no room at all.
    if (!pos || pos >= end || static_cast<size_t>(end - pos) < units) {
        return end;
    }
    Encode8(pos, cp);
    return pos + units;
}

size_t UTF8_to_UTF16(const char* src, size_t srcLen, unsigned short* dest, size_t destSize)
{
    if (!src || srcLen == 0 || (dest && destSize == 0)) {
        return 0;
    }
    // One is added for the terminator, so a text given with -1 yields a terminated result.
    if (srcLen == static_cast<size_t>(-1)) {
        srcLen = strlen(src) + 1;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    return Utf8ToUtf16(p, p + srcLen, dest, destSize);
}

size_t UTF16_to_UTF8(const unsigned short* src, size_t srcLen, char* dest, size_t destSize)
{
    return Convert(src, srcLen, dest, destSize);
}

size_t UTF8_to_UTF32(const char* src, size_t srcLen, unsigned int* dest, size_t destSize)
{
    // The cast selects the UTF-8 overload of DecodeAny, which exists for unsigned bytes and not
    // for char.
    return Convert(reinterpret_cast<const unsigned char*>(src), srcLen, dest, destSize);
}

size_t UTF32_to_UTF8(const unsigned int* src, size_t srcLen, char* dest, size_t destSize)
{
    return Convert(src, srcLen, dest, destSize);
}

size_t UTF16_to_UTF32(const unsigned short* src, size_t srcLen, unsigned int* dest, size_t destSize)
{
    return Convert(src, srcLen, dest, destSize);
}

size_t UTF32_to_UTF16(const unsigned int* src, size_t srcLen, unsigned short* dest, size_t destSize)
{
    return Convert(src, srcLen, dest, destSize);
}

// ---------------------------------------------------------------------------
// Locale conversions

namespace {

// One character with its two replacement texts, each a slice of kCompatPool given by start and
// length. LocaleFallback searches the rows by halving, so they must ascend by code.
struct TCompatRow {
    u32 code;
    unsigned short kcStart;
    unsigned char kcLength;
    unsigned short kdStart;
    unsigned char kdLength;
};

#include "ruvcompat.inc"

// Room for the longest compatibility form (18 characters) in any multibyte encoding.
constexpr size_t kCharBytes = 18 * MB_LEN_MAX + 8;

// The locale's bytes for one character (at most MB_LEN_MAX), 0 when it has none.
size_t LocaleChar(u32 cp, char* out, mbstate_t& state)
{
    if (cp == 0 || cp == RUV_UTF_INVALID || cp > 0x10FFFF) {
        return 0;
    }
    // The state is unspecified after wcrtomb fails, so it is saved first and put back. Otherwise
    // one character the locale lacks could spoil the conversion of those after it.
    mbstate_t const before = state;
    size_t const n = wcrtomb(out, static_cast<wchar_t>(cp), &state);
    if (n == static_cast<size_t>(-1) || n == 0) {
        state = before;
        return 0;
    }
    return n;
}

// The bytes of a character the locale cannot hold: its compatibility composition
// or, failing that, decomposition when the locale holds every character of it (a
// ligature as its letters, a full-width letter as the letter, the Angstrom sign as
// A-ring), else '?'.
size_t LocaleFallback(u32 cp, char* out, mbstate_t& state)
{
    const TCompatRow* first = kCompatRows;
    const TCompatRow* last = kCompatRows + std::size(kCompatRows);
    const TCompatRow* row = std::lower_bound(first, last, cp, [](const TCompatRow& r, u32 c) { return r.code < c; });
    if (row != last && row->code == cp) {
        const unsigned short starts[2] = {row->kcStart, row->kdStart};
        const unsigned char lengths[2] = {row->kcLength, row->kdLength};
        // The composed form is tried first, the decomposed one second.
        for (int form = 0; form < 2; ++form) {
            mbstate_t const before = state;
            size_t total = 0;
            unsigned i = 0;
            for (; i < lengths[form]; ++i) {
                size_t const n = LocaleChar(kCompatPool[starts[form] + i], out + total, state);
                if (n == 0) {
                    break;
                }
                total += n;
            }
            // A form counts when it is not empty and every character of it was converted.
            // Otherwise the state goes back to what it was before the attempt, and the bytes in
            // out are overwritten by the next one.
            if (lengths[form] > 0 && i == lengths[form]) {
                return total;
            }
            state = before;
        }
    }
    size_t const n = LocaleChar('?', out, state);
    if (n == 0) {
        // Used when the locale cannot convert even '?', so the result always has at least one
        // byte.
        out[0] = '?';
        return 1;
    }
    return n;
}

} // namespace

size_t ruv_a2w(unsigned short* dest, size_t destSize, const char* src)
{
    if (!src) {
        if (dest && destSize > 0) {
            dest[0] = 0;
        }
        return 0;
    }
    size_t length = strlen(src);
    // Without a destination the answer is the byte count and a terminator, found without
    // converting. For multibyte text it can be more than the conversion then uses.
    if (!dest || destSize == 0) {
        return length + 1;
    }
    // The locale yields at most one wide character per byte.
    size_t room = destSize < length + 1 ? destSize : length + 1;
    wchar_t local[256];
    wchar_t* wide = local;
    // Short texts use the stack and longer ones the heap. The division guards the multiplication
    // in the malloc call against overflow.
    if (room > sizeof(local) / sizeof(local[0])) {
        if (room > SIZE_MAX / sizeof(wchar_t)) {
            return 0;
        }
        wide = static_cast<wchar_t*>(malloc(room * sizeof(wchar_t)));
        if (!wide) {
            return 0;
        }
    }
    mbstate_t state{};
    const char* from = src;
    // Stops after room wide characters, or on reaching the terminator, when it sets from to null.
    // The terminator is not in count, which is why it is added below. Bytes invalid in the locale
    // give -1 and a result of 0.
    size_t count = mbsrtowcs(wide, &from, room, &state);
    size_t result = 0;
    if (count != static_cast<size_t>(-1)) {
        // A terminator was stored when the whole text fitted.
        size_t units = from == nullptr ? count + 1 : count;
        // Characters outside the basic plane take two units in dest, so even a text that passed
        // the wide step can run out of room here, and the result is then 0.
        if (units > 0) {
            static_assert(sizeof(wchar_t) == sizeof(u32));
            result = UTF32_to_UTF16(reinterpret_cast<const u32*>(wide), units, dest, destSize);
        }
    }
    if (wide != local) {
        free(wide);
    }
    return result;
}

size_t ruv_w2a(char* dest, size_t destSize, const unsigned short* src)
{
    if (!src) {
        if (dest && destSize > 0) {
            dest[0] = 0;
        }
        return 0;
    }
    // First pass, counting wide characters with the terminator. It returns 0 for an unpaired
    // surrogate, which makes the whole conversion fail; ruv_w2a_subst handles such text instead.
    size_t units = UTF16_to_UTF32(src, static_cast<size_t>(-1), nullptr, 0);
    if (units == 0) {
        return 0;
    }
    wchar_t local[256];
    wchar_t* wide = local;
    if (units > sizeof(local) / sizeof(local[0])) {
        if (units > SIZE_MAX / sizeof(wchar_t)) {
            return 0;
        }
        wide = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
        if (!wide) {
            return 0;
        }
    }
    // Second pass over the same source, with exactly the room that the first one counted.
    UTF16_to_UTF32(src, static_cast<size_t>(-1), reinterpret_cast<u32*>(wide), units);
    mbstate_t state{};
    const wchar_t* from = wide;
    size_t result;
    // With a null dest, wcsrtombs measures and leaves from unchanged, which is why the test below
    // looks at dest as well as from.
    size_t count = wcsrtombs(dest, &from, dest ? destSize : 0, &state);
    if (count == static_cast<size_t>(-1)) {
        result = 0;
    } else if (!dest || from == nullptr) {
        // The terminator was stored, or is being counted for a later call, and is part of the
        // result.
        result = count + 1;
    } else {
        // The text was cut to fit, so dest holds no terminator and the result counts just the
        // bytes written.
        result = count;
    }
    if (wide != local) {
        free(wide);
    }
    return result;
}

size_t ruv_w2a_subst(char* dest, size_t destSize, const unsigned short* src, size_t* pSubstituted)
{
    if (pSubstituted) {
        *pSubstituted = 0;
    }
    if (!src) {
        if (dest && destSize > 0) {
            dest[0] = 0;
        }
        return 0;
    }
    const u16* end = src;
    while (*end) {
        ++end;
    }
    mbstate_t state{};
    char bytes[kCharBytes];
    size_t written = 0;
    size_t substituted = 0;
    const u16* pos = src;
    bool cut = false;
    while (pos < end) {
        u32 cp = 0;
        pos = UTF16_to_UTF32_char(&cp, pos, end);
        size_t n = LocaleChar(cp, bytes, state);
        if (n == 0) {
            // Counts each character the locale lacks, whether it is replaced by letters or by '?'.
            // An unpaired surrogate is among them, so this conversion does not fail on malformed
            // text.
            ++substituted;
            n = LocaleFallback(cp, bytes, state);
        }
        if (dest) {
            // written never exceeds destSize here, so the subtraction cannot wrap.
            if (n > destSize - written) {
                // Only whole characters are written to a buffer that is too small.
                cut = true;
                break;
            }
            memcpy(dest + written, bytes, n);
        }
        written += n;
    }
    if (pSubstituted) {
        *pSubstituted = substituted;
    }
    // The terminator, after the shift sequence a stateful encoding needs to end in its
    // initial state.
    size_t n = wcrtomb(bytes, L'\0', &state);
    // If the locale gives nothing for the terminator, a single zero byte takes its place.
    if (n == static_cast<size_t>(-1) || n == 0) {
        bytes[0] = 0;
        n = 1;
    }
    if (!dest) {
        return written + n;
    }
    // After a cut, or with no room for the closing bytes, no terminator is written and the result
    // does not count one.
    if (cut || n > destSize - written) {
        return written;
    }
    memcpy(dest + written, bytes, n);
    return written + n;
}

} // extern "C"
