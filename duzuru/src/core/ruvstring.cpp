// Strings of both widths, their character-level operations and the locale adapter.
#include <duzuru/core/ruvstring.h>

#include <duzuru/core/ruvcrtl.h>

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RUV {

namespace {

using u16 = unsigned short;
// The members compare the results of these helpers with the class's own npos, so the two values
// have to stay equal.
constexpr uint64_t kNpos = UINT64_MAX;

template <class T>
using TUnsigned = std::make_unsigned_t<T>;

// Goes through the unsigned type of the same width, so a signed char does not sign-extend: the
// byte 0xE9 gives 233 instead of a huge value, and range tests such as c >= 0x80 work.
template <class T>
inline unsigned UnitValue(T unit) noexcept
{
    return static_cast<TUnsigned<T>>(unit);
}

#if defined(__SSE2__)
// Units before the terminator, eight at a time. Only whole aligned 16-byte blocks are
// read: they never cross a page, but may extend past the text's end on either side,
// which is why the address and thread sanitizers are kept out of this one function.
__attribute__((no_sanitize("address", "thread"))) uint64_t VectorLength(u16 const* p) noexcept
{
    auto const addr = reinterpret_cast<uintptr_t>(p);
    // At an odd address the units would straddle the 16-bit lanes of an aligned block, so the lane
    // compare could not see them.
    if (addr & 1)
        return ruv_wcslen(p);
    auto const* block = reinterpret_cast<__m128i const*>(addr & ~uintptr_t(15));
    __m128i const zero = _mm_setzero_si128();
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
    // The mask has two bits per unit. With addr & 15 equal to 6, the shift clears bits 0 to 5, so
    // a zero in the three units before the text cannot end the search.
    mask &= 0xFFFFu << (addr & 15); // lanes before the text
    while (mask == 0) {
        ++block;
        mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
    }
    // The lowest set bit is the byte offset of the terminator in its block. Text starting at
    // offset 6 with the terminator at offset 10 of the same block gives (10 - 6) / 2 = 2 units.
    return (reinterpret_cast<uintptr_t>(block) + __builtin_ctz(mask) - addr) / sizeof(u16);
}
#endif

template <class T>
inline uint64_t TextLength(T const* p) noexcept
{
    if constexpr (std::is_same_v<T, char>) {
        return p ? std::strlen(p) : 0;
    } else {
#if defined(__SSE2__)
        // VectorLength reads through its argument at once, so null is answered here as length 0.
        return p ? VectorLength(p) : 0;
#else
        return ruv_wcslen(p);
#endif
    }
}

template <class T>
inline T FoldUnit(T unit) noexcept
{
    // The narrow path passes through unsigned char so that bytes from 0x80 up reach the folding
    // function as 128 to 255, not as negative numbers.
    if constexpr (std::is_same_v<T, char>)
        return static_cast<char>(ruv_tolower1252(static_cast<unsigned char>(unit)));
    else
        return ruv_towfold(unit);
}

#if defined(__SSE2__)
inline __m128i Load8(u16 const* p) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
}
#endif

// First index of unit in p[0, n), or npos.
inline uint64_t FindUnitIn(u16 const* p, uint64_t n, u16 unit) noexcept
{
    uint64_t i = 0;
#if defined(__SSE2__)
    __m128i const needle = _mm_set1_epi16(static_cast<short>(unit));
    // Four blocks are tested with one combined branch; which block matched is worked out after a
    // hit.
    for (; i + 32 <= n; i += 32) {
        __m128i const a = _mm_cmpeq_epi16(Load8(p + i), needle);
        __m128i const b = _mm_cmpeq_epi16(Load8(p + i + 8), needle);
        __m128i const c = _mm_cmpeq_epi16(Load8(p + i + 16), needle);
        __m128i const d = _mm_cmpeq_epi16(Load8(p + i + 24), needle);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
            // Blocks are checked in ascending order to return the first match. For a hit at unit
            // 45, i is 32, k is 1 and the lowest mask bit is 10, so the result is 32 + 8 + 5.
            __m128i const parts[4] = {a, b, c, d};
            for (int k = 0; k < 4; ++k) {
                if (int const mask = _mm_movemask_epi8(parts[k]))
                    return i + static_cast<uint64_t>(k) * 8 + (__builtin_ctz(mask) >> 1);
            }
        }
    }
    for (; i + 8 <= n; i += 8) {
        if (int const mask = _mm_movemask_epi8(_mm_cmpeq_epi16(Load8(p + i), needle)))
            return i + (__builtin_ctz(mask) >> 1);
    }
#endif
    // Takes the tail of up to 7 units, or the whole range where SSE2 is absent.
    for (; i < n; ++i) {
        if (p[i] == unit)
            return i;
    }
    return kNpos;
}

inline uint64_t FindUnitIn(char const* p, uint64_t n, char unit) noexcept
{
    // The test of n keeps a possibly null p away from memchr when there is nothing to search.
    void const* hit = n ? std::memchr(p, unit, n) : nullptr;
    return hit ? static_cast<uint64_t>(static_cast<char const*>(hit) - p) : kNpos;
}

