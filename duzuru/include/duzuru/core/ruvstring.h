// The system's strings: UTF-16 text in unsigned short units and 8-bit text, always
// terminated, with the length kept. Short texts (3 UTF-16 units, 7 bytes) live inside the
// object; longer ones grow in powers of two from 32 bytes.
//
// Lengths, positions and counts are unit counts. Where a count is accepted, npos (all bits
// set) means the whole text up to its terminator; searches answer npos for "not found".
// Positions beyond the text are clamped to it rather than trusted.
#pragma once

#include <duzuru/core/ruvbuffer.h>

#include <cstdarg>
#include <cstdint>
#include <type_traits>

namespace RUV {

template <class T>
class CBasicString {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, unsigned short>,
                  "strings hold 8-bit or UTF-16 units");

public:
    using value_type = T;
    static constexpr uint64_t npos = UINT64_MAX;

    // The zero unit that index access outside the text refers to.
    static T m_null;

    CBasicString() noexcept { InitEmpty(); }
    // Empty text with room for nReserve units plus the terminator.
    explicit CBasicString(uint64_t nReserve);
    // Empty for a null text, else as Set.
    CBasicString(T const* pText, uint64_t nCount = npos);
    CBasicString(CBasicString const& other);
    // Takes over the source's storage; the source is left empty.
    CBasicString(CBasicString&& other) noexcept;
    ~CBasicString() = default;

    CBasicString& operator=(CBasicString const& other);
    CBasicString& operator=(CBasicString&& other) noexcept;
    // A null text empties the string.
    CBasicString& operator=(T const* pText);

    uint64_t size() const noexcept { return m_nLength; }
    bool empty() const noexcept { return m_nLength == 0; }
    T const* data() const noexcept { return m_buffer.data(); }
    T* data() noexcept { return m_buffer.data(); }
    operator T const*() const noexcept { return m_buffer.data(); }
    // Explicit, so that comparing with a mutable pointer is never the built-in pointer
    // comparison.
    explicit operator T*() noexcept { return m_buffer.data(); }

    // The unit at the index, or m_null (reading 0) outside the text, negative indexes
    // included. Writing through m_null is the caller's error.
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    T& operator[](I nIndex) noexcept
    {
        if constexpr (std::is_signed_v<I>) {
            if (nIndex < 0)
                return m_null;
        }
        return static_cast<uint64_t>(nIndex) < m_nLength ? m_buffer.data()[nIndex] : m_null;
    }
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    T const& operator[](I nIndex) const noexcept
    {
        return const_cast<CBasicString*>(this)->operator[](nIndex);
    }

    // The reserved count minus the terminator.
    uint64_t GetCapacity() const noexcept { return Reserved() - 1; }
    // Makes room for n units plus the terminator; the text stays.
    void EnsureCapacity(uint64_t n)
    {
        uint64_t const nUnits = AddCounts(n, 1);
        if (m_buffer.size() < nUnits)
            m_buffer.resize(nUnits);
    }
    // Publishes a length written through the mutable data pointer: n, or for npos the
    // units before the first zero unit. Clamped to the reserved room; terminates.
    void AdjustLength(uint64_t n) noexcept;
    // The getter form of the C API: a null buffer answers length + 1; a buffer smaller
    // than length + 1 answers 0 and stays untouched; otherwise the text and terminator
    // are copied and length + 1 is answered.
    uint64_t CopyTo(T* pBuffer, uint64_t nSize) const noexcept;

    // Comparison by unsigned unit value. A plain text compares over this string's
    // length + 1 units, so it must end where the string ends to be equal.
    bool operator==(CBasicString const& other) const noexcept;
    bool operator==(T const* pText) const noexcept { return ComparePlain(pText) == 0; }
    bool operator!=(CBasicString const& other) const noexcept { return !(*this == other); }
    bool operator!=(T const* pText) const noexcept { return !(*this == pText); }
    bool operator<(CBasicString const& other) const noexcept { return Compare(other) < 0; }
    bool operator>(CBasicString const& other) const noexcept { return Compare(other) > 0; }
    bool operator<=(CBasicString const& other) const noexcept { return Compare(other) <= 0; }
    bool operator>=(CBasicString const& other) const noexcept { return Compare(other) >= 0; }
    bool operator<(T const* pText) const noexcept { return ComparePlain(pText) < 0; }
    bool operator>(T const* pText) const noexcept { return ComparePlain(pText) > 0; }
    bool operator<=(T const* pText) const noexcept { return ComparePlain(pText) <= 0; }
    bool operator>=(T const* pText) const noexcept { return ComparePlain(pText) >= 0; }
    // Lexicographic: negative, 0 or positive.
    int Compare(CBasicString const& other) const noexcept;

