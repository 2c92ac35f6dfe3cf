#include <duzuru/filters/ruvfilterflate.h>

#include <duzuru/core/ruvlog.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace RUV {

namespace {

// Block buffers follow the neighbour's preferred size, bounded so that a stream that
// prefers huge pieces does not make the filter hold its whole data.
constexpr uint64_t kMaxBlockSize = 64 * 1024;
// zlib counts in 32 bits; larger requests are served in pieces of this size.
constexpr uint64_t kMaxRequest = uint64_t{1} << 30;

uint64_t BlockSize(uint64_t nPreferred)
{
    return std::clamp<uint64_t>(nPreferred, 1, kMaxBlockSize);
}

void Report(IErrorContext* pContext, int nResult)
{
    IErrorContext::ReportError(pContext, new CFlateError(nResult));
}

// For destructors, which must not throw even when the report runs out of memory.
void ReportQuietly(IErrorContext* pContext, int nResult) noexcept
{
    try {
        Report(pContext, nResult);
    } catch (CError* pError) {
        if (pError != CError::GetMemoryAllocateError())
            delete pError;
    } catch (...) {
    }
}

z_stream* NewStream()
{
    auto* pStream = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
    if (!pStream)
        ThrowMemoryAllocateError();
    return pStream;
}

// A compressor's state is about 400 KB (window, hash chains and the symbol buffer), and
// zlib clears its hash table at every start. Writers that compress many small streams
// in turn (object streams, content streams) would allocate, fault in and clear all of
// it each time; each thread therefore keeps the state of its last finished compressor,
// and the next compressor of the same form starts from it with deflateReset (and
// deflateParams for another level, before any data), which gives the same output as a
// new state.
class CDeflateCache {
public:
    CDeflateCache() = default;
    CDeflateCache(CDeflateCache const&) = delete;
    CDeflateCache& operator=(CDeflateCache const&) = delete;
    ~CDeflateCache()
    {
        Drop();
        // Compressors finishing later in the thread's exit end their own state.
        m_bClosed = true;
    }

    // A state reset for the form and level, or null (nothing kept, or another form).
    z_stream* Take(bool bRaw, int iLevel, int iMemLevel) noexcept
    {
        z_stream* const pStream = m_pStream;
        if (!pStream || m_bRaw != bRaw || m_iMemLevel != iMemLevel)
            return nullptr;
        m_pStream = nullptr;
        if (deflateReset(pStream) != Z_OK ||
            (m_iLevel != iLevel && deflateParams(pStream, iLevel, Z_DEFAULT_STRATEGY) != Z_OK)) {
            End(pStream);
            return nullptr;
        }
        return pStream;
    }

    // Keeps the state of a compressor that finished its data, in place of any kept before.
    void Give(z_stream* pStream, bool bRaw, int iLevel, int iMemLevel) noexcept
    {
        Drop();
        if (m_bClosed) {
            End(pStream);
            return;
        }
        m_pStream = pStream;
        m_bRaw = bRaw;
        m_iLevel = iLevel;
        m_iMemLevel = iMemLevel;
    }

private:
    static void End(z_stream* pStream) noexcept
    {
        deflateEnd(pStream);
        std::free(pStream);
    }
    void Drop() noexcept
    {
        if (m_pStream)
            End(m_pStream);
        m_pStream = nullptr;
    }

    z_stream* m_pStream = nullptr;
    bool m_bRaw = false;
    int m_iLevel = Z_DEFAULT_COMPRESSION;
    int m_iMemLevel = 9;
    bool m_bClosed = false;
};

thread_local CDeflateCache t_deflateCache;

} // namespace

CFlateError::~CFlateError() = default;

CFlateError* CFlateError::Clone() const
{
    return new CFlateError(*this);
}

// ---------------------------------------------------------------------------
// Decoder

