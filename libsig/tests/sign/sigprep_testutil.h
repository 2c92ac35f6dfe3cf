// Helpers of the revocation tests of signing: the loopback servers of prep_peer.py with its
// three-level chain (made once per test program), configurations of its PKCS#12 files, a
// document security store held in memory, and openssl's verdicts on what was gathered.
#pragma once

#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/revoke/sigocsp.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_tools.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sigprep_test {

using TBytes = std::vector<unsigned char>;
using TCert = RUV::CObjectPtr<SIG::CCertificate>;

// The servers of prep_peer.py and their fixtures; stopped (stdin closed) at process exit.
class CPeer {
public:
    // The first call starts the servers and waits for them; later calls return the same object,
    // also when the start failed. It is not tried again, so Why() gives every test the same
    // reason.
    static CPeer& Get()
    {
        static CPeer s_peer;
        return s_peer;
    }
    CPeer(CPeer const&) = delete;
    CPeer& operator=(CPeer const&) = delete;

    // Empty when the servers run, else why not.
    std::string const& Why() const { return m_why; }
    // The folder is set only after the tools were found, so paths are meaningful only while Why()
    // is empty. That is why NEED_PREP_PEER comes before any other use.
    std::string Path(std::string const& name) const { return m_folder + "/" + name; }

    // How the next OCSP requests and CRL downloads are answered (see prep_peer.py).
    void SetMode(std::string const& mode) const { vorlex_test::WriteFile(Path("mode"), mode + "\n"); }
    // A mode stays in force until it is written again. OCSP and CRL have a file each, so one can
    // fail while the other works.
    void SetCrlMode(std::string const& mode) const { vorlex_test::WriteFile(Path("crlmode"), mode + "\n"); }

    // The file is read anew on every call and holds one line per request, so the number of lines
    // serves as a position in it.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(vorlex_test::ReadFile(m_log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t Requests() const { return Log().size(); }
    // Requests since the count given: "POST <serial>" or "GET <path>".
    std::vector<std::string> RequestsSince(size_t nFrom) const
    {
        std::vector<std::string> out;
        std::vector<std::string> const log = Log();
        for (size_t i = nFrom; i < log.size(); ++i) {
            std::string const& line = log[i];
            // The lines are searched as plain text, not parsed as JSON, so the peer has to write
            // exactly one space after each colon.
            bool const bPost = line.find("\"method\": \"POST\"") != std::string::npos;
            std::string const key = bPost ? "\"serial\": \"" : "\"path\": \"";
            size_t const at = line.find(key);
            // For {"method": "POST", "serial": "1001"} the key is found at 20 and is 11 long, so
            // the value starts at 31. The closing quote is at 35, and 35 - 20 - 11 gives the 4
            // characters 1001. A line without the key yields "?", which shows up in the
            // comparison.
            std::string value = at == std::string::npos ? std::string("?")
                                                         : line.substr(at + key.size(), line.find('"', at + key.size()) - at - key.size());
            out.push_back((bPost ? "POST " : "GET ") + value);
        }
        return out;
    }