    bool StartsWith(CBasicString const& prefix) const noexcept;
    bool StartsWith(T const* pPrefix) const noexcept;
    bool EndsWith(CBasicString const& suffix) const noexcept;
    bool EndsWith(T const* pSuffix) const noexcept;

    // Index of the first occurrence at or after nStart, or npos. The zero unit is found
    // at the terminator (or at an embedded zero before it); an empty text at nStart.
    uint64_t Find(T const* pText, uint64_t nStart = 0) const noexcept;
    uint64_t Find(CBasicString const& text, uint64_t nStart = 0) const noexcept;
    uint64_t Find(T unit, uint64_t nStart = 0) const noexcept;
    bool Contains(T const* pText) const noexcept { return Find(pText, 0) != npos; }

    // Replaces the content by the first nCount units of the text (npos: to its
    // terminator); the text may lie inside this string.
    CBasicString& Set(T const* pText, uint64_t nCount = npos);

    CBasicString& operator+=(CBasicString const& other) { return Append(other.data(), other.m_nLength); }
    // A null text changes nothing.
    CBasicString& operator+=(T const* pText) { return pText ? Append(pText, npos) : *this; }
    CBasicString& operator+=(T unit)
    {
        uint64_t const nNeed = m_nLength + 2;
        if (m_buffer.capacity() < nNeed) [[unlikely]]
            Grow(nNeed);
        T* p = m_buffer.data();
        p[m_nLength] = unit;
        p[++m_nLength] = 0;
        return *this;
    }
    // nCount units of the text, npos for all of it; the text may lie inside this string.
    CBasicString& Append(T const* pText, uint64_t nCount = npos);

    CBasicString operator+(CBasicString const& other) const;
    CBasicString operator+(T const* pText) const;
    CBasicString operator+(T unit) const;

    // Inserts at nPos (clamped to the length).
    CBasicString& Insert(uint64_t nPos, T const* pText, uint64_t nCount = npos);
    CBasicString& Insert(uint64_t nPos, T unit) { return Insert(nPos, &unit, 1); }
    CBasicString& Prepend(T const* pText, uint64_t nCount = npos) { return Insert(0, pText, nCount); }
    CBasicString& Prepend(T unit) { return Insert(0, &unit, 1); }
    // Replaces nCount units at nPos by the whole terminated text (null: nothing).
    CBasicString& Replace(uint64_t nPos, uint64_t nCount, T const* pText);
    // Keeps only the units from nStart to nStart + nCount (npos: to the end), moved to
    // the front: a substring in place.
    CBasicString& Trim(uint64_t nStart, uint64_t nCount = npos) noexcept;
    // Removes min(nCount, length - nPos) units at nPos.
    CBasicString& CutOut(uint64_t nPos, uint64_t nCount) noexcept;
    // Empty text; the heap block is given back.
    void Clear();
    // UTF-16 by the runtime's case-folding table; 8-bit by its Windows-1252 rule.
    CBasicString& ToLower() noexcept;
    // Tab, line feed, carriage return and space only.
    CBasicString& TrimWhitespace() noexcept;
    CBasicString& RemoveAllWhitespaceChars() noexcept;

    // printf-style formatting through the runtime's UTF-16 formatter (ruv_vswprintf):
    // %s takes a UTF-16 text, %S an 8-bit text. Format replaces the text, AppendFormat
    // adds to it; arguments may point into this string.
    // (Member templates, so that instantiating the 8-bit string leaves them out.)
    template <class U = T>
        requires std::is_same_v<U, unsigned short>
    CBasicString& Format(unsigned short const* pFormat, ...);
    template <class U = T>
        requires std::is_same_v<U, unsigned short>
    CBasicString& FormatV(unsigned short const* pFormat, va_list args);
    template <class U = T>
        requires std::is_same_v<U, unsigned short>
    CBasicString& AppendFormat(unsigned short const* pFormat, ...);
    template <class U = T>
        requires std::is_same_v<U, unsigned short>
    CBasicString& AppendFormatV(unsigned short const* pFormat, va_list args);

private:
    void InitEmpty() noexcept
    {
        // The inline room always holds the terminator: this cannot allocate.
        m_buffer.resize(1);
        m_buffer.data()[0] = 0;
        m_nLength = 0;
    }
    // The reserved count is the larger of the buffer's element count (raised by explicit
    // reservations) and length + 1, so that growing the text only has to look at the
    // store's room. Operations that shorten the text first fix the count with
    // KeepReserved, so the room reserved never appears to shrink.
    uint64_t Reserved() const noexcept
    {
        return m_buffer.size() > m_nLength ? m_buffer.size() : m_nLength + 1;
    }
    void KeepReserved() noexcept
    {
        // Within the store's room: this never allocates.
        if (m_buffer.size() <= m_nLength)
            m_buffer.resize(m_nLength + 1);
    }
    // Makes room for nUnits units (terminator included) by the store's capacity rule.
    void Reserve(uint64_t nUnits)
    {
        if (m_buffer.capacity() < nUnits)
            Grow(nUnits);
    }
    void Grow(uint64_t nUnits);
    // a + b, or the out-of-memory error when the sum wraps.
    static uint64_t AddCounts(uint64_t a, uint64_t b)
    {
        uint64_t n;
        if (__builtin_add_overflow(a, b, &n))
            ThrowMemoryAllocateError();
        return n;
    }
    bool Holds(T const* p) const noexcept
    {
        T const* pData = m_buffer.data();
        return p >= pData && p < pData + m_buffer.capacity();
    }
    int ComparePlain(T const* pText) const noexcept;