CFlateDecodeFilter::CFlateDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext, bool bRaw)
    : CDecodeFilter(pSource, pErrorContext)
{
    if (!IsValidObject(pSource))
        return;
    m_bHasSource = true;
    m_bRaw = bRaw;
    m_nInputSize = BlockSize(pSource->GetPreferredBufferSize());
    Start();
}

CFlateDecodeFilter::~CFlateDecodeFilter()
{
    Release();
}

bool CFlateDecodeFilter::Start()
{
    m_pInput = static_cast<unsigned char*>(std::malloc(m_nInputSize));
    if (!m_pInput)
        ThrowMemoryAllocateError();
    try {
        m_pStream = NewStream();
    } catch (...) {
        std::free(m_pInput);
        m_pInput = nullptr;
        throw;
    }
    m_nStatus = inflateInit2(m_pStream, m_bRaw ? -MAX_WBITS : MAX_WBITS);
    if (m_nStatus < 0) {
        // A failed start leaves no zlib state to end.
        std::free(m_pStream);
        m_pStream = nullptr;
        std::free(m_pInput);
        m_pInput = nullptr;
        m_bEnd = true;
        Report(m_pErrorContext, m_nStatus);
        return false;
    }
    return true;
}

void CFlateDecodeFilter::Release() noexcept
{
    if (m_pStream) {
        inflateEnd(m_pStream);
        std::free(m_pStream);
        m_pStream = nullptr;
    }
    std::free(m_pInput);
    m_pInput = nullptr;
}

bool CFlateDecodeFilter::OnIsValid() const
{
    return m_bHasSource && m_nStatus >= 0;
}

uint64_t CFlateDecodeFilter::OnGetPreferredBufferSize() const
{
    return 8192;
}

bool CFlateDecodeFilter::OnReset()
{
    if (m_pStream && m_pStream->next_in) {
        m_pStream->next_in = nullptr;
        m_pStream->avail_in = 0;
        // With the window bits again: a search for a flush point before the header
        // was read switches zlib to raw data, and a plain reset would keep that.
        m_nStatus = inflateReset2(m_pStream, m_bRaw ? -MAX_WBITS : MAX_WBITS);
        if (m_nStatus != Z_OK) {
            m_bEnd = true;
            Report(m_pErrorContext, m_nStatus);
            return false;
        }
    } else if (!m_pStream) {
        // Freed at the end of the data; the next read starts zlib afresh.
        m_nStatus = Z_OK;
    }
    m_nLastSourceResult = 0;
    m_bSourceEnd = false;
    m_bSyncing = false;
    return CDecodeFilter::OnReset();
}

bool CFlateDecodeFilter::OnSynchronize()
{
    if (m_bEnd)
        return true;
    unsigned char scratch[4096];
    for (;;) {
        uint64_t const nRead = OnRead(scratch, sizeof scratch);
        if (m_bEnd)
            return true;
        if (nRead == 0)
            return false;
    }
}

uint64_t CFlateDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int64_t const nRead = OnRead2(pBuffer, nCount);
    return nRead < 0 ? 0 : static_cast<uint64_t>(nRead);
}

