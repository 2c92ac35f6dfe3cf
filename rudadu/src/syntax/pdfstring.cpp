/*
 * Stores PDF strings as raw bytes and names as zero-terminated text, and converts both to and from
 * UTF-16, UTF-8 and the process locale. CString owns a heap buffer whose size follows from the
 * length; its changes go through SetLength and end in OnBytesChanged. CTextString builds on it:
 * the leading bytes decide how the content is read, and the UTF-16 and local forms are decoded on
 * demand into caches that a change of the bytes drops. Assignment picks the one-byte encoding when
 * each character has a byte in it, and UTF-16BE otherwise. CName keeps its terminator inside its
 * buffer, so its comparisons can work on plain C strings.
 */
#include <rudadu/syntax/pdfstring.h>

#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace PDF {

// A char text that begins with these three bytes is read by CTextString::operator= as UTF-8
// instead of in the process locale.
unsigned char const g_aUtf8BOM[3] = {0xEF, 0xBB, 0xBF};

// Constructors, assignments, Copy, Add, Alloc and Clear return early when IsNullInstance() holds,
// so they leave such an object unchanged. SetLength does not test for it; its callers do.
CString CString::Null;

namespace {

// From this byte on, PDFDocEncoding and WinAnsiEncoding are both Latin-1, so their tables
// stop before it.
constexpr unsigned c_nLatin1From = 0xB0;

// PDFDocEncoding (ISO 32000-1, table D.2), byte to Unicode, up to the Latin-1 part; 0 marks
// a byte without a character.
constexpr unsigned short c_aPDFDoc[c_nLatin1From] = {
    0,      0,      0,      0,      0,      0,      0,      0,      // 0x00
    0,      0,      0,      0,      0,      0,      0,      0,      // 0x08
    0,      0,      0,      0,      0,      0,      0,      0,      // 0x10
    0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC, // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0,      // 0x78
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, // 0x80
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, // 0x88
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, // 0x90
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      // 0x98
    0x20AC, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, // 0xA0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0,      0x00AE, 0x00AF, // 0xA8
};

// WinAnsiEncoding by the Unicode values of its glyphs from 0x80 up to the Latin-1 part
// (the space and the hyphen sit at 0xA0 and 0xAD as well); 0 marks a code without a glyph.
constexpr unsigned short c_aWinAnsi[c_nLatin1From - 0x80] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 0x98
    0x0020, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, // 0xA0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x002D, 0x00AE, 0x00AF, // 0xA8
};

// The result is 0 for a byte without a character, such as 0x7F or 0xAD. Byte 0x80 gives U+2022
// from the table, and 0xE9 lies in the Latin-1 part and gives U+00E9.
constexpr unsigned short PDFDocUnicode(unsigned char b) noexcept
{
    return b < c_nLatin1From ? c_aPDFDoc[b] : b;
}

// A byte of a text string in PDFDocEncoding: the bytes below 0x20 read as the control
// characters of their value.
constexpr unsigned short TextStringUnit(unsigned char b) noexcept
{
    // A line feed stays U+000A, and byte 0x18 gives U+0018 here, where PDFDocUnicode gives U+02D8.
    return b < 0x20 ? b : PDFDocUnicode(b);
}

// A UTF-16 unit of a text string from its two bytes.
constexpr unsigned short UnitOf(unsigned char const* p, bool bBig) noexcept
{
    // The bytes 20 AC give U+20AC when bBig is set; the same character is stored as AC 20 when it
    // is not.
    return bBig ? static_cast<unsigned short>(p[0] << 8 | p[1]) : static_cast<unsigned short>(p[1] << 8 | p[0]);
}

// The inverse of the PDFDocEncoding table, sorted by Unicode value for a binary search.
struct CInverse {
    unsigned short m_unicode;
    unsigned char m_byte;
};

// Built once from the forward table, so the two directions cannot drift apart. The array has room
// for one entry per byte value, though bytes without a character take none.
struct CPDFDocInverse {
    CInverse m_entries[256];
    // Entries from this index on are not filled, and Find does not look at them.
    int m_nCount = 0;

    CPDFDocInverse() noexcept
    {
        for (int b = 0; b < 256; ++b) {
            unsigned short const u = PDFDocUnicode(static_cast<unsigned char>(b));
            // Leaving out the zero marks keeps U+0000 from being found as the character of some
            // undefined byte.
            if (u == 0)
                continue;
            // Insertion sort: the new entry starts at the end, and larger ones move up to make
            // room. Byte 0x20 (U+0020) arrives after the eight accents of 0x18 to 0x1F, so all
            // eight shift and it lands at index 0.
            int i = m_nCount++;
            while (i > 0 && m_entries[i - 1].m_unicode > u) {
                m_entries[i] = m_entries[i - 1];
                --i;
            }
            m_entries[i] = CInverse{u, static_cast<unsigned char>(b)};
        }
    }

