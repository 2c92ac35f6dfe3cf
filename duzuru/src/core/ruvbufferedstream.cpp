/*
 * Puts memory between callers and byte streams so that single bytes rarely reach the source or
 * sink. Buffered input holds a window of the source, starting at m_nPosition and m_nFilled bytes
 * long; reads and seeks move m_pRead inside it, and OnFill, which the memory variant replaces,
 * brings the next window. Cached input instead keeps each chunk it has fetched, which makes a
 * forward-only source seekable. Buffered output collects bytes up to a high-water mark and hands
 * them to the sink on a flush. The decode and encode filters each place such a buffer in front of
 * their stream.
 */
#include <duzuru/core/ruvbufferedstream.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace RUV {

namespace {

unsigned char* AllocateBytes(uint64_t nCount)
{
    // The non-throwing form returns null on failure, so that the library's own error is raised
    // instead of std::bad_alloc. Release the block with delete[].
    auto* p = new (std::nothrow) unsigned char[nCount];
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

// a + b for a position and a forward count, saturating instead of wrapping.
int64_t AddCount(int64_t nPosition, uint64_t nCount) noexcept
{
    // A negative position counts as 0, which also keeps the subtraction below from overflowing.
    if (nPosition < 0)
        nPosition = 0;
    // Compares with the room left rather than adding first: INT64_MAX - 10 plus 20 gives
    // INT64_MAX.
    if (nCount > static_cast<uint64_t>(INT64_MAX - nPosition))
        return INT64_MAX;
    return nPosition + static_cast<int64_t>(nCount);
}

// A cached chunk larger than this gains nothing and risks a huge allocation per chunk.
constexpr uint64_t kMaxChunkSize = uint64_t(1) << 20;

} // namespace

// --- CBufferedInputStream --------------------------------------------------------------

CBufferedInputStream::CBufferedInputStream(IBasicStream<unsigned char>* pSource, bool bBigEndian,
                                           uint64_t nBufferSize)
    : CFilter(pSource, nullptr), m_bBigEndian(bBigEndian)
{
    // Without a valid source no buffer is allocated, and OnIsValid takes the missing buffer as the
    // sign of an unusable stream.
    if (!IsValidObject(m_pSource.get()))
        return;
    uint64_t nCapacity = m_pSource->GetPreferredBufferSize();
    // The source's own preference wins; nBufferSize counts only when the source names the default
    // size.
    if (nCapacity == kDefaultBufferSize)
        nCapacity = nBufferSize;
    // A window of zero bytes could not take in any data, so one byte is the least.
    if (nCapacity == 0)
        nCapacity = 1;
    m_pBuffer = AllocateBytes(nCapacity);
    m_nCapacity = nCapacity;
    m_pRead = m_pBuffer;
}

CBufferedInputStream::~CBufferedInputStream()
{
    delete[] m_pBuffer;
}

// Steps back inside the window where it can and otherwise seeks, which may load an earlier part of
// the source. Going back before position 0 is refused and leaves the stream where it is.
bool CBufferedInputStream::Unread(uint64_t nCount)
{
    if (!IsObjectAddress(this))
        return false;
    if (static_cast<uint64_t>(m_pRead - m_pBuffer) >= nCount) {
        m_pRead -= nCount;
        // Bytes can be read again after a step back, so the end flag must go; a step of zero
        // leaves it alone.
        if (nCount > 0)
            m_bEnd = false;
        return true;
    }
    int64_t nTell = OnTell();
    if (nCount > static_cast<uint64_t>(nTell))
        return false;
    return OnSeek(nTell - static_cast<int64_t>(nCount));
}

// Returns 0 to 65535, or -1 when the data ends. The bytes 12 34 give 0x1234 in big-endian order
// and 0x3412 otherwise. If the second byte is missing, the first stays consumed.
int32_t CBufferedInputStream::ReadShort()
{
    if (!IsObjectAddress(this))
        return -1;
    int b0 = GetByte();
    if (b0 < 0)
        return -1;
    int b1 = GetByte();
    if (b1 < 0)
        return -1;
    return m_bBigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0;
}

// Returns -1 when fewer than four bytes are left, but the bytes FF FF FF FF give -1 too, so the
// result alone does not prove the end.
int32_t CBufferedInputStream::ReadLong()
{
    if (!IsObjectAddress(this))
        return -1;
    // Unsigned parts let a byte of 0x80 or more be shifted into the top bit without signed
    // overflow.
    uint32_t b[4];
    for (uint32_t& byte : b) {
        int c = GetByte();
        if (c < 0)
            return -1;
        byte = static_cast<uint32_t>(c);
    }
    uint32_t nValue = m_bBigEndian ? (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
                                   : (b[3] << 24) | (b[2] << 16) | (b[1] << 8) | b[0];
    return static_cast<int32_t>(nValue);
}

// Reads up to LF, CR or CR LF, consuming the line end without storing it. A line longer than the
// buffer is still read to its end and the excess dropped, so the next call starts on a new line.
// An empty line and the end of the data both return 0.
int32_t CBufferedInputStream::OnReadLine(char* szBuffer, int32_t nSize)
{
    // One place is kept for the closing zero: a buffer of 10 takes at most 9 characters.
    int32_t nRoom = (szBuffer && nSize > 0) ? nSize - 1 : 0;
    int32_t nStored = 0;
    for (;;) {
        int c = GetByte();
        if (c < 0 || c == '\n')
            break;
        if (c == '\r') {
            // A CR may be the last byte of the window, so the peek may have to fill the next one;
            // m_pRead then stands on the LF.
            if (PeekByte() == '\n')
                ++m_pRead;
            break;
        }
        if (nStored < nRoom)
            szBuffer[nStored++] = static_cast<char>(c);
    }
    if (szBuffer && nSize > 0)
        szBuffer[nStored] = '\0';
    return nStored;
}

bool CBufferedInputStream::OnIsValid() const
{
    return m_pBuffer != nullptr;
}

bool CBufferedInputStream::OnIsSeekable() const
{
    return IsObjectAddress(m_pSource.get()) && m_pSource->IsSeekable();
}

bool CBufferedInputStream::OnIsFile() const
{
    return IsObjectAddress(m_pSource.get()) && m_pSource->IsFile();
}

char const* CBufferedInputStream::OnGetFileName() const
{
    return IsObjectAddress(m_pSource.get()) ? m_pSource->GetFileName() : nullptr;
}

int64_t CBufferedInputStream::OnTell() const
{
    // m_nPosition belongs to the first byte of the window, not to the next byte to read.
    return m_nPosition + (m_pRead - m_pBuffer);
}

void CBufferedInputStream::Discard(int64_t nSourceLength) noexcept
{
    // Must come first: OnTell needs the old read pointer. Folding the offset into m_nPosition
    // keeps the stream's position while the window is emptied, and the next fill starts there.
    m_nPosition = OnTell();
    m_nFilled = 0;
    m_pRead = m_pBuffer;
    m_bEnd = false;
    m_nLength = nSourceLength;
}

// Replaces the window by the bytes that follow it. Each failing path puts the read pointer at the
// window's end and raises the end flag, so m_nPosition and m_nFilled still describe where the
// stream stands.
bool CBufferedInputStream::OnFill()
{
    if (!IsObjectAddress(m_pSource.get()) || !m_pBuffer) {
        m_pRead = m_pBuffer + m_nFilled;
        m_bEnd = true;
        return false;
    }
    int64_t nNext = m_nPosition + static_cast<int64_t>(m_nFilled);
    // A seekable source is put at the right place before each read, wherever it stood. One that
    // cannot seek is read on from where it is.
    if (m_pSource->IsSeekable() && !m_pSource->Seek(nNext)) {
        m_pRead = m_pBuffer + m_nFilled;
        m_bEnd = true;
        return false;
    }
    int64_t nRead = m_pSource->Read2(m_pBuffer, m_nCapacity);
    // The end of the data (0) and a read error (negative) are treated alike.
    if (nRead <= 0) {
        m_pRead = m_pBuffer + m_nFilled;
        m_bEnd = true;
        return false;
    }
    // The window must not reach beyond the buffer, whatever count the source reports.
    m_nFilled = std::min(static_cast<uint64_t>(nRead), m_nCapacity);
    m_nPosition = nNext;
    m_pRead = m_pBuffer;
    m_bEnd = false;
    return true;
}

uint64_t CBufferedInputStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    uint64_t nDone = 0;
    while (nDone < nCount) {
        // Fills only when the window is used up, so a result below nCount means that a fill has
        // failed.
        if (m_pRead == m_pBuffer + m_nFilled && !OnFill())
            break;
        uint64_t nTake = std::min(GetAvailable(), nCount - nDone);
        std::memcpy(pBuffer + nDone, m_pRead, nTake);
        m_pRead += nTake;
        nDone += nTake;
    }
    return nDone;
}

uint64_t CBufferedInputStream::OnWrite(unsigned char const*, uint64_t)
{
    RUV_LOG_ERROR("Writing to input stream.");
    return 0;
}

// Drops window after window until one covers the target. If the data ends first, the result is
// true only when the target is exactly the end: with 100 bytes, 100 succeeds and 150 fails. It
// cannot go back, so OnSeek resets beforehand for an earlier target.
bool CBufferedInputStream::ReadForwardTo(int64_t nTarget)
{
    for (;;) {
        if (nTarget >= m_nPosition && nTarget < m_nPosition + static_cast<int64_t>(m_nFilled)) {
            m_pRead = m_pBuffer + (nTarget - m_nPosition);
            m_bEnd = false;
            return true;
        }
        m_pRead = m_pBuffer + m_nFilled;
        if (!OnFill())
            return OnTell() == nTarget;
    }
}

// Moves to an absolute position, or to the end for -1. The cheapest way is tried first: no move,
// the current window, then forward reading or a new window, depending on whether the source can
// seek.
bool CBufferedInputStream::OnSeek(int64_t nPosition)
{
    if (nPosition == OnTell())
        return true;
    if (nPosition == -1) {
        if (!IsObjectAddress(m_pSource.get())) {
            m_nLength = 0;
            return OnSeek(0);
        }
        m_nLength = m_pSource->GetLength();
        // With an unknown length the end is found by reading until a fill fails, which leaves the
        // read pointer behind the last byte.
        if (m_nLength == -1) {
            while (OnFill()) {
            }
            return true;
        }
        if (m_nLength < 0)
            return false;
        if (!OnSeek(m_nLength))
            return false;
        // Expected to find nothing more and so to raise the end flag, also when the stream already
        // stood at the end and the seek returned at once.
        OnFill();
        return true;
    }
    if (nPosition < 0)
        return false;
    if (nPosition == 0)
        return OnReset();
    if (nPosition >= m_nPosition && nPosition < m_nPosition + static_cast<int64_t>(m_nFilled)) {
        m_pRead = m_pBuffer + (nPosition - m_nPosition);
        m_bEnd = false;
        return true;
    }
    // A source that cannot seek is only ever read in order: go forward by reading, and
    // backward by starting again from the beginning.
    if (IsObjectAddress(m_pSource.get()) && !m_pSource->IsSeekable()) {
        // Going back over a source that cannot seek means reading everything before the target
        // once more.
        if (nPosition < OnTell())
            OnReset();
        return ReadForwardTo(nPosition);
    }
    m_nPosition = nPosition;
    m_nFilled = 0;
    m_pRead = m_pBuffer;
    m_bEnd = false;
    int64_t nCapacity = static_cast<int64_t>(std::min<uint64_t>(m_nCapacity, INT64_MAX));
    // Near a known end the window is moved back to cover the last full capacity, so that further
    // seeks in the tail need no new read. With length 10000 and capacity 4096, a seek to 9000
    // loads from 5904 and puts the read pointer 3096 bytes in.
    if (m_nLength != -1 && nPosition > m_nLength - nCapacity) {
        // The stored length may be out of date, so the source is asked again before the window is
        // placed by it.
        int64_t nLength = IsObjectAddress(m_pSource.get()) ? m_pSource->GetLength() : -1;
        if (nLength != -1)
            m_nLength = nLength;
        if (m_nLength != -1 && nPosition > m_nLength - nCapacity)
            m_nPosition = std::max<int64_t>(0, m_nLength - nCapacity);
    }
    if (!OnFill())
        return false;
    // A fill may deliver less than reaches the target (a short read, or a derived fill
    // that keeps its own block boundaries): go on filling until it is covered or the data
    // ends, which leaves the stream at the end.
    while (nPosition >= m_nPosition + static_cast<int64_t>(m_nFilled)) {
        m_pRead = m_pBuffer + m_nFilled;
        if (!OnFill())
            return true;
    }
    // The window may start before the target, because of the tail rule or a fill that aligns to
    // blocks, hence the offset.
    m_pRead = m_pBuffer + (nPosition - m_nPosition);
    return true;
}

bool CBufferedInputStream::OnSkip(uint64_t nCount)
{
    if (nCount == 0 || nCount == kSkipToEnd)
        return true;
    // A huge count saturates at INT64_MAX instead of wrapping to a position behind the current
    // one.
    int64_t nTarget = AddCount(OnTell(), nCount);
    if (nTarget >= m_nPosition && nTarget < m_nPosition + static_cast<int64_t>(m_nFilled)) {
        m_pRead = m_pBuffer + (nTarget - m_nPosition);
        return true;
    }
    // Seeking jumps over the skipped bytes; without it they have to be read and dropped.
    if (IsObjectAddress(m_pSource.get()) && m_pSource->IsSeekable())
        return OnSeek(nTarget);
    return ReadForwardTo(nTarget);
}

bool CBufferedInputStream::OnReset()
{
    m_bEnd = false;
    m_pRead = m_pBuffer;
    // A window that already starts at 0 is kept, so returning to the start costs no read.
    if (m_nPosition == 0)
        return true;
    m_nFilled = 0;
    // A seekable source needs no reset here, since the next fill seeks it to position 0.
    if (IsObjectAddress(m_pSource.get()) && !m_pSource->IsSeekable())
        m_pSource->Reset();
    m_nPosition = 0;
    return true;
}

// --- CMemoryInputStream ----------------------------------------------------------------

CMemoryInputStream::CMemoryInputStream(CMemoryStream* pStream, bool bBigEndian)
    : CBufferedInputStream(nullptr, bBigEndian, kDefaultBufferSize),
      m_pMemoryStream(IsObjectAddress(pStream) ? pStream : nullptr)
{
    // The base was given no source and so allocated no buffer. The source is set now for the base
    // methods that ask it for its length or whether it can seek, while OnFill points the window
    // straight at the storage blocks.
    m_pSource = m_pMemoryStream;
    m_nLength = -1;
    // The window is one block; the tail rule of seeking then refills with the last one.
    if (IsObjectAddress(m_pMemoryStream) && m_pMemoryStream->GetStorage())
        m_nCapacity = m_pMemoryStream->GetStorage()->GetBlockSize();
}

CMemoryInputStream::~CMemoryInputStream()
{
    // The block belongs to the memory stream.
    m_pBuffer = nullptr;
}

bool CMemoryInputStream::OnIsValid() const
{
    // The base test does not fit here: m_pBuffer stays null until the first fill.
    return IsValidObject(m_pMemoryStream);
}

// Moves the window to the storage block holding the next byte, without copying. With blocks of
// 1024 and a length of 2600, position 2500 selects block 2: the window starts at 2048, holds 552
// bytes and is read from offset 452. If the stream has grown since, the same block can be selected
// again with more bytes in it.
bool CMemoryInputStream::OnFill()
{
    CMemoryStream::CStorage const* pStorage =
        IsValidObject(m_pMemoryStream) ? m_pMemoryStream->GetStorage() : nullptr;
    uint64_t nNext = static_cast<uint64_t>(m_nPosition) + m_nFilled;
    uint64_t nBlockSize = pStorage ? pStorage->GetBlockSize() : 0;
    // The zero test must stay in front: it covers missing storage and guards the division.
    if (nBlockSize == 0 || nNext / nBlockSize >= pStorage->GetBlockCount() || nNext >= pStorage->GetLength()) {
        m_pRead = m_pBuffer + m_nFilled;
        m_bEnd = true;
        return false;
    }
    uint64_t nBlock = nNext / nBlockSize;
    unsigned char* pBlock = pStorage->GetBlock(nBlock);
    if (!pBlock) {
        m_pRead = m_pBuffer + m_nFilled;
        m_bEnd = true;
        return false;
    }
    // The window starts at the block's boundary even when the position asked for lies inside the
    // block.
    m_nPosition = static_cast<int64_t>(nBlock * nBlockSize);
    m_pBuffer = pBlock;
    m_nFilled = std::min(nBlockSize, pStorage->GetLength() - nBlock * nBlockSize);
    m_pRead = pBlock + (nNext % nBlockSize);
    if (m_pRead >= m_pBuffer + m_nFilled) {
        m_pRead = m_pBuffer + m_nFilled;
        m_bEnd = true;
        return false;
    }
    m_bEnd = false;
    return true;
}

// --- CCachedInputStream ----------------------------------------------------------------

CCachedInputStream::CCachedInputStream(IBasicStream<unsigned char>* pSource)
    : m_pSource(IsObjectAddress(pSource) ? pSource : nullptr)
{
    // Without a valid source the length and chunk size are not taken over; OnRead and OnSeek test
    // for a chunk size of 0 before dividing by it.
    if (IsValidObject(m_pSource.get())) {
        m_nChunkSize = std::min(m_pSource->GetPreferredBufferSize(), kMaxChunkSize);
        m_nLength = m_pSource->GetLength();
    }
}

CCachedInputStream::~CCachedInputStream()
{
    // The chunks and their table come from malloc and realloc, so they go back through free, the
    // chunks first because the table holds their addresses.
    for (uint64_t i = 0; i < m_nChunkCount; ++i)
        std::free(m_ppChunks[i]);
    std::free(m_ppChunks);
}

bool CCachedInputStream::OnIsValid() const
{
    return IsValidObject(m_pSource.get());
}

int64_t CCachedInputStream::OnGetLength() const
{
    // May be -1 as long as the source does not know its length; FillChunk sets it once the data
    // has ended.
    return m_nLength;
}

bool CCachedInputStream::OnIsSeekable() const
{
    // True even over a source that cannot seek, because fetched chunks are kept for the life of
    // the stream.
    return true;
}

bool CCachedInputStream::OnReset()
{
    m_nPosition = 0;
    return true;
}

int64_t CCachedInputStream::OnTell() const
{
    return m_nPosition;
}

uint64_t CCachedInputStream::OnGetPreferredBufferSize() const
{
    return m_nChunkSize;
}

bool CCachedInputStream::OnIsFile() const
{
    return false;
}

char const* CCachedInputStream::OnGetFileName() const
{
    return nullptr;
}

uint64_t CCachedInputStream::OnWrite(unsigned char const*, uint64_t)
{
    return 0;
}

// Loads one chunk, which must be the next in order: m_nFetched is a running total, not a record of
// which chunks are present.
bool CCachedInputStream::FillChunk(uint64_t nIndex)
{
    unsigned char* pChunk = m_ppChunks[nIndex];
    // A source that cannot seek is rewound once, for the first chunk, and afterwards has to go on
    // exactly where the last chunk ended.
    if (m_pSource->IsSeekable())
        m_pSource->Seek(static_cast<int64_t>(nIndex * m_nChunkSize));
    else if (nIndex == 0)
        m_pSource->Reset();
    uint64_t nGot = 0;
    // One read may deliver less than asked, so reading goes on until the chunk is full or the
    // source gives nothing.
    while (nGot < m_nChunkSize) {
        int64_t nRead = m_pSource->Read2(pChunk + nGot, m_nChunkSize - nGot);
        if (nRead <= 0)
            break;
        nGot += std::min(static_cast<uint64_t>(nRead), m_nChunkSize - nGot);
    }
    m_nFetched += static_cast<int64_t>(nGot);
    // A chunk that is not full marks the end of the data. The bytes really fetched then replace
    // whatever length the source had stated.
    if (nGot < m_nChunkSize)
        m_nLength = m_nFetched;
    return nGot > 0;
}

// Fetches in order until nChunks are present. False means the source ended earlier; callers then
// go by m_nFetched to see what they can use.
bool CCachedInputStream::FetchChunks(uint64_t nChunks)
{
    while (m_nChunkCount < nChunks) {
        // A source known to have ended (its length reached) has nothing more to give.
        if (m_nLength != -1 && m_nFetched >= m_nLength)
            return false;
        // Every chunk before the last is full, so fetched is a whole number of chunks.
        if (static_cast<uint64_t>(m_nFetched) < m_nChunkCount * m_nChunkSize)
            return false;
        // The table grows by 64 entries, at counts 0, 64, 128 and so on. The old pointer is
        // replaced only after success, so the destructor can still free everything if realloc
        // fails.
        if (m_nChunkCount % 64 == 0) {
            uint64_t nEntries = m_nChunkCount + 64;
            auto** pp = static_cast<unsigned char**>(std::realloc(m_ppChunks, nEntries * sizeof(unsigned char*)));
            if (!pp)
                ThrowMemoryAllocateError();
            m_ppChunks = pp;
        }
        auto* pChunk = static_cast<unsigned char*>(std::malloc(m_nChunkSize));
        if (!pChunk)
            ThrowMemoryAllocateError();
        // Counted before it is filled, so the destructor frees the chunk even when the fill brings
        // nothing or throws.
        m_ppChunks[m_nChunkCount++] = pChunk;
        if (!FillChunk(m_nChunkCount - 1))
            return false;
    }
    return true;
}

uint64_t CCachedInputStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || m_nChunkSize == 0)
        return 0;
    // Cut to a known length first, so that a huge count does not ask for chunks beyond the end.
    if (m_nLength >= 0)
        nCount = std::min<uint64_t>(nCount, m_nLength > m_nPosition ? uint64_t(m_nLength - m_nPosition) : 0);
    if (nCount == 0)
        return 0;
    uint64_t nEnd = static_cast<uint64_t>(AddCount(m_nPosition, nCount));
    // With chunks of 4096, 200 bytes from position 4000 end at 4200, so 4200 / 4096 + 1 = 2 chunks
    // are needed. The result can be ignored, as the next line checks what arrived.
    FetchChunks(nEnd / m_nChunkSize + 1);
    if (m_nFetched <= m_nPosition)
        return 0;
    uint64_t nTake = std::min(nCount, static_cast<uint64_t>(m_nFetched - m_nPosition));
    uint64_t nDone = 0;
    // Copies chunk by chunk; in the same example the pieces are 96 and 104 bytes.
    while (nDone < nTake) {
        uint64_t nAt = static_cast<uint64_t>(m_nPosition) + nDone;
        uint64_t nOffset = nAt % m_nChunkSize;
        uint64_t nPiece = std::min(m_nChunkSize - nOffset, nTake - nDone);
        std::memcpy(pBuffer + nDone, m_ppChunks[nAt / m_nChunkSize] + nOffset, nPiece);
        nDone += nPiece;
    }
    m_nPosition += static_cast<int64_t>(nTake);
    return nTake;
}

