// Helpers shared by the unit tests that read through the stream interface: a byte source
// served in pieces of a chosen size, with or without seeking and a known length,
// optionally failing at a position, and a reader of everything a stream delivers.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vorlex_test {

// Bytes served from memory, at most nPiece bytes a read.
class CPieceStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // nPiece: the most bytes one read delivers. nFailAt: reads that reach this offset
    // fail (-1, with nFailCode as the thread's last error); -1 for never.
    explicit CPieceStream(std::vector<unsigned char> data, uint64_t nPiece = UINT64_MAX, bool bSeekable = true,
                          bool bKnownLength = true, int64_t nFailAt = -1, uint32_t nFailCode = 0x80300001)
        : m_data(std::move(data)), m_nPiece(nPiece), m_bSeekable(bSeekable), m_bKnownLength(bKnownLength),
          m_nFailAt(nFailAt), m_nFailCode(nFailCode)
    {
    }

    using CObject::IsValid;

    uint64_t m_nPreferred = 8192;
    int m_nResets = 0;
    int m_nReads = 0;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return m_bKnownLength ? static_cast<int64_t>(m_data.size()) : -1; }
    bool OnIsSeekable() const override { return m_bSeekable; }
    bool OnReset() override
    {
        ++m_nResets;
        m_nPos = 0;
        return true;
    }
    bool OnSkip(uint64_t n) override
    {
        if (n == kSkipToEnd || n > m_data.size() - m_nPos)
            m_nPos = m_data.size();
        else
            m_nPos += n;
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPos); }
    bool OnSeek(int64_t p) override
    {
        if (!m_bSeekable || p < 0)
            return false;
        m_nPos = std::min<uint64_t>(static_cast<uint64_t>(p), m_data.size());
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return m_nPreferred; }
    int64_t OnRead2(unsigned char* p, uint64_t n) override
    {
        ++m_nReads;
        if (!p || n == 0)
            return 0;
        if (m_nFailAt >= 0 && m_nPos >= static_cast<uint64_t>(m_nFailAt)) {
            RUV::IError::s_lastError.Replace(new RUV::CError(m_nFailCode));
            return -1;
        }
        uint64_t k = std::min({n, m_nPiece, static_cast<uint64_t>(m_data.size() - m_nPos)});
        if (m_nFailAt >= 0)
            k = std::min<uint64_t>(k, static_cast<uint64_t>(m_nFailAt) - m_nPos);
        if (k)
            std::memcpy(p, m_data.data() + m_nPos, k);
        m_nPos += k;
        return static_cast<int64_t>(k);
    }
    uint64_t OnRead(unsigned char* p, uint64_t n) override
    {
        int64_t r = OnRead2(p, n);
        return r < 0 ? 0 : static_cast<uint64_t>(r);
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    std::vector<unsigned char> m_data;
    uint64_t m_nPos = 0;
    uint64_t m_nPiece;
    bool m_bSeekable;
    bool m_bKnownLength;
    int64_t m_nFailAt;
    uint32_t m_nFailCode;
};

// Everything a byte stream delivers from its position, read in pieces of nPiece bytes.
inline std::vector<unsigned char> ReadAllBytes(RUV::IBasicStream<unsigned char>* pStream, uint64_t nPiece = 4096)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(nPiece);
    for (;;) {
        uint64_t const n = pStream->Read(buffer.data(), nPiece);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

} // namespace vorlex_test
