// Helpers of the time-stamp tests: the authority's keys and certificates that tsp_peer.py
// makes once per test program, the loopback authority it serves, and openssl's verdict on
// an answer.
#pragma once

#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <libsig/session/sigsession.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tsptest {

using sigtest::Bytes;

// Already quoted for the shell, so it can be joined directly into a command line.
inline std::string Peer()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/tsp_peer.py");
}

// The fixture folder, or empty with the reason.
inline std::string const& FixtureFolder(std::string* pWhy = nullptr)
{
    // Declared before the folder because the lambda below writes to it. Being static, it gives
    // later callers the same reason.
    static std::string s_why;
    // The lambda runs on the first call only, and its result is kept either way: after a failure
    // later calls return the empty string again without another attempt.
    static std::string const s_folder = [] {
        if (!vorlex_test::HaveTool("openssl")) {
            s_why = "openssl is not installed";
            return std::string();
        }
        std::string const folder = vorlex_test::NewScratchFolder("tsp");
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            vorlex_test::Python() + " " + Peer() + " make " + vorlex_test::ShellQuote(folder) + " 2>&1", &status);
        if (status != 0) {
            s_why = "making the fixtures failed: " + out;
            return std::string();
        }
        return folder;
    }();
    // On success the reason is set to the empty string, so an old text in the caller's variable
    // does not remain.
    if (pWhy)
        *pWhy = s_why;
    return s_folder;
}

// Without fixtures this would give "/name" in the root folder, so a test must pass
// NEED_TSP_FIXTURES first.
inline std::string Fixture(std::string const& name)
{
    return FixtureFolder() + "/" + name;
}

// The string serves only as a container of octets. Copying by iterators keeps zero octets, here
// and in WriteBytes.
inline Bytes ReadBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

inline void WriteBytes(std::string const& path, Bytes const& b)
{
    vorlex_test::WriteFile(path, std::string(b.begin(), b.end()));
}

// Runs a shell command in the fixture folder; its output with stderr.
inline std::string InFixtures(std::string const& command, int* pStatus = nullptr)
{
    // The command runs only if the change of folder succeeds, and file names inside it may be
    // relative to the fixtures.
    return vorlex_test::RunCommand("cd " + vorlex_test::ShellQuote(FixtureFolder()) + " && " + command + " 2>&1",
                                   pStatus);
}

// The text of a JSON string field of a log line (no escapes in the fields read here).
inline std::string Field(std::string const& line, std::string const& name)
{
    // For "body" the key is "body": " with exactly one space after the colon, so the log must be
    // written in that form. A missing field gives an empty string.
    std::string const key = "\"" + name + "\": \"";
    size_t const at = line.find(key);
    if (at == std::string::npos)
        return {};
    size_t const start = at + key.size();
    return line.substr(start, line.find('"', start) - start);
}

// How often a header field name occurs in a logged request.
inline int CountHeader(std::string const& line, std::string const& name)
{
    int n = 0;
    for (size_t at = line.find("[\"" + name + "\", "); at != std::string::npos;
         at = line.find("[\"" + name + "\", ", at + 1))
        ++n;
    return n;
}

// The authority on a free loopback port, stopped (stdin closed) at the end.
class CAuthority {
public:
    CAuthority()
    {
        std::string const folder = vorlex_test::NewScratchFolder("tsa");
        m_log = folder + "/log";
        m_portFile = folder + "/port";
        std::string const command = vorlex_test::Python() + " " + Peer() + " serve " +
                                    vorlex_test::ShellQuote(FixtureFolder()) + " " + vorlex_test::ShellQuote(m_log) +
                                    " > " + vorlex_test::ShellQuote(m_portFile) + " 2>" +
                                    vorlex_test::ShellQuote(folder + "/stderr");
        // A pipe from popen goes one way only. Here it is the child's stdin, so the port has to
        // come back through a file.
        m_pPipe = popen(command.c_str(), "w");
        // Waits at most 3000 times 10 ms, about 30 seconds. The newline shows that the number is
        // complete; without that test "54" could be read from a half-written "54321".
        for (int i = 0; i < 3000 && m_nPort == 0; ++i) {
            std::string const text = vorlex_test::ReadFile(m_portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CAuthority()
    {
        // Waits for the process to exit after closing its stdin, so the authority does not outlive
        // the object.
        if (m_pPipe)
            pclose(m_pPipe);
    }
    // A copy would close the same pipe a second time.
    CAuthority(CAuthority const&) = delete;
    CAuthority& operator=(CAuthority const&) = delete;

    // Stays 0 when the authority did not report a port in time; tests assert on this before they
    // build a URL.
    int Port() const { return m_nPort; }
    // The user information must bring its own "@", as in "alice:secret@", because it is put
    // directly before the host.
    std::string Url(std::string const& path, std::string const& userInfo = "") const
    {
        return "http://" + userInfo + "127.0.0.1:" + std::to_string(m_nPort) + path;
    }
    // Reads the file anew on each call, so the result includes requests made since the last one.
    // Each line stands for one request, in order of arrival.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(vorlex_test::ReadFile(m_log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t Requests() const { return Log().size(); }
    // The body and the answer of the last request.
    Bytes LastQuery() const
    {
        // With no request logged the result is empty, which also keeps back() from being called on
        // an empty vector.
        auto const log = Log();
        return log.empty() ? Bytes() : sigtest::Hex(Field(log.back(), "body"));
    }
    Bytes LastAnswer() const
    {
        auto const log = Log();
        return log.empty() ? Bytes() : sigtest::Hex(Field(log.back(), "answer"));
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_log;
    std::string m_portFile;
    int m_nPort = 0;
};

// openssl's verdict on an answer to a query: true for "Verification: OK".
inline bool OpensslVerifies(Bytes const& query, Bytes const& answer, std::string* pOutput = nullptr)
{
    // Gives each call its own pair of files, verify1, verify2 and so on, so that one check does
    // not overwrite the files of another.
    static int s_nCounter = 0;
    std::string const stem = vorlex_test::TempDir() + "/verify" + std::to_string(++s_nCounter);
    WriteBytes(stem + ".tsq", query);
    WriteBytes(stem + ".tsr", answer);
    int status = 0;
    // The certificate names are relative because the command runs in the fixture folder. root.pem
    // is the trust anchor; tsa.pem only helps to build the chain and is not trusted by itself.
    std::string const out = InFixtures("openssl ts -verify -queryfile " + vorlex_test::ShellQuote(stem + ".tsq") +
                                           " -in " + vorlex_test::ShellQuote(stem + ".tsr") +
                                           " -CAfile root.pem -untrusted tsa.pem",
                                       &status);
    if (pOutput)
        *pOutput = out;
    // Both the exit status and the text must agree before the answer counts as verified.
    return status == 0 && out.find("Verification: OK") != std::string::npos;
}

// A SHA-256 hash fed with the text.
inline RUV::CObjectPtr<SIG::CHash> Sha256(std::string const& text)
{
    // The digest is not taken here, so a caller can still add data until the value is first read.
    RUV::CObjectPtr<SIG::CHash> const pHash = new SIG::CHashImplSHA256();
    pHash->AddData(text.data(), static_cast<unsigned long>(text.size()));
    return pHash;
}

} // namespace tsptest

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would go on. Put it before anything that
// uses the fixtures, such as CAuthority.
#define NEED_TSP_FIXTURES()                                                                                            \
    do {                                                                                                               \
        std::string why;                                                                                               \
        if (tsptest::FixtureFolder(&why).empty())                                                                      \
            GTEST_SKIP() << why;                                                                                       \
    } while (0)