    CBuffer<T> m_buffer; // element count: the room reserved explicitly (see Reserved)
    uint64_t m_nLength;
};

// Character-level operations of one width.
template <class T>
class CStringTraits {
public:
    // U+0009, U+000A, U+000D and U+0020 only.
    static bool IsWhitespace(T unit) noexcept { return unit == 0x20 || unit == 0x09 || unit == 0x0A || unit == 0x0D; }
    // Case-folded comparison of at most n units (null counts as empty); negative, 0 or
    // positive by unsigned unit value.
    static int CompareIgnoringCase(T const* a, T const* b, uint64_t n) noexcept;
    // Compares with every U+0020 skipped; the difference of the first unequal units,
    // unsigned 16-bit values for UTF-16, signed bytes for 8-bit text.
    static int CompareIgnoringSpaces(T const* a, T const* b) noexcept;
    // Copies the source without every occurrence of unit, at most nSize - 1 units and a
    // terminator; answers the units copied (0 and nothing written for a size of 0).
    static uint64_t CopyAllExcept(T* pTarget, T const* pSource, uint64_t nSize, T unit) noexcept;

    // Two lower-case digits per byte and a terminator: answers 2 * nCount + 1, or 0
    // when nSize is smaller (nothing written); a null target only answers the size.
    static uint64_t ToHex(T* pTarget, uint64_t nSize, unsigned char const* pBytes, uint64_t nCount) noexcept;
    // Decodes pairs of digits from at most nCount units, skipping white space; answers
    // the bytes decoded (possibly more than nSize, of which nSize are stored), or 0 for
    // a malformed text. A null target only counts.
    static uint64_t FromHex(unsigned char* pTarget, uint64_t nSize, T const* pText, uint64_t nCount) noexcept;
    // RFC 4648 with "=" padding and a line feed after every 64 characters that are
    // followed by more; no terminator. The buffer's previous content is replaced.
    static void ToBase64(CBuffer<T>& out, unsigned char const* pBytes, uint64_t nCount);
    // Decodes at most nCount units up to "=" or a zero unit, skipping white space;
    // false for a unit outside the alphabet (the bytes decoded so far stay).
    static bool FromBase64(CBuffer<unsigned char>& out, T const* pText, uint64_t nCount);
};

// Converts a text between the two widths for the duration of one call, with the process
// locale's multibyte conversion. A null text, or one the locale cannot convert, gives
// the empty text.
template <class TFrom, class TTo>
class CStringAdapter;

template <>
class CStringAdapter<char, unsigned short> : public CBasicString<unsigned short> {
public:
    explicit CStringAdapter(char const* pText);
    explicit CStringAdapter(CBasicString<char> const& text) : CStringAdapter(text.data()) {}
};

template <>
class CStringAdapter<unsigned short, char> : public CBasicString<char> {
public:
    explicit CStringAdapter(unsigned short const* pText);
    explicit CStringAdapter(CBasicString<unsigned short> const& text) : CStringAdapter(text.data()) {}
};

// A heap copy of a terminated text, freed with free(); null for null. Throws the shared
// out-of-memory error when no memory can be had.
char* DuplicateText(char const* pText);
unsigned short* DuplicateText(unsigned short const* pText);

extern template class CBasicString<char>;
extern template class CBasicString<unsigned short>;
extern template class CStringTraits<char>;
extern template class CStringTraits<unsigned short>;

} // namespace RUV
