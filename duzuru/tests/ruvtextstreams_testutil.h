// Test sources for the stream readers: bytes served in pieces of a chosen size, with or
// without seeking and a known length, optionally failing at a position.
#pragma once

#include <duzuru/ruverror.h>
#include <duzuru/ruvstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ruvtest {

using TBytes = std::vector<unsigned char>;

inline TBytes Bytes(std::string const& s)
{
    return TBytes(s.begin(), s.end());
}

class CPieceStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // nPiece: the most bytes one read delivers. nFailAt: reads that reach this offset
    // fail (-1, with nFailCode as the thread's last error); -1 for never.
    explicit CPieceStream(TBytes data, uint64_t nPiece = UINT64_MAX, bool bSeekable = true,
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
    TBytes m_data;
    uint64_t m_nPos = 0;
    uint64_t m_nPiece;
    bool m_bSeekable;
    bool m_bKnownLength;
    int64_t m_nFailAt;
    uint32_t m_nFailCode;
};

// Everything a byte stream delivers from its position, read in pieces of nPiece bytes.
inline TBytes ReadAllBytes(RUV::IBasicStream<unsigned char>* p, uint64_t nPiece = 4096)
{
    TBytes out;
    std::vector<unsigned char> buf(nPiece);
    for (;;) {
        uint64_t n = p->Read(buf.data(), nPiece);
        if (n == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

inline TBytes MemoryBytes(RUV::CMemoryStream* p)
{
    p->Reset();
    return ReadAllBytes(p);
}

// The calling thread's last error code (0 when there is none).
inline uint32_t LastErrorCode()
{
    RUV::IError* p = RUV::IError::s_lastError;
    return p ? p->GetCode() : 0;
}

} // namespace ruvtest

namespace ruvtest {

// Records the codes of the errors reported to it.
class CCodeContext : public RUV::IErrorContext {
public:
    std::vector<uint32_t> m_codes;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        m_codes.push_back(pError->GetCode());
        delete pError;
    }
    void OnReport(TPDFErrorCode code, va_list) override { m_codes.push_back(code); }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

inline TBytes FromHex(std::string const& s)
{
    TBytes out;
    if (s == "-")
        return out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Output of a shell command, and its exit status.
inline std::string RunCommand(std::string const& command, int* pStatus)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *pStatus = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *pStatus = pclose(p);
    return out;
}

// Everything a stream of units T delivers, read nPiece units at a time.
template <class T>
std::vector<T> ReadAllUnits(RUV::IBasicStream<T>* p, uint64_t nPiece = 4096)
{
    std::vector<T> out;
    std::vector<T> buf(nPiece);
    for (int guard = 0; guard < 10000000; ++guard) {
        uint64_t n = p->Read(buf.data(), nPiece);
        if (n == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

} // namespace ruvtest