    // Runs a shell command in the fixture folder; its output with stderr.
    std::string Run(std::string const& command, int* pStatus = nullptr) const
    {
        // The && keeps the command from running elsewhere if the folder cannot be entered. In a
        // string of several commands, 2>&1 would apply to the last one only.
        return vorlex_test::RunCommand("cd " + vorlex_test::ShellQuote(m_folder) + " && " + command + " 2>&1", pStatus);
    }

private:
    // A failure is kept in m_why instead of being thrown, so tests can skip with the reason.
    CPeer()
    {
        if (!vorlex_test::HaveTool("openssl")) {
            m_why = "openssl is not installed";
            return;
        }
        int status = 0;
        // Importing the modules first gives a clear reason to skip, rather than a traceback from
        // the script.
        vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import cryptography.x509.ocsp, asn1crypto' 2>&1", &status);
        if (status != 0) {
            m_why = "python3-cryptography or python3-asn1crypto is missing";
            return;
        }
        std::string const base = vorlex_test::NewScratchFolder("prep");
        m_folder = base + "/fixtures";
        m_log = base + "/requests.log";
        std::string const portFile = base + "/port";
        std::string const command = vorlex_test::Python() + " " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/prep_peer.py") + " serve " +
                                    vorlex_test::ShellQuote(m_folder) + " " + vorlex_test::ShellQuote(m_log) + " > " +
                                    vorlex_test::ShellQuote(portFile) + " 2>" + vorlex_test::ShellQuote(base + "/stderr");
        // Opened for writing, the pipe is the script's stdin, and it stays open as long as m_pPipe
        // is held. Its stdout and stderr go to files, because popen connects one direction only.
        m_pPipe = popen(command.c_str(), "w");
        int nPort = 0;
        // 6000 rounds of 10 ms make about a minute at most.
        for (int i = 0; i < 6000; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            // The word "ready" is awaited because the file may be seen half written. atoi reads
            // the digits at its start: "40123 ready" gives 40123.
            if (text.find("ready") != std::string::npos) {
                nPort = std::atoi(text.c_str());
                break;
            }
            // Output on stderr before "ready" ends the wait at once, so a script that dies is
            // reported without sitting out the minute.
            if (!vorlex_test::ReadFile(base + "/stderr").empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The port is not kept; a value other than 0 only tells that the servers came up.
        if (nPort == 0)
            m_why = "prep_peer.py did not start: " + vorlex_test::ReadFile(base + "/stderr");
    }
    ~CPeer()
    {
        // pclose closes the script's stdin, which tells it to stop, and then waits for it to exit.
        // The pipe is null if the constructor gave up earlier.
        if (m_pPipe)
            pclose(m_pPipe);
    }

    FILE* m_pPipe = nullptr;
    std::string m_why;
    std::string m_folder;
    std::string m_log;
};

// A fixture certificate (PEM) without key, or empty.
inline TCert Certificate(std::string const& label)
{
    std::string const bytes = vorlex_test::ReadFile(CPeer::Get().Path(label + ".pem"));
    RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    // The result takes its own reference before p gives up the one it holds.
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(slice);
    return TCert(p.get());
}

// The configuration of a fixture's PKCS#12 file (the certificate, its key, inter and root).
inline RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> Configuration(SIG::BuiltIn::CSession* pSession,
                                                                             std::string const& label)
{
    std::string const bytes = vorlex_test::ReadFile(CPeer::Get().Path(label + ".p12"));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = new RUV::CBufferStream(bytes.data(), bytes.size());
    vorlex_test::U16 const password = vorlex_test::U8("secret");
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureFromCertificate(pStream, password.c_str());
    return RUV::ObjectCast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get());
}

// Encodes the value anew. A null pointer or a failed encoding gives an empty vector, which the
// caller has to tell from real data.
inline TBytes DerOf(SIG::CDataValue* p)
{
    SIG::CMessage message;
    if (!p || !message.Encode(p))
        return {};
    return TBytes(message.GetData(), message.GetData() + message.GetSize());
}

// Copies the bytes the certificate's value already holds, without encoding them again, so a
// comparison sees them unchanged.
inline TBytes DerOf(SIG::CCertificate const* p)
{
    RUV::CObjectPtr<SIG::CDataValue> const pValue = p ? p->GetDataValue() : nullptr;
    return pValue && pValue->GetData() ? TBytes(pValue->GetData(), pValue->GetData() + pValue->GetSize()) : TBytes();
}

inline TBytes FileBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return TBytes(s.begin(), s.end());
}

inline RUV::CObjectPtr<SIG::CDataValue> Decode(TBytes const& der)
{
    SIG::CMessage message(der.data(), der.size());
    RUV::CLastErrorSetter quiet;
    return message.Decode();
}

// One array of a document security store held in memory, with switches for a store that
// takes nothing.
class CMemorySource : public RUV::CObject, public SIG::IDSSArraySource {
public:
    // In the order added; the tests rely on it when they address entries by index.
    std::vector<TBytes> m_entries;
    // A store can refuse in two ways: IsWriteable() says so beforehand, or m_bAddFails makes Add
    // itself return false.
    bool m_bWriteable = true;
    bool m_bAddFails = false;
    // Counts attempts, including those refused because of m_bAddFails.
    int m_nAdds = 0;

    uint64_t GetCount() override { return m_entries.size(); }
    bool GetAt(uint64_t nIndex, RUV::CBuffer<unsigned char, false, 8ul>& buffer) override
    {
        // An index past the end returns false and leaves the buffer as it was.
        if (nIndex >= m_entries.size())
            return false;
        TBytes const& b = m_entries[nIndex];
        buffer = RUV::CBuffer<unsigned char, false, 8ul>(RUV::CSlice<unsigned char const>(b.data(), b.size()));
        return true;
    }
    bool Add(unsigned char const* pData, uint64_t nSize) override
    {
        ++m_nAdds;
        if (m_bAddFails)
            return false;
        // The bytes are copied, so the caller's memory may go after the call.
        m_entries.emplace_back(pData, pData + nSize);
        return true;
    }
    bool IsWriteable() const override { return m_bWriteable; }

protected:
    // These hooks lead to the implementation in RUV::CObject, so the object has one reference
    // count whichever base it is held through.
    void OnAddRef() override { RUV::CObject::OnAddRef(); }
    void OnRelease() override { RUV::CObject::OnRelease(); }
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
};

