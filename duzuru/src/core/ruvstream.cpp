// The composite stream operations every stream inherits, and the memory streams.
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace RUV {

namespace {

// No memory stream can hold more than the address space of the process. Positions and
// lengths beyond this fail at once instead of asking the heap for impossible blocks.
constexpr uint64_t kMaxMemoryLength = uint64_t(1) << 47;
// Largest block table, so that tiny block sizes cannot ask for an absurd table either.
constexpr uint64_t kMaxBlockCount = uint64_t(1) << 32;

// The default size counts as having no preference, so the other side's choice wins even if it is
// larger. Two real preferences give the smaller one: 512 and 4096 give 512.
template <class T>
uint64_t ChooseCopyChunk(uint64_t nSource, uint64_t nDestination)
{
    constexpr uint64_t kNoPreference = IStreamBase<T>::kDefaultBufferSize;
    if (nSource == nDestination || nDestination == kNoPreference)
        return nSource;
    if (nSource == kNoPreference)
        return nDestination;
    return std::min(nSource, nDestination);
}

// Clamps a 64-bit difference into the int result of a comparison, keeping its sign.
int ClampToInt(int64_t n)
{
    // A plain cast could flip the sign: 3000000000 would become -1294967296.
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

} // namespace

// Composite operations of the stream interface.

template <class T>
int64_t IStreamBase<T>::OnRead2(T* pBuffer, uint64_t nCount)
{
    // Count and result are both limited to what the signed result can hold. OnRead has no way to
    // report an error, so this default does not return a negative value; only an override can.
    uint64_t const nRead = OnRead(pBuffer, std::min<uint64_t>(nCount, INT64_MAX));
    return static_cast<int64_t>(std::min<uint64_t>(nRead, INT64_MAX));
}

template <class T>
IBasicStream<T>* IStreamBase<T>::OnDuplicate()
{
    return nullptr;
}

// Repeats partial writes until everything is out. A write of 0 units is a failure, and what was
// written before it stays written. A count of 0 succeeds without calling OnWrite.
template <class T>
bool IStreamBase<T>::OnWriteAll(T const* pBuffer, uint64_t nCount)
{
    while (nCount > 0) {
        uint64_t const nWritten = OnWrite(pBuffer, nCount);
        if (nWritten == 0)
            return false;
        // A stream that claims more than it was given has written everything.
        if (nWritten >= nCount)
            return true;
        pBuffer += nWritten;
        nCount -= nWritten;
    }
    return true;
}

// Repeats short reads until the count is reached or the stream ends, so a result below nCount
// means the end. An error gives -1 even if earlier rounds read something, and the position has
// moved by then.
template <class T>
int64_t IStreamBase<T>::OnReadAll2(T* pBuffer, uint64_t nCount)
{
    // The result must be able to hold the count asked for.
    nCount = std::min<uint64_t>(nCount, INT64_MAX);
    uint64_t nDone = 0;
    while (nDone < nCount) {
        int64_t const nRead = OnRead2(pBuffer + nDone, nCount - nDone);
        if (nRead < 0)
            return -1;
        if (nRead == 0)
            break;
        // Limited to the units asked for, so a stream that claims too much cannot push nDone past
        // nCount.
        nDone += std::min<uint64_t>(static_cast<uint64_t>(nRead), nCount - nDone);
    }
    return static_cast<int64_t>(nDone);
}

template <class T>
uint64_t IStreamBase<T>::OnReadAll(T* pBuffer, uint64_t nCount)
{
    int64_t const nRead = OnReadAll2(pBuffer, nCount);
    // An error becomes 0 and looks like the end of the stream; callers that need the difference
    // use OnReadAll2.
    return nRead < 0 ? 0 : static_cast<uint64_t>(nRead);
}

// With a known length and position the rest is read in one go. Otherwise the buffer grows chunk by
// chunk until a chunk comes back short. On false the buffer holds only what was read, without the
// units of a failed call.
template <class T>
bool IStreamBase<T>::OnReadToEnd(TBuffer& buffer)
{
    int64_t const nLength = OnGetLength();
    int64_t const nPosition = OnTell();
    if (nLength >= 0 && nPosition >= 0) {
        // A position at or past the end leaves nothing to read, and the subtraction cannot wrap.
        uint64_t const nLeft = nPosition < nLength ? static_cast<uint64_t>(nLength - nPosition) : 0;
        buffer.resize(nLeft, true);
        int64_t const nRead = OnReadAll2(buffer.data(), nLeft);
        if (nRead == static_cast<int64_t>(nLeft))
            return true;
        // Do not leave unread (uninitialised) units in the buffer.
        buffer.resize(nRead > 0 ? static_cast<uint64_t>(nRead) : 0);
        return false;
    }

    uint64_t nChunk = OnGetPreferredBufferSize();
    if (nChunk == 0)
        nChunk = kDefaultBufferSize;
    buffer.resize(0);
    uint64_t nTotal = 0;
    for (;;) {
        // Keeps nTotal + nChunk from wrapping round to a small size, which the next read would
        // overrun.
        if (nTotal > UINT64_MAX - nChunk)
            ThrowMemoryAllocateError();
        buffer.resize(nTotal + nChunk);
        int64_t const nRead = OnReadAll2(buffer.data() + nTotal, nChunk);
        if (nRead < 0) {
            buffer.resize(nTotal);
            return false;
        }
        nTotal += static_cast<uint64_t>(nRead);
        // OnReadAll2 fills the chunk unless the stream ends. With chunks of 4096, a stream of
        // 10000 units gives 4096, 4096 and 1808 and stops; one of 8192 needs a third read that
        // returns 0.
        if (static_cast<uint64_t>(nRead) < nChunk)
            break;
    }
    buffer.resize(nTotal, true);
    return true;
}

// Copies up to nCount units from the source's current position. If the source ends early, the copy
// still counts as a success; with bPad the missing units are written as zeros. For a valid source,
// a count of 0 or less copies nothing.
template <class T>
bool IStreamBase<T>::OnCopy(IBasicStream<T>* pSource, int64_t nCount, bool bPad)
{
    if (!IsObjectAddress(pSource) || !pSource->IsValid())
        return false;
    // No larger than the count asked: most copies are of a small stream's few bytes,
    // which then fit the buffer's inline room and need no block of their own.
    uint64_t const nChunk = std::min<uint64_t>(
        ChooseCopyChunk<T>(pSource->GetPreferredBufferSize(), OnGetPreferredBufferSize()),
        nCount > 0 ? static_cast<uint64_t>(nCount) : 1);
    if (nChunk == 0)
        return false;
    CBuffer<T, false, 2048 / sizeof(T)> temp;
    try {
        // catch (...) also takes a thrown CError pointer, which a handler for std::exception would
        // miss, so lack of memory becomes a plain false.
        temp.resize(nChunk);
    } catch (...) {
        return false;
    }
    while (nCount > 0) {
        uint64_t const nWant = std::min<uint64_t>(nChunk, static_cast<uint64_t>(nCount));
        int64_t nRead = pSource->Read2(temp.data(), nWant);
        if (nRead < 0)
            return false;
        if (nRead == 0) {
            if (!bPad)
                return true;
            // The zeros take the same way out as data that was read. With 10 units asked for and 4
            // in the source, the first round writes 4 and the second 6 zeros.
            std::memset(static_cast<void*>(temp.data()), 0, nWant * sizeof(T));
            nRead = static_cast<int64_t>(nWant);
        }
        // Limits a source that claims more than it was asked for to the units in temp.
        nRead = std::min<int64_t>(nRead, static_cast<int64_t>(nWant));
        nCount -= nRead;
        if (!this->WriteAll(temp.data(), static_cast<uint64_t>(nRead)))
            return false;
    }
    return true;
}

// Compares from the current positions and moves both. The first difference decides, but reading
// goes on until one stream ends. If all common units are equal, the stream with units left is the
// greater.
template <class T>
int IStreamBase<T>::OnCompare(IBasicStream<T>* pOther)
{
    // Without a usable partner a valid stream is the greater one, and an invalid one counts as
    // equal.
    if (!IsObjectAddress(pOther) || !pOther->IsValid())
        return IsValid() ? 1 : 0;

    CBuffer<T> bufferA;
    CBuffer<T> bufferB;
    bufferA.resize(OnGetPreferredBufferSize());
    bufferB.resize(pOther->GetPreferredBufferSize());

    // Units waiting in each buffer start at the offsets; nothing is moved.
    uint64_t nA = 0, nB = 0, nOffsetA = 0, nOffsetB = 0;
    int nResult = 0;
    for (;;) {
        // A buffer is refilled only when used up, since the two streams may return pieces of
        // different sizes.
        if (nA == 0) {
            nA = std::min<uint64_t>(Read(bufferA.data(), bufferA.size()), bufferA.size());
            nOffsetA = 0;
        }
        if (nB == 0) {
            nB = std::min<uint64_t>(pOther->Read(bufferB.data(), bufferB.size()), bufferB.size());
            nOffsetB = 0;
        }
        if (nA == 0 || nB == 0)
            break;
        uint64_t const k = std::min(nA, nB);
        if (nResult == 0) {
            int const n = std::memcmp(bufferA.data() + nOffsetA, bufferB.data() + nOffsetB, k * sizeof(T));
            nResult = n < 0 ? -1 : (n > 0 ? 1 : 0);
        }
        nOffsetA += k;
        nOffsetB += k;
        nA -= k;
        nB -= k;
    }
    if (nResult != 0)
        return nResult;
    // Only the sign has a meaning, as the number covers just the units still buffered. With 10
    // units against an equal first 4, 6 are left and the result is 6.
    return ClampToInt(static_cast<int64_t>(nA) - static_cast<int64_t>(nB));
}

template class IStreamBase<unsigned char>;
template class IStreamBase<unsigned short>;
template class IStreamBase<wchar_t>;

// The block store of the memory streams.

CMemoryStream::CStorage::~CStorage()
{
    // Blocks come from new[] and the table from malloc or realloc, so each needs its own way of
    // freeing.
    for (uint64_t i = 0; i < m_nBlockCount; ++i)
        delete[] m_ppBlocks[i];
    std::free(m_ppBlocks);
}

// Makes at least nCount blocks exist. Existing blocks do not move, even when the table does, so
// pointers into them stay good. New blocks are not cleared; callers fill or clear them before the
// length covers them. After a failure the blocks already added stay in use.
bool CMemoryStream::CStorage::EnsureBlocks(uint64_t nCount) noexcept
{
    if (nCount <= m_nBlockCount)
        return true;
    if (nCount > kMaxBlockCount || m_nBlockSize == 0)
        return false;
    if (nCount > m_nTableSize) {
        // Doubling keeps repeated appends cheap: a full table of 4 that needs 5 grows to 8. If
        // that much is not to be had, exactly nCount is tried. A failed realloc leaves the old
        // table intact.
        uint64_t nSize = std::min(std::max(nCount, m_nTableSize * 2), kMaxBlockCount);
        auto** ppTable = static_cast<unsigned char**>(std::realloc(m_ppBlocks, nSize * sizeof(unsigned char*)));
        if (!ppTable && nSize > nCount) {
            nSize = nCount;
            ppTable = static_cast<unsigned char**>(std::realloc(m_ppBlocks, nSize * sizeof(unsigned char*)));
        }
        if (!ppTable)
            return false;
        m_ppBlocks = ppTable;
        m_nTableSize = nSize;
    }
    while (m_nBlockCount < nCount) {
        unsigned char* pBlock = new (std::nothrow) unsigned char[m_nBlockSize];
        if (!pBlock)
            return false;
        m_ppBlocks[m_nBlockCount++] = pBlock;
    }
    return true;
}

// The range must lie in existing blocks. With blocks of 4096, clearing 4000 to 5000 takes 96 bytes
// in block 0 and 904 in block 1.
void CMemoryStream::CStorage::Clear(uint64_t nFrom, uint64_t nTo) noexcept
{
    while (nFrom < nTo) {
        uint64_t const nBlock = nFrom / m_nBlockSize;
        uint64_t const nOffset = nFrom % m_nBlockSize;
        uint64_t const n = std::min(m_nBlockSize - nOffset, nTo - nFrom);
        std::memset(m_ppBlocks[nBlock] + nOffset, 0, n);
        nFrom += n;
    }
}

// CMemoryStream

void CMemoryStream::Init(uint64_t nCapacity, uint64_t nBlockSize) noexcept
{
    // The block size must not be 0, since positions are divided by it.
    m_ownStorage.m_nBlockSize = nBlockSize ? nBlockSize : kDefaultBufferSize;
    if (nCapacity == 0 || nCapacity > kMaxMemoryLength)
        return;
    uint64_t const nSize = m_ownStorage.m_nBlockSize;
    // Whole blocks, without the overflow of (capacity - 1 + size) / size.
    uint64_t const nBlocks = nCapacity / nSize + (nCapacity % nSize != 0 ? 1 : 0);
    // Only a reservation: the length is untouched, and a failure is ignored because OnWrite asks
    // for its blocks again. A capacity of 10000 with blocks of 4096 reserves 3.
    m_ownStorage.EnsureBlocks(nBlocks);
}

// Copies the bytes into a single block of exactly their size. That size then holds for later
// blocks too: a stream made from 100 bytes grows in steps of 100. Without input or memory the
// stream is simply empty and uses the default block size.
CMemoryStream::CMemoryStream(void const* pBytes, unsigned long nCount)
{
    m_ownStorage.m_nBlockSize = kDefaultBufferSize;
    if (!pBytes || nCount == 0 || nCount > kMaxMemoryLength)
        return;
    // The table has to come from malloc, because EnsureBlocks reallocates it and the destructor
    // frees it.
    auto** ppTable = static_cast<unsigned char**>(std::malloc(sizeof(unsigned char*)));
    unsigned char* pBlock = ppTable ? new (std::nothrow) unsigned char[nCount] : nullptr;
    if (!pBlock) {
        std::free(ppTable);
        return;
    }
    std::memcpy(pBlock, pBytes, nCount);
    ppTable[0] = pBlock;
    m_ownStorage.m_ppBlocks = ppTable;
    m_ownStorage.m_nTableSize = 1;
    m_ownStorage.m_nBlockSize = nCount;
    m_ownStorage.m_nBlockCount = 1;
    m_ownStorage.m_nLength = nCount;
}

// Works on another stream's blocks without owning them, so that storage must outlive this object.
// Length and contents are shared; the position is not.
CMemoryStream::CMemoryStream(CStorage* pStorage)
{
    m_ownStorage.m_nBlockSize = kDefaultBufferSize;
    if (pStorage)
        m_pStorage = pStorage;
}

CMemoryStream::~CMemoryStream() = default;

bool CMemoryStream::OnIsValid() const
{
    return m_pStorage->m_ppBlocks != nullptr || m_pStorage->m_nLength == 0;
}

int64_t CMemoryStream::OnGetLength() const
{
    return static_cast<int64_t>(m_pStorage->m_nLength);
}

bool CMemoryStream::OnIsSeekable() const
{
    return true;
}

bool CMemoryStream::OnReset()
{
    m_nPosition = 0;
    return true;
}

// Skipping past the end lengthens the stream with zeros, as OnSeek does: at position 8 of 10,
// skipping 5 gives length 13. kSkipToEnd goes to the end without growing.
bool CMemoryStream::OnSkip(uint64_t nCount)
{
    if (nCount == kSkipToEnd) {
        m_nPosition = m_pStorage->m_nLength;
        return true;
    }
    if (nCount > static_cast<uint64_t>(INT64_MAX) - m_nPosition)
        return false;
    return OnSeek(static_cast<int64_t>(m_nPosition + nCount));
}

int64_t CMemoryStream::OnTell() const
{
    return static_cast<int64_t>(m_nPosition);
}

// Negative positions count from the end: with length 10, -1 gives 9, and -10 or -20 give 0. A
// target past the end extends the data with zeros. If that fails, length and position stay as they
// were.
bool CMemoryStream::OnSeek(int64_t nPosition)
{
    CStorage& storage = *m_pStorage;
    uint64_t const nLength = storage.m_nLength;
    uint64_t nTarget;
    // Adding 1 before the negation keeps the smallest int64_t from overflowing.
    if (nPosition < 0) {
        // -1 is the last byte; positions before the start become the start.
        uint64_t const nBack = static_cast<uint64_t>(-(nPosition + 1)) + 1;
        nTarget = nBack >= nLength ? 0 : nLength - nBack;
    } else {
        nTarget = static_cast<uint64_t>(nPosition);
    }
    if (nTarget > nLength) {
        // The extra block also covers a target on a block boundary: 8192 with blocks of 4096 asks
        // for 3.
        if (nTarget > kMaxMemoryLength || !storage.EnsureBlocks(nTarget / storage.m_nBlockSize + 1))
            return false;
        // Cleared before the length includes them, because new blocks hold arbitrary bytes.
        storage.Clear(nLength, nTarget);
        storage.m_nLength = nTarget;
    }
    m_nPosition = nTarget;
    return true;
}

uint64_t CMemoryStream::OnGetPreferredBufferSize() const
{
    return kDefaultBufferSize;
}

// Copies block by block and returns fewer bytes than asked only at the end of the data. At
// position 4000 with blocks of 4096, 200 bytes come as 96 and 104.
uint64_t CMemoryStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    CStorage const& storage = *m_pStorage;
    if (!storage.m_ppBlocks || nCount == 0 || !pBuffer || m_nPosition >= storage.m_nLength)
        return 0;
    nCount = std::min(nCount, storage.m_nLength - m_nPosition);
    uint64_t const nSize = storage.m_nBlockSize;
    uint64_t nBlock = m_nPosition / nSize;
    uint64_t nOffset = m_nPosition % nSize;
    uint64_t nDone = 0;
    while (nDone < nCount && nBlock < storage.m_nBlockCount) {
        uint64_t const n = std::min(nSize - nOffset, nCount - nDone);
        std::memcpy(pBuffer + nDone, storage.m_ppBlocks[nBlock] + nOffset, n);
        nDone += n;
        ++nBlock;
        // Only the first block is entered in the middle; the following ones start at 0.
        nOffset = 0;
    }
    m_nPosition += nDone;
    return nDone;
}

uint64_t CMemoryStream::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || m_nPosition >= kMaxMemoryLength)
        return 0;
    CStorage& storage = *m_pStorage;
    nCount = std::min(nCount, kMaxMemoryLength - m_nPosition);
    uint64_t const nSize = storage.m_nBlockSize;
    uint64_t nBlock = m_nPosition / nSize;
    uint64_t nOffset = m_nPosition % nSize;
    uint64_t nDone = 0;
    while (nDone < nCount) {
        // Blocks are added one at a time as the copy reaches them. If memory runs out, the bytes
        // already copied count as written, and OnWriteAll fails on its next call, which returns 0.
        if (nBlock >= storage.m_nBlockCount && !storage.EnsureBlocks(nBlock + 1))
            break;
        uint64_t const n = std::min(nSize - nOffset, nCount - nDone);
        // The source may lie in this stream's own blocks.
        std::memmove(storage.m_ppBlocks[nBlock] + nOffset, pBuffer + nDone, n);
        nDone += n;
        ++nBlock;
        nOffset = 0;
    }
    m_nPosition += nDone;
    // Overwriting inside the data leaves the length alone. No method lowers it, so positions stay
    // within the length even for streams that share the storage.
    if (m_nPosition > storage.m_nLength)
        storage.m_nLength = m_nPosition;
    return nDone;
}

