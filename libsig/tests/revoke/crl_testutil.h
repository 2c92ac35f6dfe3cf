// Helpers of the CRL and document-security-store tests: the fixtures of crl_peer.py (made
// once per version of the script into the build tree), certificates and CRLs read from them,
// openssl's verdicts, the loopback distribution point and a log capture with levels.
#pragma once

#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigcrl.h>

#include <duzuru/core/ruvlog.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace crltest {

using sigtest::Bytes;

inline std::string Peer()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceRoot() + "/libsig/tests/revoke/crl_peer.py");
}

// The fixture folder, or empty with the reason. A set serves one day: its CRLs and answers
// are current for two days at least.
inline std::string const& FixtureFolder(std::string* pWhy = nullptr)
{
    static std::string s_why;
    static std::string const s_folder = []() -> std::string {
        if (!vorlex_test::HaveTool("openssl")) {
            s_why = "openssl is not installed";
            return {};
        }
        uint64_t nHash = 1469598103934665603ull;
        for (unsigned char c : vorlex_test::ReadFile(vorlex_test::SourceRoot() + "/libsig/tests/revoke/crl_peer.py"))
            nHash = (nHash ^ c) * 1099511628211ull;
        char szHash[48];
        std::snprintf(szHash, sizeof szHash, "%016llx-%lld", static_cast<unsigned long long>(nHash),
                      static_cast<long long>(std::time(nullptr) / 86400));
        char szCwd[4096];
        std::string const base = getcwd(szCwd, sizeof szCwd) ? szCwd : vorlex_test::TempDir();
        std::string const folder = base + "/crl-fixtures-" + szHash;
        if (access((folder + "/done").c_str(), R_OK) == 0)
            return folder;
        std::string building = folder + ".tmp-XXXXXX";
        if (!mkdtemp(building.data())) {
            s_why = "no folder for the fixtures";
            return {};
        }
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            vorlex_test::Python() + " " + Peer() + " make " + vorlex_test::ShellQuote(building) + " 2>&1", &status);
        if (status == 0) {
            vorlex_test::WriteFile(building + "/done", "");
            if (rename(building.c_str(), folder.c_str()) == 0)
                return folder;
        }
        // Another test program was quicker, or the script failed.
        vorlex_test::RunCommand("rm -rf " + vorlex_test::ShellQuote(building));
        if (access((folder + "/done").c_str(), R_OK) == 0)
            return folder;
        s_why = status != 0 ? "making the fixtures failed: " + out : "the fixtures folder could not be put in place";
        return {};
    }();
    if (pWhy)
        *pWhy = s_why;
    return s_folder;
}

inline std::string Fixture(std::string const& name) { return FixtureFolder() + "/" + name; }

inline Bytes ReadBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

inline RUV::CObjectPtr<SIG::CCertificate> LoadCertificate(std::string const& path)
{
    std::string const text = vorlex_test::ReadFile(path);
    RUV::CSlice<unsigned char const> data(reinterpret_cast<unsigned char const*>(text.data()), text.size());
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(data);
    return p.get();
}

inline RUV::CObjectPtr<SIG::CDataValue> LoadCRL(std::string const& path)
{
    Bytes const b = ReadBytes(path);
    RUV::CBuffer<unsigned char, false, 8ul> buffer(RUV::CSlice<unsigned char const>(b.data(), b.size()));
    return SIG::CCRLResponse::Decode(std::move(buffer));
}

// The tree the general decoder makes, without the compact revoked list.
inline RUV::CObjectPtr<SIG::CDataValue> LoadPlain(std::string const& path) { return sigtest::Decode(ReadBytes(path)); }

// thisUpdate and nextUpdate (0 for none) as the peer read them.
inline std::pair<int64_t, int64_t> PeerTimes(std::string const& name)
{
    std::istringstream in(vorlex_test::ReadFile(Fixture("times.txt")));
    std::string n;
    int64_t a = 0, b = 0;
    while (in >> n >> a >> b)
        if (n == name)
            return {a, b};
    return {-1, -1};
}