// With a known length a negative position counts back from the end, stopping at 0, and one beyond
// the end is cut to the length. With an unknown length negative positions are refused.
bool CCachedInputStream::OnSeek(int64_t nPosition)
{
    if (m_nChunkSize == 0)
        return false;
    if (m_nLength == -1) {
        if (nPosition < 0)
            return false;
    } else if (nPosition < 0) {
        nPosition = std::max<int64_t>(0, m_nLength + nPosition);
    } else if (nPosition > m_nLength) {
        nPosition = m_nLength;
    }
    FetchChunks(static_cast<uint64_t>(nPosition) / m_nChunkSize + 1);
    // True requires that the byte at the target has been fetched. Otherwise the stream stands
    // behind the last fetched byte and the result is false, also for a seek to exactly the length.
    if (m_nFetched > nPosition) {
        m_nPosition = nPosition;
        return true;
    }
    m_nPosition = m_nFetched;
    return false;
}

bool CCachedInputStream::OnSkip(uint64_t nCount)
{
    if (nCount == kSkipToEnd) {
        if (m_nLength == -1)
            return false;
        // Nothing is fetched here: a read at the known length returns 0 before it looks at any
        // chunk.
        m_nPosition = m_nLength;
        return true;
    }
    return OnSeek(AddCount(m_nPosition, nCount));
}