bool CMemoryStream::OnIsFile() const
{
    return false;
}

char const* CMemoryStream::OnGetFileName() const
{
    return nullptr;
}

// The duplicate shares the blocks, so a write through either stream shows in both, while each
// keeps its own position.
IBasicStream<unsigned char>* CMemoryStream::OnDuplicate()
{
    return new CDupMemoryStream(this);
}

// Searches from the start, whatever the position is, and does not move it. The result is the
// offset of the first match or -1; an empty pattern is not found.
int64_t CMemoryStream::OnFind(void const* pPattern, uint64_t nCount) const
{
    CStorage const& storage = *m_pStorage;
    uint64_t const nLength = storage.m_nLength;
    if (!pPattern || nCount == 0 || nCount > nLength || !storage.m_ppBlocks)
        return -1;
    auto const* pBytes = static_cast<unsigned char const*>(pPattern);
    uint64_t const nSize = storage.m_nBlockSize;
    // With length 10 and a pattern of 3 bytes, the last possible start is 7.
    uint64_t const nLastStart = nLength - nCount;
    for (uint64_t nBlock = 0, nStart = 0; nBlock < storage.m_nBlockCount && nStart <= nLastStart;
         ++nBlock, nStart += nSize) {
        unsigned char const* pBlock = storage.m_ppBlocks[nBlock];
        uint64_t const nEnd = std::min(nSize, nLastStart - nStart + 1);
        for (uint64_t nOffset = 0; nOffset < nEnd; ++nOffset) {
            // memchr jumps to the next byte equal to the pattern's first, and only there is the
            // rest compared. After a mismatch the loop goes on one byte behind the hit.
            auto const* pHit = static_cast<unsigned char const*>(std::memchr(pBlock + nOffset, pBytes[0], nEnd - nOffset));
            if (!pHit)
                break;
            nOffset = static_cast<uint64_t>(pHit - pBlock);
            // The rest of the pattern, continued into the following blocks. A match that
            // starts at or before the last start ends within the data, so the blocks exist.
            uint64_t nMatched = 1, nAtBlock = nBlock, nAt = nOffset + 1;
            while (nMatched < nCount) {
                // The match has reached the end of the block. With blocks of 4, a hit at offset 3
                // continues at offset 0 of the next block.
                if (nAt == nSize) {
                    ++nAtBlock;
                    nAt = 0;
                }
                uint64_t const n = std::min(nSize - nAt, nCount - nMatched);
                if (std::memcmp(storage.m_ppBlocks[nAtBlock] + nAt, pBytes + nMatched, n) != 0)
                    break;
                nMatched += n;
                nAt += n;
            }
            if (nMatched == nCount)
                return static_cast<int64_t>(nStart + nOffset);
        }
    }
    return -1;
}