int64_t CFlateDecodeFilter::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    if (!m_pStream) {
        if (!m_bHasSource) {
            m_nLastSourceResult = -1;
            return -1;
        }
        if (m_bEnd || !Start())
            return 0;
    }
    if (m_bEnd) {
        // Ended by a skip that found no more data.
        Release();
        return 0;
    }
    z_stream* const z = m_pStream;
    uInt const nAsk = static_cast<uInt>(std::min(nCount, kMaxRequest));
    z->next_out = pBuffer;
    z->avail_out = nAsk;

    for (;;) {
        if (z->avail_in == 0 && !m_bSourceEnd) {
            int64_t const nGot = m_pSource.get()->Read2(m_pInput, m_nInputSize);
            m_nLastSourceResult = nGot;
            if (nGot < 0) {
                // Bytes already decoded in this call are delivered; the failure shows
                // at the next read, which asks the source again.
                if (z->avail_out == nAsk)
                    return -1;
                break;
            }
            if (nGot == 0) {
                m_bSourceEnd = true;
            } else {
                z->next_in = m_pInput;
                z->avail_in = static_cast<uInt>(std::min<uint64_t>(static_cast<uint64_t>(nGot), m_nInputSize));
            }
        }
        if (z->avail_out == 0)
            break;

        if (m_bSyncing) {
            if (z->avail_in == 0) {
                // No flush point up to the end of the data.
                Report(m_pErrorContext, Z_DATA_ERROR);
                m_bEnd = true;
                break;
            }
            // Searches on in the new input; the pattern may span two blocks.
            if (inflateSync(z) != Z_OK)
                continue;
            m_bSyncing = false;
            m_nStatus = Z_OK;
        }

        // Also called without input once the source has ended: zlib may still hold
        // decoded bytes (a pending match, the end of the last block).
        m_nStatus = inflate(z, Z_SYNC_FLUSH);
        if (m_nStatus == Z_STREAM_END) {
            m_bEnd = true;
            break;
        }
        if (m_nStatus == Z_DATA_ERROR) {
            // The search goes on through the following input, so that where the
            // source's blocks end does not decide whether the flush point is found.
            m_nStatus = inflateSync(z);
            if (m_nStatus != Z_OK)
                m_bSyncing = true;
            continue;
        }
        if (m_bSourceEnd && z->avail_in == 0 && (m_nStatus == Z_BUF_ERROR || (m_nStatus == Z_OK && z->avail_out > 0))) {
            // Truncated: everything zlib could produce has been delivered.
            m_nStatus = Z_OK;
            m_bEnd = true;
            break;
        }
        if (m_nStatus < 0) {
            Report(m_pErrorContext, m_nStatus);
            m_bEnd = true;
            break;
        }
        if (m_nStatus > 0) {
            // Z_NEED_DICT: a preset dictionary is not available.
            m_bEnd = true;
            break;
        }
    }

    uint64_t const nProduced = nAsk - z->avail_out;
    m_nPosition += static_cast<int64_t>(nProduced);
    // Nothing more comes out before a reset: the state and the input block go now
    // rather than with the filter.
    if (m_bEnd)
        Release();
    return static_cast<int64_t>(nProduced);
}

// ---------------------------------------------------------------------------
// Encoder

CFlateEncodeFilter::CFlateEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext, bool bRaw,
                                       bool bFast)
    : CFlateEncodeFilter(pTarget, pErrorContext, bRaw, bFast ? 1 : kDefaultLevel)
{
}

CFlateEncodeFilter::CFlateEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext, bool bRaw,
                                       int iLevel, int64_t nSizeHint)
    : CEncodeFilter(pTarget, pErrorContext)
{
    if (iLevel < 1 || iLevel > 9)
        iLevel = Z_DEFAULT_COMPRESSION;
    // Short data: zlib clears the whole hash table at every start, 128 KB at memory level
    // 9, far more work than compressing a few kilobytes; at level 4 it is 4 KB, and short
    // data compresses as well.
    int const iMemLevel = nSizeHint >= 0 && nSizeHint <= kShortData ? 4 : 9;
    m_iMemLevel = iMemLevel;
    if (!IsValidObject(pTarget)) {
        m_pStream = NewStream();
        return;
    }
    m_bRaw = bRaw;
    m_iLevel = iLevel;
    m_bInitialized = true;
    m_pStream = t_deflateCache.Take(bRaw, iLevel, iMemLevel);
    if (m_pStream) {
        m_nStatus = Z_OK;
    } else {
        m_pStream = NewStream();
        m_nStatus = deflateInit2(m_pStream, iLevel, Z_DEFLATED, bRaw ? -MAX_WBITS : MAX_WBITS,
                                 iMemLevel, Z_DEFAULT_STRATEGY);
    }
    if (m_nStatus < 0)
        Report(m_pErrorContext, m_nStatus);
    m_nOutputSize = BlockSize(pTarget->GetPreferredBufferSize());
    m_pOutput = static_cast<unsigned char*>(std::malloc(m_nOutputSize));
    if (!m_pOutput) {
        deflateEnd(m_pStream);
        std::free(m_pStream);
        m_pStream = nullptr;
        ThrowMemoryAllocateError();
    }
    m_pStream->next_out = m_pOutput;
    m_pStream->avail_out = static_cast<uInt>(m_nOutputSize);
    m_pPending = m_pOutput;
}

