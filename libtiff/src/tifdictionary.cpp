/*
 * Reads a TIFF directory into a list of entries, decodes and encodes their values, and writes the
 * list out or copies it with its data into another file. Read keeps small values in m_nValue in a
 * form that no longer depends on the file's byte order, and larger ones as an offset that the Get
 * methods seek to later. The Set methods build the same form, and WriteValueField turns it back
 * into four bytes. Lookup is a binary search, so entries must be sorted by tag: Read, Write and
 * Copy see to that, AddEntry does not.
 */
#include <libtiff/tifdictionary.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TIFF {

using RUV::CBufferedInputStream;
using RUV::CBufferedOutputStream;

// Bytes per element, indexed directly by the entry's type, so an index must not exceed 12. Read
// tests for larger types before it uses the table.
int32_t const CEntry::m_nSize[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

namespace {

bool IsTextType(uint16_t nType) noexcept
{
    return nType == eAscii || nType == eUndefined;
}

// The unsigned 32-bit value of ReadLong (all bits set when cut off).
uint32_t ReadU32(CBufferedInputStream* pInput)
{
    return static_cast<uint32_t>(pInput->ReadLong());
}

// Seeks only after the stream pointer and the sign of the offset have been checked, so the getters
// can pass m_nValue straight in and treat false as failure.
bool Position(CBufferedInputStream* pInput, int64_t nOffset)
{
    return RUV::IsObjectAddress(pInput) && nOffset >= 0 && pInput->Seek(nOffset);
}

// Whether nBytes from the offset lie inside the input (when its length is known).
bool LiesInInput(CBufferedInputStream* pInput, uint64_t nOffset, uint64_t nBytes)
{
    int64_t const nLength = pInput->GetLength();
    if (nLength < 0)
        return true;
    // Subtracting from the length instead of adding to the offset keeps a huge count from
    // wrapping. With a length of 100, an offset of 90 and 20 bytes, 20 is compared with 10 and the
    // range is refused.
    return nOffset <= static_cast<uint64_t>(nLength) && nBytes <= static_cast<uint64_t>(nLength) - nOffset;
}

bool IsStripOrTileTag(uint16_t nTag) noexcept
{
    return nTag == eStripOffsets || nTag == eStripByteCounts || nTag == eTileOffsets || nTag == eTileByteCounts;
}

} // namespace

// Pads with one zero byte when the position is odd and returns the resulting even position: 101
// becomes 102, while 102 stays. Callers store the result as an offset, so they must call this
// before they write the data.
int64_t AlignOutput(CBufferedOutputStream* pOutput)
{
    int64_t nPosition = pOutput->Tell();
    if (nPosition & 1) {
        pOutput->WriteChar(0);
        ++nPosition;
    }
    return nPosition;
}

// Decides whether m_nValue is the value itself or an offset to it. A single short is inline, a
// single rational needs 8 bytes and is not, and three shorts need 6 bytes and are not. Types above
// 12 are treated as one byte per element once the count exceeds 1. Copy relies on this to know
// which entries have outside data to move.
bool CEntry::IsInline() const noexcept
{
    if (m_nCount <= 1)
        return m_nType > 12 || SizeOf(m_nType) <= 4;
    if (m_nType > 12)
        return m_nCount <= 4;
    return GetByteCount() <= 4;
}

void CEntry::ReportTypeError() const
{
    RUV::IErrorContext::ReportError(m_pErrorContext, new RUV::CError(kInvalidEntryType));
}

// Writes at most min(n, m_nCount) values and leaves the rest of pValues untouched, so a caller
// that looks at more must initialise the array first. An entry with no elements succeeds without
// writing. The array must have room for one value even before n is considered, because a count of
// 1 is answered first.
bool CEntry::GetIntArray(CBufferedInputStream* pInput, int32_t n, int32_t* pValues) const
{
    if (m_nCount == 1) {
        // Read has already narrowed and sign-extended a single small value, so it needs no
        // unpacking here.
        pValues[0] = static_cast<int32_t>(m_nValue);
        return true;
    }
    if (m_nCount <= 0 || GetByteCount() <= 4) {
        int32_t const m = std::min(n, m_nCount);
        if (m < 1)
            return true;
        // Packed values start at the high end of m_nValue. For shorts, 0x00080009 yields 8 with a
        // shift of 16 and then 9 with a shift of 0; for bytes the shifts are 24, 16, 8 and 0.
        switch (m_nType) {
        case eByte:
        case eAscii:
        case eUndefined:
            for (int32_t i = 0; i < m && i < 4; ++i)
                pValues[i] = static_cast<int32_t>((m_nValue >> (24 - 8 * i)) & 0xFF);
            break;
        case eSByte:
            for (int32_t i = 0; i < m && i < 4; ++i)
                pValues[i] = static_cast<int8_t>((m_nValue >> (24 - 8 * i)) & 0xFF);
            break;
        case eShort:
            for (int32_t i = 0; i < m && i < 2; ++i)
                pValues[i] = static_cast<int32_t>((m_nValue >> (16 - 16 * i)) & 0xFFFF);
            break;
        case eSShort:
            for (int32_t i = 0; i < m && i < 2; ++i)
                pValues[i] = static_cast<int16_t>((m_nValue >> (16 - 16 * i)) & 0xFFFF);
            break;
        default:
            break;
        }
        return true;
    }
    if (!Position(pInput, m_nValue))
        return false;
    // From here the values lie outside the entry, and only the integer types can be read as such;
    // rationals and the types after eSLong are reported and refused.
    if (m_nType == eTypeNone || m_nType == eRational || m_nType > eSLong) {
        ReportTypeError();
        return false;
    }
    int32_t const m = std::min(m_nCount, n);
    for (int32_t i = 0; i < m; ++i) {
        int c;
        switch (m_nType) {
        case eByte:
        case eAscii:
        case eUndefined:
            c = pInput->GetByte();
            // A negative result from GetByte does not fail the call: the element becomes 255, or
            // -1 for the signed type, and the loop goes on.
            pValues[i] = c < 0 ? 255 : c;
            break;
        case eSByte:
            c = pInput->GetByte();
            pValues[i] = c < 0 ? -1 : static_cast<int8_t>(c);
            break;
        case eShort:
            pValues[i] = pInput->ReadShort() & 0xFFFF;
            break;
        case eSShort:
            c = pInput->ReadShort();
            pValues[i] = c < 0 ? -1 : static_cast<int16_t>(c);
            break;
        default:
            pValues[i] = pInput->ReadLong();
            break;
        }
    }
    return true;
}

// Rationals take 8 bytes each and never fit the value field, so m_nValue is used as an offset
// whatever the count is.
bool CEntry::GetFloatArray(CBufferedInputStream* pInput, int32_t n, double* pValues) const
{
    if (!Position(pInput, m_nValue))
        return false;
    if (m_nType != eRational) {
        ReportTypeError();
        return false;
    }
    int32_t const m = std::min(n, m_nCount);
    for (int32_t i = 0; i < m; ++i) {
        // The two halves are read in separate statements because their order in the file matters
        // and C++ does not fix the order of evaluation within one division.
        uint32_t const nNumerator = ReadU32(pInput);
        uint32_t const nDenominator = ReadU32(pInput);
        // Converting before dividing keeps the fraction: 725 over 10 gives 72.5 rather than 72. A
        // double holds each 32-bit half exactly.
        pValues[i] = static_cast<double>(nNumerator) / static_cast<double>(nDenominator);
    }
    return true;
}

bool CEntry::GetRationalArray(CBufferedInputStream* pInput, int32_t n, CRational* pValues) const
{
    if (!Position(pInput, m_nValue))
        return false;
    if (m_nType != eRational) {
        ReportTypeError();
        return false;
    }
    int32_t const m = std::min(n, m_nCount);
    for (int32_t i = 0; i < m; ++i) {
        pValues[i].m_nNumerator = ReadU32(pInput);
        pValues[i].m_nDenominator = ReadU32(pInput);
    }
    return true;
}

// Reads the first rational without looking at the count. Unlike GetRationalArray, it returns false
// for another type without reporting an error, and value is then left as it was.
bool CEntry::GetRational(CBufferedInputStream* pInput, CRational& value) const
{
    if (m_nType != eRational || !Position(pInput, m_nValue))
        return false;
    value.m_nNumerator = ReadU32(pInput);
    value.m_nDenominator = ReadU32(pInput);
    return true;
}

// Failure is folded into the result: an entry of another type, or one whose offset cannot be
// reached, reads as 0.0.
double CEntry::GetFloat(CBufferedInputStream* pInput) const
{
    CRational value;
    if (!GetRational(pInput, value))
        return 0.0;
    return static_cast<double>(value.m_nNumerator) / static_cast<double>(value.m_nDenominator);
}

// Returns the string's size including its terminator, or 0 on failure. With a null buffer nothing
// is read and the result is the size to allocate, one more than the count in case the stored text
// has no terminator.
int32_t CEntry::GetAsciiString(CBufferedInputStream* pInput, char* pBuffer, int32_t nSize) const
{
    if (!IsTextType(m_nType)) {
        ReportTypeError();
        return 0;
    }
    // An empty entry reads as the empty string.
    if (m_nCount <= 0) {
        if (!pBuffer)
            return 1;
        if (nSize < 1)
            return 0;
        pBuffer[0] = 0;
        return 1;
    }
    // Adding 1 to the largest count would overflow, so the answer stays at INT32_MAX.
    if (!pBuffer)
        return m_nCount == INT32_MAX ? INT32_MAX : m_nCount + 1;
    if (nSize < m_nCount)
        return 0;
    if (m_nCount <= 4) {
        // A text of one element has room for nothing but its terminator, so the stored byte is
        // ignored and the result is the empty string.
        if (m_nCount == 1)
            pBuffer[0] = 0;
        else
            for (int32_t i = 0; i < m_nCount; ++i)
                pBuffer[i] = static_cast<char>((m_nValue >> (24 - 8 * i)) & 0xFF);
    } else {
        if (!Position(pInput, m_nValue))
            return 0;
        if (pInput->Read(reinterpret_cast<unsigned char*>(pBuffer), static_cast<uint64_t>(m_nCount)) !=
            static_cast<uint64_t>(m_nCount))
            return 0;
    }
    if (pBuffer[m_nCount - 1] == 0)
        return m_nCount;
    // The file's text lacks a terminator. One is appended when the buffer has a spare byte, which
    // is why callers should offer m_nCount + 1.
    if (nSize > m_nCount) {
        pBuffer[m_nCount] = 0;
        return m_nCount + 1;
    }
    // Without a spare byte the last character gives way to the terminator, and the 0 returned
    // tells the caller that the text was cut.
    pBuffer[m_nCount - 1] = 0;
    return 0;
}

bool CEntry::GetDate(CBufferedInputStream* pInput, RUV::CDate& date) const
{
    if (!IsTextType(m_nType)) {
        ReportTypeError();
        return false;
    }
    // A date is 20 characters; anything much longer is no date and is not read.
    if (m_nCount > 64)
        return false;
    char text[66];
    // The spare byte lets an unterminated date through: 19 characters give a size of 20. The limit
    // of 64 above keeps the size at 65 or less, within the 66 bytes of text. An empty or negative
    // count gives 1, enough for the empty string.
    int32_t const nSize = std::max(m_nCount, 0) + 1;
    if (GetAsciiString(pInput, text, nSize) == 0)
        return false;
    return date.Set<char>(text, RUV::CDate::eDateTIFF);
}

// The entry's type must be set beforehand, since it decides the element size. Depending on the
// total size, the values end up in m_nValue or at the output's current position with m_nValue as
// their offset. Both m_nCount and m_nValue have already changed when a type that cannot hold
// integers makes it return false.
bool CEntry::SetIntArray(CBufferedOutputStream* pOutput, int32_t nCount, int32_t const* pValues)
{
    m_nCount = nCount;
    if (nCount == 1) {
        // A single value is kept unshifted; WriteValueField places it at the front of the field
        // when the directory is written.
        m_nValue = static_cast<uint32_t>(pValues[0]);
        return true;
    }
    int32_t const nSize = SizeOf(m_nType);
    // The product is formed in 64 bits so that a large count cannot overflow and seem to fit.
    bool const bFits = nCount <= 0 || (m_nType > 12 ? nCount <= 4 : static_cast<int64_t>(nCount) * nSize <= 4);
    if (bFits) {
        uint32_t nValue = 0;
        for (int32_t i = 0; i < nCount; ++i) {
            if (nSize == 2)
                nValue |= static_cast<uint32_t>(pValues[i]) << (16 - 16 * i);
            else
                nValue |= static_cast<uint32_t>(pValues[i]) << (24 - 8 * i);
        }
        m_nValue = nValue;
        return true;
    }
    // The offset is taken before the first write and is not aligned here; a caller that needs an
    // even offset uses AlignOutput first.
    m_nValue = static_cast<uint32_t>(pOutput->Tell());
    if (m_nType == eTypeNone || m_nType == eRational || m_nType > eSLong)
        return false;
    for (int32_t i = 0; i < nCount; ++i) {
        if (nSize == 1)
            pOutput->WriteChar(pValues[i]);
        else if (nSize == 2)
            pOutput->WriteShort(static_cast<uint16_t>(pValues[i]));
        else
            pOutput->WriteLong(static_cast<uint32_t>(pValues[i]));
    }
    return true;
}

// Writes x as a fraction over a power of ten, scaling until the numerator has at least seven
// digits. For 72.5 the loop runs five times and stores 7250000 over 100000. Zero, negative numbers
// and NaN fail the test x > 0.0 and are stored as 0 over 1.
void CEntry::WriteRational(CBufferedOutputStream* pOutput, double x)
{
    uint32_t nNumerator = 0;
    uint32_t nDenominator = 1;
    if (x > 0.0) {
        // The denominator stops at 10^9 so that it fits 32 bits; tiny values keep their
        // nine decimals, and the numerator saturates instead of wrapping.
        while (x < 1000000.0 && nDenominator < 1000000000u) {
            x *= 10.0;
            nDenominator *= 10;
        }
        // The cast truncates, so adding 0.5 rounds to nearest. The range is tested while the
        // number is still a double, because converting one that does not fit is undefined.
        double const dRounded = x + 0.5;
        nNumerator = dRounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(dRounded);
    }
    pOutput->WriteLong(nNumerator);
    pOutput->WriteLong(nDenominator);
}

// Needs an entry already typed eRational. Unlike SetFloat, it neither sets the type nor aligns the
// output.
bool CEntry::SetFloatArray(CBufferedOutputStream* pOutput, int32_t nCount, double const* pValues)
{
    m_nCount = nCount;
    m_nValue = static_cast<uint32_t>(pOutput->Tell());
    if (m_nType != eRational)
        return false;
    for (int32_t i = 0; i < nCount; ++i)
        WriteRational(pOutput, pValues[i]);
    return true;
}

bool CEntry::SetFloat(CBufferedOutputStream* pOutput, double dValue)
{
    int64_t const nPosition = AlignOutput(pOutput);
    WriteRational(pOutput, dValue);
    m_nType = eRational;
    m_nCount = 1;
    m_nValue = static_cast<uint32_t>(nPosition);
    return true;
}

// ---------------------------------------------------------------------------

CDictionary::~CDictionary() = default;

// The sort is stable so that entries with the same tag keep their order, and GetEntry then finds
// the one that came first.
void CDictionary::Sort()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](CEntry const& a, CEntry const& b) { return a.m_nTag < b.m_nTag; });
}

