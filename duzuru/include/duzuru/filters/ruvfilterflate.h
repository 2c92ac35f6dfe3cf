// Deflate compression through the stream interface, over zlib, in the zlib format
// (RFC 1950: header, deflate data, Adler-32 trailer) or as raw deflate (RFC 1951).
//
// Both filters move blocks between the stream and zlib through block buffers of their
// own; neither holds more than one block of its input. Malformed data is reported to the
// error context given at construction as a CFlateError whose code carries zlib's result.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvfilter.h>

#include <cstdint>

// zlib's stream record; zlib.h stays out of this header.
struct z_stream_s;

namespace RUV {

// An error of zlib: 0x8A110000 combined with zlib's (negative) result masked to 15 bits,
// so Z_DATA_ERROR (-3) gives 0x8A117FFD. No properties.
class CFlateError : public CError {
public:
    explicit CFlateError(int nZlibResult) noexcept : CError(MakeCode(nZlibResult)) {}
    CFlateError(CFlateError const& other) : CError(other) {}
    ~CFlateError() override;

    CFlateError* Clone() const override;

    static constexpr TPDFErrorCode MakeCode(int nZlibResult)
    {
        return 0x8A110000u | (static_cast<TPDFErrorCode>(nZlibResult) & 0x7FFFu);
    }
};

// Decompresses the deflate data of its source. Reads the source in blocks of the
// source's preferred size. Truncated data ends without a report; data after the end of
// the compressed data is ignored; after damaged data decoding resumes silently at the
// next full flush point, and when there is none the damage is reported (0x8A117FFD).
// Once the data has ended (its end, the end of the source, a reported error) the zlib
// state and the input block are freed: a decoded stream kept for later use holds only
// the filter. A read after Reset makes them again.
class CFlateDecodeFilter : public CDecodeFilter {
public:
    // bRaw: raw deflate data instead of the zlib format. The error context may be null.
    CFlateDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext, bool bRaw);
    ~CFlateDecodeFilter() override;

protected:
    // False without a source and after zlib reported an error.
    bool OnIsValid() const override;
    // Restarts zlib (on the next read when its state was freed) and the source.
    bool OnReset() override;
    // 8192.
    uint64_t OnGetPreferredBufferSize() const override;
    // Decodes to the end of the compressed data; false when the data stops first.
    bool OnSynchronize() override;
    // OnRead2 with -1 turned into 0.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // Bytes decoded; 0 at the end; -1 when the source fails before any byte came.
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Makes the input block and the zlib state; false (reported, at the end) when zlib
    // cannot start.
    bool Start();
    // Frees the zlib state and the input block.
    void Release() noexcept;

    unsigned char* m_pInput = nullptr;
    uint64_t m_nInputSize = 0;
    // The count of the last read of the source; -1 when it failed or is missing.
    int64_t m_nLastSourceResult = 0;
    z_stream_s* m_pStream = nullptr;
    // zlib's last result.
    int m_nStatus = 0;
    // The source delivered its last byte; zlib may still hold output.
    bool m_bSourceEnd = false;
    // Looking for a full flush point after damaged data.
    bool m_bSyncing = false;
    bool m_bRaw = false;
    // There is a source: a missing state is made again by the next read after a reset.
    bool m_bHasSource = false;
};

// Compresses what is written into it and writes the compressed bytes to its target in
// whole buffers of the target's preferred size. Releasing the last reference finishes
// the compressed data (end block and, in the zlib format, the trailer). A compressor
// that finished its data leaves its zlib state to the next one of its thread.
class CFlateEncodeFilter : public CEncodeFilter {
public:
    // zlib's default level (6).
    static constexpr int kDefaultLevel = -1;

    // bRaw: raw deflate instead of the zlib format. bFast: level 1 instead of zlib's
    // default level.
    CFlateEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext, bool bRaw, bool bFast);
    // Data of at most this many bytes count as short.
    static constexpr int64_t kShortData = 8192;

    // iLevel: zlib's level, 1 (fastest) to 9 (smallest); anything else gives the default.
    // nSizeHint: the number of bytes to be written when known (else -1); short data is
    // compressed with smaller tables, which give other (as small) output.
    CFlateEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext, bool bRaw, int iLevel,
                       int64_t nSizeHint = -1);
    ~CFlateEncodeFilter() override;

protected:
    // False without a target and after zlib reported an error.
    bool OnIsValid() const override;
    // Takes the bytes zlib accepted; stops when the target takes nothing more.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    // Writes the compressed bytes waiting in the output buffer; false when the target
    // takes nothing more (what is left stays waiting).
    bool FlushOutput();
    void Finish();

    z_stream_s* m_pStream = nullptr;
    unsigned char* m_pOutput = nullptr;
    uint64_t m_nOutputSize = 0;
    // The first byte of the output buffer not yet written to the target.
    unsigned char* m_pPending = nullptr;
    int m_nStatus = 0;
    // deflateInit2 was called (there was a target).
    bool m_bInitialized = false;
    // The form and level, for handing the finished state on.
    bool m_bRaw = false;
    int m_iLevel = kDefaultLevel;
    int m_iMemLevel = 9;
};

} // namespace RUV