// First index of the m units of pattern in haystack[0, n), or npos.
inline uint64_t FindTextIn(u16 const* h, uint64_t n, u16 const* pat, uint64_t m) noexcept
{
    // An empty pattern matches at the start, even in an empty haystack. The lengths must be sorted
    // out in this order, because the arithmetic below relies on 2 <= m <= n.
    if (m == 0)
        return 0;
    if (m > n)
        return kNpos;
    if (m == 1)
        return FindUnitIn(h, n, pat[0]);
    // Number of positions where the pattern still fits: n = 10 and m = 3 give 8 starts, 0 to 7.
    uint64_t const nStarts = n - m + 1;
    u16 const first = pat[0];
    u16 const last = pat[m - 1];
    // The first and last units are tested separately, so memcmp gets just what lies between. A
    // pattern of two units has an empty middle, which compares as equal.
    std::size_t const nMiddle = (m - 2) * sizeof(u16);
    uint64_t i = 0;
#if defined(__SSE2__)
    // Candidates must match both the first and the last unit; only those are compared.
    __m128i const vFirst = _mm_set1_epi16(static_cast<short>(first));
    __m128i const vLast = _mm_set1_epi16(static_cast<short>(last));
    // Bounding i by nStarts also bounds the second load: its last unit is i + m + 6, which is at
    // most n - 1.
    for (; i + 8 <= nStarts; i += 8) {
        __m128i const eq = _mm_and_si128(_mm_cmpeq_epi16(Load8(h + i), vFirst),
                                         _mm_cmpeq_epi16(Load8(h + i + m - 1), vLast));
        // Keeps one of the two mask bits per unit; otherwise clearing the lowest bit would visit
        // the same candidate twice.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(eq)) & 0x5555u;
        while (mask) {
            uint64_t const j = i + (__builtin_ctz(mask) >> 1);
            if (std::memcmp(h + j + 1, pat + 1, nMiddle) == 0)
                return j;
            // Drops the candidate just refuted. Going from the lowest bit upwards makes the first
            // match win.
            mask &= mask - 1;
        }
    }
#endif
    for (; i < nStarts; ++i) {
        if (h[i] == first && h[i + m - 1] == last && std::memcmp(h + i + 1, pat + 1, nMiddle) == 0)
            return i;
    }
    return kNpos;
}

inline uint64_t FindTextIn(char const* h, uint64_t n, char const* pat, uint64_t m) noexcept
{
    if (m == 0)
        return 0;
    if (m > n)
        return kNpos;
    void const* hit = memmem(h, n, pat, m);
    return hit ? static_cast<uint64_t>(static_cast<char const*>(hit) - h) : kNpos;
}

