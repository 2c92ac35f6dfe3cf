// Character-set readers: read-only filters that decode UTF-8 bytes or UTF-16 units into
// 32-bit characters, and encode characters into UTF-8 bytes or UTF-16 units (both in
// native order; the byte-order readers put UTF-16 and UTF-32 into bytes).
//
// Decoders never stop at malformed input: every malformed sequence becomes U+FFFD and
// one report to the error context (0x80300041 for UTF-8, 0x80300042 for UTF-16); an
// incomplete sequence at the end of the source is reported and ends the stream.
// Encoders drop characters that have no encoding. The readers read their source only
// forward; the one way back is Reset.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvfilter.h>

#include <cstdint>

namespace RUV {

class IErrorContext;

// Elements read from the source and not yet converted wait in the pending buffer.
template <class T, class S>
class CCharsetReader : public CBasicFilter<T, S> {
protected:
    CCharsetReader(IBasicStream<S>* pSource, IErrorContext* pErrorContext)
        : CBasicFilter<T, S>(pSource), m_pErrorContext(pErrorContext)
    {
    }
    ~CCharsetReader() override;

    // -1, false, false, -1, false: the readers cannot tell lengths or positions.
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    // Half the source's preferred size (at least 1); 0 without a source.
    uint64_t OnGetPreferredBufferSize() const override;
    // The readers cannot be written.
    uint64_t OnWrite(T const* pBuffer, uint64_t nCount) override;

    // Reads one block from the source after the pending elements; the elements read.
    uint64_t FillPending();
    // Drops the nCount elements at the front of the pending buffer.
    void ConsumePending(uint64_t nCount) noexcept;
    S* Pending() noexcept { return m_pending.data(); }
    // Reports the code to the error context (logged as not reported without one).
    void Report(uint32_t nCode);

    IErrorContext* m_pErrorContext;
    CBuffer<S, false, 16 / sizeof(S)> m_pending;
    uint64_t m_nPending = 0;
};

// Reads encoded elements S and delivers characters.
template <class S>
class CCharsetDecodeReader : public CCharsetReader<wchar_t, S> {
protected:
    CCharsetDecodeReader(IBasicStream<S>* pSource, IErrorContext* pErrorContext)
        : CCharsetReader<wchar_t, S>(pSource, pErrorContext)
    {
    }
    ~CCharsetDecodeReader() override;

    // Resets the source; on success the pending elements are dropped.
    bool OnReset() override;
};

// Reads characters and delivers encoded elements T.
template <class T>
class CCharsetEncodeReader : public CCharsetReader<T, wchar_t> {
protected:
    CCharsetEncodeReader(IBasicStream<wchar_t>* pSource, IErrorContext* pErrorContext)
        : CCharsetReader<T, wchar_t>(pSource, pErrorContext)
    {
    }
    ~CCharsetEncodeReader() override;

    bool OnReset() override;
};

extern template class CCharsetReader<wchar_t, unsigned char>;
extern template class CCharsetReader<wchar_t, unsigned short>;
extern template class CCharsetReader<unsigned char, wchar_t>;
extern template class CCharsetReader<unsigned short, wchar_t>;
extern template class CCharsetDecodeReader<unsigned char>;
extern template class CCharsetDecodeReader<unsigned short>;
extern template class CCharsetEncodeReader<unsigned char>;
extern template class CCharsetEncodeReader<unsigned short>;

// UTF-8 bytes to characters. A byte-order mark is delivered as U+FEFF.
class CUtf8DecodeReader : public CCharsetDecodeReader<unsigned char> {
public:
    CUtf8DecodeReader(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext = nullptr)
        : CCharsetDecodeReader<unsigned char>(pSource, pErrorContext)
    {
    }

protected:
    ~CUtf8DecodeReader() override;
    uint64_t OnRead(wchar_t* pBuffer, uint64_t nCount) override;
};

// UTF-16 units in native order to characters.
class CUtf16DecodeReader : public CCharsetDecodeReader<unsigned short> {
public:
    CUtf16DecodeReader(IBasicStream<unsigned short>* pSource, IErrorContext* pErrorContext = nullptr)
        : CCharsetDecodeReader<unsigned short>(pSource, pErrorContext)
    {
    }

protected:
    ~CUtf16DecodeReader() override;
    uint64_t OnRead(wchar_t* pBuffer, uint64_t nCount) override;
};

// Characters to UTF-8 bytes. A read needs room for 4 bytes to be sure of progress: it
// delivers only whole characters.
class CUtf8EncodeReader : public CCharsetEncodeReader<unsigned char> {
public:
    CUtf8EncodeReader(IBasicStream<wchar_t>* pSource, IErrorContext* pErrorContext = nullptr)
        : CCharsetEncodeReader<unsigned char>(pSource, pErrorContext)
    {
    }

protected:
    ~CUtf8EncodeReader() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
};

// Characters to UTF-16 units in native order. A read needs room for 2 units.
class CUtf16EncodeReader : public CCharsetEncodeReader<unsigned short> {
public:
    CUtf16EncodeReader(IBasicStream<wchar_t>* pSource, IErrorContext* pErrorContext = nullptr)
        : CCharsetEncodeReader<unsigned short>(pSource, pErrorContext)
    {
    }

protected:
    ~CUtf16EncodeReader() override;
    uint64_t OnRead(unsigned short* pBuffer, uint64_t nCount) override;
};

} // namespace RUV