    // Binary search that relies on the ascending order the constructor sets up. It returns the
    // byte as 0 to 255, so the -1 for a missing character cannot be mistaken for one.
    int Find(unsigned short u) const noexcept
    {
        int lo = 0;
        int hi = m_nCount - 1;
        while (lo <= hi) {
            int const mid = (lo + hi) / 2;
            if (m_entries[mid].m_unicode == u)
                return m_entries[mid].m_byte;
            if (m_entries[mid].m_unicode < u)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    }
};

CPDFDocInverse const& PDFDocInverse() noexcept
{
    // A function-local static is built on the first call, and the language makes that thread-safe.
    // It also works when the first call comes from the initializer of another static object.
    static CPDFDocInverse const inverse;
    return inverse;
}

// Capacity of the byte strings: powers of two (at least 2) below 4096, whole pages of
// 4096 bytes from there.
int64_t CapacityFor(int64_t nLength) noexcept
{
    // Zero tells SetLength to free the buffer instead of keeping an empty one.
    if (nLength <= 0)
        return 0;
    if (nLength < 4096) {
        // Doubling from 2: length 1 gives 2, length 5 gives 8, and length 2049 gives 4096.
        int64_t n = 2;
        while (n < nLength)
            n <<= 1;
        return n;
    }
    // Rounds up to the next multiple: 4096 stays 4096, and 4097 becomes 8192.
    return (nLength + 4095) / 4096 * 4096;
}

uint64_t UnitCount(unsigned short const* sz) noexcept
{
    return sz ? ruv_wcslen(sz) : 0;
}

// The UTF-16 units of 8-bit text in the process locale; when the locale cannot convert
// it, each byte stands for the character of that value, so no text is lost.
RUV::CBuffer<unsigned short, false, 32> LocalToUnicode(char const* sz)
{
    // The buffer is sized for one unit per byte plus the terminator. A multibyte text may need
    // fewer units, so callers must read up to the zero and not take size() as the text length.
    RUV::CBuffer<unsigned short, false, 32> units;
    size_t const nBytes = std::strlen(sz);
    units.resize(nBytes + 1);
    size_t const n = ruv_a2w(units.data(), units.size(), sz);
    // A zero result counts as failure. The cast to unsigned char matters where char is signed:
    // byte 0xE9 has to become U+00E9, not 0xFFE9.
    if (n == 0) {
        for (size_t i = 0; i < nBytes; ++i)
            units[i] = static_cast<unsigned char>(sz[i]);
        units[nBytes] = 0;
    }
    return units;
}

// The PDFDocEncoding byte of a character of a text string. The bytes below 0x20 read
// back as control characters, so the accents that PDFDocEncoding puts there (U+02D8 and
// its neighbours) are never stored as them: they go into the UTF-16 form instead, and
// every text reads back as it was written.
int TextStringCode(unsigned short u, bool bLoose) noexcept;

} // namespace

// ---------------------------------------------------------------------------------------
// Encodings

namespace PDFDocEncoding {

unsigned short ToUnicode(unsigned char b) noexcept
{
    // Here the bytes 0x18 to 0x1F give the accents of the table, and a byte without a character
    // gives 0. Text strings read those low bytes differently, through TextStringUnit.
    return PDFDocUnicode(b);
}

int FromUnicodeExact(unsigned short u) noexcept
{
    // No entry of the table has a value below U+0020, so a control character has no byte here. The
    // accents do: U+02D8 gives 0x18, which TextStringCode then filters out.
    if (u < 0x20)
        return -1;
    return PDFDocInverse().Find(u);
}

// The forgiving variant: an exact match wins, and only then do look-alikes count. The result is
// still -1 when nothing fits.
int FromUnicode(unsigned short u) noexcept
{
    int b = FromUnicodeExact(u);
    if (b >= 0)
        return b;
    // The table holds neither the no-break space nor the soft hyphen, so they fall back to the
    // plain space (0x20) and the hyphen (0x2D).
    if (u == 0x00A0)
        b = FromUnicodeExact(0x0020);
    else if (u == 0x00AD)
        b = FromUnicodeExact(0x002D);
    if (b < 0 && u >= 0x0020 && u <= 0x00FF)
        b = FromUnicodeExact(static_cast<unsigned short>(u + 0xF000));
    return b;
}

} // namespace PDFDocEncoding

namespace WinAnsiEncoding {

unsigned short ToUnicode(unsigned char b) noexcept
{
    // These control codes have no glyph in the encoding; 0 lets Name2UTF16 give up on reading the
    // name this way.
    if (b < 0x20 || b == 0x7F)
        return 0;
    if (b < 0x80 || b >= c_nLatin1From)
        return b;
    // The tests above leave 0x80 to 0xAF, so the index stays between 0 and 47. Byte 0x99 reads
    // entry 25, which is U+2122.
    return c_aWinAnsi[b - 0x80];
}

} // namespace WinAnsiEncoding

namespace {

// Control characters come out as -1 too, since both lookups refuse values below U+0020. A text
// with a line feed is therefore assigned as UTF-16BE.
int TextStringCode(unsigned short u, bool bLoose) noexcept
{
    int const b = bLoose ? PDFDocEncoding::FromUnicode(u) : PDFDocEncoding::FromUnicodeExact(u);
    return b >= 0x20 ? b : -1;
}

} // namespace

