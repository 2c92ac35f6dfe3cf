/*
 * Joins several byte streams into one, either end to end with an optional separator or byte by
 * byte in turn, and also presents a section of one stream as a stream of its own. The end-to-end
 * reader keeps one current element, its start and the overall position, and adding, reading,
 * skipping and seeking must keep these in step. The interleaving reader only goes forward and
 * returns to the start through a reset. The section keeps a position of its own and moves its
 * source to the matching place before it reads. Throughout, a length of -1 means unknown.
 */
#include <duzuru/core/ruvcompoundstream.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

IObject* AsObject(IBasicStream<unsigned char>* pStream)
{
    return IsObjectAddress(pStream) ? static_cast<IObject*>(pStream) : nullptr;
}

} // namespace

// --- CCompoundStream -------------------------------------------------------------------

CCompoundStream::CCompoundStream(char const* szSeparator)
{
    if (szSeparator)
        m_pSeparator = new CMemoryStream(szSeparator, static_cast<unsigned long>(std::strlen(szSeparator)));
}

CCompoundStream::~CCompoundStream()
{
    m_pSeparator = nullptr;
    m_pCurrent = nullptr;
    m_parts.Clear();
}

// dynamic_cast looks at the object's run-time type, so the address test has to come first.
IBasicStream<unsigned char>* CCompoundStream::AsStream(IObject* pObject)
{
    return IsObjectAddress(pObject) ? dynamic_cast<IBasicStream<unsigned char>*>(pObject) : nullptr;
}

// With a separator the list alternates part, separator, part, so part n sits at element 2n.
// Inserting X at index 1 into A s B gives nAt = 2 and the list A s X s B. An index of -1 appends;
// any other index must name an existing part.
bool CCompoundStream::OnAddStream(IBasicStream<unsigned char>* pPart, int32_t nIndex)
{
    if (!IsValidObject(pPart))
        return false;
    IBasicStream<unsigned char>* pSeparator = m_pSeparator.get();
    // Taken before the list changes: it decides whether a separator goes with the new part and
    // whether the stream must be set to its first element afterwards.
    bool const bHadCurrent = m_pCurrent.get() != nullptr;
    // Stays 0 for an append, which lies behind the element being read and so shifts nothing.
    int32_t nInserted = 0;
    int32_t nAt = 0;
    if (nIndex == -1) {
        if (bHadCurrent && pSeparator)
            m_parts.Add(AsObject(pSeparator));
        m_parts.Add(AsObject(pPart));
    } else {
        if (nIndex < 0)
            return false;
        if (pSeparator) {
            // Keeps the doubling below within int32_t.
            if (nIndex > INT32_MAX / 2)
                return false;
            nAt = nIndex * 2;
            if (nAt >= m_parts.size())
                return false;
            // The separator goes in first and the part then takes the same slot, which pushes the
            // separator behind it.
            m_parts.Insert(nAt);
            m_parts.SetAt(nAt, AsObject(pSeparator));
            nInserted = 2;
        } else {
            nAt = nIndex;
            if (nAt >= m_parts.size())
                return false;
            nInserted = 1;
        }
        m_parts.Insert(nAt);
        m_parts.SetAt(nAt, AsObject(pPart));
    }

    int64_t nAdded = pPart->GetLength();
    if (nAdded >= 0 && bHadCurrent && pSeparator) {
        int64_t const nSeparator = pSeparator->GetLength();
        nAdded = nSeparator < 0 ? -1 : nAdded + nSeparator;
    }
    // One part of unknown length makes the total unknown, and later additions leave it at -1.
    if (m_nLength != -1)
        m_nLength = nAdded < 0 ? -1 : m_nLength + nAdded;

    // An insertion in front of the element being read shifts it: the reading goes on
    // with the same element and the positions count the inserted bytes, so that what
    // was read is neither read again nor skipped.
    if (nInserted > 0 && bHadCurrent && nAt < m_nNext) {
        // m_nNext is one past the current element. While B is read in A s B it is 3; after X is
        // inserted at element 2 it becomes 5, and B is element 4.
        m_nNext += nInserted;
        if (nAdded > 0) {
            m_nStart += nAdded;
            m_nPosition += nAdded;
        }
    }

    if (!bHadCurrent)
        OnReset();
    return true;
}

