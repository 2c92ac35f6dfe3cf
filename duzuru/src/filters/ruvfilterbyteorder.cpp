/*
 * Stream adapters between bytes and units of two or four bytes, with the byte order reversed on
 * request. The decode readers take bytes from their source and deliver units, while the encode
 * readers take units and deliver bytes. Both scale lengths and positions by kUnit and leave the
 * real work to one shared routine, ReadUnits or ReadBytes, to which the derived classes only pass
 * the reversal flag. A decode reader also keeps the bytes of a unit that has not fully arrived,
 * and skipping, seeking and resetting must take these into account.
 */
#include <duzuru/filters/ruvfilterbyteorder.h>

#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace RUV {

namespace {

constexpr TPDFErrorCode kErrorUnexpectedEnd = 0x80300040u;

// Swaps the bytes of each unit in place. The memcpy calls allow pBytes to have any alignment, and
// T must have two or four bytes.
template <class T>
void ReverseUnits(unsigned char* pBytes, uint64_t nUnits) noexcept
{
    for (uint64_t i = 0; i < nUnits; ++i, pBytes += sizeof(T)) {
        if constexpr (sizeof(T) == 2) {
            uint16_t v;
            std::memcpy(&v, pBytes, 2);
            v = __builtin_bswap16(v);
            std::memcpy(pBytes, &v, 2);
        } else {
            static_assert(sizeof(T) == 4);
            uint32_t v;
            std::memcpy(&v, pBytes, 4);
            v = __builtin_bswap32(v);
            std::memcpy(pBytes, &v, 4);
        }
    }
}

} // namespace

// --- Decode readers --------------------------------------------------------------------

template <class T>
CObjectPtr<CByteOrderDecodeReader<T>> CByteOrderDecodeReader<T>::Create(TByteOrder order,
                                                                        IBasicStream<unsigned char>* pSource,
                                                                        IErrorContext* pErrorContext)
{
    // The native reader passes units through as they lie in memory, so little endian is matched
    // with it on the premise of a little-endian host. An order outside the two cases gives an
    // empty pointer.
    switch (order) {
    case eByteOrderLittleEndian:
        return CObjectPtr<CByteOrderDecodeReader>(new CByteOrderDecodeReaderNative<T>(pSource, pErrorContext));
    case eByteOrderBigEndian:
        return CObjectPtr<CByteOrderDecodeReader>(new CByteOrderDecodeReaderImpl<T, 2>(pSource, pErrorContext));
    }
    return {};
}

template <class T>
int64_t CByteOrderDecodeReader<T>::OnGetLength() const
{
    if (!IsObjectAddress(this->m_pSource.get()))
        return 0;
    int64_t nLength = this->m_pSource->GetLength();
    // Rounds down, so an incomplete unit at the end is not counted: 7 bytes are 3 units of two.
    // Any negative length becomes -1.
    return nLength < 0 ? -1 : nLength / static_cast<int64_t>(kUnit);
}

template <class T>
bool CByteOrderDecodeReader<T>::OnIsSeekable() const
{
    return IsObjectAddress(this->m_pSource.get()) && this->m_pSource->IsSeekable();
}

template <class T>
bool CByteOrderDecodeReader<T>::OnReset()
{
    if (!IsObjectAddress(this->m_pSource.get()) || !this->m_pSource->Reset())
        return false;
    // The carried bytes belong to the old position and must not be put before data read from the
    // start. A failed reset keeps them.
    m_nCarried = 0;
    return true;
}

template <class T>
bool CByteOrderDecodeReader<T>::OnSkip(uint64_t nCount)
{
    // Must return before the subtraction below, which would wrap for a count of 0 with bytes
    // carried.
    if (nCount == 0)
        return true;
    // Skipping the carried bytes again would run past the unit they began.
    uint64_t nBytes = nCount > (UINT64_MAX - 1) / kUnit ? IStreamBase<unsigned char>::kSkipToEnd
                                                         : nCount * kUnit - m_nCarried;
    // Carried bytes have already left the source, so they are taken off the distance: with units
    // of two and one byte carried, skipping 3 units moves the source by 5 bytes.
    if (!IsObjectAddress(this->m_pSource.get()) || !this->m_pSource->Skip(nBytes))
        return false;
    m_nCarried = 0;
    return true;
}

template <class T>
int64_t CByteOrderDecodeReader<T>::OnTell() const
{
    if (!IsObjectAddress(this->m_pSource.get()))
        return 0;
    int64_t nPosition = this->m_pSource->Tell();
    // Rounding down also hides carried bytes: a source at byte 5 with one byte carried has
    // delivered 2 units of two.
    return nPosition < 0 ? -1 : nPosition / static_cast<int64_t>(kUnit);
}

template <class T>
bool CByteOrderDecodeReader<T>::OnSeek(int64_t nPosition)
{
    // Every negative position is handed to the source as -1. A position whose byte offset would
    // overflow is refused before the source is touched.
    int64_t nBytes = -1;
    if (nPosition >= 0) {
        if (nPosition > INT64_MAX / static_cast<int64_t>(kUnit))
            return false;
        nBytes = nPosition * static_cast<int64_t>(kUnit);
    }
    if (!IsObjectAddress(this->m_pSource.get()) || !this->m_pSource->Seek(nBytes))
        return false;
    m_nCarried = 0;
    return true;
}