// --- CBufferedOutputStream -------------------------------------------------------------

CBufferedOutputStream::CBufferedOutputStream(IBasicStream<unsigned char>* pSink, bool bBigEndian,
                                             uint64_t nMinCapacity)
    : CFilter(pSink, nullptr), m_bBigEndian(bBigEndian)
{
    if (!IsValidObject(m_pSource.get()))
        return;
    // -1 means the buffer's place in the sink is not fixed yet: until the first flush or
    // successful seek it follows the sink's own position.
    m_nPosition = -1;
    // The caller's minimum can enlarge the buffer but not push it below what the sink prefers.
    uint64_t nCapacity = std::max(m_pSource->GetPreferredBufferSize(), nMinCapacity);
    if (nCapacity == 0)
        nCapacity = 1;
    m_pBuffer = AllocateBytes(nCapacity);
    m_nCapacity = nCapacity;
    m_pWrite = m_pBuffer;
    m_pBufferEnd = m_pBuffer + nCapacity;
}

CBufferedOutputStream::~CBufferedOutputStream()
{
    try {
        // Called directly rather than through OnFlush, since a virtual call made here no longer
        // reaches a derived class.
        FlushBuffer();
    } catch (...) {
        // A release must not fail; what could not be written is lost with the stream.
    }
    delete[] m_pBuffer;
}