// Works only on sorted entries; after AddEntry a lookup can miss tags until Sort has run. Returns
// null when the tag is absent.
CEntry const* CDictionary::GetEntry(uint16_t nTag) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), nTag,
                               [](CEntry const& e, uint16_t t) { return e.m_nTag < t; });
    return it != m_entries.end() && it->m_nTag == nTag ? &*it : nullptr;
}

CEntry* CDictionary::GetEntry(uint16_t nTag)
{
    return const_cast<CEntry*>(static_cast<CDictionary const*>(this)->GetEntry(nTag));
}

// Appends without sorting. The returned pointer refers into m_entries, so fill the entry in before
// calling Sort, which may move another entry to that place. The count starts at 1, so for a single
// inline value only m_nValue remains to be set.
CEntry* CDictionary::AddEntry(uint16_t nTag, uint16_t nType)
{
    CEntry& entry = m_entries.emplace_back();
    entry.m_nTag = nTag;
    entry.m_nType = nType;
    entry.m_nCount = 1;
    entry.m_pErrorContext = m_pErrorContext;
    return &entry;
}

// Each entry takes 12 bytes, 8 of header and 4 of value, and each branch below must consume
// exactly those 4, or the entries after it and the next link are read from the wrong place. A
// failure before the list is assigned leaves the earlier entries in place.
bool CDictionary::Read(CBufferedInputStream* pInput, int64_t nOffset)
{
    if (nOffset <= 0 || !RUV::IsObjectAddress(pInput))
        return false;
    m_nOffset = nOffset;
    if (!pInput->Seek(nOffset))
        return false;
    int32_t const nCount = pInput->ReadShort();
    if (nCount <= 0 || nCount > kMaxEntries)
        return false;
    m_entries.assign(static_cast<size_t>(nCount), CEntry());
    bool bSorted = true;
    uint16_t nPrevious = 0;
    for (CEntry& entry : m_entries) {
        entry.m_pErrorContext = m_pErrorContext;
        entry.m_nTag = static_cast<uint16_t>(pInput->ReadShort());
        entry.m_nType = static_cast<uint16_t>(pInput->ReadShort());
        entry.m_nCount = pInput->ReadLong();
        uint16_t const nType = entry.m_nType;
        int32_t const nEntryCount = entry.m_nCount;
        if (nType > 12) {
            if (nEntryCount <= 1) {
                entry.ReportTypeError();
                entry.m_nValue = ReadU32(pInput);
            } else if (nEntryCount <= 4) {
                uint32_t v = 0;
                // Reading byte by byte keeps the file's order whatever its byte order is, with the
                // first byte ending up highest.
                for (int i = 0; i < 4; ++i)
                    v = v << 8 | static_cast<uint32_t>(pInput->GetByte() & 0xFF);
                entry.m_nValue = v;
            } else {
                entry.m_nValue = ReadU32(pInput);
            }
        } else if (nEntryCount <= 1 && CEntry::m_nSize[nType] <= 4) {
            int c;
            switch (nType) {
            case eByte:
            case eAscii:
            case eUndefined:
                c = pInput->GetByte();
                entry.m_nValue = static_cast<uint32_t>(c & 0xFF);
                // A small single value sits at the start of the field, so the unused bytes after
                // it are skipped to reach the next entry.
                pInput->Skip(3);
                break;
            case eSByte:
                c = pInput->GetByte();
                // Sign extension happens here, so a stored 0xFF becomes 0xFFFFFFFF and GetIntArray
                // returns -1 by a plain cast.
                entry.m_nValue = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c & 0xFF)));
                pInput->Skip(3);
                break;
            case eShort:
                entry.m_nValue = static_cast<uint32_t>(pInput->ReadShort() & 0xFFFF);
                pInput->Skip(2);
                break;
            case eSShort:
                entry.m_nValue =
                    static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(pInput->ReadShort() & 0xFFFF)));
                pInput->Skip(2);
                break;
            case eTypeNone:
                entry.ReportTypeError();
                entry.m_nValue = ReadU32(pInput);
                break;
            default:
                entry.m_nValue = ReadU32(pInput);
                break;
            }
        } else if (nEntryCount >= 2 && entry.GetByteCount() <= 4) {
            if (CEntry::m_nSize[nType] == 2) {
                uint32_t const a = static_cast<uint32_t>(pInput->ReadShort()) & 0xFFFF;
                uint32_t const b = static_cast<uint32_t>(pInput->ReadShort()) & 0xFFFF;
                // Each short is read in the file's byte order and then packed high end first. The
                // little-endian bytes 08 00 09 00 become 0x00080009, just as the big-endian bytes
                // 00 08 00 09 do.
                entry.m_nValue = a << 16 | b;
            } else {
                uint32_t v = 0;
                for (int i = 0; i < 4; ++i)
                    v = v << 8 | static_cast<uint32_t>(pInput->GetByte() & 0xFF);
                entry.m_nValue = v;
            }
        } else {
            // Here the field holds an offset: the values take more than four bytes, such as one
            // rational or three shorts.
            entry.m_nValue = ReadU32(pInput);
        }
        if (entry.m_nTag < nPrevious)
            bSorted = false;
        nPrevious = entry.m_nTag;
    }
    if (!bSorted)
        Sort();
    uint32_t const nNext = ReadU32(pInput);
    int64_t const nLength = pInput->GetLength();
    // Zero marks the end of the chain. A link at or past the end of the input is turned into 0,
    // and so is one read from an input of unknown length.
    m_nNextOffset = nLength <= 0 || static_cast<int64_t>(nNext) >= nLength ? 0 : nNext;
    return true;
}