template <class T>
uint64_t CByteOrderDecodeReader<T>::OnGetPreferredBufferSize() const
{
    if (!IsObjectAddress(this->m_pSource.get()))
        return 0;
    // A source that prefers less than one unit gives 0 here.
    return this->m_pSource->GetPreferredBufferSize() / kUnit;
}

template <class T>
uint64_t CByteOrderDecodeReader<T>::OnWrite(T const*, uint64_t)
{
    return 0;
}

// Fills the caller's buffer with the carried bytes first, then with bytes from the source, and
// returns the whole units. With units of two, one byte carried and 4 bytes read, the total is 5:
// two units are returned and the fifth byte is carried on. The bytes beyond the returned units in
// the buffer are scratch.
template <class T>
uint64_t CByteOrderDecodeReader<T>::ReadUnits(T* pBuffer, uint64_t nCount, bool bReverse)
{
    if (!pBuffer || nCount == 0)
        return 0;
    // Keeps nCount * kUnit from overflowing.
    nCount = std::min<uint64_t>(nCount, UINT64_MAX / kUnit);
    auto* pBytes = reinterpret_cast<unsigned char*>(pBuffer);
    uint64_t nCarried = m_nCarried;
    // Fits without a check: fewer than kUnit bytes are ever carried, and the buffer holds at least
    // one unit.
    std::memcpy(pBytes, m_carried, nCarried);
    uint64_t const nRoom = nCount * kUnit;
    uint64_t nTotal = nCarried;
    // A read of 0 means the end of the data, so a source that delivers less than one
    // unit is read again until a unit is complete or the source ends.
    while (nTotal < kUnit) {
        int64_t nRead = 0;
        if (IsObjectAddress(this->m_pSource.get()))
            nRead = this->m_pSource->Read2(pBytes + nTotal, nRoom - nTotal);
        if (nRead <= 0) {
            // An end in the middle of a unit is reported and its bytes are kept. An end on a unit
            // boundary is the normal end and returns 0 silently.
            if (nTotal > 0) {
                m_nCarried = nTotal;
                std::memcpy(m_carried, pBytes, nTotal);
                IErrorContext::ReportError(m_pErrorContext, new CError(kErrorUnexpectedEnd));
            }
            return 0;
        }
        // The clamp keeps nTotal within the buffer even if the source claims to have read more
        // than it was asked for.
        nTotal += std::min(static_cast<uint64_t>(nRead), nRoom - nTotal);
    }
    uint64_t nUnits = nTotal / kUnit;
    if (bReverse)
        ReverseUnits<T>(pBytes, nUnits);
    // The tail is copied after the reversal, which is fine because ReverseUnits touched whole
    // units only.
    m_nCarried = nTotal % kUnit;
    std::memcpy(m_carried, pBytes + nUnits * kUnit, m_nCarried);
    return nUnits;
}

template <class T>
uint64_t CByteOrderDecodeReaderNative<T>::OnRead(T* pBuffer, uint64_t nCount)
{
    return this->ReadUnits(pBuffer, nCount, false);
}

template <class T, int Order>
uint64_t CByteOrderDecodeReaderImpl<T, Order>::OnRead(T* pBuffer, uint64_t nCount)
{
    return this->ReadUnits(pBuffer, nCount, Order == eByteOrderBigEndian);
}

// --- Encode readers --------------------------------------------------------------------

template <class T>
CObjectPtr<CByteOrderEncodeReader<T>> CByteOrderEncodeReader<T>::Create(TByteOrder order, IBasicStream<T>* pSource,
                                                                        IErrorContext* pErrorContext)
{
    // The same choice as for the decode readers: no reversal for little endian, reversal for big
    // endian.
    switch (order) {
    case eByteOrderLittleEndian:
        return CObjectPtr<CByteOrderEncodeReader>(new CByteOrderEncodeReaderNative<T>(pSource, pErrorContext));
    case eByteOrderBigEndian:
        return CObjectPtr<CByteOrderEncodeReader>(new CByteOrderEncodeReaderImpl<T, 2>(pSource, pErrorContext));
    }
    return {};
}

template <class T>
int64_t CByteOrderEncodeReader<T>::OnGetLength() const
{
    if (!IsObjectAddress(this->m_pSource.get()))
        return 0;
    int64_t nLength = this->m_pSource->GetLength();
    if (nLength < 0)
        return -1;
    // A byte count too large for int64_t is held at INT64_MAX instead of overflowing.
    return nLength > INT64_MAX / static_cast<int64_t>(kUnit) ? INT64_MAX : nLength * static_cast<int64_t>(kUnit);
}

template <class T>
bool CByteOrderEncodeReader<T>::OnIsSeekable() const
{
    // Skip and Seek below refuse as well, so the stream can only be read forwards or reset.
    return false;
}

template <class T>
bool CByteOrderEncodeReader<T>::OnReset()
{
    return IsObjectAddress(this->m_pSource.get()) && this->m_pSource->Reset();
}