// Binary search that needs the pairs of g_CanonicalDecompositions in ascending order of their
// first element. It returns the second element of the matching pair, or 0 when the character has
// no entry.
wchar_t GetCanonicalDecomposition(wchar_t ch)
{
    int lo = 0;
    int hi = g_nCanonicalDecompositions - 1;
    int32_t const c = static_cast<int32_t>(ch);
    while (lo <= hi) {
        int const mid = (lo + hi) / 2;
        int32_t const key = g_CanonicalDecompositions[mid][0];
        if (key == c)
            return static_cast<wchar_t>(g_CanonicalDecompositions[mid][1]);
        if (key < c)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// CString

CString::CString(char const* sz)
{
    // The bytes are stored without the terminator, as the length is kept separately. A null or
    // empty text leaves the string without a buffer.
    if (sz && !IsNullInstance())
        Copy(reinterpret_cast<unsigned char const*>(sz), std::strlen(sz));
}

CString::CString(CString const& other)
{
    if (other.m_pData && !IsNullInstance())
        Copy(other.m_pData, static_cast<unsigned long>(other.m_nLength));
}

CString::CString(CString&& other) noexcept
{
    // A null instance is not emptied by a move: the new string simply stays empty. Otherwise the
    // buffer changes hands without an allocation, so nothing here can throw.
    if (IsNullInstance() || other.IsNullInstance())
        return;
    Adopt(other);
}

CString::~CString()
{
    // The buffers come from realloc in SetLength, or from another string through Adopt, so free is
    // the matching release. It accepts a null pointer.
    std::free(m_pData);
}

CString& CString::operator=(char const* sz)
{
    if (IsNullInstance())
        return *this;
    if (!sz) {
        Clear();
        return *this;
    }
    Copy(reinterpret_cast<unsigned char const*>(sz), std::strlen(sz));
    return *this;
}

CString& CString::operator=(CString const& other)
{
    // Without the self test, the assignment would copy the string onto itself by way of a
    // temporary.
    if (IsNullInstance() || this == &other)
        return *this;
    if (!other.m_pData) {
        Clear();
        return *this;
    }
    Copy(other.m_pData, static_cast<unsigned long>(other.m_nLength));
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (IsNullInstance() || this == &other)
        return *this;
    // A null instance must keep its state, so the target is emptied instead of taking anything
    // over.
    if (other.IsNullInstance()) {
        Clear();
        return *this;
    }
    // Adopt overwrites m_pData without releasing it, so the old buffer has to go first. The self
    // test above keeps this from freeing the very buffer that is about to be taken.
    std::free(m_pData);
    Adopt(other);
    // Adopt reports the change only on the source, so the target reports its own here.
    OnBytesChanged();
    return *this;
}

// Precondition: this string owns no buffer, or has already freed it. Clearing the source's pointer
// leaves one owner, so the buffer is freed once.
void CString::Adopt(CString& other) noexcept
{
    m_pData = other.m_pData;
    m_nLength = other.m_nLength;
    m_nCapacity = other.m_nCapacity;
    other.m_pData = nullptr;
    other.m_nLength = 0;
    other.m_nCapacity = 0;
    other.OnBytesChanged();
}

CString& CString::operator+=(char const* sz)
{
    if (sz)
        Add(reinterpret_cast<unsigned char const*>(sz), std::strlen(sz));
    return *this;
}

CString& CString::operator+=(CString const& other)
{
    if (this == &other) {
        // Growing the buffer may move it, so the bytes are read from a copy: "ab" becomes "abab".
        CString const copy(other);
        Add(copy.m_pData, static_cast<unsigned long>(copy.m_nLength));
    } else {
        Add(other.m_pData, static_cast<unsigned long>(other.m_nLength));
    }
    return *this;
}

CString& CString::operator+=(char c)
{
    unsigned char const b = static_cast<unsigned char>(c);
    Add(&b, 1);
    return *this;
}

// Replaces the whole content; a null pointer or a zero count ends with no buffer at all. Lengths
// are kept as int, hence the limit of INT_MAX.
void CString::Copy(unsigned char const* pBytes, unsigned long nCount)
{
    if (IsNullInstance())
        return;
    if (nCount > static_cast<unsigned long>(INT_MAX))
        RUV::ThrowMemoryAllocateError();
    if (!pBytes)
        nCount = 0;
    // The source may lie inside this string's buffer.
    if (pBytes && m_pData && pBytes >= m_pData && pBytes < m_pData + m_nCapacity) {
        // SetLength could move, cut or free the bytes still to be read. The same offset into a
        // copy leads to the same bytes: copying 3 bytes from offset 2 of "abcdef" gives "cde". The
        // second call sees a source outside this buffer, so it goes no deeper.
        CString const copy(*this);
        Copy(copy.m_pData + (pBytes - m_pData), nCount);
        return;
    }
    SetLength(static_cast<int64_t>(nCount));
    if (nCount)
        std::memcpy(m_pData, pBytes, nCount);
    OnBytesChanged();
}

void CString::Add(unsigned char const* pBytes, unsigned long nCount)
{
    if (IsNullInstance() || !pBytes || nCount == 0)
        return;
    // Comparing with the room that is left avoids a sum that could overflow before it is tested.
    if (nCount > static_cast<unsigned long>(INT_MAX) - static_cast<unsigned long>(m_nLength))
        RUV::ThrowMemoryAllocateError();
    // As in Copy, a source inside this buffer is read from a copy, since growing may move the
    // block.
    if (m_pData && pBytes >= m_pData && pBytes < m_pData + m_nCapacity) {
        CString const copy(*this);
        Add(copy.m_pData + (pBytes - m_pData), nCount);
        return;
    }
    // SetLength changes m_nLength, so the place to append at is saved first. The old bytes survive
    // the growth.
    int const nOld = m_nLength;
    SetLength(static_cast<int64_t>(nOld) + static_cast<int64_t>(nCount));
    std::memcpy(m_pData + nOld, pBytes, nCount);
    OnBytesChanged();
}

// Sets the length and keeps the bytes that still fit; added bytes are zero. A negative length
// counts as 0 and releases the buffer.
void CString::Alloc(int nLength)
{
    if (IsNullInstance())
        return;
    SetLength(nLength < 0 ? 0 : nLength);
    OnBytesChanged();
}

void CString::Clear() noexcept
{
    if (IsNullInstance())
        return;
    std::free(m_pData);
    m_pData = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
    OnBytesChanged();
}

// Keeps two rules: the capacity is CapacityFor(m_nLength), and m_pData is null exactly when the
// length is 0. It does not call OnBytesChanged, because the caller still has bytes to write; the
// caller must report the change or reset the caches afterwards.
void CString::SetLength(int64_t nLength)
{
    if (nLength > INT_MAX)
        RUV::ThrowMemoryAllocateError();
    int64_t const nCapacity = CapacityFor(nLength);
    if (nCapacity == 0) {
        std::free(m_pData);
        m_pData = nullptr;
        m_nLength = 0;
        m_nCapacity = 0;
        return;
    }
    if (nCapacity != m_nCapacity) {
        // The result goes into a local first: when realloc fails, the old block is still valid and
        // m_pData still owns it.
        auto* p = static_cast<unsigned char*>(std::realloc(m_pData, static_cast<size_t>(nCapacity)));
        if (!p)
            RUV::ThrowMemoryAllocateError();
        if (nCapacity > m_nCapacity)
            std::memset(p + m_nCapacity, 0, static_cast<size_t>(nCapacity - m_nCapacity));
        m_pData = p;
        m_nCapacity = static_cast<int>(nCapacity);
    }
    // Bytes left over from a longer content must not show up again. Cutting length 8 to 5 keeps
    // the capacity of 8, so growing to 7 afterwards has to zero the bytes 5 and 6.
    if (nLength > m_nLength)
        std::memset(m_pData + m_nLength, 0, static_cast<size_t>(nLength - m_nLength));
    m_nLength = static_cast<int>(nLength);
}

// An index outside the string reads as 0, so callers can look past the end, or into an empty
// string, without testing first.
unsigned char const& CString::operator[](int i) const noexcept
{
    static unsigned char const zero = 0;
    if (i < 0 || i >= m_nLength)
        return zero;
    return m_pData[i];
}

unsigned char& CString::operator[](int i) noexcept
{
    if (i < 0 || i >= m_nLength) {
        // A write outside the string lands in this byte and has no effect on the content. It is
        // zeroed on each such access, so an earlier stray write is not read back, and it is per
        // thread, so threads do not share it.
        thread_local unsigned char scratch;
        scratch = 0;
        return scratch;
    }
    return m_pData[i];
}

bool CString::operator==(CString const& other) const
{
    // An empty string has no buffer, so it equals only another empty one. This also keeps null
    // pointers away from memcmp.
    if (!m_pData || !other.m_pData)
        return !m_pData && !other.m_pData;
    return m_nLength == other.m_nLength && std::memcmp(m_pData, other.m_pData, static_cast<size_t>(m_nLength)) == 0;
}

// An empty string sorts first. Bytes compare as unsigned values, and when one string is the start
// of the other, the shorter comes first: "ab" before "abc".
int CString::Compare(CString const& other) const noexcept
{
    if (!m_pData || !other.m_pData) {
        if (!m_pData && !other.m_pData)
            return 0;
        return m_pData ? 1 : -1;
    }
    int const n = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
    int const c = n > 0 ? std::memcmp(m_pData, other.m_pData, static_cast<size_t>(n)) : 0;
    if (c != 0)
        return c;
    return m_nLength < other.m_nLength ? -1 : (m_nLength > other.m_nLength ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// CName

CName::CName(char const* sz)
{
    if (sz)
        m_buffer.append(sz, std::strlen(sz));
    // Each constructor and assignment leaves a terminator in the buffer, even for a null text. The
    // comparisons hand data() to strcmp and depend on it.
    m_buffer.push_back('\0');
}

CName::CName(CName&& other) noexcept : m_buffer(std::move(other.m_buffer))
{
    // The source gets its terminator back, so it is a valid empty name after the move and not a
    // buffer that strcmp would run out of.
    other.m_buffer.clear();
    other.m_buffer.push_back('\0');
}

CName::~CName() = default;

CName& CName::operator=(CName&& other) noexcept
{
    // Without this test, a move onto itself would go on to clear the name.
    if (this != &other) {
        m_buffer = std::move(other.m_buffer);
        other.m_buffer.clear();
        other.m_buffer.push_back('\0');
    }
    return *this;
}

CName& CName::operator=(char const* sz)
{
    if (!sz) {
        Clear();
        return *this;
    }
    // The text and its terminator in one move. A text inside this name's own buffer
    // (the name or a tail of it) fits the block it is in, so nothing is reallocated
    // under it, and the move allows the overlap.
    uint64_t const n = std::strlen(sz) + 1;
    m_buffer.clear();
    m_buffer.append(sz, n);
    return *this;
}

bool CName::operator==(CName const& other) const noexcept
{
    return std::strcmp(m_buffer.data(), other.m_buffer.data()) == 0;
}

// All four ordering operators return false for a null text, so here !(a < b) does not imply a >=
// b.
bool CName::operator<(char const* sz) const noexcept
{
    return sz && std::strcmp(m_buffer.data(), sz) < 0;
}

bool CName::operator>(char const* sz) const noexcept
{
    return sz && std::strcmp(m_buffer.data(), sz) > 0;
}

bool CName::operator<=(char const* sz) const noexcept
{
    return sz && std::strcmp(m_buffer.data(), sz) <= 0;
}

bool CName::operator>=(char const* sz) const noexcept
{
    return sz && std::strcmp(m_buffer.data(), sz) >= 0;
}

namespace {

// The characters listed would end a name or start something else in PDF syntax, and '#' begins an
// escape, so it has to be escaped itself. Codes below 0x21 cover the space and the controls.
bool NeedsEscape(unsigned char c) noexcept
{
    if (c < 0x21 || c > 0x7F)
        return true;
    switch (c) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

// With a null buffer it returns the size needed, including the slash and the terminator; otherwise
// it returns the bytes written, terminator included. "A B" needs 7: slash, 'A', the three bytes
// "#20", 'B' and the terminator.
unsigned long CName::WritePSName(char* pBuffer, unsigned long nSize, char const* szName)
{
    static char const c_aHex[] = "0123456789ABCDEF";
    if (!pBuffer) {
        unsigned long n = 1;
        if (szName) {
            for (auto const* p = reinterpret_cast<unsigned char const*>(szName); *p; ++p)
                n += NeedsEscape(*p) ? 3 : 1;
        }
        return n + 1;
    }
    if (nSize == 0)
        return 0;
    // One byte has room for the terminator alone, not for the slash.
    if (nSize < 2) {
        pBuffer[0] = 0;
        return 1;
    }
    // A buffer of the size asked for holds the whole name and its terminator; a smaller
    // one gets the whole characters and escapes that fit.
    unsigned long nPos = 0;
    pBuffer[nPos++] = '/';
    if (szName) {
        for (auto const* p = reinterpret_cast<unsigned char const*>(szName); *p; ++p) {
            if (NeedsEscape(*p)) {
                // An escape takes three bytes and must leave one for the terminator. With nSize 5
                // and nPos 1 it just fits: bytes 1 to 3, then the zero at 4. Testing nSize < 4
                // first keeps the unsigned subtraction from wrapping.
                if (nSize < 4 || nPos > nSize - 4)
                    break;
                pBuffer[nPos++] = '#';
                pBuffer[nPos++] = c_aHex[*p >> 4];
                pBuffer[nPos++] = c_aHex[*p & 0x0F];
            } else {
                if (nPos > nSize - 2)
                    break;
                pBuffer[nPos++] = static_cast<char>(*p);
            }
        }
    }
    pBuffer[nPos] = 0;
    return nPos + 1;
}

// Tries the readings in turn: UTF-8, then WinAnsiEncoding, then the process locale. The order
// matters, because the bytes C3 A9 are one character in UTF-8 but would also pass as two in
// WinAnsiEncoding.
bool CName::Name2UTF16(unsigned short* pBuffer, unsigned long nSize, char const* szName)
{
    if (!pBuffer)
        return false;
    if (nSize == 0)
        return false;
    // From here on the caller finds a terminated string, even when the name is null.
    pBuffer[0] = 0;
    if (!szName)
        return false;
    if (UTF8_to_UTF16(szName, static_cast<size_t>(-1), pBuffer, nSize) != 0)
        return false;
    size_t const nBytes = std::strlen(szName);
    size_t nUnits = 0;
    bool bAll = true;
    for (size_t i = 0; i < nBytes; ++i) {
        unsigned short const u = WinAnsiEncoding::ToUnicode(static_cast<unsigned char>(szName[i]));
        // One slot is kept for the terminator. A byte without a glyph, such as 0x81, or a full
        // buffer abandons this reading as a whole, and the locale conversion below starts again
        // from the beginning of the buffer.
        if (u == 0 || nUnits >= nSize - 1) {
            bAll = false;
            break;
        }
        pBuffer[nUnits++] = u;
    }
    if (bAll) {
        pBuffer[nUnits] = 0;
        return true;
    }
    if (ruv_a2w(pBuffer, nSize, szName) == 0)
        pBuffer[0] = 0;
    pBuffer[nSize - 1] = 0;
    return true;
}

// Returns true only when the name had to be converted. A name that already decodes as UTF-8 gives
// false: it is left as it is when converted in place, and copied when the buffers differ.
bool CName::Name2UTF8(char* pBuffer, unsigned long nSize, char const* szName)
{
    if (!pBuffer)
        return false;
    // In place, the buffer must not be emptied up front as in the other branch, since that would
    // destroy the name before it is read.
    if (pBuffer == szName) {
        if (UTF8_to_UTF32(szName, static_cast<size_t>(-1), nullptr, 0) != 0)
            return false;
    } else {
        if (nSize == 0)
            return false;
        pBuffer[0] = 0;
        if (!szName)
            return false;
        if (UTF8_to_UTF32(szName, static_cast<size_t>(-1), nullptr, 0) != 0) {
            std::strncpy(pBuffer, szName, nSize);
            // strncpy writes no terminator when the source fills the buffer.
            pBuffer[nSize - 1] = 0;
            return false;
        }
    }
    if (nSize == 0)
        return false;
    // One unit per byte plus the terminator is enough, as UTF-8 and WinAnsiEncoding both give at
    // most one unit per byte. The detour through temp also means that szName is fully read before
    // pBuffer is written, which the in-place case needs.
    size_t const nUnits = std::strlen(szName) + 1;
    RUV::CBuffer<unsigned short, false, 128> temp;
    temp.resize(nUnits);
    bool const bDecoded = Name2UTF16(temp.data(), static_cast<unsigned long>(nUnits), szName);
    size_t const nWritten = UTF16_to_UTF8(temp.data(), static_cast<size_t>(-1), pBuffer, nSize);
    if (nWritten == 0)
        pBuffer[0] = 0;
    return bDecoded && nWritten != 0;
}

// ---------------------------------------------------------------------------------------
// CTextString

CTextString::CTextString(CTextString const& other) : CString(other)
{
    CopyCaches(other);
}

// Only the caches are moved. The cast to a const reference selects the copying base constructor,
// so the source keeps its bytes and can decode them again.
CTextString::CTextString(CTextString&& other) : CString(static_cast<CString const&>(other))
{
    TakeCaches(other);
}

CTextString::CTextString(CString const& other) : CString(other) {}

CTextString::CTextString(CString&& other) : CString(static_cast<CString const&>(other)) {}

CTextString::CTextString(unsigned short const* szText)
{
    *this = szText;
}

CTextString::CTextString(char const* szText)
{
    *this = szText;
}

CTextString::~CTextString() = default;

CTextString& CTextString::operator=(CString const& other)
{
    if (this != &other)
        CString::operator=(other);
    ResetCaches();
    return *this;
}

// Copies the bytes despite the rvalue, so the source stays as it was.
CTextString& CTextString::operator=(CString&& other)
{
    if (this != &other)
        CString::operator=(static_cast<CString const&>(other));
    ResetCaches();
    return *this;
}

CTextString& CTextString::operator=(CTextString const& other)
{
    if (this == &other)
        return *this;
    // Bytes first, caches second: a change of the bytes is what resets the caches, so the opposite
    // order could lose the ones just copied.
    CString::operator=(static_cast<CString const&>(other));
    CopyCaches(other);
    return *this;
}

CTextString& CTextString::operator=(CTextString&& other)
{
    if (this == &other)
        return *this;
    CString::operator=(static_cast<CString const&>(other));
    TakeCaches(other);
    return *this;
}

void CTextString::OnBytesChanged()
{
    ResetCaches();
}

// A length of 0 marks a cache as not built. Pointers handed out earlier by the conversion
// operators must not be used after this.
void CTextString::ResetCaches() noexcept
{
    m_nLocalLength = 0;
    m_nUnicodeLength = 0;
    m_local.clear();
    m_unicode.clear();
    // Back to the inline room; shrinking never allocates.
    m_local.storage().SetMinimalSize(0, true);
    m_unicode.storage().SetMinimalSize(0, true);
}

void CTextString::TakeCaches(CTextString& other) noexcept
{
    m_local = std::move(other.m_local);
    m_nLocalLength = other.m_nLocalLength;
    m_unicode = std::move(other.m_unicode);
    m_nUnicodeLength = other.m_nUnicodeLength;
    // With the lengths at 0, the source decodes its bytes anew on its next conversion instead of
    // using the buffers that were taken from it.
    other.m_nLocalLength = 0;
    other.m_nUnicodeLength = 0;
}

void CTextString::CopyCaches(CTextString const& other)
{
    m_local = other.m_local;
    m_nLocalLength = other.m_nLocalLength;
    m_unicode = other.m_unicode;
    m_nUnicodeLength = other.m_nUnicodeLength;
}

// Looks only at the leading mark. Each test checks the length first, so an empty string, which has
// no data to read, falls through to PDFDocEncoding.
CTextString::TForm CTextString::FormOf(CString const& bytes) noexcept
{
    int const n = bytes.GetLength();
    unsigned char const* p = bytes.GetData();
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return eFormUTF16BE;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return eFormUTF16LE;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return eFormUTF8;
    return eFormPDFDoc;
}

CTextString::TForm CTextString::GetForm() const noexcept
{
    return FormOf(*this);
}

bool CTextString::IsUnicode() const noexcept
{
    return GetForm() != eFormPDFDoc;
}

// Decodes on the first call and returns the cached text after that. The pointer belongs to this
// string and holds until its bytes change; an empty string gives null, not an empty text.
CTextString::operator unsigned short const*() const
{
    if (m_nLength == 0)
        return nullptr;
    if (m_nUnicodeLength != 0)
        return m_unicode.data();
    switch (GetForm()) {
    case eFormUTF16BE:
    case eFormUTF16LE: {
        bool const bBig = GetForm() == eFormUTF16BE;
        // The two bytes of the mark pay for the terminator. FE FF 00 41 00 42 has 6 bytes, so n is
        // 3: two characters and the zero. The division drops an odd last byte.
        int64_t const n = m_nLength / 2;
        m_unicode.resize(static_cast<uint64_t>(n));
        for (int64_t i = 0; i + 1 < n; ++i)
            m_unicode[static_cast<uint64_t>(i)] = UnitOf(m_pData + 2 + 2 * i, bBig);
        m_unicode[static_cast<uint64_t>(n - 1)] = 0;
        // The stored length counts the terminator, so even a string that holds nothing but its
        // mark counts as decoded.
        m_nUnicodeLength = n;
        break;
    }
    case eFormUTF8: {
        char const* pText = reinterpret_cast<char const*>(m_pData + 3);
        size_t const nBytes = static_cast<size_t>(m_nLength - 3);
        // The first call only measures. A text that ends right after its mark needs no call and
        // becomes an empty string.
        size_t const nUnits = nBytes ? UTF8_to_UTF16(pText, nBytes, nullptr, 0) : 0;
        m_unicode.resize(nUnits + 1);
        // If the second pass disagrees with the measured count, the result is an empty text and
        // not a partial one.
        if (nUnits && UTF8_to_UTF16(pText, nBytes, m_unicode.data(), nUnits) != nUnits)
            m_unicode[0] = 0;
        m_unicode[nUnits] = 0;
        m_nUnicodeLength = static_cast<int64_t>(nUnits + 1);
        break;
    }
    case eFormPDFDoc: {
        m_unicode.resize(static_cast<uint64_t>(m_nLength) + 1);
        for (int i = 0; i < m_nLength; ++i)
            m_unicode[static_cast<uint64_t>(i)] = TextStringUnit(m_pData[i]);
        m_unicode[static_cast<uint64_t>(m_nLength)] = 0;
        m_nUnicodeLength = m_nLength + 1;
        break;
    }
    }
    return m_unicode.data();
}

// Goes through the UTF-16 form, so the three encodings share one path to the locale. It returns
// null for an empty string, and also when the locale cannot express the text; that failure is not
// cached, so the next call tries again.
CTextString::operator char const*() const
{
    if (m_nLength == 0)
        return nullptr;
    if (m_nLocalLength != 0)
        return m_local.data();
    unsigned short const* pUnicode = *this;
    size_t const nNeeded = ruv_w2a(nullptr, 0, pUnicode);
    if (nNeeded == 0)
        return nullptr;
    m_local.resize(nNeeded);
    size_t const nWritten = ruv_w2a(m_local.data(), nNeeded, pUnicode);
    if (nWritten == 0) {
        m_local.clear();
        return nullptr;
    }
    m_local[nNeeded - 1] = 0;
    m_nLocalLength = static_cast<int64_t>(nNeeded);
    return m_local.data();
}

// Callers pass units held outside m_pData, since SetLength may move that buffer and the loop
// writes over it. Zero units still store the mark, which makes an empty text that is not an empty
// string.
void CTextString::SetUTF16BE(unsigned short const* pUnits, uint64_t nUnits)
{
    // Bounds 2 + 2 * nUnits by INT_MAX: the largest count allowed, 1073741822, gives 2147483646
    // bytes.
    if (nUnits > static_cast<uint64_t>(INT_MAX / 2 - 1))
        RUV::ThrowMemoryAllocateError();
    SetLength(static_cast<int64_t>(2 + 2 * nUnits));
    m_pData[0] = 0xFE;
    m_pData[1] = 0xFF;
    for (uint64_t i = 0; i < nUnits; ++i) {
        m_pData[2 + 2 * i] = static_cast<unsigned char>(pUnits[i] >> 8);
        m_pData[3 + 2 * i] = static_cast<unsigned char>(pUnits[i] & 0xFF);
    }
    // SetLength does not report the change, so the old decoded forms are dropped here.
    ResetCaches();
}

CTextString& CTextString::operator=(unsigned short const* szText)
{
    if (IsNullInstance())
        return *this;
    if (!szText) {
        Clear();
        return *this;
    }
    uint64_t const nUnits = UnitCount(szText);
    // Copy first: the text may be this string's own UTF-16 cache.
    RUV::CBuffer<unsigned short, false, 32> units(RUV::CSlice<unsigned short const>(szText, nUnits));
    // A text that starts with U+00FE U+00FF, or the reverse, would be stored as the bytes of a
    // UTF-16 mark and read back as UTF-16. It therefore goes into the UTF-16 form at once.
    bool bUnicode = nUnits >= 2 && ((units[0] == 0xFE && units[1] == 0xFF) || (units[0] == 0xFF && units[1] == 0xFE));
    if (!bUnicode) {
        RUV::CBuffer<unsigned char, false, 32> bytes;
        bytes.resize(nUnits);
        for (uint64_t i = 0; i < nUnits; ++i) {
            // The lookup is exact, so a no-break space is not turned into a plain one. A single
            // character without a byte moves the whole text to UTF-16BE: "A" and U+2022 give 41
            // 80, but "A" and U+4E2D give FE FF 00 41 4E 2D.
            int const b = TextStringCode(units[i], false);
            if (b < 0) {
                bUnicode = true;
                break;
            }
            bytes[i] = static_cast<unsigned char>(b);
        }
        if (!bUnicode) {
            // An empty text is stored like a null one, with no bytes at all.
            if (nUnits == 0)
                Clear();
            else
                Copy(bytes.data(), static_cast<unsigned long>(nUnits));
            ResetCaches();
            return *this;
        }
    }
    SetUTF16BE(units.data(), nUnits);
    return *this;
}

CTextString& CTextString::operator=(char const* szText)
{
    if (IsNullInstance())
        return *this;
    if (!szText) {
        Clear();
        return *this;
    }
    size_t const nBytes = std::strlen(szText);
    // Marked text is stored as UTF-16BE even when it is plain ASCII: EF BB BF 41 becomes FE FF 00
    // 41.
    if (nBytes >= 3 && std::memcmp(szText, g_aUtf8BOM, 3) == 0) {
        // Each character after the mark as UTF-16 (an invalid sequence as U+FFFD).
        RUV::CBuffer<unsigned short, false, 32> units;
        char const* p = szText + 3;
        char const* pEnd = szText + nBytes;
        while (p < pEnd) {
            unsigned int cp = 0;
            p = UTF8_to_UTF32_char(&cp, p, pEnd);
            if (cp == RUV_UTF_INVALID || cp > 0x10FFFF)
                cp = 0xFFFD;
            // A character above U+FFFF takes two units: U+1F600 becomes D83D DE00. The returned
            // end tells how many were written.
            unsigned short pair[2];
            unsigned short const* const pPairEnd = UTF32_to_UTF16_char(pair, pair + 2, cp);
            for (unsigned short const* q = pair; q < pPairEnd; ++q)
                units.push_back(*q);
        }
        SetUTF16BE(units.data(), units.size());
        return *this;
    }
    // The units are a separate copy, so szText may be this string's own local cache, which the
    // assignment drops.
    RUV::CBuffer<unsigned short, false, 32> const units = LocalToUnicode(szText);
    return *this = units.data();
}

// Appends in the form the string already has, and changes it only when PDFDocEncoding lacks a
// character. The units are copied first, since Add drops the caches and szText may point into one.
CTextString& CTextString::operator+=(unsigned short const* szText)
{
    if (IsNullInstance() || !szText)
        return *this;
    uint64_t const nUnits = UnitCount(szText);
    RUV::CBuffer<unsigned short, false, 32> units(RUV::CSlice<unsigned short const>(szText, nUnits));
    switch (GetForm()) {
    case eFormUTF16BE:
    case eFormUTF16LE: {
        bool const bBig = GetForm() == eFormUTF16BE;
        RUV::CBuffer<unsigned char, false, 32> bytes;
        bytes.resize(2 * nUnits);
        for (uint64_t i = 0; i < nUnits; ++i) {
            unsigned char const hi = static_cast<unsigned char>(units[i] >> 8);
            unsigned char const lo = static_cast<unsigned char>(units[i] & 0xFF);
            // The new units follow the byte order of the existing mark, and no second mark is
            // written.
            bytes[2 * i] = bBig ? hi : lo;
            bytes[2 * i + 1] = bBig ? lo : hi;
        }
        Add(bytes.data(), static_cast<unsigned long>(bytes.size()));
        break;
    }
    case eFormUTF8: {
        size_t const nNeeded = UTF16_to_UTF8(units.data(), static_cast<size_t>(-1), nullptr, 0);
        if (nNeeded > 1) {
            RUV::CBuffer<char, false, 32> utf8;
            utf8.resize(nNeeded);
            if (UTF16_to_UTF8(units.data(), static_cast<size_t>(-1), utf8.data(), nNeeded) == nNeeded)
                Add(reinterpret_cast<unsigned char const*>(utf8.data()), static_cast<unsigned long>(nNeeded - 1));
        }
        break;
    }
    case eFormPDFDoc: {
        int const nOld = m_nLength;
        RUV::CBuffer<unsigned char, false, 32> bytes;
        uint64_t i = 0;
        for (; i < nUnits; ++i) {
            // Appending uses the loose lookup, unlike assignment: a no-break space added to
            // one-byte text becomes a plain space and does not force the text into UTF-16.
            int const b = TextStringCode(units[i], true);
            if (b < 0)
                break;
            bytes.push_back(static_cast<unsigned char>(b));
        }
        if (i == nUnits) {
            Add(bytes.data(), static_cast<unsigned long>(bytes.size()));
            break;
        }
        // A character without a code: the whole text becomes UTF-16BE.
        RUV::CBuffer<unsigned short, false, 32> all;
        // The old bytes are decoded just as the UTF-16 conversion reads them, and before
        // SetUTF16BE overwrites them. "AB" plus U+4E2D gives FE FF 00 41 00 42 4E 2D.
        for (int k = 0; k < nOld; ++k)
            all.push_back(TextStringUnit(m_pData[k]));
        all.append(units.data(), nUnits);
        SetUTF16BE(all.data(), all.size());
        break;
    }
    }
    ResetCaches();
    return *this;
}

CTextString& CTextString::operator+=(char const* szText)
{
    if (IsNullInstance() || !szText)
        return *this;
    RUV::CBuffer<unsigned short, false, 32> const units = LocalToUnicode(szText);
    return *this += units.data();
}

// The result has no mark and may lose information: a character without a byte becomes '?'. Text
// already in PDFDocEncoding is copied byte for byte.
CString CTextString::GetPDFDocEncodedString() const
{
    CString result;
    switch (GetForm()) {
    case eFormPDFDoc:
        result = static_cast<CString const&>(*this);
        break;
    case eFormUTF16BE:
    case eFormUTF16LE: {
        bool const bBig = GetForm() == eFormUTF16BE;
        // Counts the units after the mark. A string with only the mark gives 0, and the result
        // stays empty.
        int const n = m_nLength / 2 - 1;
        result.Alloc(n);
        for (int i = 0; i < n; ++i) {
            unsigned short const u = UnitOf(m_pData + 2 + 2 * i, bBig);
            int code;
            // FromUnicode refuses control characters, so they are passed through here; otherwise a
            // line feed would turn into '?'.
            if (u < 0x20)
                code = u;
            else
                code = PDFDocEncoding::FromUnicode(u);
            result[i] = static_cast<unsigned char>(code < 0 ? '?' : code);
        }
        break;
    }
    case eFormUTF8: {
        char const* p = reinterpret_cast<char const*>(m_pData + 3);
        char const* pEnd = reinterpret_cast<char const*>(m_pData + m_nLength);
        while (p < pEnd) {
            unsigned int cp = 0;
            p = UTF8_to_UTF32_char(&cp, p, pEnd);
            int code = -1;
            // The bound comes before the cast to 16 bits, which would otherwise turn U+10041 into
            // "A". Such a character gives one '?' here, while its two UTF-16 units give two in the
            // branch above.
            if (cp != RUV_UTF_INVALID && cp <= 0xFFFE)
                code = PDFDocEncoding::FromUnicode(static_cast<unsigned short>(cp));
            result += static_cast<char>(code < 0 ? '?' : code);
        }
        break;
    }
    }
    return result;
}

// An empty string equals a null pointer, not a pointer to an empty text. A string that holds only
// a mark is the opposite case.
bool CTextString::operator==(unsigned short const* szText) const
{
    if (m_nLength == 0)
        return szText == nullptr;
    if (!szText)
        return false;
    return ruv_wcscmp(static_cast<unsigned short const*>(*this), szText) == 0;
}

bool CTextString::operator==(char const* szText) const
{
    if (m_nLength == 0)
        return szText == nullptr;
    if (!szText)
        return false;
    if (IsUnicode()) {
        // Decodes szText by the rules of assignment, so a UTF-8 mark is honoured. An empty szText
        // yields a null pointer, for which c_empty stands in.
        CTextString const other(szText);
        unsigned short const* pOther = other;
        unsigned short const* pThis = *this;
        static unsigned short const c_empty[1] = {0};
        return ruv_wcscmp(pThis, pOther ? pOther : c_empty) == 0;
    }
    // Text in PDFDocEncoding is compared in the process locale. When the locale cannot express it,
    // the pointer is null and the strings count as different.
    char const* pLocal = *this;
    return pLocal && std::strcmp(pLocal, szText) == 0;
}

bool CTextString::operator==(CTextString const& other) const
{
    // The cast selects the overload for CString, which compares the bytes; without it, this
    // operator would call itself.
    if (!IsUnicode() && !other.IsUnicode())
        return CTextString::operator==(static_cast<CString const&>(other));
    // The conversion gives null for an empty string, so that case is settled before the text
    // comparison.
    if (m_nLength == 0 || other.m_nLength == 0)
        return m_nLength == 0 && other.m_nLength == 0;
    return ruv_wcscmp(static_cast<unsigned short const*>(*this), static_cast<unsigned short const*>(other)) == 0;
}

bool CTextString::operator==(CString const& other) const
{
    if (m_nLength == 0 || other.GetLength() == 0)
        return m_nLength == 0 && other.GetLength() == 0;
    // Equal forms can be compared byte by byte, without decoding. Different forms are compared as
    // text, so a UTF-16BE string can equal a UTF-8 one.
    if (GetForm() == FormOf(other))
        return m_nLength == other.GetLength() &&
               std::memcmp(m_pData, other.GetData(), static_cast<size_t>(m_nLength)) == 0;
    CTextString const decoded(other);
    return ruv_wcscmp(static_cast<unsigned short const*>(*this), static_cast<unsigned short const*>(decoded)) == 0;
}

} // namespace PDF
