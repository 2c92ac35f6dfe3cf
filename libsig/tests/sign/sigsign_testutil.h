// Helpers of the signing tests: signature configurations from the provider fixtures'
// PKCS#12 files, a document hashed with the session, the finished CMS decoded, and the
// openssl commands that judge signatures and time-stamp tokens.
#pragma once

#include <libsig/provider/sigprovider.h>
#include <libsig/tsp/sigtsp.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_tools.h"

#include "provider/sigprovider_testutil.h"
#include "tsp/tsp_testutil.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <new>
#include <string>

namespace sigsign_test {

using sigprovider_test::Fixtures;
using sigprovider_test::LastCode;
using sigprovider_test::LastMessage;

using TSession = RUV::CObjectPtr<SIG::BuiltIn::CSession>;
using TValue = RUV::CObjectPtr<SIG::CDataValue>;

// An empty document security store: its type is not complete here, and a null pointer
// made in place needs no destructor.
inline RUV::CObjectPtr<SIG::CDSS> const& NoDSS()
{
    alignas(RUV::CObjectPtr<SIG::CDSS>) static unsigned char s_storage[sizeof(RUV::CObjectPtr<SIG::CDSS>)];
    static RUV::CObjectPtr<SIG::CDSS> const* const s_pNone = new (s_storage) RUV::CObjectPtr<SIG::CDSS>();
    return *s_pNone;
}

// The configuration of the kind's PKCS#12 file (leaf, key, chain inter and root).
inline RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> Configuration(SIG::BuiltIn::CSession* pSession,
                                                                             std::string const& kind)
{
    std::string const bytes = Fixtures().Bytes(kind + ".p12");
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = new RUV::CBufferStream(bytes.data(), bytes.size());
    vorlex_test::U16 const password = vorlex_test::U8("secret");
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureFromCertificate(pStream, password.c_str());
    return RUV::ObjectCast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get());
}

// A software-key certificate with its key from PEM files.
inline RUV::CObjectPtr<SIG::BuiltIn::CCertificate> CertificateWithKey(std::string const& certPath,
                                                                       std::string const& keyPath)
{
    std::string const cert = vorlex_test::ReadFile(certPath);
    std::string const key = vorlex_test::ReadFile(keyPath);
    BIO* pBio = BIO_new_mem_buf(cert.data(), static_cast<int>(cert.size()));
    X509* const pX509 = PEM_read_bio_X509(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    pBio = BIO_new_mem_buf(key.data(), static_cast<int>(key.size()));
    EVP_PKEY* const pKey = PEM_read_bio_PrivateKey(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    return SIG::BuiltIn::CCertificate::Create(pX509, pKey);
}

// The document's hash as the signer makes it: the session's hash for the digest OID.
inline RUV::CObjectPtr<SIG::CHash> DocumentHash(SIG::CSession* pSession, char const* szOID, std::string const& data)
{
    RUV::CObjectPtr<SIG::CHash> const pHash = pSession->CreateHash(szOID);
    if (pHash)
        pHash->AddData(data.data(), data.size());
    return pHash;
}

inline std::string BytesOf(SIG::CSignature const* p)
{
    return p ? std::string(reinterpret_cast<char const*>(p->GetData()), p->GetSize()) : std::string();
}

inline std::string BytesOf(SIG::CDataValue const* p)
{
    return p && p->GetData() ? std::string(reinterpret_cast<char const*>(p->GetData()), p->GetSize()) : std::string();
}

inline TValue Decode(std::string const& der)
{
    SIG::CMessage message(der.data(), der.size());
    return message.Decode();
}

inline std::string Der(SIG::CDataValue* p)
{
    SIG::CMessage message;
    return p && message.Encode(p) ? std::string(reinterpret_cast<char const*>(message.GetData()), message.GetSize())
                                   : std::string();
}

// The SignedData of a CMS, which the SignedData readers take.
inline TValue SignedDataOf(SIG::CDataValue* pCMS)
{
    return SIG::CCMS::GetSignedData(pCMS);
}

inline std::string HexOf(std::string const& bytes)
{
    static char const kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

inline std::string Sha256Hex(std::string const& bytes)
{
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    return HexOf(std::string(reinterpret_cast<char const*>(digest), n));
}

struct SCommand {
    int nStatus = -1;
    std::string out;
};

inline SCommand Run(std::string const& command)
{
    SCommand result;
    result.out = vorlex_test::RunCommand(command + " 2>&1", &result.nStatus);
    return result;
}

// openssl cms -verify of a detached signature over the data, trusting the fixtures' root.
inline SCommand CmsVerify(std::string const& signature, std::string const& data)
{
    std::string const folder = vorlex_test::NewScratchFolder("sigcms");
    vorlex_test::WriteFile(folder + "/sig.der", signature);
    vorlex_test::WriteFile(folder + "/data.bin", data);
    return Run("openssl cms -verify -binary -inform DER -in " + vorlex_test::ShellQuote(folder + "/sig.der") +
               " -content " + vorlex_test::ShellQuote(folder + "/data.bin") + " -CAfile " +
               vorlex_test::ShellQuote(Fixtures().Path("root.pem")) + " -out /dev/null");
}

inline SCommand CmsPrint(std::string const& signature)
{
    std::string const folder = vorlex_test::NewScratchFolder("sigcms");
    vorlex_test::WriteFile(folder + "/sig.der", signature);
    return Run("openssl cms -cmsout -print -inform DER -in " + vorlex_test::ShellQuote(folder + "/sig.der"));
}

// openssl ts -verify of a token (a ContentInfo) for the digest, trusting the authority's root.
inline SCommand TokenVerify(std::string const& token, std::string const& digestHex)
{
    std::string const folder = vorlex_test::NewScratchFolder("sigtoken");
    vorlex_test::WriteFile(folder + "/token.der", token);
    return Run("cd " + vorlex_test::ShellQuote(tsptest::FixtureFolder()) + " && openssl ts -verify -digest " + digestHex +
               " -in " + vorlex_test::ShellQuote(folder + "/token.der") + " -token_in -CAfile root.pem -untrusted tsa.pem");
}

} // namespace sigsign_test
