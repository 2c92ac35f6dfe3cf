// The scripted HTTP peer (ruvhttp_peer.py) and small stream helpers for the HTTP tests.
#pragma once

#include <duzuru/core/ruvstream.h>

#include "vorlex_test_env.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace httptest {

// The system's interpreter when it is there: version-manager shims on the path start
// slowly under load.
inline std::string Python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// One run of the peer: started on a free port of the host, serving one connection.
// Finish waits for it and gives what it received.
class CPeer {
public:
    CPeer(std::string const& host, std::string const& scenario)
    {
        std::string const command =
            Python() + " '" + vorlex_test::SourceDir() + "/ruvhttp_peer.py' " + host + " " + scenario;
        m_pPipe = popen(command.c_str(), "r");
        char line[32] = {};
        if (m_pPipe && std::fgets(line, sizeof line, m_pPipe))
            m_nPort = std::atoi(line);
    }
    ~CPeer() { Finish(); }
    CPeer(CPeer const&) = delete;
    CPeer& operator=(CPeer const&) = delete;

    int Port() const { return m_nPort; }

    // Waits for the peer to end (the client must have closed its connection).
    void Finish()
    {
        if (!m_pPipe)
            return;
        std::string all;
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_pPipe)) > 0)
            all.append(buffer, n);
        std::string lines[3];
        size_t nStart = 0;
        for (auto& l : lines) {
            size_t const nEnd = all.find('\n', nStart);
            if (nEnd == std::string::npos)
                break;
            l = all.substr(nStart, nEnd - nStart);
            nStart = nEnd + 1;
        }
        pclose(m_pPipe);
        m_pPipe = nullptr;
        m_head = FromHex(lines[0]);
        m_body = FromHex(lines[1]);
        m_framing = lines[2];
    }

    std::string const& Head() const { return m_head; }
    std::string const& Body() const { return m_body; }
    std::string const& Framing() const { return m_framing; }

private:
    static std::string FromHex(std::string const& hex)
    {
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out;
    }

    FILE* m_pPipe = nullptr;
    int m_nPort = 0;
    std::string m_head;
    std::string m_body;
    std::string m_framing;
};

// curl's view of a URL: the body it receives, or empty when it fails.
inline std::string CurlBody(std::string const& url, std::string const& options = "")
{
    std::string const command = "curl -s --max-time 20 " + options + " '" + url + "'";
    FILE* pPipe = popen(command.c_str(), "r");
    std::string out;
    if (!pPipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pPipe)) > 0)
        out.append(buffer, n);
    pclose(pPipe);
    return out;
}

// Everything left in the stream; bOk receives whether it ended without failure.
inline std::string ReadRest(RUV::IBasicStream<unsigned char>* pStream, bool* pOk = nullptr)
{
    std::string out;
    unsigned char buffer[1000];
    bool bOk = true;
    for (;;) {
        int64_t const n = pStream->Read2(buffer, sizeof buffer);
        if (n < 0) {
            bOk = false;
            break;
        }
        if (n == 0)
            break;
        out.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    if (pOk)
        *pOk = bOk;
    return out;
}

} // namespace httptest