bool CCompoundStream::OnIsValid() const
{
    // A stream without parts has no current element and so is not valid.
    return IsValidObject(m_pCurrent.get());
}

int64_t CCompoundStream::OnGetLength() const
{
    return m_nLength;
}

bool CCompoundStream::OnIsSeekable() const
{
    // Holds even when an element cannot seek, because OnSeek then rewinds that element and skips
    // forward.
    return true;
}

bool CCompoundStream::OnReset()
{
    m_nStart = 0;
    m_nPosition = 0;
    m_pCurrent = nullptr;
    m_nNext = 0;
    if (m_parts.size() == 0)
        return true;
    IBasicStream<unsigned char>* pFirst = AsStream(m_parts.GetAt(0));
    if (!pFirst)
        return false;
    m_pCurrent = pFirst;
    // The first element is already current, so the next one to open is element 1.
    m_nNext = 1;
    return pFirst->Reset();
}

bool CCompoundStream::MoveToNext()
{
    if (m_nNext >= m_parts.size())
        return false;
    m_pCurrent = AsStream(m_parts.GetAt(m_nNext));
    ++m_nNext;
    // The same separator object stands in the list many times, so it must be rewound before each
    // use or it would yield nothing the second time.
    if (m_pCurrent.get())
        m_pCurrent->Reset();
    return true;
}

uint64_t CCompoundStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_pCurrent.get() || !pBuffer)
        return 0;
    uint64_t nRead = 0;
    while (nRead < nCount) {
        uint64_t const nGot = m_pCurrent.get() ? m_pCurrent->Read(pBuffer + nRead, nCount - nRead) : 0;
        // A read of zero bytes is taken as the end of the element. A short read is not, and the
        // same element is asked again.
        if (nGot == 0) {
            if (m_nNext >= m_parts.size())
                break;
            // m_nPosition is only advanced after the loop, so the bytes gathered in this call are
            // added here. With elements of 3 and 5 bytes, a read of 6 from the start sets m_nStart
            // to 3 and ends at position 6.
            m_nStart = m_nPosition + static_cast<int64_t>(nRead);
            MoveToNext();
            continue;
        }
        nRead += std::min(nGot, nCount - nRead);
    }
    m_nPosition += static_cast<int64_t>(nRead);
    return nRead;
}

bool CCompoundStream::OnSkip(uint64_t nCount)
{
    if (nCount == 0 || nCount == kSkipToEnd)
        return true;
    // The position after the skip must still fit in int64_t.
    if (nCount > static_cast<uint64_t>(INT64_MAX - m_nPosition))
        return false;
    for (;;) {
        uint64_t const nOffset = static_cast<uint64_t>(m_nPosition - m_nStart);
        int64_t const nElementLength = m_pCurrent.get() ? m_pCurrent->GetLength() : 0;
        // Compared unsigned, so an element of unknown length takes the whole skip.
        uint64_t const nRest = static_cast<uint64_t>(nElementLength) - nOffset;
        // With elements of 3 and 5 bytes and position 1, a skip of 4 finds nRest = 2, moves to the
        // second element with 2 left, and there 5 > 2 ends it at position 5.
        if (nElementLength < 0 || nRest > nCount) {
            if (!m_pCurrent.get() || !m_pCurrent->Skip(nCount))
                return false;
            m_nPosition += static_cast<int64_t>(nCount);
            return true;
        }
        if (m_nNext >= m_parts.size())
            return false;
        nCount -= nRest;
        m_nStart += nElementLength;
        m_nPosition = m_nStart;
        MoveToNext();
    }
}

int64_t CCompoundStream::OnTell() const
{
    return m_nPosition;
}

bool CCompoundStream::OnSeek(int64_t nPosition)
{
    if (m_parts.size() == 0)
        return false;
    if (nPosition == 0)
        return OnReset();
    if (nPosition < 0)
        return false;
    if (nPosition >= m_nPosition)
        return OnSkip(static_cast<uint64_t>(nPosition - m_nPosition));
    // Elements before the current one can only be reached again from the front, so the whole
    // distance is skipped from position 0.
    if (nPosition < m_nStart) {
        OnReset();
        return OnSkip(static_cast<uint64_t>(nPosition));
    }
    m_nPosition = nPosition;
    if (!m_pCurrent.get())
        return false;
    // The element counts from its own start: with m_nStart = 3, position 4 is its offset 1.
    if (m_pCurrent->IsSeekable())
        return m_pCurrent->Seek(nPosition - m_nStart);
    m_pCurrent->Reset();
    return m_pCurrent->Skip(static_cast<uint64_t>(nPosition - m_nStart));
}