// CDupMemoryStream

CDupMemoryStream::CDupMemoryStream(CMemoryStream* pParent)
    : CMemoryStream(IsObjectAddress(pParent) ? pParent->m_pStorage : nullptr),
      m_pParent(IsObjectAddress(pParent) ? pParent : nullptr)
{
}

CDupMemoryStream::~CDupMemoryStream() = default;

IBasicStream<unsigned char>* CDupMemoryStream::OnDuplicate()
{
    // Asks the parent rather than wrapping this object, so a duplicate of a duplicate hangs
    // directly on the stream that owns the blocks.
    return m_pParent ? m_pParent->Duplicate() : nullptr;
}

// CBufferStream

CBufferStream::CBufferStream(uint64_t nCapacity)
{
    m_buffer.reserve(std::min(nCapacity, kMaxMemoryLength));
}

CBufferStream::CBufferStream(void const* pBytes, uint64_t nCount)
{
    if (pBytes && nCount > 0)
        m_buffer.append(static_cast<unsigned char const*>(pBytes), nCount);
}

CBufferStream::CBufferStream(TBuffer&& buffer) noexcept : m_buffer(std::move(buffer)) {}

CBufferStream::~CBufferStream() = default;

bool CBufferStream::OnIsValid() const
{
    return true;
}

