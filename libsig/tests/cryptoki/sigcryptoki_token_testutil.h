// What the hashing, verification and token-object tests share: sessions on the scripted
// module, certificates and hashes, signatures made by OpenSSL, and a SoftHSM 2 token in a
// folder of the test's own.
#pragma once

#include "vorlex_test_sanitizers.h"
#include <libsig/cryptoki/sigcryptoki.h>

#include "cryptoki/sigcryptoki_testutil.h"
#include "provider/sigprovider_testutil.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <dlfcn.h>
#include <unistd.h>

#if VORLEX_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

namespace sigcryptoki_token_test {

using sigcryptoki_test::LastCode;
using sigcryptoki_test::LastMessage;
using sigprovider_test::Fixtures;
using TSession = RUV::CObjectPtr<SIG::CrypTokI::CSession>;
using TBytes = std::vector<unsigned char>;

constexpr char kSHA1[] = "1.3.14.3.2.26";
constexpr char kSHA256[] = "2.16.840.1.101.3.4.2.1";
constexpr char kSHA384[] = "2.16.840.1.101.3.4.2.2";

inline std::string CertPath(std::string const& kind) { return Fixtures().Path(kind + ".der"); }
inline std::string KeyPath(std::string const& kind) { return Fixtures().Path(kind + ".key"); }

// A token certificate over the DER file, with an identity when one is given.
inline RUV::CObjectPtr<SIG::CrypTokI::CCertificate> Certificate(std::string const& path, TBytes const& id = {})
{
    std::string const der = vorlex_test::ReadFile(path);
    RUV::CBuffer<unsigned char, false, 8> buffer;
    buffer.resize(der.size());
    std::copy(der.begin(), der.end(), buffer.data());
    return new SIG::CrypTokI::CCertificate(std::move(buffer), id.empty() ? nullptr : id.data(),
                                           static_cast<unsigned long>(id.size()));
}

// The session's hash over the data (the software hash for the usual digests).
inline RUV::CObjectPtr<SIG::CHash> HashOf(TSession const& pSession, char const* szOID, std::string const& data)
{
    RUV::CObjectPtr<SIG::CHash> const pHash = pSession->CreateHash(szOID);
    if (pHash && !data.empty())
        pHash->AddData(data.data(), static_cast<unsigned long>(data.size()));
    return pHash;
}

inline TBytes DigestOf(EVP_MD const* pMd, std::string const& data)
{
    TBytes digest(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &n, pMd, nullptr);
    digest.resize(n);
    return digest;
}

inline EVP_PKEY* ReadPrivateKey(std::string const& path)
{
    std::string const pem = vorlex_test::ReadFile(path);
    BIO* const pBio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* const pKey = PEM_read_bio_PrivateKey(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    return pKey;
}

// The signature padding of OpenSSL's signing and checking.
struct SPadding {
    int nPadding = RSA_PKCS1_PADDING; // or RSA_PKCS1_PSS_PADDING, or 0 for ECDSA
    int nSalt = 0;
    EVP_MD const* pMgf = nullptr;
};

inline bool Configure(EVP_PKEY_CTX* pCtx, EVP_MD const* pMd, SPadding const& padding)
{
    if (pMd && EVP_PKEY_CTX_set_signature_md(pCtx, pMd) <= 0)
        return false;
    if (padding.nPadding && EVP_PKEY_CTX_set_rsa_padding(pCtx, padding.nPadding) <= 0)
        return false;
    if (padding.nPadding == RSA_PKCS1_PSS_PADDING &&
        (EVP_PKEY_CTX_set_rsa_pss_saltlen(pCtx, padding.nSalt) <= 0 ||
         EVP_PKEY_CTX_set_rsa_mgf1_md(pCtx, padding.pMgf ? padding.pMgf : pMd) <= 0))
        return false;
    return true;
}

// OpenSSL's signature over a digest (pMd null: over the bytes as they are, for PKCS#1 v1.5
// a DigestInfo made by the caller). ECDSA signatures are DER.
inline TBytes Sign(std::string const& keyPath, EVP_MD const* pMd, TBytes const& digest, SPadding const& padding = {})
{
    TBytes signature;
    EVP_PKEY* const pKey = ReadPrivateKey(keyPath);
    EVP_PKEY_CTX* const pCtx = pKey ? EVP_PKEY_CTX_new(pKey, nullptr) : nullptr;
    size_t n = 0;
    if (pCtx && EVP_PKEY_sign_init(pCtx) > 0 && Configure(pCtx, pMd, padding) &&
        EVP_PKEY_sign(pCtx, nullptr, &n, digest.data(), digest.size()) > 0) {
        signature.resize(n);
        if (EVP_PKEY_sign(pCtx, signature.data(), &n, digest.data(), digest.size()) > 0)
            signature.resize(n);
        else
            signature.clear();
    }
    EVP_PKEY_CTX_free(pCtx);
    EVP_PKEY_free(pKey);
    return signature;
}

// OpenSSL's own verdict on a signature, with the public key of the private-key file.
inline bool OpenSslVerifies(std::string const& keyPath, EVP_MD const* pMd, TBytes const& digest, TBytes const& signature,
                            SPadding const& padding = {})
{
    EVP_PKEY* const pKey = ReadPrivateKey(keyPath);
    EVP_PKEY_CTX* const pCtx = pKey ? EVP_PKEY_CTX_new(pKey, nullptr) : nullptr;
    bool const bOk = pCtx && EVP_PKEY_verify_init(pCtx) > 0 && Configure(pCtx, pMd, padding) &&
                     EVP_PKEY_verify(pCtx, signature.data(), signature.size(), digest.data(), digest.size()) > 0;
    EVP_PKEY_CTX_free(pCtx);
    EVP_PKEY_free(pKey);
    return bOk;
}

inline RUV::CObjectPtr<SIG::CDataValue> Octets(TBytes const& bytes)
{
    return new SIG::COctetStringValue(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// The scripted module, a copy of the library of its own, and a read-write session on slot 1.
struct SFakeToken {
    SIG::CrypTokI::CModule* pModule = nullptr;
    TSession pSession;
    void* h = nullptr;

    explicit SFakeToken(std::string const& script)
    {
        std::string const path = sigcryptoki_test::FakeModule(script);
        pModule = SIG::CrypTokI::CModule::Create(path.c_str());
        EXPECT_TRUE(pModule) << LastMessage();
        if (pModule)
            pSession = SIG::CrypTokI::CSession::Create(pModule, 1, false);
        h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    ~SFakeToken()
    {
        if (h)
            dlclose(h);
    }
    SFakeToken(SFakeToken const&) = delete;
    SFakeToken& operator=(SFakeToken const&) = delete;

    template <class F>
    F* Fn(char const* szName) const
    {
        return h ? reinterpret_cast<F*>(dlsym(h, szName)) : nullptr;
    }
    std::string Log() const
    {
        auto* const pfn = Fn<char const*()>("FakePkcs11_Log");
        return pfn ? pfn() : std::string();
    }
    void ClearLog() const
    {
        if (auto* const pfn = Fn<void()>("FakePkcs11_ClearLog"))
            pfn();
    }
    long Objects(bool bSessionOnly = false) const
    {
        auto* const pfn = Fn<long(int)>("FakePkcs11_ObjectCount");
        return pfn ? pfn(bSessionOnly ? 1 : 0) : -1;
    }
    // The log lines that start with the prefix.
    std::vector<std::string> Lines(std::string const& prefix) const
    {
        std::vector<std::string> lines;
        std::string const log = Log();
        size_t at = 0;
        while (at < log.size()) {
            size_t const end = log.find('\n', at);
            std::string const line = log.substr(at, end - at);
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
            at = end == std::string::npos ? log.size() : end + 1;
        }
        return lines;
    }
    size_t Count(std::string const& prefix) const { return Lines(prefix).size(); }
};

inline std::string Hex(void const* p, size_t n)
{
    static char const digits[] = "0123456789abcdef";
    std::string s;
    auto const* b = static_cast<unsigned char const*>(p);
    for (size_t i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}
inline std::string Hex(std::string const& s) { return Hex(s.data(), s.size()); }
inline std::string Hex(TBytes const& b) { return Hex(b.data(), b.size()); }

// The value of one attribute in a logged template ("... 0x3=6869 ..."); "<none>" when the
// line does not carry it.
inline std::string LoggedAttribute(std::string const& line, unsigned long type)
{
    char szKey[32];
    std::snprintf(szKey, sizeof szKey, " 0x%lx=", type);
    size_t const at = line.find(szKey);
    if (at == std::string::npos)
        return "<none>";
    size_t const from = at + std::strlen(szKey);
    size_t const end = line.find(' ', from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// A SoftHSM 2 token in a folder of the test's own (SOFTHSM2_CONF points there), user PIN
// 1234; pkcs11-tool runs against it. The token is opened through copies of SoftHSM and of
// the spy in that folder: a module stays loaded and initialised for the rest of the
// process, which later tests of the suite share.
class CSoftHsmToken {
public:
    static constexpr char const* kModule = "/usr/lib/softhsm/libsofthsm2.so";
    static constexpr char const* kSpy = "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so";

    // Empty when the token is ready, else why not.
    std::string Init()
    {
        if (!Fixtures().skip.empty())
            return Fixtures().skip;
        if (access(kModule, R_OK) != 0 || !vorlex_test::HaveTool("softhsm2-util") || !vorlex_test::HaveTool("pkcs11-tool"))
            return "SoftHSM 2 or pkcs11-tool is missing";
        m_folder = vorlex_test::NewScratchFolder("softhsm");
        std::string const conf = m_folder + "/softhsm2.conf";
        vorlex_test::RunCommand("mkdir -p " + vorlex_test::ShellQuote(m_folder + "/tokens"));
        vorlex_test::WriteFile(conf, "directories.tokendir = " + m_folder +
                                         "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
        setenv("SOFTHSM2_CONF", conf.c_str(), 1);
        m_module = m_folder + "/libsofthsm2.so";
        vorlex_test::WriteFile(m_module, vorlex_test::ReadFile(kModule));
        if (access(kSpy, R_OK) == 0) {
            m_spy = m_folder + "/pkcs11-spy.so";
            vorlex_test::WriteFile(m_spy, vorlex_test::ReadFile(kSpy));
        }
        if (!Run("softhsm2-util --init-token --free --label test --pin 1234 --so-pin 5678"))
            return "softhsm2-util --init-token failed";
        return std::string();
    }

    bool Run(std::string const& command, std::string* pOut = nullptr) const
    {
        int status = 0;
        std::string const out = vorlex_test::RunCommand(command + " 2>&1", &status);
        if (pOut)
            *pOut = out;
        if (status != 0)
            ADD_FAILURE() << command << "\n" << out;
        return status == 0;
    }
    std::string Tool(std::string const& arguments) const
    {
        std::string out;
        Run(std::string("pkcs11-tool --module ") + kModule + " --login --pin 1234 " + arguments, &out);
        return out;
    }
    // Writes a key (PEM file, as PKCS#8) and a certificate (DER file) under the id and label.
    bool AddKeyAndCertificate(std::string const& kind, std::string const& id) const
    {
        std::string const p8 = m_folder + "/" + kind + ".p8";
        return Run("openssl pkcs8 -topk8 -nocrypt -outform DER -in " + vorlex_test::ShellQuote(KeyPath(kind)) + " -out " +
                   vorlex_test::ShellQuote(p8)) &&
               Run(std::string("pkcs11-tool --module ") + kModule + " --login --pin 1234 --write-object " +
                   vorlex_test::ShellQuote(p8) + " --type privkey --id " + id + " --label " + kind) &&
               Run(std::string("pkcs11-tool --module ") + kModule + " --login --pin 1234 --write-object " +
                   vorlex_test::ShellQuote(CertPath(kind)) + " --type cert --id " + id + " --label " + kind + "-cert");
    }

    // A logged-in session on the token's slot, through SoftHSM or the spy in front of it.
    TSession Open(bool bThroughSpy = false)
    {
        char const* const szModule = bThroughSpy ? m_spy.c_str() : m_module.c_str();
        {
#if VORLEX_TEST_ASAN
            // pkcs11-spy keeps what it allocates while loading beyond its own unloading.
            __lsan::ScopedDisabler const spyAllocations;
#endif
            m_pModule = SIG::CrypTokI::CModule::Create(szModule);
        }
        EXPECT_TRUE(m_pModule) << LastMessage();
        if (!m_pModule)
            return {};
        RUV::CBasicArray<int> slots;
        EXPECT_TRUE(m_pModule->GetSlotIDs(slots)) << LastMessage();
        if (slots.size() < 1)
            return {};
        TSession pSession = SIG::CrypTokI::CSession::Create(m_pModule, slots[0], false);
        EXPECT_TRUE(pSession) << LastMessage();
        if (pSession) {
            std::basic_string<unsigned short> const pin = sigcryptoki_test::W(u"1234");
            EXPECT_TRUE(pSession->Login(pin.c_str(), false)) << LastMessage();
        }
        return pSession;
    }

    // Routes the spy to SoftHSM with its log in the token folder; the log's path.
    std::string Spy() const
    {
        std::string const log = m_folder + "/spy.log";
        setenv("PKCS11SPY", m_module.c_str(), 1);
        setenv("PKCS11SPY_OUTPUT", log.c_str(), 1);
        return log;
    }

    std::string const& Folder() const noexcept { return m_folder; }

private:
    std::string m_folder;
    std::string m_module;
    std::string m_spy;
    SIG::CrypTokI::CModule* m_pModule = nullptr;
};

// Occurrences of the text in the whole string.
inline size_t Occurrences(std::string const& text, std::string const& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace sigcryptoki_token_test