uint64_t CCompoundStream::OnGetPreferredBufferSize() const
{
    return m_nPreferredBufferSize;
}

uint64_t CCompoundStream::OnWrite(unsigned char const*, uint64_t)
{
    return 0;
}

bool CCompoundStream::OnIsFile() const
{
    return false;
}

char const* CCompoundStream::OnGetFileName() const
{
    return nullptr;
}

// --- CInterleaverStream ----------------------------------------------------------------

CInterleaverStream::~CInterleaverStream() = default;

bool CInterleaverStream::OnAddStream(IBasicStream<unsigned char>* pPart, uint64_t nWidth)
{
    // Only a width of 8 bits is accepted, as OnRead deals out single bytes.
    if (!IsValidObject(pPart) || nWidth != 8)
        return false;
    m_parts.Add(AsObject(pPart));
    int64_t const nLength = pPart->GetLength();
    if (m_nLength != -1)
        m_nLength = nLength < 0 ? -1 : m_nLength + nLength;
    return true;
}

bool CInterleaverStream::OnIsValid() const
{
    if (m_parts.size() == 0)
        return false;
    for (int i = 0; i < m_parts.size(); ++i) {
        IObject* pPart = m_parts.GetAt(i);
        if (!IsObjectAddress(pPart) || !pPart->IsValid())
            return false;
    }
    return true;
}

int64_t CInterleaverStream::OnGetLength() const
{
    return m_nLength;
}

bool CInterleaverStream::OnIsSeekable() const
{
    return false;
}

bool CInterleaverStream::OnReset()
{
    m_nPosition = 0;
    for (int i = 0; i < m_parts.size(); ++i) {
        IObject* pObject = m_parts.GetAt(i);
        auto* pPart = IsObjectAddress(pObject) ? dynamic_cast<IBasicStream<unsigned char>*>(pObject) : nullptr;
        if (!pPart || !pPart->Reset())
            return false;
    }
    return true;
}

bool CInterleaverStream::OnSkip(uint64_t)
{
    return false;
}

int64_t CInterleaverStream::OnTell() const
{
    return m_nPosition;
}

bool CInterleaverStream::OnSeek(int64_t)
{
    return false;
}

uint64_t CInterleaverStream::OnGetPreferredBufferSize() const
{
    uint64_t const nParts = static_cast<uint64_t>(m_parts.size());
    if (nParts == 0)
        return 0;
    // Rounded down to a multiple of 8 bytes per part: with three parts the size divides by 24, and
    // each part is read in multiples of 8.
    return kDefaultBufferSize - kDefaultBufferSize % (8 * nParts);
}

// Byte k of part i lands at i + k * nParts. A request for 10 bytes from three parts reads 3 from
// each and returns 9; a request smaller than the number of parts returns 0.
uint64_t CInterleaverStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const nParts = static_cast<uint64_t>(m_parts.size());
    if (nParts == 0 || !pBuffer)
        return 0;
    uint64_t const nPer = nCount / nParts;
    if (nPer == 0)
        return 0;
    CBuffer<unsigned char, false, 256> scratch;
    scratch.resize(nPer);
    uint64_t nMost = 0;
    for (uint64_t i = 0; i < nParts; ++i) {
        IObject* pObject = m_parts.GetAt(static_cast<int>(i));
        auto* pPart = IsObjectAddress(pObject) ? dynamic_cast<IBasicStream<unsigned char>*>(pObject) : nullptr;
        uint64_t nGot = pPart ? pPart->Read(scratch.data(), nPer) : 0;
        nGot = std::min(nGot, nPer);
        // The first part has nothing to be compared with. A mismatch is logged and the read goes
        // on.
        if (i > 0 && nGot != nMost)
            RUV_LOG_ERROR("Inconsistent sub-stream lengths.");
        nMost = std::max(nMost, nGot);
        unsigned char* pOut = pBuffer + i;
        for (uint64_t k = 0; k < nGot; ++k, pOut += nParts)
            *pOut = scratch[k];
    }
    uint64_t const nResult = nParts * nMost;
    m_nPosition += static_cast<int64_t>(nResult);
    return nResult;
}