int64_t CBufferStream::OnGetLength() const
{
    return static_cast<int64_t>(m_buffer.size());
}

bool CBufferStream::OnIsSeekable() const
{
    return true;
}

bool CBufferStream::OnReset()
{
    m_nPosition = 0;
    return true;
}

bool CBufferStream::OnSkip(uint64_t nCount)
{
    if (nCount == kSkipToEnd) {
        m_nPosition = static_cast<int64_t>(m_buffer.size());
        return true;
    }
    // m_nPosition is not negative, so the subtraction cannot overflow and the sum below fits.
    if (nCount > static_cast<uint64_t>(INT64_MAX - m_nPosition))
        return false;
    return OnSeek(m_nPosition + static_cast<int64_t>(nCount));
}

int64_t CBufferStream::OnTell() const
{
    return m_nPosition;
}

bool CBufferStream::OnSeek(int64_t nPosition)
{
    int64_t const nLength = static_cast<int64_t>(m_buffer.size());
    // Comparing with -nLength avoids negating nPosition, which would overflow for the smallest
    // int64_t. With length 10, -3 gives 7 and -20 gives 0.
    if (nPosition < 0)
        nPosition = nPosition < -nLength ? 0 : nLength + nPosition;
    if (nPosition > nLength) {
        if (static_cast<uint64_t>(nPosition) > kMaxMemoryLength)
            return false;
        m_buffer.resize(static_cast<uint64_t>(nPosition));
        // Clears from the old end up to the new one, so that the gap reads as zeros.
        std::memset(m_buffer.data() + nLength, 0, static_cast<uint64_t>(nPosition - nLength));
    }
    m_nPosition = nPosition;
    return true;
}

