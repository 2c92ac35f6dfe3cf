// Helpers of the error tests: UTF-16 literals, message formatting and a capture of the
// library's log messages.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>

#include <cstddef>
#include <string>
#include <vector>

namespace errtest {

// UTF-16 text of a u"" literal as the library's unit type.
inline std::basic_string<unsigned short> U(char16_t const* sz)
{
    std::basic_string<unsigned short> text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned short>(*sz));
    return text;
}

// ASCII/Latin-1 view of a UTF-16 text (units above 0xFF become '?').
inline std::string A(unsigned short const* sz)
{
    std::string text;
    if (sz)
        for (; *sz; ++sz)
            text.push_back(*sz < 0x100 ? static_cast<char>(*sz) : '?');
    return text;
}

// The message of an error formatted into 512 units.
inline std::string Message(RUV::IError& error)
{
    unsigned short buffer[512] = {};
    error.FormatMessage(buffer, 512);
    return A(buffer);
}

// Collects what is logged on "duzuru" at level info and above while it lives.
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
        RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::info);
    }
    ~CLogCapture() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    std::vector<SEntry> const& Entries() const { return m_entries; }

private:
    std::vector<SEntry> m_entries;
};

} // namespace errtest