bool CBufferedOutputStream::WriteCharSlow(int c)
{
    if (!m_pBuffer)
        return false;
    // The fill level is recorded before the flush, which writes up to the high-water mark.
    RaiseHighWater();
    // A flush that reports success need not have made room, so the pointer is tested again before
    // the byte is stored.
    if (!OnFlush() || m_pWrite == m_pBufferEnd)
        return false;
    *m_pWrite++ = static_cast<unsigned char>(c);
    return true;
}

// Guarantees room for at least one byte when it returns true; it flushes only if the buffer is
// full.
bool CBufferedOutputStream::MakeRoom()
{
    if (!IsObjectAddress(this) || !m_pBuffer)
        return false;
    if (m_pWrite != m_pBufferEnd)
        return true;
    RaiseHighWater();
    return OnFlush() && m_pWrite != m_pBufferEnd;
}

bool CBufferedOutputStream::WriteShort(uint16_t nValue)
{
    if (!IsObjectAddress(this))
        return false;
    // The value 0x1234 goes out as 12 34 in big-endian order and as 34 12 otherwise. A failed
    // first byte stops the second.
    if (m_bBigEndian)
        return WriteChar(nValue >> 8) && WriteChar(nValue & 0xFF);
    return WriteChar(nValue & 0xFF) && WriteChar(nValue >> 8);
}

