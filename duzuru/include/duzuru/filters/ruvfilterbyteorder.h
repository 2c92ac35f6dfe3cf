// Byte-order readers: a decode reader reads 16-bit or 32-bit units from a byte source,
// an encode reader reads the bytes of a unit source, in little-endian (the host's own
// order) or big-endian order. Both are read-only; they are made through Create.
// Instantiated for T = unsigned short and T = wchar_t.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>

namespace RUV {

enum TByteOrder : int {
    eByteOrderLittleEndian = 1,
    eByteOrderBigEndian = 2,
};

template <class T>
class CByteOrderDecodeReader : public CBasicFilter<T, unsigned char> {
public:
    // A little-endian reader for order 1, a big-endian one for order 2, else empty.
    static CObjectPtr<CByteOrderDecodeReader> Create(TByteOrder order, IBasicStream<unsigned char>* pSource,
                                                     IErrorContext* pErrorContext);

protected:
    static constexpr uint64_t kUnit = sizeof(T);

    CByteOrderDecodeReader(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext)
        : CBasicFilter<T, unsigned char>(pSource), m_pErrorContext(pErrorContext)
    {
    }
    ~CByteOrderDecodeReader() override = default;

    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnWrite(T const* pBuffer, uint64_t nCount) override;

    // Reads whole units into pBuffer (the carried bytes first) and keeps the bytes of an
    // incomplete unit; bReverse turns every unit's bytes around.
    uint64_t ReadUnits(T* pBuffer, uint64_t nCount, bool bReverse);

    IErrorContext* m_pErrorContext;
    unsigned char m_carried[8] = {};
    uint64_t m_nCarried = 0;
};

// Little-endian: the bytes are taken as they lie.
template <class T>
class CByteOrderDecodeReaderNative : public CByteOrderDecodeReader<T> {
protected:
    friend class CByteOrderDecodeReader<T>;
    using CByteOrderDecodeReader<T>::CByteOrderDecodeReader;

    uint64_t OnRead(T* pBuffer, uint64_t nCount) override;
};

// The byte order Order (2: big-endian, every unit's bytes reversed).
template <class T, int Order>
class CByteOrderDecodeReaderImpl : public CByteOrderDecodeReader<T> {
protected:
    friend class CByteOrderDecodeReader<T>;
    using CByteOrderDecodeReader<T>::CByteOrderDecodeReader;

    uint64_t OnRead(T* pBuffer, uint64_t nCount) override;
};

template <class T>
class CByteOrderEncodeReader : public CBasicFilter<unsigned char, T> {
public:
    static CObjectPtr<CByteOrderEncodeReader> Create(TByteOrder order, IBasicStream<T>* pSource,
                                                     IErrorContext* pErrorContext);

protected:
    static constexpr uint64_t kUnit = sizeof(T);

    CByteOrderEncodeReader(IBasicStream<T>* pSource, IErrorContext* pErrorContext)
        : CBasicFilter<unsigned char, T>(pSource), m_pErrorContext(pErrorContext)
    {
    }
    ~CByteOrderEncodeReader() override = default;

    int64_t OnGetLength() const override;
    // False: the unit source is read forward only.
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

    // Reads whole units' bytes into pBuffer; bReverse turns every unit's bytes around.
    uint64_t ReadBytes(unsigned char* pBuffer, uint64_t nCount, bool bReverse);

    IErrorContext* m_pErrorContext;
};

template <class T>
class CByteOrderEncodeReaderNative : public CByteOrderEncodeReader<T> {
protected:
    friend class CByteOrderEncodeReader<T>;
    using CByteOrderEncodeReader<T>::CByteOrderEncodeReader;

    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
};

template <class T, int Order>
class CByteOrderEncodeReaderImpl : public CByteOrderEncodeReader<T> {
public:
    // Stores one unit at pBytes in the byte order Order (1: as in memory, 2: reversed).
    static void WriteElement(T unit, unsigned char* pBytes) noexcept;

protected:
    friend class CByteOrderEncodeReader<T>;
    using CByteOrderEncodeReader<T>::CByteOrderEncodeReader;

    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
};

extern template class CByteOrderDecodeReader<unsigned short>;
extern template class CByteOrderDecodeReader<wchar_t>;
extern template class CByteOrderDecodeReaderNative<unsigned short>;
extern template class CByteOrderDecodeReaderNative<wchar_t>;
extern template class CByteOrderDecodeReaderImpl<unsigned short, 2>;
extern template class CByteOrderDecodeReaderImpl<wchar_t, 2>;
extern template class CByteOrderEncodeReader<unsigned short>;
extern template class CByteOrderEncodeReader<wchar_t>;
extern template class CByteOrderEncodeReaderNative<unsigned short>;
extern template class CByteOrderEncodeReaderNative<wchar_t>;
extern template class CByteOrderEncodeReaderImpl<unsigned short, 1>;
extern template class CByteOrderEncodeReaderImpl<wchar_t, 1>;
extern template class CByteOrderEncodeReaderImpl<unsigned short, 2>;
extern template class CByteOrderEncodeReaderImpl<wchar_t, 2>;

} // namespace RUV
