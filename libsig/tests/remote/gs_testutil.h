// Helpers of the GlobalSign session tests: the fixtures gs_peer.py makes once per test
// program, the loopback stand-in it serves (TLS with a client certificate, or plain), its
// request log and script, and the client TLS contexts.
#pragma once

#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <duzuru/net/ruvssl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gstest {

using sigtest::LastCode;
using sigtest::LastMessage;

inline std::string Peer()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/gs_peer.py");
}

inline std::string const& FixtureFolder(std::string* pWhy = nullptr)
{
    static std::string s_why;
    static std::string const s_folder = [] {
        if (!vorlex_test::HaveTool("openssl")) {
            s_why = "openssl is not installed";
            return std::string();
        }
        std::string const folder = vorlex_test::NewScratchFolder("gs");
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            vorlex_test::Python() + " " + Peer() + " make " + vorlex_test::ShellQuote(folder) + " 2>&1", &status);
        if (status != 0) {
            s_why = "making the fixtures failed: " + out;
            return std::string();
        }
        return folder;
    }();
    if (pWhy)
        *pWhy = s_why;
    return s_folder;
}

inline std::string Fixture(std::string const& name)
{
    return FixtureFolder() + "/" + name;
}

inline std::string InFixtures(std::string const& command, int* pStatus = nullptr)
{
    return vorlex_test::RunCommand("cd " + vorlex_test::ShellQuote(FixtureFolder()) + " && " + command + " 2>&1",
                                   pStatus);
}

// A client context trusting the stand-in's CA and presenting the client certificate of
// the name ("client", or "strangeclient" from a CA the server does not know).
inline RUV::CObjectPtr<RUV::CSslContext> ClientContext(std::string const& name = "client")
{
    RUV::CObjectPtr<RUV::CSslContext> const pContext = new RUV::CSslContext(RUV::eSslModeClient);
    pContext->AddTrustedCertificate(Fixture("tlsca.pem").c_str());
    pContext->SetOwnCertificate(Fixture(name + ".pem").c_str(), Fixture(name + ".key").c_str(), nullptr);
    return pContext;
}

// The stand-in on a free loopback port, stopped (stdin closed) at the end.
class CService {
public:
    explicit CService(bool bTls = true)
    {
        m_state = vorlex_test::NewScratchFolder("gsstate");
        std::string const portFile = m_state + "/port";
        std::string const command = vorlex_test::Python() + " " + Peer() + " serve " +
                                    vorlex_test::ShellQuote(FixtureFolder()) + " " + vorlex_test::ShellQuote(m_state) +
                                    (bTls ? " tls" : " plain") + " > " + vorlex_test::ShellQuote(portFile) + " 2>" +
                                    vorlex_test::ShellQuote(m_state + "/stderr");
        m_pPipe = popen(command.c_str(), "w");
        for (int i = 0; i < 3000 && m_nPort == 0; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_bTls = bTls;
    }
    ~CService()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }
    CService(CService const&) = delete;
    CService& operator=(CService const&) = delete;

    int Port() const { return m_nPort; }
    std::string Url(std::string const& path = "/api") const
    {
        return std::string(m_bTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_nPort) + path;
    }
    // The script of answers (JSON text, see gs_peer.py).
    void Script(std::string const& json) const { vorlex_test::WriteFile(m_state + "/script.json", json); }
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(vorlex_test::ReadFile(m_state + "/log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t Requests() const { return Log().size(); }
    std::string Last() const
    {
        auto const log = Log();
        return log.empty() ? std::string() : log.back();
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_state;
    int m_nPort = 0;
    bool m_bTls = true;
};

} // namespace gstest

#define NEED_GS_FIXTURES()                                                                                             \
    do {                                                                                                               \
        std::string why;                                                                                               \
        if (gstest::FixtureFolder(&why).empty())                                                                       \
            GTEST_SKIP() << why;                                                                                       \
    } while (0)