uint64_t CBufferStream::OnGetPreferredBufferSize() const
{
    return kDefaultBufferSize;
}

uint64_t CBufferStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const nPosition = static_cast<uint64_t>(m_nPosition);
    if (!pBuffer || nCount == 0 || nPosition >= m_buffer.size())
        return 0;
    nCount = std::min(nCount, m_buffer.size() - nPosition);
    std::memcpy(pBuffer, m_buffer.data() + nPosition, nCount);
    m_nPosition += static_cast<int64_t>(nCount);
    return nCount;
}

// Overwrites from the position on and grows the buffer only if the end lies past its size. At the
// length limit a write is cut short, and beyond it the result is 0.
uint64_t CBufferStream::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    uint64_t const nPosition = static_cast<uint64_t>(m_nPosition);
    if (!pBuffer || nCount == 0 || nPosition >= kMaxMemoryLength)
        return 0;
    nCount = std::min(nCount, kMaxMemoryLength - nPosition);
    uint64_t const nEnd = nPosition + nCount;
    if (nEnd > m_buffer.size()) {
        // The source may lie in this buffer, which growing can move.
        auto const nSource = reinterpret_cast<std::uintptr_t>(pBuffer);
        auto const nOld = reinterpret_cast<std::uintptr_t>(m_buffer.data());
        // Compared as integers, because ordering pointers into unrelated blocks has no defined
        // result.
        bool const bInside = nSource >= nOld && nSource < nOld + m_buffer.capacity();
        m_buffer.resize(nEnd);
        // The source keeps its distance from the start: one 16 bytes into the old buffer is read
        // 16 bytes into the new one.
        if (bInside)
            pBuffer = m_buffer.data() + (nSource - nOld);
    }
    std::memmove(m_buffer.data() + nPosition, pBuffer, nCount);
    m_nPosition = static_cast<int64_t>(nEnd);
    return nCount;
}

bool CBufferStream::OnIsFile() const
{
    return false;
}

char const* CBufferStream::OnGetFileName() const
{
    return nullptr;
}

} // namespace RUV