bool CBufferedOutputStream::WriteLong(uint32_t nValue)
{
    if (!IsObjectAddress(this))
        return false;
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0 for big-endian order and 0, 8, 16, 24 for the other.
        int nShift = m_bBigEndian ? (3 - i) * 8 : i * 8;
        if (!WriteChar(static_cast<int>((nValue >> nShift) & 0xFF)))
            return false;
    }
    return true;
}

bool CBufferedOutputStream::WriteInt64(int64_t nValue)
{
    if (!IsObjectAddress(this))
        return false;
    // Shifting the unsigned copy keeps the two's complement bits: -2 in big-endian order is seven
    // bytes FF and then FE.
    uint64_t nBits = static_cast<uint64_t>(nValue);
    for (int i = 0; i < 8; ++i) {
        int nShift = m_bBigEndian ? (7 - i) * 8 : i * 8;
        if (!WriteChar(static_cast<int>((nBits >> nShift) & 0xFF)))
            return false;
    }
    return true;
}

// Copies up to the terminating zero, filling the buffer directly and letting WriteChar handle the
// byte that no longer fits. A null text succeeds and writes nothing.
bool CBufferedOutputStream::OnWriteString(char const* sz)
{
    if (!sz)
        return true;
    for (;;) {
        // Copied through a local pointer: a store of a byte may alias the member, which
        // would be read again for every byte.
        unsigned char* p = m_pWrite;
        unsigned char* const pEnd = m_pBufferEnd;
        while (*sz && p != pEnd)
            *p++ = static_cast<unsigned char>(*sz++);
        // The member must be up to date before WriteChar, which stores and flushes through it.
        m_pWrite = p;
        if (!*sz)
            return true;
        if (!WriteChar(static_cast<unsigned char>(*sz++)))
            return false;
    }
}