namespace {

// The four bytes of an entry's value field in the output's byte order.
bool WriteValueField(CBufferedOutputStream* pOutput, CEntry const& entry, uint32_t nValue)
{
    uint16_t const nType = entry.m_nType;
    int32_t const nSize = CEntry::SizeOf(nType);
    int32_t const nCount = entry.m_nCount;
    auto packed = [&]() {
        if (nSize == 2)
            return pOutput->WriteShort(static_cast<uint16_t>(nValue >> 16)) &&
                   pOutput->WriteShort(static_cast<uint16_t>(nValue));
        bool bOk = true;
        for (int i = 0; i < 4; ++i)
            bOk = pOutput->WriteChar(static_cast<int>(nValue >> (24 - 8 * i))) && bOk;
        return bOk;
    };
    if (nCount == 1 && nSize <= 4) {
        // The short goes first and the padding second; a 32-bit write would put it in the last two
        // bytes of a big-endian field.
        if (nSize == 2)
            return pOutput->WriteShort(static_cast<uint16_t>(nValue)) && pOutput->WriteShort(0);
        if (nSize == 4 && nType <= 12 && nType != eTypeNone)
            return pOutput->WriteLong(nValue);
        return pOutput->WriteChar(static_cast<int>(nValue)) && pOutput->WriteChar(0) && pOutput->WriteChar(0) &&
               pOutput->WriteChar(0);
    }
    if (nCount >= 2 && (nType > 12 ? nCount <= 4 : static_cast<int64_t>(nCount) * nSize <= 4))
        return packed();
    if (nCount == 0) {
        if (nSize <= 2)
            return packed();
        return pOutput->WriteLong(nValue);
    }
    return pOutput->WriteLong(nValue);
}

// Copies nCount bytes from the input's position to the output, swapping each group of
// nSwap bytes (0 or 1: none). Returns the bytes copied.
uint64_t TransferBytes(CBufferedInputStream* pInput, CBufferedOutputStream* pOutput, uint64_t nCount, int nSwap)
{
    // The size is a multiple of 2, 4 and 8, so a full block never splits a group that has to be
    // swapped.
    unsigned char buffer[16384];
    uint64_t nDone = 0;
    while (nDone < nCount) {
        uint64_t nTake = std::min<uint64_t>(sizeof(buffer), nCount - nDone);
        uint64_t const nRead = pInput->Read(buffer, nTake);
        if (nRead == 0)
            break;
        uint64_t nWrite = nRead;
        if (nSwap > 1) {
            nWrite = nRead - nRead % static_cast<uint64_t>(nSwap);
            for (uint64_t i = 0; i + static_cast<uint64_t>(nSwap) <= nWrite; i += static_cast<uint64_t>(nSwap))
                std::reverse(buffer + i, buffer + i + nSwap);
            // A trailing partial group is copied as it is.
            nWrite = nRead;
        }
        if (pOutput->Write(buffer, nWrite) != nWrite)
            return nDone;
        nDone += nRead;
        if (nRead < nTake)
            break;
    }
    return nDone;
}

} // namespace

