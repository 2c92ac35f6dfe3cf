// Reading order of a line of extracted text. Producers of right-to-left text (XeTeX's
// drivers among them) write the glyphs of a line in the order they stand on the page, from
// left to right, so a Hebrew or Arabic word comes out backwards. The line is turned back
// into the order it is read and stored in: the right-to-left stretches reversed, the
// numbers and left-to-right words inside them kept as they are.
#include <rudadu/extract/pdftextextract.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace PDF {

namespace {

enum TClass : uint8_t {
    eLeft,      // a strong left-to-right character
    eRight,     // a strong right-to-left one (Hebrew, Arabic, Syriac, Thaana, N'Ko, ...)
    eNumber,    // a digit: its digits keep their order in a right-to-left stretch
    eSeparator, // a full stop, comma, colon or solidus: part of a number between digits
    eTerminator, // a sign or unit that goes with the number beside it (% $ # degree ...)
    eNeutral,   // white space and other punctuation: takes the direction around it
    eMark,      // a combining mark: goes with the character before it
};

bool IsRightToLeft(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

TClass ClassOf(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return eLeft;
    if (c >= '0' && c <= '9')
        return eNumber;
    if (c < 0x80) {
        if (c == '.' || c == ',' || c == ':' || c == '/')
            return eSeparator;
        if (c == '%' || c == '$' || c == '#' || c == '+' || c == '-')
            return eTerminator;
        return eNeutral;
    }
    if (IsRightToLeft(c)) {
        // Arabic-Indic and Extended Arabic-Indic digits and the Arabic decimal and
        // thousands separators are numbers; the Arabic marks go with their letters.
        if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9))
            return eNumber;
        if (c == 0x066B || c == 0x066C)
            return eSeparator;
        if (c == 0x066A)
            return eTerminator;
        return eRight;
    }
    if (c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0x2070 && c <= 0x2079) || (c >= 0x2080 && c <= 0x2089))
        return eNumber;
    if (c == 0xB0 || c == 0xB1 || (c >= 0xA2 && c <= 0xA5) || (c >= 0x20A0 && c <= 0x20CF) || c == 0x2030 ||
        c == 0x2031 || c == 0x2032 || c == 0x2033 || c == 0x2212)
        return eTerminator;
    if (c == 0xAA || c == 0xB5 || c == 0xBA)
        return eLeft;
    if (c < 0xC0 || c == 0xD7 || c == 0xF7)
        return eNeutral;
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F))
        return eMark;
    // General punctuation, arrows, mathematical and technical symbols, shapes, dingbats,
    // CJK and full-width punctuation, small forms.
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x3003) ||
        (c >= 0x3008 && c <= 0x3020) || (c >= 0xFE10 && c <= 0xFE6F) || (c >= 0xFF01 && c <= 0xFF20) ||
        (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) || c == 0xFEFF || c == 0xFFFD)
        return eNeutral;
    return eLeft;
}

// The character shown for a bracket or other paired sign in a right-to-left stretch is
// its mirror image: the text holds the other one.
char32_t Mirrored(char32_t c)
{
    switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    case 0xAB: return 0xBB;
    case 0xBB: return 0xAB;
    case 0x2039: return 0x203A;
    case 0x203A: return 0x2039;
    case 0x2045: return 0x2046;
    case 0x2046: return 0x2045;
    case 0x207D: return 0x207E;
    case 0x207E: return 0x207D;
    case 0x208D: return 0x208E;
    case 0x208E: return 0x208D;
    case 0x2264: return 0x2265;
    case 0x2265: return 0x2264;
    case 0x3008: return 0x3009;
    case 0x3009: return 0x3008;
    case 0x300A: return 0x300B;
    case 0x300B: return 0x300A;
    default: return c;
    }
}

} // namespace

bool IsCombiningMark(unsigned u)
{
    struct CRange {
        unsigned short first;
        unsigned short last;
    };
    static CRange const c_marks[] = {
#include "pdftextextract_marks.inc"
    };
    if (u < 0x0300 || u > 0xFFFF)
        return false;
    CRange const* const pEnd = std::end(c_marks);
    CRange const* const p =
        std::lower_bound(std::begin(c_marks), pEnd, u, [](CRange const& r, unsigned v) { return r.last < v; });
    return p != pEnd && p->first <= u;
}

bool HasRightToLeft(unsigned short const* pText, size_t nLength)
{
    for (size_t i = 0; i < nLength; ++i) {
        unsigned const u = pText[i];
        if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFE))
            return true;
        // The high surrogates of U+10800 to U+10FFF and U+1E800 to U+1EFFF.
        if (u == 0xD802 || u == 0xD803 || u == 0xD83A || u == 0xD83B)
            return true;
    }
    return false;
}

bool IsRightToLeftCluster(unsigned short const* pUnits, int nUnits)
{
    if (!pUnits || nUnits < 2)
        return false;
    for (int i = 0; i < nUnits; ++i) {
        char32_t const u = pUnits[i];
        if (!IsRightToLeft(u) || ClassOf(u) != eRight)
            return false;
    }
    return true;
}

