// Helpers of the ASN.1 tests: hexadecimal octets, decoding and encoding in one call, the
// thread's last error, and a capture of what the library logs.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sigtest {

using Bytes = std::vector<unsigned char>;

// Octets of hexadecimal text; blanks are skipped.
inline Bytes Hex(std::string const& text)
{
    Bytes out;
    int nHigh = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (nHigh < 0) {
            nHigh = v;
        } else {
            out.push_back(static_cast<unsigned char>(nHigh * 16 + v));
            nHigh = -1;
        }
    }
    return out;
}

// Upper-case hexadecimal with a blank between octets.
inline std::string ToHex(unsigned char const* p, size_t n)
{
    std::string out;
    char sz[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(sz, sizeof sz, i ? " %02X" : "%02X", p[i]);
        out += sz;
    }
    return out;
}

inline std::string ToHex(Bytes const& b)
{
    return ToHex(b.data(), b.size());
}

inline RUV::CObjectPtr<SIG::CDataValue> Decode(Bytes const& b)
{
    SIG::CMessage message(b.data(), b.size());
    return message.Decode();
}

// The DER of a value; empty when encoding fails.
inline Bytes Encode(RUV::CObjectPtr<SIG::CDataValue> const& pValue)
{
    SIG::CMessage message;
    if (!message.Encode(pValue))
        return {};
    return Bytes(message.GetData(), message.GetData() + message.GetSize());
}

inline TPDFErrorCode LastCode()
{
    return static_cast<RUV::IError*>(RUV::IError::s_lastError)->GetCode();
}

// The property "error" of the thread's last error; empty when there is none.
inline std::string LastMessage()
{
    auto* pError = dynamic_cast<RUV::CContextError*>(static_cast<RUV::IError*>(RUV::IError::s_lastError));
    if (!pError)
        return {};
    RUV::CErrorProperty* pProperty = pError->GetProperties().Get("error");
    if (!pProperty)
        return {};
    std::string text;
    for (unsigned short const* p = pProperty->GetString(); p && *p; ++p)
        text.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return text;
}

// Sets a non-empty last error, so that a test sees whether an operation installs its own.
inline void SetStaleError()
{
    RUV::CLastErrorSetter setter;
    setter = 0x80300105;
}

// Collects what is logged on "libsig" at level info and above while it lives.
class CLogCapture {
public:
    struct SEntry {
        std::string message;
        int level;
    };

    CLogCapture()
    {
        RUV::Logging::CLogger::InitializeCallback(
            [this](RUV::Logging::LogMessage const& msg) { m_entries.push_back({std::string(msg.message), msg.level}); });
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libsig", RUV::Logging::info);
    }
    ~CLogCapture() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    // Whether a line at level error contains the text.
    bool HasError(std::string const& text) const
    {
        for (auto const& entry : m_entries)
            if (entry.level == RUV::Logging::error && entry.message.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t Count() const { return m_entries.size(); }

private:
    std::vector<SEntry> m_entries;
};

} // namespace sigtest
