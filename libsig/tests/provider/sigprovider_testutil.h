// The keys, certificates and PKCS#12 files of sigprovider_fixtures.py, made once per test
// program, and small helpers over the thread's last error and OpenSSL's view of them.
#pragma once

#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>

#include "vorlex_test_tools.h"

#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace sigprovider_test {

struct SFixtures {
    std::string folder;
    std::string skip; // why the set could not be made, else empty

    std::string Path(std::string const& name) const { return folder + "/" + name; }
    std::string Bytes(std::string const& name) const { return vorlex_test::ReadFile(Path(name)); }
    bool Has(std::string const& name) const { return access(Path(name).c_str(), R_OK) == 0; }
};

inline std::string FixtureScript()
{
    return vorlex_test::SourceRoot() + "/libsig/tests/provider/sigprovider_fixtures.py";
}

// Runs the fixture script with the arguments; empty on success, else what it said.
inline std::string RunFixtureScript(std::string const& arguments)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand(
        vorlex_test::Python() + " " + vorlex_test::ShellQuote(FixtureScript()) + " " + arguments + " 2>&1", &status);
    return status == 0 ? std::string() : "the fixtures could not be made: " + out;
}

// The keys take seconds to make, and every test runs in a process of its own: the set is
// made once per version of the script into the working folder (the build tree), beside
// which a half-made set is never seen (it is renamed into place when complete).
inline SFixtures const& Fixtures()
{
    static SFixtures const s_fixtures = [] {
        SFixtures f;
        if (!vorlex_test::HaveTool("openssl")) {
            f.skip = "openssl is missing";
            return f;
        }
        uint64_t nHash = 1469598103934665603ull;
        for (unsigned char c : vorlex_test::ReadFile(FixtureScript()))
            nHash = (nHash ^ c) * 1099511628211ull;
        char szHash[32];
        std::snprintf(szHash, sizeof(szHash), "%016llx", static_cast<unsigned long long>(nHash));
        char szCwd[4096];
        std::string const base = getcwd(szCwd, sizeof(szCwd)) ? szCwd : vorlex_test::TempDir();
        f.folder = base + "/sigprovider-fixtures-" + szHash;
        if (access((f.folder + "/done").c_str(), R_OK) == 0)
            return f;
        std::string building = f.folder + ".tmp-XXXXXX";
        if (!mkdtemp(building.data())) {
            f.skip = "no folder for the fixtures";
            return f;
        }
        f.skip = RunFixtureScript(vorlex_test::ShellQuote(building));
        if (f.skip.empty()) {
            vorlex_test::WriteFile(building + "/done", "");
            if (rename(building.c_str(), f.folder.c_str()) == 0)
                return f;
        }
        // Another test program was quicker, or the script failed.
        vorlex_test::RunCommand("rm -rf " + vorlex_test::ShellQuote(building));
        if (f.skip.empty() && access((f.folder + "/done").c_str(), R_OK) != 0)
            f.skip = "the fixtures folder could not be put in place";
        return f;
    }();
    return s_fixtures;
}

// soon.p12 and ending.p12, made for this process: their validity is counted from now.
inline std::string const& TimedFixtures()
{
    static std::string const s_folder = [] {
        std::string const folder = vorlex_test::NewScratchFolder("sigprovider-timed");
        if (!RunFixtureScript(vorlex_test::ShellQuote(folder) + " timed " + vorlex_test::ShellQuote(Fixtures().folder))
                 .empty())
            return std::string();
        return folder;
    }();
    return s_folder;
}

#define NEED_FIXTURES()                                                                                              \
    do {                                                                                                             \
        if (!::sigprovider_test::Fixtures().skip.empty())                                                            \
            GTEST_SKIP() << ::sigprovider_test::Fixtures().skip;                                                     \
    } while (0)

inline TPDFErrorCode LastCode()
{
    return RUV::IError::s_lastError->GetCode();
}

inline std::string LastMessage()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

inline RUV::CSlice<unsigned char const> SliceOf(std::string const& bytes)
{
    return RUV::CSlice<unsigned char const>(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
}

inline std::string DerOf(SIG::CCertificate const* p)
{
    if (!p)
        return "(null)";
    RUV::CObjectPtr<SIG::CDataValue> const pValue = p->GetDataValue();
    if (!pValue || !pValue->GetData())
        return "(none)";
    return std::string(reinterpret_cast<char const*>(pValue->GetData()), pValue->GetSize());
}

inline std::string DerOfX509(X509* p)
{
    unsigned char* pDer = nullptr;
    int const n = i2d_X509(p, &pDer);
    std::string der = n > 0 ? std::string(reinterpret_cast<char*>(pDer), n) : std::string();
    OPENSSL_free(pDer);
    return der;
}

// What "openssl pkcs12 -info -nodes" printed: the certificates in stored order and the key.
struct SPeerPkcs12 {
    std::vector<std::string> certificates; // DER
    EVP_PKEY* pKey = nullptr;

    SPeerPkcs12() = default;
    SPeerPkcs12(SPeerPkcs12 const&) = delete;
    SPeerPkcs12& operator=(SPeerPkcs12 const&) = delete;
    ~SPeerPkcs12() { EVP_PKEY_free(pKey); }
};

inline void ReadPeerInfo(std::string const& text, SPeerPkcs12& peer)
{
    BIO* pBio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    while (X509* pX509 = PEM_read_bio_X509(pBio, nullptr, nullptr, nullptr)) {
        peer.certificates.push_back(DerOfX509(pX509));
        X509_free(pX509);
    }
    BIO_free(pBio);
    pBio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    peer.pKey = PEM_read_bio_PrivateKey(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    ERR_clear_error();
}

// A software-key certificate from a DER or PEM file of the fixtures.
inline RUV::CObjectPtr<SIG::BuiltIn::CCertificate> CertificateFile(std::string const& name)
{
    std::string const bytes = Fixtures().Bytes(name);
    RUV::CSlice<unsigned char const> slice = SliceOf(bytes);
    return SIG::BuiltIn::CCertificate::Create(slice);
}

inline std::string Hex(SIG::CDataValue const* p)
{
    if (!p || !p->GetData())
        return "(null)";
    static char const kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint64_t i = 0; i < p->GetSize(); ++i) {
        out.push_back(kDigits[p->GetData()[i] >> 4]);
        out.push_back(kDigits[p->GetData()[i] & 15]);
    }
    return out;
}

} // namespace sigprovider_test