// Goes by the count n, so zero bytes inside the text are written like any others, unlike in
// OnWriteString.
bool CBufferedOutputStream::WriteTextSlow(char const* p, std::size_t n)
{
    // What fits goes in at once; the byte after it flushes the buffer as WriteChar does.
    while (n != 0) {
        auto const nRoom = static_cast<std::size_t>(m_pBufferEnd - m_pWrite);
        std::size_t const nTake = nRoom < n ? nRoom : n;
        if (nTake != 0) {
            std::memcpy(m_pWrite, p, nTake);
            m_pWrite += nTake;
            p += nTake;
            n -= nTake;
        }
        if (n == 0)
            break;
        if (!WriteChar(static_cast<unsigned char>(*p++)))
            return false;
        --n;
    }
    return true;
}

bool CBufferedOutputStream::OnWriteLine(char const* sz)
{
    return OnWriteString(sz) && WriteChar('\n');
}

bool CBufferedOutputStream::FormatString(char const* szTemplate, ...)
{
    if (!IsObjectAddress(this))
        return false;
    va_list args;
    va_start(args, szTemplate);
    // The result is held in a variable because va_end has to run before the function returns.
    bool bResult = OnFormatString(szTemplate, args);
    va_end(args);
    return bResult;
}

namespace {

bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

} // namespace

// A small formatter in the manner of printf with its own limits: one flag, of which only 0 has an
// effect, one length letter, and precision for floating-point numbers only. It also resolves
// backslash escapes in the template at run time.
bool CBufferedOutputStream::OnFormatString(char const* szTemplate, va_list args)
{
    if (!szTemplate)
        return true;
    va_list ap;
    // Works on a copy, so the caller's list is not advanced. Every way out of the loop leads to
    // the matching va_end below.
    va_copy(ap, args);
    auto writeText = [this](char const* p) {
        for (; *p; ++p)
            WriteChar(static_cast<unsigned char>(*p));
    };
    // Integer text in full (a number wider than its field is never cut), padded with
    // zeros to the width when asked, after a leading minus.
    auto writeNumber = [&](char const* pText, int nWidth, bool bZero) {
        int nLength = static_cast<int>(std::strlen(pText));
        bool bNegative = *pText == '-';
        // For -42 in a width of 6 this writes the minus, three zeros and 42, giving -00042.
        // Without the zero flag the width adds nothing.
        if (bZero && nWidth > nLength) {
            if (bNegative) {
                WriteChar('-');
                ++pText;
            }
            for (int i = nLength; i < nWidth; ++i)
                WriteChar('0');
        }
        writeText(pText);
    };

    char const* p = szTemplate;
    while (*p) {
        char c = *p++;
        if (c == '%') {
            if (*p == '\0')
                break;
            if (*p == '%') {
                WriteChar('%');
                ++p;
                continue;
            }
            bool bZero = false;
            // Takes a single flag. In "%-05d" the minus is the flag and 05 is read as a width of
            // 5, so no zeros are added.
            if (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') {
                bZero = *p == '0';
                ++p;
            }
            int nWidth = -1;
            if (IsDigit(*p)) {
                nWidth = 0;
                // The cap keeps a long run of digits from overflowing int.
                for (; IsDigit(*p); ++p)
                    nWidth = std::min(nWidth * 10 + (*p - '0'), 100000);
            }
            int nPrecision = -1;
            if (*p == '.') {
                ++p;
                // A point without digits means precision 0, while no point at all leaves -1.
                nPrecision = 0;
                for (; IsDigit(*p); ++p)
                    nPrecision = std::min(nPrecision * 10 + (*p - '0'), 100000);
            }
            bool bLong = false;
            if (*p == 'l' || *p == 'L' || *p == 'h') {
                bLong = *p != 'h';
                ++p;
            }
            char conv = *p;
            if (conv == '\0')
                break;
            ++p;
            // At 79 characters a padded floating-point number and its closing zero just fit the
            // 80-byte text below.
            int nFieldWidth = nWidth < 0 ? -1 : std::min(nWidth, 79);
            switch (conv) {
            case 'c':
            case 'C':
                WriteChar(va_arg(ap, int) & 0xFF);
                break;
            case 'd':
            case 'i': {
                // The argument has to be fetched with the type the caller passed, or the following
                // ones would be misread; a long is then cut to 32 bits.
                int32_t nValue = bLong ? static_cast<int32_t>(va_arg(ap, long)) : va_arg(ap, int);
                char text[24];
                writeNumber(ruv_ltoa(nValue, text, sizeof text, false), nFieldWidth, bZero);
                break;
            }
            case 'x':
            case 'X': {
                uint32_t nValue = bLong ? static_cast<uint32_t>(va_arg(ap, unsigned long)) : va_arg(ap, unsigned int);
                char text[24];
                writeNumber(ruv_ltoh(nValue, text, sizeof text, false), nFieldWidth, bZero);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G': {
                double dValue = va_arg(ap, double);
                char text[80];
                // If the conversion fails nothing is written, but the argument has been consumed,
                // so later ones still match their places.
                if (ruv_ftoa(text, sizeof text, nFieldWidth < 0 ? 0 : nFieldWidth, nPrecision, dValue))
                    writeText(text);
                break;
            }
            case 's': {
                char const* sz = va_arg(ap, char const*);
                // Strings are written in full: width and precision are parsed but not applied.
                writeText(sz ? sz : "(null)");
                break;
            }
            default:
                // An unknown letter still uses up one argument and is written back after a percent
                // sign, without its flag or width.
                if (bLong)
                    (void)va_arg(ap, long);
                else
                    (void)va_arg(ap, int);
                WriteChar('%');
                WriteChar(static_cast<unsigned char>(conv));
                break;
            }
        } else if (c == '\\') {
            char e = *p;
            if (e == '\0')
                break;
            if (IsDigit(e)) {
                unsigned nValue = 0;
                // The digits are read as octal, however many there are: 101 gives 65, the letter
                // A. The mask prevents overflow and does not touch the low byte that is written.
                for (; IsDigit(*p); ++p)
                    nValue = (nValue * 8 + static_cast<unsigned>(*p - '0')) & 0xFFFFFFu;
                WriteChar(static_cast<int>(nValue & 0xFF));
                continue;
            }
            ++p;
            switch (e) {
            case 'b': WriteChar(0x08); break;
            case 'f': WriteChar(0x0C); break;
            case 'n': WriteChar(0x0A); break;
            case 'r': WriteChar(0x0D); break;
            case 't': WriteChar(0x09); break;
            // Any other character stands for itself, so a doubled backslash writes one.
            default: WriteChar(static_cast<unsigned char>(e)); break;
            }
        } else {
            WriteChar(static_cast<unsigned char>(c));
        }
    }
    va_end(ap);
    return true;
}

