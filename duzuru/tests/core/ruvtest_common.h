// Helpers shared by the base library's tests: seeded random bytes, the bytes of a C
// string, and a thread-safe capture of what the library logs at level error.
#pragma once

#include <duzuru/core/ruvlogger.h>

#include "vorlex_test_tools.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ruvtest {

using TBytes = std::vector<unsigned char>;

using vorlex_test::RandomBytes;

inline TBytes Bytes(char const* sz)
{
    return TBytes(sz, sz + std::strlen(sz));
}

// Collects what the library logs on "duzuru" at level error and above.
class CLogCapture {
public:
    CLogCapture()
    {
        RUV::Logging::CLogger::InitializeCallback([this](RUV::Logging::LogMessage const& message) {
            std::lock_guard guard(m_mutex);
            m_lines.emplace_back(message.message);
        });
        RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);
    }
    ~CLogCapture() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard guard(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace ruvtest
