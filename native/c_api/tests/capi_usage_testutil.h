// Helpers of the usage telemetry tests: the python3 stand-in of the event service, a
// capture of what the library logs, JSON of the logged requests, and test events.
#pragma once

#include "frame/capi_usage.h"

#include <duzuru/system/ruvjson.h>

#include "vorlex_test_records.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace usagetest {

// The key and vector the test service shares with the library under test.
inline char const* const kKey = "0123456789abcdef0123456789ABCDEF";
inline char const* const kIV = "fedcba9876543210";

using vorlex_test::Python;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;

// A scratch file of its own for each call.
inline std::string TempPath(std::string const& name)
{
    static int s_nCounter = 0;
    return vorlex_test::ScratchPath(name + "-" + std::to_string(getpid()) + "-" + std::to_string(++s_nCounter));
}

// A JSON text of ASCII characters (python escapes everything else) as a value.
inline RUV::JSON::CValue ParseAscii(std::string const& text)
{
    std::u16string wide(text.begin(), text.end());
    return RUV::JSON::CValue::Read(reinterpret_cast<unsigned short const*>(wide.c_str()));
}

inline std::string Text(RUV::JSON::CValue const& value)
{
    std::string out;
    for (unsigned short const* p = value.GetString(); p && *p; ++p)
        out += static_cast<char>(*p < 0x80 ? *p : '?');
    return out;
}

// The event service on a free loopback port, stopped (stdin closed) at the end.
class CService {
public:
    explicit CService(std::string const& status = "200", std::string const& contentType = "application/json",
                      std::string const& mode = "normal")
        : m_log(TempPath("usage-log")), m_portFile(TempPath("usage-port"))
    {
        std::string const command = Python() + " '" + vorlex_test::SourceRoot() + "/native/c_api/tests/capi_usage_service.py' 127.0.0.1 '" +
                                    m_log + "' " + kKey + " " + kIV + " " + status + " '" + contentType + "' " +
                                    mode + " > '" + m_portFile + "'";
        m_pPipe = popen(command.c_str(), "w");
        for (int i = 0; i < 1000 && m_nPort == 0; ++i) {
            std::string const text = ReadFile(m_portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CService()
    {
        if (m_pPipe)
            pclose(m_pPipe);
        std::remove(m_log.c_str());
        std::remove(m_portFile.c_str());
    }
    CService(CService const&) = delete;
    CService& operator=(CService const&) = delete;

    int Port() const { return m_nPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

    // The logged requests, one JSON text each.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(m_log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Waits until at least n requests are logged (at most the time given).
    std::vector<std::string> WaitFor(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const
    {
        auto const end = std::chrono::steady_clock::now() + limit;
        std::vector<std::string> lines = Log();
        while (lines.size() < n && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lines = Log();
        }
        return lines;
    }

    Analytics::TServiceSettings Settings() const
    {
        Analytics::TServiceSettings settings;
        settings.baseAddress = RUV::CUri(Url().c_str());
        settings.key = kKey;
        settings.iv = kIV;
        return settings;
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_log;
    std::string m_portFile;
    int m_nPort = 0;
};

// Collects what the library logs on "c_api" at level info and above.
class CLogCapture : public vorlex_test::CLogCapture {
public:
    CLogCapture() : vorlex_test::CLogCapture({"c_api"}) {}
};

// An optimization event with a page count that tells events apart.
inline Analytics::TUsageEventPtr NumberedEvent(int n)
{
    Analytics::TOptimizationProfileValues profile;
    profile.iProfileType = 1;
    return Analytics::CUsageEventBuilder()
        .WithEventType(Analytics::eEventOptimization)
        .WithSubfeature("Optimize")
        .WithNumOfPages(n)
        .WithOptimizationProfile(profile)
        .Build();
}

// The number of events in the body of one logged request.
inline size_t EventCount(std::string const& logLine)
{
    RUV::JSON::CValue const entry = ParseAscii(logLine);
    RUV::JSON::CValue const& body = entry["body"];
    if (body.GetType() == RUV::JSON::eArray)
        return body.GetCount();
    return body.GetType() == RUV::JSON::eObject ? 1 : 0;
}

} // namespace usagetest