uint64_t CInterleaverStream::OnWrite(unsigned char const*, uint64_t)
{
    return 0;
}

bool CInterleaverStream::OnIsFile() const
{
    return false;
}

char const* CInterleaverStream::OnGetFileName() const
{
    return nullptr;
}

// --- CEmbeddedStream -------------------------------------------------------------------

CEmbeddedStream::CEmbeddedStream(IBasicStream<unsigned char>* pSource, int64_t nOffset, int64_t nLength)
    : CFilter(pSource, nullptr), m_nOffset(nOffset)
{
    SetWindow(nLength);
}

CEmbeddedStream::CEmbeddedStream(IBasicStream<unsigned char>* pSource, int64_t nOffset, int64_t nLength,
                                 int64_t nSourceLength)
    : CFilter(pSource, nullptr, nSourceLength), m_nOffset(nOffset)
{
    SetWindow(nLength);
}

// On entry m_nLength still holds the source's length from the base constructor, and it is replaced
// by the window's, so this must run just once. A zero nLength means up to the end of the source:
// for a source of 100 and an offset of 30 that gives 70, and a request for 80 is also cut to 70.
void CEmbeddedStream::SetWindow(int64_t nLength)
{
    if (!IsValidObject(m_pSource.get()))
        return;
    int64_t const nSourceLength = m_nLength;
    if (nLength == 0) {
        if (nSourceLength >= 0)
            m_nLength = std::max<int64_t>(nSourceLength - m_nOffset, 0);
        else
            m_nLength = -1;
    } else if (nSourceLength < 0) {
        // There is no source length to cut against, so the requested length is taken as it is.
        m_nLength = nLength < 0 ? -1 : nLength;
    } else {
        m_nLength = std::max<int64_t>(std::min(nLength, nSourceLength - m_nOffset), 0);
    }
}

CEmbeddedStream::~CEmbeddedStream() = default;

bool CEmbeddedStream::OnIsSeekable() const
{
    return m_pSource.get() && m_pSource->IsSeekable();
}

uint64_t CEmbeddedStream::OnGetPreferredBufferSize() const
{
    if (m_nLength == -1 || !m_pSource.get())
        return 1;
    return m_pSource->GetPreferredBufferSize();
}

// The builtin returns true on overflow, hence the negation; nPosition may only be used when this
// returns true.
bool CEmbeddedStream::SourcePosition(int64_t& nPosition) const
{
    return !__builtin_add_overflow(m_nOffset, m_nPosition, &nPosition);
}

// Returns -1 on failure and 0 at the end of the window, a difference that OnRead gives up by
// returning 0 for both.
int64_t CEmbeddedStream::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    if (m_nLength >= 0) {
        int64_t const nRemaining = m_nLength - m_nPosition;
        if (nRemaining <= 0)
            return 0;
        // With a window of 70 and position 60, a request for 25 is cut to 10.
        nCount = std::min(nCount, static_cast<uint64_t>(nRemaining));
    }
    int64_t nAt;
    // The source has a position of its own that others may have moved, so it is set again before
    // each read.
    if (!m_pSource.get() || !SourcePosition(nAt) || !m_pSource->Seek(nAt))
        return -1;
    int64_t const nGot = m_pSource->Read2(pBuffer, nCount);
    if (nGot < 0)
        return -1;
    m_nPosition += nGot;
    return nGot;
}

uint64_t CEmbeddedStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int64_t const nGot = OnRead2(pBuffer, nCount);
    return nGot < 0 ? 0 : static_cast<uint64_t>(nGot);
}

uint64_t CEmbeddedStream::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || !m_pSource.get())
        return 0;
    int64_t nAt;
    // A source that cannot seek is written to wherever it stands.
    if (m_pSource->IsSeekable() && (!SourcePosition(nAt) || !m_pSource->Seek(nAt)))
        return 0;
    uint64_t const nWritten = m_pSource->Write(pBuffer, nCount);
    m_nPosition += static_cast<int64_t>(nWritten);
    // Writing is not bounded by the window but extends it: with length 70 and position 65, writing
    // 10 bytes makes the length 75.
    if (m_nLength == -1 || m_nPosition > m_nLength)
        m_nLength = m_nPosition;
    return nWritten;
}

} // namespace RUV