// Runs a shell command in the fixture folder; its output with stderr.
inline std::string InFixtures(std::string const& command, int* pStatus = nullptr)
{
    return vorlex_test::RunCommand("cd " + vorlex_test::ShellQuote(FixtureFolder()) + " && " + command + " 2>&1",
                                   pStatus);
}

// "openssl verify -crl_check": 0 verified, 1 "certificate revoked", -1 any other refusal.
inline int OpensslCrlCheck(std::string const& crl, std::string const& certificate, std::string* pOut = nullptr)
{
    int status = 0;
    std::string const out =
        InFixtures("openssl crl -inform DER -in " + crl + " -out " + vorlex_test::ShellQuote(vorlex_test::TempDir() + "/" + crl + ".pem") +
                   " && openssl verify -crl_check -CAfile root.pem -CRLfile " +
                   vorlex_test::ShellQuote(vorlex_test::TempDir() + "/" + crl + ".pem") + " " + certificate,
                   &status);
    if (pOut)
        *pOut = out;
    if (status == 0)
        return 0;
    return out.find("certificate revoked") != std::string::npos ? 1 : -1;
}

// "openssl crl -verify": whether the CRL's signature checks under the CA file.
inline bool OpensslCrlVerifies(std::string const& crl, std::string const& caFile)
{
    int status = 0;
    std::string const out = InFixtures("openssl crl -inform DER -in " + crl + " -noout -verify -CAfile " + caFile, &status);
    return status == 0 && out.find("verify OK") != std::string::npos;
}

// Collects what "libsig" logs at level info and above while it lives.
class CLevelLog {
public:
    CLevelLog()
    {
        RUV::Logging::CLogger::InitializeCallback(
            [this](RUV::Logging::LogMessage const& msg) { m_entries.push_back({std::string(msg.message), msg.level}); });
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libsig", RUV::Logging::info);
    }
    ~CLevelLog() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLevelLog(CLevelLog const&) = delete;
    CLevelLog& operator=(CLevelLog const&) = delete;

    bool Has(std::string const& text, int nLevel) const
    {
        for (auto const& entry : m_entries)
            if (entry.second == nLevel && entry.first == text)
                return true;
        return false;
    }
    size_t Count() const { return m_entries.size(); }

private:
    std::vector<std::pair<std::string, int>> m_entries;
};

// The loopback distribution point of crl_peer.py: the served certificates point at it; the
// files of Www() are what it serves.
class CServer {
public:
    CServer()
    {
        m_folder = vorlex_test::NewScratchFolder("cdp");
        m_log = m_folder + "/log";
        std::string const portFile = m_folder + "/port";
        std::string const command = vorlex_test::Python() + " " + Peer() + " serve " +
                                    vorlex_test::ShellQuote(FixtureFolder()) + " " + vorlex_test::ShellQuote(m_folder) +
                                    " " + vorlex_test::ShellQuote(m_log) + " > " + vorlex_test::ShellQuote(portFile) +
                                    " 2>" + vorlex_test::ShellQuote(m_folder + "/stderr");
        m_pPipe = popen(command.c_str(), "w");
        for (int i = 0; i < 3000 && m_nPort == 0; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CServer()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }
    CServer(CServer const&) = delete;
    CServer& operator=(CServer const&) = delete;

    int Port() const { return m_nPort; }
    std::string Www() const { return m_folder + "/www"; }
    std::string Path(std::string const& name) const { return m_folder + "/" + name; }
    // Serves the fixture CRL under the name.
    void Serve(std::string const& fixture, std::string const& name = "root.crl") const
    {
        vorlex_test::WriteFile(Www() + "/" + name, vorlex_test::ReadFile(Fixture(fixture)));
    }
    size_t Requests() const
    {
        std::string const log = vorlex_test::ReadFile(m_log);
        size_t n = 0;
        for (char c : log)
            n += c == '\n';
        return n;
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_folder;
    std::string m_log;
    int m_nPort = 0;
};

} // namespace crltest

#define NEED_CRL_FIXTURES()                                                                                            \
    do {                                                                                                               \
        std::string why;                                                                                               \
        if (crltest::FixtureFolder(&why).empty())                                                                      \
            GTEST_SKIP() << why;                                                                                       \
    } while (0)