bool ToReadingOrder(unsigned short* pText, size_t nLength)
{
    if (!pText || nLength == 0 || !HasRightToLeft(pText, nLength))
        return false;

    // Code points, so that a pair of surrogates moves as one character.
    std::vector<char32_t> chars;
    chars.reserve(nLength);
    for (size_t i = 0; i < nLength; ++i) {
        char32_t c = pText[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nLength && pText[i + 1] >= 0xDC00 && pText[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (pText[i + 1] - 0xDC00u);
            ++i;
        }
        chars.push_back(c);
    }
    size_t const n = chars.size();
    std::vector<TClass> cls(n);
    size_t nLeft = 0, nRight = 0;
    for (size_t i = 0; i < n; ++i) {
        cls[i] = ClassOf(chars[i]);
        if (cls[i] == eMark)
            cls[i] = i > 0 ? cls[i - 1] : eNeutral;
        nLeft += cls[i] == eLeft;
        nRight += cls[i] == eRight;
    }
    // The line reads from right to left when most of its letters do.
    bool const bRightToLeft = nRight > nLeft;

    // Separators between digits and terminators beside them belong to the number.
    for (size_t i = 0; i < n; ++i)
        if (cls[i] == eSeparator && i > 0 && i + 1 < n && cls[i - 1] == eNumber && cls[i + 1] == eNumber)
            cls[i] = eNumber;
    for (size_t i = 0; i < n; ++i) {
        if (cls[i] != eTerminator)
            continue;
        size_t j = i;
        while (j < n && cls[j] == eTerminator)
            ++j;
        bool const bNumber = (i > 0 && cls[i - 1] == eNumber) || (j < n && cls[j] == eNumber);
        for (size_t k = i; k < j; ++k)
            cls[k] = bNumber ? eNumber : eNeutral;
        i = j - 1;
    }
    for (TClass& c : cls)
        if (c == eSeparator)
            c = eNeutral;
    // A European number (Western or Extended Arabic-Indic digits, not the Arabic-Indic
    // ones) whose nearest letter before it is left-to-right reads with that word: "PDF 1.7"
    // and "version 2.0" keep their order inside a right-to-left line.
    if (bRightToLeft) {
        TClass last = eRight;
        for (size_t i = 0; i < n; ++i) {
            if (cls[i] == eLeft || cls[i] == eRight) {
                last = cls[i];
                continue;
            }
            if (cls[i] != eNumber)
                continue;
            size_t j = i;
            bool bArabic = false;
            for (; j < n && cls[j] == eNumber; ++j)
                bArabic = bArabic || (chars[j] >= 0x0660 && chars[j] <= 0x066C);
            if (last == eLeft && !bArabic)
                for (size_t k = i; k < j; ++k)
                    cls[k] = eLeft;
            i = j - 1;
        }
    }

    // Levels: 0 left-to-right in a left-to-right line, 1 right-to-left, 2 left-to-right
    // (or a number) inside right-to-left text.
    std::vector<uint8_t> level(n);
    for (size_t i = 0; i < n; ++i) {
        switch (cls[i]) {
        case eLeft:
            level[i] = bRightToLeft ? 2 : 0;
            break;
        case eRight:
            level[i] = 1;
            break;
        case eNumber:
            // A number beside a right-to-left word of a left-to-right line could belong
            // to either side; it stays where it stands.
            level[i] = bRightToLeft ? 2 : 0;
            break;
        default:
            level[i] = 0xFF; // resolved below
            break;
        }
    }
    // White space and punctuation between two stretches of one direction take it (in a
    // right-to-left line a number counts as right-to-left there); otherwise the line's
    // direction.
    for (size_t i = 0; i < n; ++i) {
        if (level[i] != 0xFF)
            continue;
        size_t j = i;
        while (j < n && level[j] == 0xFF)
            ++j;
        auto const side = [&](size_t k, bool bEdge) -> int {
            // 0 left-to-right, 1 right-to-left.
            if (bEdge)
                return bRightToLeft ? 1 : 0;
            if (cls[k] == eNumber)
                return bRightToLeft ? 1 : 0;
            return level[k] == 1 ? 1 : 0;
        };
        int const a = side(i - 1, i == 0);
        int const b = side(j, j == n);
        uint8_t v;
        if (a == b)
            v = a == 1 ? 1 : (bRightToLeft ? 2 : 0);
        else
            v = bRightToLeft ? 1 : 0;
        for (size_t k = i; k < j; ++k)
            level[k] = v;
        i = j - 1;
    }

    // Reversing the stretches of each level, highest first, is its own inverse: it turns
    // the order of reading into that of the page and back.
    for (int k = 2; k >= 1; --k) {
        for (size_t i = 0; i < n;) {
            if (level[i] < k) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && level[j] >= k)
                ++j;
            std::reverse(chars.begin() + static_cast<std::ptrdiff_t>(i), chars.begin() + static_cast<std::ptrdiff_t>(j));
            std::reverse(level.begin() + static_cast<std::ptrdiff_t>(i), level.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }

    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        char32_t const c = level[i] == 1 ? Mirrored(chars[i]) : chars[i];
        if (c >= 0x10000) {
            pText[k++] = static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10));
            pText[k++] = static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            pText[k++] = static_cast<unsigned short>(c);
        }
    }
    return true;
}

} // namespace PDF