// Writes the count and the entries but not the link to the next directory, which the caller must
// add right after. The replacements for a single strip or tile and for the page number go into the
// output; the entries themselves stay unchanged.
bool CDictionary::WriteEntries(CBufferedOutputStream* pOutput, uint32_t const* pFirstOffset,
                               uint32_t const* pFirstCount, int32_t nPageNumber)
{
    bool bOk = pOutput->WriteShort(static_cast<uint16_t>(m_entries.size()));
    for (CEntry const& entry : m_entries) {
        bOk = pOutput->WriteShort(entry.m_nTag) && bOk;
        bOk = pOutput->WriteShort(entry.m_nType) && bOk;
        bOk = pOutput->WriteLong(static_cast<uint32_t>(entry.m_nCount)) && bOk;
        uint32_t nValue = entry.m_nValue;
        if (entry.m_nCount == 1) {
            if ((entry.m_nTag == eStripOffsets || entry.m_nTag == eTileOffsets) && pFirstOffset)
                nValue = *pFirstOffset;
            else if ((entry.m_nTag == eStripByteCounts || entry.m_nTag == eTileByteCounts) && pFirstCount)
                nValue = *pFirstCount;
        }
        if (entry.m_nTag == ePageNumber && entry.m_nType == eShort && entry.m_nCount == 2 && nPageNumber >= 0)
            nValue = static_cast<uint32_t>(nPageNumber & 0xFFFF) << 16;
        bOk = WriteValueField(pOutput, entry, nValue) && bOk;
    }
    return bOk;
}

