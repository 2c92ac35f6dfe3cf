// Helpers of the OCSP tests: the responder front of ocsp_peer.py with its fixtures (made once
// per test program, their OCSP address pointing at it), the certificates and the session,
// and openssl's reading of requests and answers.
#pragma once

#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigocsp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ocsptest {

using sigtest::Bytes;
using TCert = RUV::CObjectPtr<SIG::CCertificate>;

inline std::string Peer()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/ocsp_peer.py");
}

inline Bytes ReadBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

inline void WriteBytes(std::string const& path, Bytes const& b)
{
    vorlex_test::WriteFile(path, std::string(b.begin(), b.end()));
}

// The text of a JSON string field of a log line (no escapes in the fields read here).
inline std::string Field(std::string const& line, std::string const& name)
{
    std::string const key = "\"" + name + "\": \"";
    size_t const at = line.find(key);
    if (at == std::string::npos)
        return {};
    size_t const start = at + key.size();
    return line.substr(start, line.find('"', start) - start);
}

// The responder front and its fixtures; stopped (stdin closed) at process exit.
class CResponder {
public:
    static CResponder& Get()
    {
        static CResponder s_responder;
        return s_responder;
    }
    CResponder(CResponder const&) = delete;
    CResponder& operator=(CResponder const&) = delete;

    // Empty when the responder runs, else why not.
    std::string const& Why() const { return m_why; }
    std::string const& Folder() const { return m_folder; }
    std::string Path(std::string const& name) const { return m_folder + "/" + name; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort) + "/ocsp"; }

    // The way the next requests are answered (see ocsp_peer.py).
    void SetMode(std::string const& mode) const { vorlex_test::WriteFile(Path("mode"), mode + "\n"); }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(vorlex_test::ReadFile(m_log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t Requests() const { return Log().size(); }
    Bytes LastQuery() const
    {
        auto const log = Log();
        return log.empty() ? Bytes() : sigtest::Hex(Field(log.back(), "body"));
    }
    Bytes LastAnswer() const
    {
        auto const log = Log();
        return log.empty() ? Bytes() : sigtest::Hex(Field(log.back(), "answer"));
    }

    // Runs a shell command in the fixture folder; its output with stderr.
    std::string Run(std::string const& command, int* pStatus = nullptr) const
    {
        return vorlex_test::RunCommand("cd " + vorlex_test::ShellQuote(m_folder) + " && " + command + " 2>&1", pStatus);
    }

private:
    CResponder()
    {
        if (!vorlex_test::HaveTool("openssl")) {
            m_why = "openssl is not installed";
            return;
        }
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import cryptography.x509.ocsp, asn1crypto' 2>&1", &status);
        if (status != 0) {
            m_why = "python3-cryptography or python3-asn1crypto is missing";
            return;
        }
        m_folder = vorlex_test::NewScratchFolder("ocsp");
        m_log = m_folder + "/requests.log";
        std::string const portFile = m_folder + "/port";
        std::string const command = vorlex_test::Python() + " " + Peer() + " serve " + vorlex_test::ShellQuote(m_folder) +
                                    " " + vorlex_test::ShellQuote(m_log) + " > " + vorlex_test::ShellQuote(portFile) +
                                    " 2>" + vorlex_test::ShellQuote(m_folder + "/stderr");
        m_pPipe = popen(command.c_str(), "w");
        for (int i = 0; i < 6000; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            if (text.find("ready") != std::string::npos) {
                m_nPort = std::atoi(text.c_str());
                break;
            }
            // Nothing is written there while it starts, unless it fails.
            if (!vorlex_test::ReadFile(m_folder + "/stderr").empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_nPort == 0)
            m_why = "the responder did not start: " + vorlex_test::ReadFile(m_folder + "/stderr");
    }
    ~CResponder()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }

    FILE* m_pPipe = nullptr;
    std::string m_why;
    std::string m_folder;
    std::string m_log;
    int m_nPort = 0;
};

// A fixture certificate (PEM), or empty.
inline TCert Certificate(std::string const& label)
{
    std::string const bytes = vorlex_test::ReadFile(CResponder::Get().Path(label + ".pem"));
    RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(slice);
    return TCert(p.get());
}

// The "good" certificate with its key, from good.p12.
inline TCert SignerCertificate()
{
    std::string const bytes = vorlex_test::ReadFile(CResponder::Get().Path("good.p12"));
    vorlex_test::U16 const password = vorlex_test::U8("secret");
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> pCertificate;
    RUV::CObjectArray<SIG::BuiltIn::CCertificate*> chain;
    RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    if (!SIG::BuiltIn::CCertificate::ParsePkcs12(slice, password.c_str(), pCertificate, chain))
        return {};
    return TCert(pCertificate.get());
}

inline Bytes EncodeValue(RUV::CObjectPtr<SIG::CDataValue> const& p)
{
    return sigtest::Encode(p);
}

// openssl's text of an answer read back (-respin): the lines of "-resp_text" and the
// verdict lines for the certificate.
inline std::string OpensslResponse(Bytes const& answer, std::string const& issuer, std::string const& cert,
                                   std::string const& extra = "")
{
    static int s_nCounter = 0;
    std::string const path = vorlex_test::TempDir() + "/answer" + std::to_string(++s_nCounter) + ".der";
    WriteBytes(path, answer);
    // Options such as the CertID digest apply to the -cert after them.
    return CResponder::Get().Run("openssl ocsp -respin " + vorlex_test::ShellQuote(path) + " " + extra + " -issuer " +
                                 issuer + ".pem -cert " + cert + ".pem -CAfile ca.pem -no_nonce -resp_text");
}

} // namespace ocsptest

#define NEED_RESPONDER()                                                                                               \
    do {                                                                                                               \
        if (!ocsptest::CResponder::Get().Why().empty())                                                                \
            GTEST_SKIP() << ocsptest::CResponder::Get().Why();                                                         \
    } while (0)