bool CBufferedOutputStream::OnIsValid() const
{
    return m_pBuffer != nullptr;
}

bool CBufferedOutputStream::OnIsSeekable() const
{
    return IsObjectAddress(m_pSource.get()) && m_pSource->IsSeekable();
}

bool CBufferedOutputStream::OnIsFile() const
{
    return IsObjectAddress(m_pSource.get()) && m_pSource->IsFile();
}

char const* CBufferedOutputStream::OnGetFileName() const
{
    return IsObjectAddress(m_pSource.get()) ? m_pSource->GetFileName() : nullptr;
}

int64_t CBufferedOutputStream::GetBufferBase() const
{
    // The fixed base applies once there is one; before that the buffer is taken to start where the
    // sink stands, with a negative report counted as 0.
    if (m_nPosition != -1)
        return m_nPosition;
    if (!IsObjectAddress(m_pSource.get()))
        return 0;
    return std::max<int64_t>(0, m_pSource->Tell());
}

int64_t CBufferedOutputStream::OnTell() const
{
    return GetBufferBase() + (m_pWrite - m_pBuffer);
}

int64_t CBufferedOutputStream::OnGetLength() const
{
    // After a seek back, bytes behind the write pointer are still waiting. With base 1000, 300
    // bytes buffered and the pointer at 50, the length is at least 1300, not 1050.
    uint64_t nHighWater = std::max(m_nHighWater, static_cast<uint64_t>(m_pWrite - m_pBuffer));
    int64_t nSinkLength = IsObjectAddress(m_pSource.get()) ? m_pSource->GetLength() : 0;
    return std::max(nSinkLength, GetBufferBase() + static_cast<int64_t>(nHighWater));
}

uint64_t CBufferedOutputStream::OnRead(unsigned char*, uint64_t)
{
    RUV_LOG_ERROR("Reading from output stream.");
    return 0;
}

bool CBufferedOutputStream::OnFlush()
{
    return FlushBuffer();
}

// Writes everything up to the high-water mark, even if the write pointer has been moved back, and
// then starts an empty buffer. With nothing buffered it succeeds without touching the sink.
bool CBufferedOutputStream::FlushBuffer()
{
    RaiseHighWater();
    if (m_nHighWater == 0)
        return true;
    bool bHasSink = IsObjectAddress(m_pSource.get());
    if (m_nPosition == -1) {
        if (!bHasSink) {
            m_nPosition = 0;
            return false;
        }
        // From here on the base is fixed and the stream no longer follows the sink's own position.
        m_nPosition = std::max<int64_t>(0, m_pSource->Tell());
    }
    if (!bHasSink)
        return false;
    bool bSeekable = m_pSource->IsSeekable();
    if (bSeekable && !m_pSource->Seek(m_nPosition))
        return false;
    // On failure the buffer, mark and base stay as they were, so a later flush starts again with
    // the same bytes.
    if (!m_pSource->WriteAll(m_pBuffer, m_nHighWater))
        return false;
    // Over a seekable sink a flush keeps the stream's position even after a seek back
    // inside the buffer; the next flush seeks the sink there. A sink that cannot seek
    // stands after what it received.
    uint64_t nAdvance = bSeekable ? static_cast<uint64_t>(m_pWrite - m_pBuffer) : m_nHighWater;
    // With base 1000, 300 bytes written and the pointer at 50, the new base is 1050 over a
    // seekable sink and 1300 over any other.
    m_nPosition += static_cast<int64_t>(nAdvance);
    m_nHighWater = 0;
    m_pWrite = m_pBuffer;
    return true;
}

// Returns how many bytes the buffer accepted, which need not have reached the sink yet. The count
// is short when a flush fails.
uint64_t CBufferedOutputStream::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer || !m_pBuffer)
        return 0;
    uint64_t nDone = 0;
    while (nDone < nCount) {
        if (m_pWrite == m_pBufferEnd) {
            RaiseHighWater();
            if (m_nHighWater != 0 && !OnFlush())
                break;
            // Ends the loop when a flush succeeded without freeing room; otherwise it would spin
            // forever.
            if (m_pWrite == m_pBufferEnd)
                break;
        }
        uint64_t nTake = std::min(GetRoom(), nCount - nDone);
        std::memcpy(m_pWrite, pBuffer + nDone, nTake);
        m_pWrite += nTake;
        nDone += nTake;
    }
    return nDone;
}