bool CDictionary::Write(CBufferedOutputStream* pOutput)
{
    if (!RUV::IsObjectAddress(pOutput)) {
        m_nOffset = 0;
        return false;
    }
    Sort();
    // The offset is recorded after padding and before the first byte of the directory, so it can
    // be passed to CDocument::UpdateIFDOffset.
    m_nOffset = AlignOutput(pOutput);
    bool bOk = WriteEntries(pOutput, nullptr, nullptr, -1);
    bOk = pOutput->WriteLong(static_cast<uint32_t>(m_nNextOffset)) && bOk;
    return bOk;
}

// Works in a fixed order: image data first, then the outside values of each entry, then the
// directory, so that the offsets are known when they are written. Entries are appended to those
// this dictionary already holds. The link written last is this dictionary's own, not the source's.
bool CDictionary::Copy(CDictionary const* pSource, CBufferedOutputStream* pOutput, CBufferedInputStream* pInput,
                       int32_t nPageNumber)
{
    if (!pSource || pSource->m_entries.empty() || !RUV::IsObjectAddress(pOutput) || !RUV::IsObjectAddress(pInput))
        return false;

    int32_t bits[8] = {0};
    int32_t nBits = 1;
    if (CEntry const* pBits = pSource->GetEntry(eBitsPerSample)) {
        if (pBits->GetIntArray(pInput, 8, bits) && bits[0] != 0)
            nBits = bits[0];
    }
    CEntry const* pCompression = pSource->GetEntry(eCompressionTag);
    uint32_t const nCompression = pCompression ? pCompression->m_nValue : 0;
    int nSwap = 0;
    // Uncompressed samples of 16 or 32 bits follow the file's byte order and must be swapped when
    // the two files differ; 16 bits give groups of 2 bytes. A missing compression entry counts as
    // uncompressed.
    if (nCompression <= 1 && pInput->IsBigEndian() != pOutput->IsBigEndian() && (nBits == 16 || nBits == 32))
        nSwap = nBits / 8;

    // Moves the pieces (strips or tiles) of one offsets/counts pair; false when their
    // tables cannot lie in the file.
    struct SPieces {
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> counts;
    };
    auto movePieces = [&](uint16_t nOffsetsTag, uint16_t nCountsTag, SPieces& pieces) {
        CEntry const* pOffsets = pSource->GetEntry(nOffsetsTag);
        CEntry const* pCounts = pSource->GetEntry(nCountsTag);
        // An incomplete pair is no failure: pieces stays empty, and the tag that is present is
        // later written with a count of 0.
        if (!pOffsets || !pCounts)
            return true;
        for (CEntry const* p : {pOffsets, pCounts}) {
            // This comes before the vectors are allocated, so that a damaged count is refused by
            // the input's length instead of requesting huge memory.
            if (!p->IsInline() && !LiesInInput(pInput, p->m_nValue, p->GetByteCount()))
                return false;
        }
        int32_t const n = std::min(pOffsets->m_nCount, pCounts->m_nCount);
        if (n <= 0)
            return true;
        std::vector<int32_t> oldOffsets(static_cast<size_t>(n)), oldCounts(static_cast<size_t>(n));
        // Both tables are read completely before a piece is copied, because copying moves the
        // input's position.
        if (!pOffsets->GetIntArray(pInput, n, oldOffsets.data()) || !pCounts->GetIntArray(pInput, n, oldCounts.data()))
            return false;
        pieces.offsets.resize(static_cast<size_t>(n));
        pieces.counts.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            int64_t const nNew = AlignOutput(pOutput);
            pieces.offsets[static_cast<size_t>(i)] = static_cast<uint32_t>(nNew);
            uint64_t nCopied = 0;
            // GetIntArray delivers signed numbers; the cast restores offsets of 2 GB and more,
            // which arrive negative.
            uint64_t const nOld = static_cast<uint32_t>(oldOffsets[static_cast<size_t>(i)]);
            int32_t const nBytes = oldCounts[static_cast<size_t>(i)];
            if (nBytes > 0 && pInput->Seek(static_cast<int64_t>(nOld)))
                nCopied = TransferBytes(pInput, pOutput, static_cast<uint64_t>(nBytes), nSwap);
            // The count is what was really copied, so a piece cut off by the end of the input gets
            // a smaller count, and one that could not be reached gets 0.
            pieces.counts[static_cast<size_t>(i)] = static_cast<uint32_t>(nCopied);
        }
        return true;
    };
    SPieces strips, tiles;
    if (!movePieces(eStripOffsets, eStripByteCounts, strips) || !movePieces(eTileOffsets, eTileByteCounts, tiles))
        return false;

    bool const bSwapOrder = pInput->IsBigEndian() != pOutput->IsBigEndian();
    for (CEntry const& source : pSource->m_entries) {
        // These entries hold offsets into the source file, and the directories they point to are
        // not copied here.
        if (source.m_nTag == eSubIFDs)
            continue;
        CEntry entry = source;
        entry.m_pErrorContext = m_pErrorContext;
        if (IsStripOrTileTag(entry.m_nTag)) {
            SPieces const& pieces = entry.m_nTag == eStripOffsets || entry.m_nTag == eStripByteCounts ? strips : tiles;
            bool const bOffsets = entry.m_nTag == eStripOffsets || entry.m_nTag == eTileOffsets;
            std::vector<uint32_t> const& values = bOffsets ? pieces.offsets : pieces.counts;
            // The new values are 32-bit whatever the source used.
            entry.m_nType = eLong;
            entry.m_nCount = static_cast<int32_t>(values.size());
            if (values.size() == 1) {
                entry.m_nValue = values[0];
            } else if (values.size() > 1) {
                entry.m_nValue = static_cast<uint32_t>(AlignOutput(pOutput));
                for (uint32_t v : values)
                    pOutput->WriteLong(v);
            } else {
                entry.m_nValue = 0;
            }
            m_entries.push_back(entry);
            continue;
        }
        // The page number follows the target's numbering; the copy holds what the file says.
        if (entry.m_nTag == ePageNumber && entry.m_nType == eShort && entry.m_nCount == 2 && nPageNumber >= 0) {
            entry.m_nValue = static_cast<uint32_t>(nPageNumber & 0xFFFF) << 16;
            m_entries.push_back(entry);
            continue;
        }
        if (!source.IsInline()) {
            uint64_t const nBytes = source.GetByteCount();
            // Values that cannot lie in the file are damage: the entry is left out.
            if (!LiesInInput(pInput, source.m_nValue, nBytes) || !pInput->Seek(source.m_nValue))
                continue;
            entry.m_nValue = static_cast<uint32_t>(AlignOutput(pOutput));
            int nGroup = CEntry::SizeOf(source.m_nType);
            // A rational is two 32-bit numbers, so its halves are swapped separately. Reversing
            // all 8 bytes of 72 over 1 would also exchange the halves and give 1 over 72.
            if (source.m_nType == eRational || source.m_nType == eSRational)
                nGroup = 4;
            TransferBytes(pInput, pOutput, nBytes, bSwapOrder ? nGroup : 0);
        }
        m_entries.push_back(entry);
    }
    Sort();
    m_nOffset = AlignOutput(pOutput);
    // Strip and tile entries of count 1 already hold their new value.
    bool bOk = WriteEntries(pOutput, nullptr, nullptr, nPageNumber);
    bOk = pOutput->WriteLong(static_cast<uint32_t>(m_nNextOffset)) && bOk;
    return bOk;
}

} // namespace TIFF