template <class T>
bool CByteOrderEncodeReader<T>::OnSkip(uint64_t)
{
    return false;
}

template <class T>
int64_t CByteOrderEncodeReader<T>::OnTell() const
{
    if (!IsObjectAddress(this->m_pSource.get()))
        return 0;
    int64_t nPosition = this->m_pSource->Tell();
    if (nPosition < 0)
        return -1;
    return nPosition > INT64_MAX / static_cast<int64_t>(kUnit) ? INT64_MAX
                                                               : nPosition * static_cast<int64_t>(kUnit);
}

template <class T>
bool CByteOrderEncodeReader<T>::OnSeek(int64_t)
{
    return false;
}

template <class T>
uint64_t CByteOrderEncodeReader<T>::OnGetPreferredBufferSize() const
{
    // At least one unit is suggested even without a source, because ReadBytes returns nothing for
    // a smaller buffer.
    if (!IsObjectAddress(this->m_pSource.get()))
        return kUnit;
    uint64_t nSize = this->m_pSource->GetPreferredBufferSize();
    return nSize > UINT64_MAX / kUnit ? UINT64_MAX : nSize * kUnit;
}

template <class T>
uint64_t CByteOrderEncodeReader<T>::OnWrite(unsigned char const*, uint64_t)
{
    return 0;
}

// Delivers whole units only, so nothing has to be carried between calls: a request for 7 bytes
// with units of four gives at most 4, and a request below one unit gives 0, just like the end of
// the data.
template <class T>
uint64_t CByteOrderEncodeReader<T>::ReadBytes(unsigned char* pBuffer, uint64_t nCount, bool bReverse)
{
    if (!pBuffer || !IsObjectAddress(this->m_pSource.get()))
        return 0;
    uint64_t nUnits = nCount / kUnit;
    if (nUnits == 0)
        return 0;
    uint64_t nDone = 0;
    // An aligned buffer is filled directly with a single read, so the result may be shorter than
    // requested.
    if (reinterpret_cast<std::uintptr_t>(pBuffer) % alignof(T) == 0) {
        int64_t nRead = this->m_pSource->Read2(reinterpret_cast<T*>(pBuffer), nUnits);
        nDone = nRead > 0 ? std::min(static_cast<uint64_t>(nRead), nUnits) : 0;
    } else {
        // The source writes whole units, which must be aligned: read through a
        // staging array when the caller's bytes are not.
        T staging[256];
        while (nDone < nUnits) {
            uint64_t nWant = std::min<uint64_t>(nUnits - nDone, 256);
            int64_t nRead = this->m_pSource->Read2(staging, nWant);
            if (nRead <= 0)
                break;
            uint64_t nGot = std::min(static_cast<uint64_t>(nRead), nWant);
            std::memcpy(pBuffer + nDone * kUnit, staging, nGot * kUnit);
            nDone += nGot;
            // A short read ends the loop, and what has arrived is returned without asking the
            // source again.
            if (nGot < nWant)
                break;
        }
    }
    // Runs over the units actually read, so the rest of the caller's buffer is left as it was.
    if (bReverse)
        ReverseUnits<T>(pBuffer, nDone);
    return nDone * kUnit;
}

template <class T>
uint64_t CByteOrderEncodeReaderNative<T>::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    return this->ReadBytes(pBuffer, nCount, false);
}

template <class T, int Order>
uint64_t CByteOrderEncodeReaderImpl<T, Order>::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    return this->ReadBytes(pBuffer, nCount, Order == eByteOrderBigEndian);
}

// Stores one unit in the byte order of this reader. pBytes needs room for sizeof(T) bytes but no
// alignment.
template <class T, int Order>
void CByteOrderEncodeReaderImpl<T, Order>::WriteElement(T unit, unsigned char* pBytes) noexcept
{
    std::memcpy(pBytes, &unit, sizeof(T));
    if (Order == eByteOrderBigEndian)
        ReverseUnits<T>(pBytes, 1);
}

// The member templates are defined in this source file, so other translation units can link only
// to the combinations instantiated here. A further unit type needs its own lines, and ReverseUnits
// limits it to two or four bytes.
template class CByteOrderDecodeReader<unsigned short>;
template class CByteOrderDecodeReader<wchar_t>;
template class CByteOrderDecodeReaderNative<unsigned short>;
template class CByteOrderDecodeReaderNative<wchar_t>;
template class CByteOrderDecodeReaderImpl<unsigned short, 2>;
template class CByteOrderDecodeReaderImpl<wchar_t, 2>;
template class CByteOrderEncodeReader<unsigned short>;
template class CByteOrderEncodeReader<wchar_t>;
template class CByteOrderEncodeReaderNative<unsigned short>;
template class CByteOrderEncodeReaderNative<wchar_t>;
template class CByteOrderEncodeReaderImpl<unsigned short, 1>;
template class CByteOrderEncodeReaderImpl<wchar_t, 1>;
template class CByteOrderEncodeReaderImpl<unsigned short, 2>;
template class CByteOrderEncodeReaderImpl<wchar_t, 2>;

} // namespace RUV
