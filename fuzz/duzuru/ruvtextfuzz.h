// Shared parts of the text and character-set fuzz targets: a memory source that
// delivers at most a given number of bytes per read, and a failure that stops the
// fuzzer at the first broken invariant.
#pragma once

#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace textfuzz {

using TBytes = std::vector<unsigned char>;

class CPieceSource : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CPieceSource(unsigned char const* pData, size_t nSize, uint64_t nPiece, uint64_t nPreferred = 8192)
        : m_pData(pData), m_nSize(nSize), m_nPiece(nPiece ? nPiece : 1), m_nPreferred(nPreferred)
    {
    }
    using RUV::CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_nSize); }
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        m_nPosition = nCount > m_nSize - m_nPosition ? m_nSize : m_nPosition + static_cast<size_t>(nCount);
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return m_nPreferred; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || m_nPosition >= m_nSize)
            return 0;
        uint64_t n = nCount < m_nPiece ? nCount : m_nPiece;
        if (n > m_nSize - m_nPosition)
            n = m_nSize - m_nPosition;
        std::memcpy(pBuffer, m_pData + m_nPosition, static_cast<size_t>(n));
        m_nPosition += static_cast<size_t>(n);
        return n;
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    unsigned char const* m_pData;
    size_t m_nSize;
    size_t m_nPosition = 0;
    uint64_t m_nPiece;
    uint64_t m_nPreferred;
};

// Everything a stream of units T delivers in reads of nChunk units, at most nLimit units.
template <class T>
std::vector<T> ReadUnits(RUV::IBasicStream<T>* pStream, uint64_t nChunk, size_t nLimit = 1u << 22)
{
    std::vector<T> out;
    std::vector<T> buffer(nChunk ? nChunk : 1);
    while (out.size() < nLimit) {
        uint64_t const n = pStream->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n > buffer.size())
            std::abort();
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

inline void Require(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

} // namespace textfuzz
