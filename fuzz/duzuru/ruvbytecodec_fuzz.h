// The shared body of the byte-at-a-time codec fuzz targets: decodes arbitrary bytes in
// two read sizes over two input window sizes and requires the same result, then
// round-trips the bytes through the encoder and requires them back.
//
// Input: one mode byte (the low four bits pick the read size, the high four the window
// of the buffered input), then the data.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace codecfuzz {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// A memory source whose preferred size sets the window of the buffered input above it.
class CWindowSource : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CWindowSource(unsigned char const* pData, size_t nSize, uint64_t nWindow)
        : m_pData(pData), m_nSize(nSize), m_nWindow(nWindow)
    {
    }
    using RUV::CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_nSize); }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        m_nPosition = nCount > m_nSize - m_nPosition ? m_nSize : m_nPosition + nCount;
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t nPosition) override
    {
        if (nPosition < 0)
            return false;
        m_nPosition = static_cast<uint64_t>(nPosition) > m_nSize ? m_nSize : static_cast<size_t>(nPosition);
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return m_nWindow; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || m_nPosition >= m_nSize)
            return 0;
        size_t const n = nCount < m_nSize - m_nPosition ? static_cast<size_t>(nCount) : m_nSize - m_nPosition;
        std::memcpy(pBuffer, m_pData + m_nPosition, n);
        m_nPosition += n;
        return n;
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    unsigned char const* m_pData;
    size_t m_nSize;
    size_t m_nPosition = 0;
    uint64_t m_nWindow;
};

inline TBytes ReadAll(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk)
{
    TBytes out;
    TBytes buffer(nChunk);
    for (;;) {
        uint64_t const n = pStream->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

template <class TMakeDecoder, class TMakeEncoder>
int Run(uint8_t const* data, size_t size, TMakeDecoder makeDecoder, TMakeEncoder makeEncoder)
{
    if (size < 1)
        return 0;
    static uint64_t const chunks[16] = {1, 2, 3, 4, 5, 7, 8, 13, 64, 100, 255, 1000, 4096, 8191, 8192, 65536};
    static uint64_t const windows[16] = {1, 2, 3, 5, 7, 16, 100, 8192, 1, 3, 8192, 4096, 9, 8192, 2, 8192};
    uint64_t const nChunk = chunks[data[0] & 15];
    uint64_t const nWindow = windows[data[0] >> 4];
    ++data;
    --size;

    TStreamPtr source(new CWindowSource(data, size, nWindow));
    TStreamPtr decoder(makeDecoder(source.get()));
    TBytes const first = ReadAll(decoder.get(), nChunk);
    // The same bytes again after a reset, in another read size over another window.
    if (!decoder->Reset())
        std::abort();
    if (ReadAll(decoder.get(), nChunk == 1 ? 4096 : 1) != first)
        std::abort();
    TStreamPtr other(new CWindowSource(data, size, nWindow == 8192 ? 1 : 8192));
    TStreamPtr otherDecoder(makeDecoder(other.get()));
    if (ReadAll(otherDecoder.get(), 8192) != first)
        std::abort();

    // Round trip of the raw bytes, written in chunks of the read size.
    TStreamPtr encoded(new RUV::CMemoryStream());
    {
        TStreamPtr encoder(makeEncoder(encoded.get()));
        for (size_t i = 0; i < size; i += nChunk) {
            uint64_t const n = nChunk < size - i ? nChunk : size - i;
            if (encoder->Write(data + i, n) != n)
                std::abort();
        }
    }
    encoded->Reset();
    TStreamPtr roundDecoder(makeDecoder(encoded.get()));
    TBytes const back = ReadAll(roundDecoder.get(), nChunk);
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}

} // namespace codecfuzz
