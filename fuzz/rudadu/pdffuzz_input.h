// What the byte-driven PDF fuzz targets share: the reader of their input bytes and the
// error handler that counts every report. Each target keeps its own mapping of bytes to
// numbers where it differs, so that a saved input keeps meaning the same calls.
#pragma once

#include <duzuru/core/ruverror.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace pdffuzz {

// A failed expectation ends the run where libFuzzer sees it.
inline void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Drops an error thrown by pointer; the shared out-of-memory error is not the thrower's.
inline void Forget(RUV::CError* pError)
{
    if (pError != RUV::CError::GetMemoryAllocateError())
        delete pError;
}

// The input as parts, each behind a little-endian 16-bit length (cut to what is left),
// and the rest.
struct SPartInput {
    uint8_t const* p;
    size_t n;
    size_t i = 0;
    std::string Part()
    {
        if (i + 2 > n) {
            i = n;
            return std::string();
        }
        size_t len = p[i] | p[i + 1] << 8;
        i += 2;
        if (len > n - i)
            len = n - i;
        std::string out(reinterpret_cast<char const*>(p + i), len);
        i += len;
        return out;
    }
    std::string Rest()
    {
        std::string out(reinterpret_cast<char const*>(p + i), n - i);
        i = n;
        return out;
    }
};

// The input bytes in order, with zeros once they run out.
class CByteInput {
public:
    CByteInput(uint8_t const* p, size_t n) : m_p(p), m_n(n) {}
    bool More() const { return m_i < m_n; }
    unsigned Byte() { return m_i < m_n ? m_p[m_i++] : 0; }

private:
    uint8_t const* m_p;
    size_t m_n;
    size_t m_i = 0;
};

// Numbers of mixed magnitudes: a selector byte, then a signed 16-bit value scaled by it.
class CMixedInput : public CByteInput {
public:
    using CByteInput::CByteInput;
    double Number()
    {
        unsigned const sel = Byte();
        int const v = static_cast<int16_t>(Byte() | Byte() << 8);
        switch (sel % 6) {
        case 0:
            return v;
        case 1:
            return v / 100.0;
        case 2:
            return v / 7.0;
        case 3:
            return v * 1e-7;
        case 4:
            return v * 100.0;
        default:
            return static_cast<int>(sel & 0x7F) - 64;
        }
    }
};

// Counts every report and keeps the last code; nothing is kept in the error list.
class CCountingHandler : public RUV::CErrorHandler {
public:
    CCountingHandler() { SetReportingLevel(eReportAll); }
    int m_nReports = 0;
    TPDFErrorCode m_nLast = 0;

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        ++m_nReports;
        m_nLast = pError->GetCode();
        bKeep = false;
    }
};

} // namespace pdffuzz