bool CBufferedOutputStream::OnSeek(int64_t nPosition)
{
    if (nPosition < 0)
        return false;
    // Has to come before the pointer moves back, or the bytes behind it would be missing from the
    // next flush.
    RaiseHighWater();
    int64_t nOffset = nPosition - GetBufferBase();
    // Inside the buffer a seek may reach the end of the written bytes but not pass it, since the
    // gap would hold undefined bytes. The position must also leave room for one byte.
    if (nOffset >= 0 && static_cast<uint64_t>(nOffset) <= m_nHighWater && static_cast<uint64_t>(nOffset) < m_nCapacity) {
        // A position sought is a position known: the buffer no longer follows the sink.
        if (m_nPosition == -1)
            m_nPosition = nPosition - nOffset;
        m_pWrite = m_pBuffer + nOffset;
        return true;
    }
    if (!OnFlush())
        return false;
    if (IsObjectAddress(m_pSource.get()) && m_pSource->IsSeekable()) {
        // Only the base changes, as the flush has emptied the buffer; the sink itself is moved by
        // the next flush.
        m_nPosition = nPosition;
        return true;
    }
    return false;
}

bool CBufferedOutputStream::OnSkip(uint64_t nCount)
{
    if (nCount == kSkipToEnd) {
        int64_t nLength = OnGetLength();
        if (nLength == -1)
            return false;
        // Already at the end, so the flush can be spared.
        if (nLength == OnTell())
            return true;
        if (!OnFlush())
            return false;
        m_nPosition = nLength;
        return true;
    }
    return OnSeek(AddCount(OnTell(), nCount));
}

// --- CBufferedDecodeFilter -------------------------------------------------------------

CBufferedDecodeFilter::CBufferedDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext)
    : CDecodeFilter(nullptr, pErrorContext)
{
    if (IsValidObject(pSource)) {
        // The decoder reads through this buffer, while m_pSource keeps the plain stream behind it.
        m_pBufferedSource = new CBufferedInputStream(pSource, false, kDefaultBufferSize);
        m_pSource = pSource;
    }
}

CBufferedDecodeFilter::~CBufferedDecodeFilter()
{
    m_pBufferedSource = nullptr;
}

bool CBufferedDecodeFilter::OnIsValid() const
{
    return IsValidObject(m_pBufferedSource.get());
}

uint64_t CBufferedDecodeFilter::OnGetPreferredBufferSize() const
{
    return IsObjectAddress(m_pBufferedSource.get()) ? m_pBufferedSource->GetPreferredBufferSize() : 1;
}

bool CBufferedDecodeFilter::OnReset()
{
    // The end flag and the decoded position must go back together with the input, or decoding
    // would still count as finished.
    m_bEnd = false;
    m_nPosition = 0;
    return IsObjectAddress(m_pBufferedSource.get()) && m_pBufferedSource->Reset();
}

bool CBufferedDecodeFilter::OnSkip(uint64_t nCount)
{
    if (nCount != kSkipToEnd)
        return CDecodeFilter::OnSkip(nCount);
    // Decodes the remaining data first and then skips the rest of the underlying source. Both
    // steps run even if the first fails, and success needs both.
    bool bSynchronized = OnSynchronize();
    IBasicStream<unsigned char>* pUnderlying =
        IsObjectAddress(m_pBufferedSource.get()) ? m_pBufferedSource->GetSource() : nullptr;
    bool bSkipped = IsObjectAddress(pUnderlying) && pUnderlying->Skip(kSkipToEnd);
    return bSynchronized && bSkipped;
}

// Decodes byte by byte, throwing the output away, until the end flag is raised. False means the
// decoder delivered nothing more without having reached its end.
bool CBufferedDecodeFilter::OnSynchronize()
{
    if (m_bEnd)
        return true;
    unsigned char scratch;
    for (;;) {
        // A decoder may find its end marker in a read that yields nothing more: that
        // read sets the end flag and the data is then complete.
        if (OnRead(&scratch, 1) == 0)
            return m_bEnd;
        if (m_bEnd)
            return true;
    }
}

void CBufferedDecodeFilter::ReportDataError(uint32_t nCode)
{
    // Bad data counts as the end, so OnSynchronize returns at once instead of decoding further.
    m_bEnd = true;
    IErrorContext::ReportError(m_pErrorContext, new CError(nCode));
}

// Moves the input just behind the next byte equal to b, searching a whole window at a time. If the
// data ends without one, it returns false with all input consumed.
bool CBufferedDecodeFilter::SkipPastMarker(unsigned char b)
{
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return false;
    for (;;) {
        unsigned char const* const p = pInput->GetReadPointer();
        unsigned char const* const pEnd = pInput->GetWindowEnd();
        if (p == pEnd) {
            // A fill changes the window, so both pointers have to be fetched again before the
            // search goes on.
            if (!pInput->Fill())
                return false;
            continue;
        }
        auto const* pMarker = static_cast<unsigned char const*>(std::memchr(p, b, static_cast<size_t>(pEnd - p)));
        if (pMarker) {
            pInput->SetReadPointer(pMarker + 1);
            return true;
        }
        // Marks the window as used up, which makes the next round fill a new one.
        pInput->SetReadPointer(pEnd);
    }
}

// --- CBufferedEncodeFilter -------------------------------------------------------------

CBufferedEncodeFilter::CBufferedEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext)
    : CEncodeFilter(nullptr, pErrorContext)
{
    // An invalid target leaves the filter without a buffer, which OnIsValid reports.
    if (IsValidObject(pTarget))
        m_pBufferedTarget = new CBufferedOutputStream(pTarget, false);
}

CBufferedEncodeFilter::~CBufferedEncodeFilter()
{
    // If this was the last reference, the output stream's destructor writes out what is still
    // buffered.
    m_pBufferedTarget = nullptr;
}

bool CBufferedEncodeFilter::OnIsValid() const
{
    return IsValidObject(m_pBufferedTarget.get());
}

uint64_t CBufferedEncodeFilter::OnGetPreferredBufferSize() const
{
    return IsObjectAddress(m_pBufferedTarget.get()) ? m_pBufferedTarget->GetPreferredBufferSize() : 1;
}

} // namespace RUV
