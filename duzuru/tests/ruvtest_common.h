// Helpers shared by the base library's tests: seeded random bytes, the bytes of a C
// string, and a thread-safe capture of what the library logs at level error.
#pragma once

#include <duzuru/ruvlogger.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace ruvtest {

using TBytes = std::vector<unsigned char>;

inline TBytes RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    TBytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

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