// The arrays belong to this struct, and Make() puts a new CDSS over the same three each time. What
// one call added is therefore what the next one finds.
struct SStore {
    RUV::CObjectPtr<CMemorySource> pCerts = new CMemorySource;
    RUV::CObjectPtr<CMemorySource> pOCSPs = new CMemorySource;
    RUV::CObjectPtr<CMemorySource> pCRLs = new CMemorySource;

    RUV::CObjectPtr<SIG::CDSS> Make() const { return new SIG::CDSS(pCerts.get(), pOCSPs.get(), pCRLs.get()); }
    // Callable on a const store because only the pointers are const, not the arrays behind them.
    void SetWriteable(bool b) const { pCerts->m_bWriteable = pOCSPs->m_bWriteable = pCRLs->m_bWriteable = b; }
    size_t Entries() const { return pCerts->m_entries.size() + pOCSPs->m_entries.size() + pCRLs->m_entries.size(); }
};

// "openssl ocsp -respin" of an answer about the certificate (fixture labels), trusting
// root and searching the chain file for the signer: its output.
inline std::string OpensslOcsp(TBytes const& answer, std::string const& issuer, std::string const& cert)
{
    // A static in an inline function is one variable for the whole program, so test files that
    // share the folder do not overwrite each other's answers.
    static int s_nCounter = 0;
    std::string const path = vorlex_test::TempDir() + "/prep-answer" + std::to_string(++s_nCounter) + ".der";
    vorlex_test::WriteFile(path, std::string(answer.begin(), answer.end()));
    // Only root is trusted; chain.pem merely offers candidates for the signer. -no_nonce fits an
    // answer that was not made for this request. The exit status is not passed on, so callers have
    // to search the text for the verdict and the status line.
    return CPeer::Get().Run("openssl ocsp -respin " + vorlex_test::ShellQuote(path) + " -issuer " + issuer +
                            ".pem -cert " + cert + ".pem -CAfile root.pem -verify_other chain.pem -no_nonce");
}

// "openssl crl -verify" of a CRL under the issuer's certificate.
inline bool OpensslCrlVerifies(TBytes const& crl, std::string const& issuer)
{
    static int s_nCounter = 0;
    std::string const path = vorlex_test::TempDir() + "/prep-crl" + std::to_string(++s_nCounter) + ".der";
    vorlex_test::WriteFile(path, std::string(crl.begin(), crl.end()));
    int status = 0;
    std::string const out = CPeer::Get().Run("openssl crl -inform DER -in " + vorlex_test::ShellQuote(path) +
                                                 " -noout -verify -CAfile " + issuer + ".pem",
                                             &status);
    // Both are required: the exit status alone does not count as a verdict on the signature.
    return status == 0 && out.find("verify OK") != std::string::npos;
}

// Collects what "libsig" logs at level info and above while it lives.
class CLog {
public:
    // The callback holds this pointer, so the object must stay where it is, which is why copying
    // is deleted, and the destructor resets the logger before the entries go.
    CLog()
    {
        RUV::Logging::CLogger::InitializeCallback(
            [this](RUV::Logging::LogMessage const& msg) { m_entries.push_back({std::string(msg.message), msg.level}); });
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libsig", RUV::Logging::info);
    }
    ~CLog() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLog(CLog const&) = delete;
    CLog& operator=(CLog const&) = delete;

    // The whole text has to match, and the level too: a message logged as a warning is not found
    // under the default level.
    bool Has(std::string const& text, int nLevel = RUV::Logging::error) const
    {
        for (auto const& entry : m_entries)
            if (entry.second == nLevel && entry.first == text)
                return true;
        return false;
    }

private:
    std::vector<std::pair<std::string, int>> m_entries;
};

} // namespace sigprep_test

// GTEST_SKIP contains a return, so this fits only functions returning void, and it leaves just the
// function it stands in. The loop that runs once makes it a single statement, usable after an if
// without braces.
#define NEED_PREP_PEER()                                                                                               \
    do {                                                                                                               \
        if (!sigprep_test::CPeer::Get().Why().empty())                                                                 \
            GTEST_SKIP() << sigprep_test::CPeer::Get().Why();                                                          \
    } while (0)