CFlateEncodeFilter::~CFlateEncodeFilter()
{
    if (m_bInitialized)
        Finish();
    std::free(m_pStream);
    std::free(m_pOutput);
}

bool CFlateEncodeFilter::OnIsValid() const
{
    return m_bInitialized && m_nStatus >= 0;
}

bool CFlateEncodeFilter::FlushOutput()
{
    z_stream* const z = m_pStream;
    while (m_pPending < z->next_out) {
        uint64_t const nWaiting = static_cast<uint64_t>(z->next_out - m_pPending);
        uint64_t const nWritten = m_pSource.get()->Write(m_pPending, nWaiting);
        if (nWritten == 0)
            return false;
        m_pPending += std::min(nWritten, nWaiting);
    }
    z->next_out = m_pOutput;
    z->avail_out = static_cast<uInt>(m_nOutputSize);
    m_pPending = m_pOutput;
    return true;
}

uint64_t CFlateEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer || !m_bInitialized)
        return 0;
    z_stream* const z = m_pStream;
    uint64_t nTaken = 0;
    bool bStop = false;
    while (nTaken < nCount && !bStop) {
        uInt const nChunk = static_cast<uInt>(std::min(nCount - nTaken, kMaxRequest));
        z->next_in = const_cast<Bytef*>(pBuffer + nTaken);
        z->avail_in = nChunk;
        while (z->avail_in != 0) {
            if (z->avail_out == 0 && !FlushOutput()) {
                bStop = true;
                break;
            }
            m_nStatus = deflate(z, Z_NO_FLUSH);
            if (m_nStatus < 0) {
                Report(m_pErrorContext, m_nStatus);
                bStop = true;
                break;
            }
        }
        nTaken += nChunk - z->avail_in;
    }
    // zlib keeps no pointer into the caller's buffer.
    z->next_in = nullptr;
    z->avail_in = 0;
    m_nPosition += static_cast<int64_t>(nTaken);
    return nTaken;
}

void CFlateEncodeFilter::Finish()
{
    z_stream* const z = m_pStream;
    z->next_in = nullptr;
    z->avail_in = 0;
    bool bFinished = false;
    try {
        for (;;) {
            if (z->avail_out == 0 && !FlushOutput())
                break;
            m_nStatus = deflate(z, Z_FINISH);
            if (m_nStatus < 0) {
                ReportQuietly(m_pErrorContext, m_nStatus);
                break;
            }
            if (m_nStatus == Z_STREAM_END) {
                bFinished = true;
                break;
            }
        }
        if (z->next_out > m_pPending)
            FlushOutput();
    } catch (CError* pError) {
        if (pError != CError::GetMemoryAllocateError())
            delete pError;
        ReportQuietly(m_pErrorContext, Z_STREAM_ERROR);
    } catch (...) {
        ReportQuietly(m_pErrorContext, Z_STREAM_ERROR);
    }
    if (bFinished) {
        // Complete: deflateEnd would find nothing to report, and the state serves the
        // next compressor of this thread.
        t_deflateCache.Give(z, m_bRaw, m_iLevel, m_iMemLevel);
        m_pStream = nullptr;
        return;
    }
    m_nStatus = deflateEnd(z);
    if (m_nStatus < 0)
        ReportQuietly(m_pErrorContext, m_nStatus);
}

} // namespace RUV
