// Helpers of the filter and buffered-stream tests: a scripted byte stream that records
// what it is asked, and an error context that records the codes reported to it.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "ruvtest_common.h"
#include "vorlex_test_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace filtertest {

using TBytes = std::vector<unsigned char>;
using TByteStream = RUV::IBasicStream<unsigned char>;

using ruvtest::Bytes;
using ruvtest::RandomBytes;

// A byte stream over a vector: readable and writable, seekable or forward-only, of
// known or unknown length, with a chosen preferred size and a cap on each read.
class CScriptStream : public RUV::CObject, public TByteStream {
public:
    explicit CScriptStream(TBytes data = {}, uint64_t nPreferred = 8192) : m_data(std::move(data)), m_nPreferred(nPreferred)
    {
    }
    using RUV::CObject::IsValid;

    TBytes m_data;
    uint64_t m_nPosition = 0;
    uint64_t m_nPreferred;
    bool m_bValid = true;
    bool m_bSeekable = true;
    bool m_bKnownLength = true;
    bool m_bFailWrites = false;
    uint64_t m_nMaxRead = UINT64_MAX;
    char const* m_szFileName = nullptr;

    int m_nReads = 0;
    int m_nSeeks = 0;
    int m_nResets = 0;
    std::vector<uint64_t> m_writes;  // sizes of the writes received
    std::vector<int64_t> m_writeAt;  // the position each write started at

protected:
    bool OnIsValid() const override { return m_bValid; }
    int64_t OnGetLength() const override { return m_bKnownLength ? static_cast<int64_t>(m_data.size()) : -1; }
    bool OnIsSeekable() const override { return m_bSeekable; }
    bool OnReset() override
    {
        ++m_nResets;
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        if (nCount == UINT64_MAX) {
            m_nPosition = m_data.size();
            return true;
        }
        if (!m_bSeekable) {
            m_nPosition = std::min<uint64_t>(m_data.size(), m_nPosition + nCount);
            return true;
        }
        m_nPosition += nCount;
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t nPosition) override
    {
        ++m_nSeeks;
        if (!m_bSeekable || nPosition < 0)
            return false;
        m_nPosition = static_cast<uint64_t>(nPosition);
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return m_nPreferred; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        ++m_nReads;
        if (!pBuffer || m_nPosition >= m_data.size())
            return 0;
        uint64_t n = std::min({nCount, m_nMaxRead, m_data.size() - m_nPosition});
        std::memcpy(pBuffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
        return n;
    }
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        if (m_bFailWrites || nCount == 0)
            return 0;
        m_writes.push_back(nCount);
        m_writeAt.push_back(static_cast<int64_t>(m_nPosition));
        if (m_data.size() < m_nPosition + nCount)
            m_data.resize(m_nPosition + nCount);
        std::memcpy(m_data.data() + m_nPosition, pBuffer, nCount);
        m_nPosition += nCount;
        return nCount;
    }
    bool OnIsFile() const override { return m_szFileName != nullptr; }
    char const* OnGetFileName() const override { return m_szFileName; }
};

using CRecordingContext = vorlex_test::CCodeContext;

// Reads everything with reads of nChunk bytes.
inline TBytes ReadAllIn(TByteStream* pStream, uint64_t nChunk)
{
    TBytes out;
    TBytes buffer(nChunk);
    for (;;) {
        uint64_t n = pStream->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

} // namespace filtertest