template <class T>
inline bool UnitsEqual(T const* a, T const* b, uint64_t n) noexcept
{
    // Bytewise comparison is enough for equality at both widths, though it would not give an order
    // for 16-bit units. Zero units count as equal without touching the pointers.
    return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// CBasicString

template <class T>
T CBasicString<T>::m_null = 0;

template <class T>
CBasicString<T>::CBasicString(uint64_t nReserve)
{
    // Grow copies m_nLength + 1 units, so a valid empty state has to exist before capacity is
    // requested.
    InitEmpty();
    EnsureCapacity(nReserve);
}

template <class T>
CBasicString<T>::CBasicString(T const* pText, uint64_t nCount)
{
    InitEmpty();
    // A null text leaves the string empty whatever nCount says.
    if (pText)
        Set(pText, nCount);
}

template <class T>
CBasicString<T>::CBasicString(CBasicString const& other)
{
    InitEmpty();
    *this = other;
}

template <class T>
CBasicString<T>::CBasicString(CBasicString&& other) noexcept
    : m_buffer(std::move(other.m_buffer)), m_nLength(other.m_nLength)
{
    // The source's length has to be reset together with its emptied buffer, so that it stays a
    // usable empty string.
    other.InitEmpty();
}

template <class T>
CBasicString<T>& CBasicString<T>::operator=(CBasicString const& other)
{
    if (this != &other)
        Set(other.data(), other.m_nLength);
    return *this;
}

template <class T>
CBasicString<T>& CBasicString<T>::operator=(CBasicString&& other) noexcept
{
    // Without this test, a self-move would end in InitEmpty and lose the text.
    if (this != &other) {
        m_buffer = std::move(other.m_buffer);
        m_nLength = other.m_nLength;
        other.InitEmpty();
    }
    return *this;
}

template <class T>
CBasicString<T>& CBasicString<T>::operator=(T const* pText)
{
    // npos makes Set measure up to the terminator; null empties the string.
    return Set(pText, npos);
}

// Enlarges the storage while keeping the text. nUnits includes the terminator and must cover at
// least m_nLength + 1 units, since that many are copied into a fresh block.
template <class T>
void CBasicString<T>::Grow(uint64_t nUnits)
{
    uint64_t const nBytes = BufferDetail::BytesFor(nUnits, sizeof(T));
    auto& storage = m_buffer.storage();
    // Small heap blocks: a fresh block and a copy of the text is cheaper than realloc,
    // which bypasses the allocator's per-thread cache. Large ones may grow in place.
    constexpr uint64_t kReallocFrom = 4096;
    if (storage.IsInline() || nBytes >= kReallocFrom) {
        storage.SetMinimalSize(nBytes, false);
        return;
    }
    typename CBuffer<T>::TStorage fresh(nBytes);
    // Copies the text and its terminator, not what lies beyond. Units written directly into the
    // buffer past the length are lost here unless AdjustLength has taken them in first.
    std::memcpy(fresh.data(), storage.data(), (m_nLength + 1) * sizeof(T));
    storage = std::move(fresh);
}

// Brings the length back in line after the buffer was written directly. npos means searching for
// the first zero; a larger count than the buffer can hold is cut down.
template <class T>
void CBasicString<T>::AdjustLength(uint64_t n) noexcept
{
    KeepReserved();
    T* p = m_buffer.data();
    // One unit stays set aside for the terminator, so a buffer of 16 units holds at most 15 units
    // of text and the write to p[n] stays inside.
    uint64_t const nMax = m_buffer.size() - 1;
    if (n == npos) {
        n = 0;
        while (n < nMax && p[n] != 0)
            ++n;
    } else if (n > nMax) {
        n = nMax;
    }
    m_nLength = n;
    p[n] = 0;
}

// Sizes are in units and include the terminator. For "abc", a null target returns 4, a target of 3
// units gets nothing and returns 0, and one of 4 or more gets the full copy.
template <class T>
uint64_t CBasicString<T>::CopyTo(T* pBuffer, uint64_t nSize) const noexcept
{
    uint64_t const nNeed = m_nLength + 1;
    if (!pBuffer)
        return nNeed;
    if (nSize < nNeed)
        return 0;
    std::memcpy(pBuffer, data(), nNeed * sizeof(T));
    return nNeed;
}

template <class T>
bool CBasicString<T>::operator==(CBasicString const& other) const noexcept
{
    // Comparing the lengths first bounds the memory comparison, and zeros inside the text count
    // like other units.
    return m_nLength == other.m_nLength && UnitsEqual(data(), other.data(), m_nLength);
}

template <class T>
int CBasicString<T>::ComparePlain(T const* pText) const noexcept
{
    // Null compares like an empty text.
    static T const kEmpty = 0;
    if (!pText)
        pText = &kEmpty;
    T const* a = data();
    // a[m_nLength] is the terminator, so the loop ends at the latest there.
    for (uint64_t i = 0;; ++i) {
        unsigned const ca = UnitValue(a[i]);
        unsigned const cb = UnitValue(pText[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both sides are zero here. With this string "ab", zero, "c" (length 4) against "ab", the
        // loop stops at i = 2, and 2 != 4 makes this string the greater one.
        if (cb == 0)
            return i == m_nLength ? 0 : 1; // the plain text ended at a zero inside this string
    }
}

// Orders by unsigned unit values, as ComparePlain does, but goes by the stored lengths, so zeros
// inside either text do not end the comparison.
template <class T>
int CBasicString<T>::Compare(CBasicString const& other) const noexcept
{
    uint64_t const n = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
    T const* a = data();
    T const* b = other.data();
    // memcmp orders by unsigned bytes, which fits char. For 16-bit units it would follow the byte
    // order in memory, so they are compared one by one.
    if constexpr (std::is_same_v<T, char>) {
        if (n) {
            int const r = std::memcmp(a, b, n);
            if (r)
                return r < 0 ? -1 : 1;
        }
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        }
    }
    // The common part is equal, so the shorter text sorts first: "ab" comes before "abc".
    if (m_nLength == other.m_nLength)
        return 0;
    return m_nLength < other.m_nLength ? -1 : 1;
}

template <class T>
bool CBasicString<T>::StartsWith(CBasicString const& prefix) const noexcept
{
    return prefix.m_nLength <= m_nLength && UnitsEqual(data(), prefix.data(), prefix.m_nLength);
}

template <class T>
bool CBasicString<T>::StartsWith(T const* pPrefix) const noexcept
{
    uint64_t const m = TextLength(pPrefix);
    return m <= m_nLength && UnitsEqual(data(), pPrefix, m);
}

template <class T>
bool CBasicString<T>::EndsWith(CBasicString const& suffix) const noexcept
{
    // The length test must come first: it keeps the subtraction from wrapping round and the
    // pointer inside the text.
    return suffix.m_nLength <= m_nLength &&
           UnitsEqual(data() + (m_nLength - suffix.m_nLength), suffix.data(), suffix.m_nLength);
}

template <class T>
bool CBasicString<T>::EndsWith(T const* pSuffix) const noexcept
{
    uint64_t const m = TextLength(pSuffix);
    return m <= m_nLength && UnitsEqual(data() + (m_nLength - m), pSuffix, m);
}

template <class T>
uint64_t CBasicString<T>::Find(T const* pText, uint64_t nStart) const noexcept
{
    // A start equal to the length is allowed: on "abc" an empty text is found at 3 from start 3,
    // while start 4 gives npos.
    if (nStart > m_nLength)
        return npos;
    uint64_t const r = FindTextIn(data() + nStart, m_nLength - nStart, pText, TextLength(pText));
    // The helper counts from nStart, so its result is shifted back, but npos must pass through
    // unchanged.
    return r == npos ? npos : nStart + r;
}

template <class T>
uint64_t CBasicString<T>::Find(CBasicString const& text, uint64_t nStart) const noexcept
{
    if (nStart > m_nLength)
        return npos;
    uint64_t const r = FindTextIn(data() + nStart, m_nLength - nStart, text.data(), text.m_nLength);
    return r == npos ? npos : nStart + r;
}

// Searching "abc" for zero covers 4 units and returns 3.
template <class T>
uint64_t CBasicString<T>::Find(T unit, uint64_t nStart) const noexcept
{
    if (nStart > m_nLength)
        return npos;
    // The terminator takes part, so the zero unit is found at the length.
    uint64_t const r = FindUnitIn(data() + nStart, m_nLength - nStart + 1, unit);
    return r == npos ? npos : nStart + r;
}

// Replaces the text with nCount units, or up to the terminator for npos. The source may be a part
// of this very string.
template <class T>
CBasicString<T>& CBasicString<T>::Set(T const* pText, uint64_t nCount)
{
    KeepReserved();
    if (!pText) {
        m_nLength = 0;
        m_buffer.data()[0] = 0;
        return *this;
    }
    if (nCount == npos)
        nCount = TextLength(pText);
    uint64_t const nNeed = AddCounts(nCount, 1);
    // Reserve may move the buffer and leave pText dangling, so a source inside it is remembered as
    // an offset and rebuilt afterwards.
    if (Holds(pText)) {
        uint64_t const nOffset = static_cast<uint64_t>(pText - m_buffer.data());
        Reserve(nNeed);
        pText = m_buffer.data() + nOffset;
    } else {
        Reserve(nNeed);
    }
    T* p = m_buffer.data();
    // Source and target may overlap, hence memmove, and the terminator goes in after the move so
    // it cannot overwrite source units. Setting "abcdef" from its own offset 2 with count 3 leaves
    // "cde".
    std::memmove(p, pText, nCount * sizeof(T));
    p[nCount] = 0;
    m_nLength = nCount;
    return *this;
}

template <class T>
CBasicString<T>& CBasicString<T>::Append(T const* pText, uint64_t nCount)
{
    if (!pText)
        return *this;
    // Measured before anything is written, because the copy overwrites the old terminator. That
    // makes appending a string to itself work: "ab" has count 2 and becomes "abab".
    if (nCount == npos)
        nCount = TextLength(pText);
    if (nCount == 0)
        return *this;
    uint64_t const nNeed = AddCounts(AddCounts(m_nLength, nCount), 1);
    if (Holds(pText)) {
        // As in Set, the offset survives a move of the buffer where the pointer would not.
        uint64_t const nOffset = static_cast<uint64_t>(pText - m_buffer.data());
        Reserve(nNeed);
        pText = m_buffer.data() + nOffset;
    } else {
        Reserve(nNeed);
    }
    T* p = m_buffer.data();
    std::memmove(p + m_nLength, pText, nCount * sizeof(T));
    m_nLength += nCount;
    p[m_nLength] = 0;
    return *this;
}

template <class T>
CBasicString<T> CBasicString<T>::operator+(CBasicString const& other) const
{
    // The joint length is requested up front so that the appends fill one buffer instead of
    // growing it step by step.
    CBasicString result(AddCounts(m_nLength, other.m_nLength));
    result.Append(data(), m_nLength);
    result.Append(other.data(), other.m_nLength);
    return result;
}

template <class T>
CBasicString<T> CBasicString<T>::operator+(T const* pText) const
{
    uint64_t const m = TextLength(pText);
    CBasicString result(AddCounts(m_nLength, m));
    result.Append(data(), m_nLength);
    result.Append(pText, m);
    return result;
}

template <class T>
CBasicString<T> CBasicString<T>::operator+(T unit) const
{
    CBasicString result(AddCounts(m_nLength, 1));
    result.Append(data(), m_nLength);
    result += unit;
    return result;
}

// Inserts before nPos; a position past the end appends.
template <class T>
CBasicString<T>& CBasicString<T>::Insert(uint64_t nPos, T const* pText, uint64_t nCount)
{
    if (!pText)
        return *this;
    if (nCount == npos)
        nCount = TextLength(pText);
    if (nCount == 0)
        return *this;
    if (Holds(pText)) {
        // The units to insert would move under our feet.
        CBasicString const copy(pText, nCount);
        // The recursion ends after one step, since the copy has a buffer of its own and Holds no
        // longer applies.
        return Insert(nPos, copy.data(), nCount);
    }
    if (nPos > m_nLength)
        nPos = m_nLength;
    Reserve(AddCounts(AddCounts(m_nLength, nCount), 1));
    T* p = m_buffer.data();
    // The tail moves with its terminator, so none is written later. Inserting "cd" at 2 in "abef"
    // moves 4 - 2 + 1 = 3 units from index 2 to index 4.
    std::memmove(p + nPos + nCount, p + nPos, (m_nLength - nPos + 1) * sizeof(T));
    std::memcpy(p + nPos, pText, nCount * sizeof(T));
    m_nLength += nCount;
    return *this;
}

// Exchanges nCount units at nPos for pText, which may be longer, shorter or empty. Position and
// count are cut down to the existing text.
template <class T>
CBasicString<T>& CBasicString<T>::Replace(uint64_t nPos, uint64_t nCount, T const* pText)
{
    if (pText && Holds(pText)) {
        // The tail move would change the replacement if it lay in this buffer, so it is taken from
        // a copy.
        CBasicString const copy(pText);
        return Replace(nPos, nCount, copy.data());
    }
    KeepReserved();
    if (nPos > m_nLength)
        nPos = m_nLength;
    // Comparing with the remainder avoids the sum nPos + nCount, which could overflow when npos is
    // passed for "the rest".
    if (nCount > m_nLength - nPos)
        nCount = m_nLength - nPos;
    uint64_t const m = TextLength(pText);
    uint64_t const nNewLength = AddCounts(m_nLength - nCount, m);
    Reserve(AddCounts(nNewLength, 1));
    T* p = m_buffer.data();
    // Closes or widens the gap, terminator included. Replacing 3 units at 1 of "abcdef" with "XY"
    // moves 3 units from index 4 to index 3, giving "aXYef" with length 6 - 3 + 2 = 5.
    std::memmove(p + nPos + m, p + nPos + nCount, (m_nLength - nPos - nCount + 1) * sizeof(T));
    if (m)
        std::memcpy(p + nPos, pText, m * sizeof(T));
    m_nLength = nNewLength;
    return *this;
}

// Keeps nCount units from nStart and drops the rest on both sides: Trim(2, 3) turns "abcdef" into
// "cde". Out-of-range values are cut down, so the text can shrink but not grow.
template <class T>
CBasicString<T>& CBasicString<T>::Trim(uint64_t nStart, uint64_t nCount) noexcept
{
    KeepReserved();
    if (nStart > m_nLength)
        nStart = m_nLength;
    if (nCount > m_nLength - nStart)
        nCount = m_nLength - nStart;
    T* p = m_buffer.data();
    if (nStart)
        std::memmove(p, p + nStart, nCount * sizeof(T));
    m_nLength = nCount;
    p[nCount] = 0;
    return *this;
}

template <class T>
CBasicString<T>& CBasicString<T>::CutOut(uint64_t nPos, uint64_t nCount) noexcept
{
    KeepReserved();
    if (nPos > m_nLength)
        nPos = m_nLength;
    if (nCount > m_nLength - nPos)
        nCount = m_nLength - nPos;
    if (nCount == 0)
        return *this;
    T* p = m_buffer.data();
    // The + 1 brings the terminator along. CutOut(1, 2) on "abcdef" moves "def" and its zero, 4
    // units, to index 1 and leaves "adef".
    std::memmove(p + nPos, p + nPos + nCount, (m_nLength - nPos - nCount + 1) * sizeof(T));
    m_nLength -= nCount;
    return *this;
}

template <class T>
void CBasicString<T>::Clear()
{
    // Shrinking to the inline room never allocates.
    m_buffer.resize(1, true);
    m_buffer.data()[0] = 0;
    m_nLength = 0;
}

// Folds in place unit by unit, so the length stays the same. CompareIgnoringCase uses the same
// folding.
template <class T>
CBasicString<T>& CBasicString<T>::ToLower() noexcept
{
    T* p = m_buffer.data();
    for (uint64_t i = 0; i < m_nLength; ++i)
        p[i] = FoldUnit(p[i]);
    return *this;
}

template <class T>
CBasicString<T>& CBasicString<T>::TrimWhitespace() noexcept
{
    T const* p = m_buffer.data();
    // The end is found first and then limits the search for the start, so a text of nothing but
    // whitespace ends as Trim(0, 0). For "  ab " nEnd is 4 and nStart is 2, which keeps 2 units.
    uint64_t nEnd = m_nLength;
    while (nEnd > 0 && CStringTraits<T>::IsWhitespace(p[nEnd - 1]))
        --nEnd;
    uint64_t nStart = 0;
    while (nStart < nEnd && CStringTraits<T>::IsWhitespace(p[nStart]))
        ++nStart;
    return Trim(nStart, nEnd - nStart);
}

template <class T>
CBasicString<T>& CBasicString<T>::RemoveAllWhitespaceChars() noexcept
{
    KeepReserved();
    T* p = m_buffer.data();
    // The write index w cannot overtake the read index r, so units are not overwritten before they
    // are read.
    uint64_t w = 0;
    for (uint64_t r = 0; r < m_nLength; ++r) {
        if (!CStringTraits<T>::IsWhitespace(p[r]))
            p[w++] = p[r];
    }
    m_nLength = w;
    p[w] = 0;
    return *this;
}

template <class T>
template <class U>
    requires std::is_same_v<U, unsigned short>
CBasicString<T>& CBasicString<T>::Format(unsigned short const* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    // va_end has to run on the way out even when formatting or allocating throws.
    try {
        FormatV(pFormat, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return *this;
}

template <class T>
template <class U>
    requires std::is_same_v<U, unsigned short>
CBasicString<T>& CBasicString<T>::FormatV(unsigned short const* pFormat, va_list args)
{
    // Formatted aside first: the arguments may point into this string.
    CBasicString result;
    // An exception here leaves this string untouched, since it is assigned after formatting is
    // complete.
    result.AppendFormatV(pFormat, args);
    *this = std::move(result);
    return *this;
}

template <class T>
template <class U>
    requires std::is_same_v<U, unsigned short>
CBasicString<T>& CBasicString<T>::AppendFormat(unsigned short const* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    try {
        AppendFormatV(pFormat, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return *this;
}

// Formats into a separate buffer and appends at the end, so arguments pointing into this string
// stay readable while they are formatted.
template <class T>
template <class U>
    requires std::is_same_v<U, unsigned short>
CBasicString<T>& CBasicString<T>::AppendFormatV(unsigned short const* pFormat, va_list args)
{
    if (!pFormat)
        return *this;
    // The formatter answers the buffer's size when the output did not fit: retry with
    // twice the room. The output of a format and its arguments is finite.
    CBuffer<u16, false, 128> out;
    uint64_t nSize = 128;
    for (;;) {
        out.resize(nSize);
        // A call uses up the list it is given, so each attempt works on a fresh copy and args
        // stays intact for the retry.
        va_list copy;
        va_copy(copy, args);
        std::size_t const n = ruv_vswprintf(out.data(), nSize, pFormat, copy);
        va_end(copy);
        // A result below nSize means that the text fitted. An output of 300 units takes three
        // rounds: 128, 256 and 512.
        if (n < nSize)
            return Append(out.data(), n);
        // Keeps the doubling from wrapping round to a small size.
        if (nSize > UINT64_MAX / 2)
            ThrowMemoryAllocateError();
        nSize *= 2;
    }
}

// ---------------------------------------------------------------------------
// CStringTraits

template <class T>
int CStringTraits<T>::CompareIgnoringCase(T const* a, T const* b, uint64_t n) noexcept
{
    static T const kEmpty = 0;
    if (!a)
        a = &kEmpty;
    if (!b)
        b = &kEmpty;
    // Compares at most n units and stops earlier at a common terminator, so neither text is read
    // past its end. A count of 0 gives equality.
    for (uint64_t i = 0; i < n; ++i) {
        unsigned const ca = UnitValue(FoldUnit(a[i]));
        unsigned const cb = UnitValue(FoldUnit(b[i]));
        // The result is the difference of the folded units, not just -1 or 1, so callers should go
        // by its sign.
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0)
            break;
    }
    return 0;
}

// Skips the unit 0x20 wherever it occurs, also inside the text, so "a b" equals "ab". Tabs and
// other whitespace still count.
template <class T>
int CStringTraits<T>::CompareIgnoringSpaces(T const* a, T const* b) noexcept
{
    static T const kEmpty = 0;
    if (!a)
        a = &kEmpty;
    if (!b)
        b = &kEmpty;
    for (;;) {
        while (*a == 0x20)
            ++a;
        while (*b == 0x20)
            ++b;
        if (*a != *b) {
            // Narrow units are ordered as signed values here, unlike in CBasicString::Compare: the
            // byte 0xE9 is -23 and sorts before 'a', with -23 - 97 = -120.
            if constexpr (std::is_same_v<T, char>)
                return static_cast<int>(static_cast<signed char>(*a)) - static_cast<int>(static_cast<signed char>(*b));
            else
                return static_cast<int>(*a) - static_cast<int>(*b);
        }
        if (*a == 0)
            return 0;
        ++a;
        ++b;
    }
}

// Copies the source without the given unit and returns the length without the terminator. Output
// that does not fit is cut off: "a-b-c" without '-' into 3 units gives "ab" and 2.
template <class T>
uint64_t CStringTraits<T>::CopyAllExcept(T* pTarget, T const* pSource, uint64_t nSize, T unit) noexcept
{
    // The zero size must be ruled out before nSize - 1 is formed below.
    if (!pTarget || nSize == 0)
        return 0;
    uint64_t w = 0;
    if (pSource) {
        for (; *pSource != 0 && w < nSize - 1; ++pSource) {
            if (*pSource != unit)
                pTarget[w++] = *pSource;
        }
    }
    pTarget[w] = 0;
    return w;
}

// Writes two lowercase digits per byte and returns the units needed, terminator included: 2 bytes
// need 5. A null target just asks for that size; a target that is too small returns 0 and is not
// written.
template <class T>
uint64_t CStringTraits<T>::ToHex(T* pTarget, uint64_t nSize, unsigned char const* pBytes, uint64_t nCount) noexcept
{
    static char const kDigits[] = "0123456789abcdef";
    if (nCount > (UINT64_MAX - 1) / 2)
        return 0; // the size cannot be expressed
    uint64_t const nNeed = 2 * nCount + 1;
    if (!pTarget)
        return nNeed;
    if (nSize < nNeed || (nCount && !pBytes))
        return 0;
    for (uint64_t i = 0; i < nCount; ++i) {
        pTarget[2 * i] = static_cast<T>(kDigits[pBytes[i] >> 4]);
        pTarget[2 * i + 1] = static_cast<T>(kDigits[pBytes[i] & 0x0F]);
    }
    pTarget[2 * nCount] = 0;
    return nNeed;
}

namespace {

// Units a hexadecimal or Base64 decoder passes over.
template <class T>
inline bool IsCodingSpace(unsigned c) noexcept
{
    // Zero is left out because the decoders treat it separately. High bytes are passed over in
    // narrow text alone; a wide unit from 0x80 up reaches the digit lookup and is rejected there.
    return (c >= 1 && c <= 32) || (std::is_same_v<T, char> && c >= 0x80);
}

// 0-9, then a-z and A-Z as 10 to 35; -1 for anything else.
inline int HexValue(unsigned c) noexcept
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// The inverse of kBase64: the value returned is the position of the character in that table, so
// the two must change together.
inline int Base64Value(unsigned c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

char const kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Returns the number of bytes decoded, or 0 for null or malformed text; an empty text gives 0 as
// well. Whitespace may stand anywhere, even between the two digits of a byte: "4a 6F" gives 0x4A,
// 0x6F and the result 2.
template <class T>
uint64_t CStringTraits<T>::FromHex(unsigned char* pTarget, uint64_t nSize, T const* pText, uint64_t nCount) noexcept
{
    if (!pText)
        return 0;
    uint64_t i = 0;
    uint64_t nOut = 0;
    auto skipSpace = [&] {
        while (i < nCount && IsCodingSpace<T>(UnitValue(pText[i])))
            ++i;
    };
    for (;;) {
        skipSpace();
        // The text may end only here, between two bytes.
        if (i >= nCount || pText[i] == 0)
            return nOut;
        int const hi = HexValue(UnitValue(pText[i++]));
        if (hi < 0)
            return 0;
        skipSpace();
        // A lone last digit makes the whole text invalid. A zero in this place fails too, through
        // HexValue.
        if (i >= nCount)
            return 0;
        int const lo = HexValue(UnitValue(pText[i++]));
        if (lo < 0)
            return 0;
        // Bytes that do not fit are still counted, so a null target yields the size needed.
        if (pTarget && nOut < nSize)
            pTarget[nOut] = static_cast<unsigned char>(((hi << 4) | lo) & 0xFF);
        ++nOut;
    }
}

template <class T>
void CStringTraits<T>::ToBase64(CBuffer<T>& out, unsigned char const* pBytes, uint64_t nCount)
{
    out.clear();
    if (nCount == 0 || !pBytes)
        return;
    // Rounds up without forming nCount + 2, which could overflow; 4 bytes make 2 groups.
    uint64_t const nGroups = nCount / 3 + (nCount % 3 != 0);
    if (nGroups > UINT64_MAX / 4)
        ThrowMemoryAllocateError();
    // A line feed follows every 16th group that is not the last one.
    uint64_t const nLineFeeds = (nGroups - 1) / 16;
    // The size is exact and has no room for a terminator. 48 bytes make 16 groups and no line
    // feed, 64 units; 49 bytes make 17 groups and one line feed, 69 units.
    out.resize(nGroups * 4 + nLineFeeds);
    T* o = out.data();
    uint64_t i = 0;
    uint64_t nGroup = 0;
    // Stops with 1 to 3 bytes left, so the final group is built below in every case and no line
    // feed can follow it.
    while (nCount - i > 3) {
        uint32_t const v = (uint32_t(pBytes[i]) << 16) | (uint32_t(pBytes[i + 1]) << 8) | pBytes[i + 2];
        o[0] = static_cast<T>(kBase64[v >> 18]);
        o[1] = static_cast<T>(kBase64[(v >> 12) & 0x3F]);
        o[2] = static_cast<T>(kBase64[(v >> 6) & 0x3F]);
        o[3] = static_cast<T>(kBase64[v & 0x3F]);
        o += 4;
        i += 3;
        if (++nGroup % 16 == 0)
            *o++ = static_cast<T>('\n');
    }
    uint64_t const nRest = nCount - i;
    uint32_t v = uint32_t(pBytes[i]) << 16;
    if (nRest > 1)
        v |= uint32_t(pBytes[i + 1]) << 8;
    if (nRest > 2)
        v |= pBytes[i + 2];
    o[0] = static_cast<T>(kBase64[v >> 18]);
    o[1] = static_cast<T>(kBase64[(v >> 12) & 0x3F]);
    // Missing bytes become '='. The single byte 0x4D gives the values 19 and 16, hence "TQ==".
    o[2] = static_cast<T>(nRest > 1 ? kBase64[(v >> 6) & 0x3F] : '=');
    o[3] = static_cast<T>(nRest > 2 ? kBase64[v & 0x3F] : '=');
}

// Appends 3 bytes for every 4 characters. False means a character outside the alphabet; bytes
// decoded before it remain in out.
template <class T>
bool CStringTraits<T>::FromBase64(CBuffer<unsigned char>& out, T const* pText, uint64_t nCount)
{
    out.clear();
    if (nCount == 0 || !pText)
        return true;
    uint32_t acc = 0;
    int nPending = 0;
    for (uint64_t i = 0; i < nCount; ++i) {
        unsigned const c = UnitValue(pText[i]);
        // Padding or a zero ends the data, and what follows is not looked at.
        if (c == 0 || c == '=')
            break;
        if (IsCodingSpace<T>(c))
            continue;
        int const v = Base64Value(c);
        if (v < 0)
            return false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++nPending == 4) {
            out.push_back(static_cast<unsigned char>(acc >> 16));
            out.push_back(static_cast<unsigned char>(acc >> 8));
            out.push_back(static_cast<unsigned char>(acc));
            acc = 0;
            nPending = 0;
        }
    }
    // Two characters carry 12 bits, one byte and 4 spare bits; three carry 18, two bytes and 2
    // spare bits. "TQ" accumulates 19 * 64 + 16 = 1232, and 1232 >> 4 is 77, the byte 0x4D.
    if (nPending == 2) {
        out.push_back(static_cast<unsigned char>(acc >> 4));
    } else if (nPending == 3) {
        out.push_back(static_cast<unsigned char>(acc >> 10));
        out.push_back(static_cast<unsigned char>(acc >> 2));
    }
    return true;
}

// ---------------------------------------------------------------------------
// CStringAdapter

namespace {

// Takes the length from the converter's count (terminator included when written);
// a failed conversion leaves the empty text.
template <class T>
void PublishConverted(CBasicString<T>& s, std::size_t nResult, std::size_t nRoom)
{
    if (nResult == 0) {
        s.AdjustLength(0);
        return;
    }
    if (nResult > nRoom)
        nResult = nRoom;
    T const* p = s.data();
    // A result of 4 for "abc" ends in a zero and gives length 3. If the last unit counted is not
    // zero, the whole count is text and AdjustLength adds the terminator.
    s.AdjustLength(p[nResult - 1] == 0 ? nResult - 1 : nResult);
}

} // namespace

CStringAdapter<char, unsigned short>::CStringAdapter(char const* pText)
{
    if (!pText)
        return;
    // An upper bound: no locale gives more UTF-16 units than bytes.
    std::size_t const nNeed = ruv_a2w(nullptr, 0, pText);
    if (nNeed == 0)
        return;
    // nNeed includes the terminator, while the capacity is asked for without it.
    EnsureCapacity(nNeed - 1);
    // data() has to be fetched after EnsureCapacity, which may move the buffer.
    PublishConverted(*this, ruv_a2w(data(), nNeed, pText), nNeed);
}

CStringAdapter<unsigned short, char>::CStringAdapter(unsigned short const* pText)
{
    if (!pText)
        return;
    // Same two passes as the other direction: ask for the size, then convert into the reserved
    // room.
    std::size_t const nNeed = ruv_w2a(nullptr, 0, pText);
    if (nNeed == 0)
        return;
    EnsureCapacity(nNeed - 1);
    PublishConverted(*this, ruv_w2a(data(), nNeed, pText), nNeed);
}

// The copy comes from strdup, so the caller owns it and releases it with free. Null in gives null
// out; a failed allocation throws, so a null result means a null argument.
char* DuplicateText(char const* pText)
{
    if (!pText)
        return nullptr;
    char* pCopy = strdup(pText);
    if (!pCopy)
        ThrowMemoryAllocateError();
    return pCopy;
}

unsigned short* DuplicateText(unsigned short const* pText)
{
    if (!pText)
        return nullptr;
    unsigned short* pCopy = ruv_wcsdup(pText);
    if (!pCopy)
        ThrowMemoryAllocateError();
    return pCopy;
}

// The member bodies live in this source file, so other sources can link just the widths
// instantiated here.
template class CBasicString<char>;
template class CBasicString<unsigned short>;
// Instantiating the class does not instantiate its member templates, so the formatting functions
// are listed one by one. Their requires clause admits the 16-bit width alone.
template CBasicString<unsigned short>& CBasicString<unsigned short>::Format<unsigned short>(unsigned short const*, ...);
template CBasicString<unsigned short>& CBasicString<unsigned short>::FormatV<unsigned short>(unsigned short const*, va_list);
template CBasicString<unsigned short>& CBasicString<unsigned short>::AppendFormat<unsigned short>(unsigned short const*, ...);
template CBasicString<unsigned short>& CBasicString<unsigned short>::AppendFormatV<unsigned short>(unsigned short const*, va_list);
template class CStringTraits<char>;
template class CStringTraits<unsigned short>;

} // namespace RUV
