// Whole-process signing through the C API, timed from outside by hyperfine (or farm-bench)
// against poppler's pdfsig -add-signature, one process per document for the peer.
// sign_capi_bench_fixtures.py makes DIR with the key, the NSS database and the inputs
// in-000.pdf ... in-099.pdf; then, for example:
//
//   B=build-bench/bench/libsign/sign_capi_bench
//   hyperfine -N -w 1 -r 5 "$B empty" "$B sign DIR 100 DIR/signer.p12 secret" "$B external DIR 100 DIR/signer.p12 secret"
//   hyperfine -w 1 -r 5 "for f in DIR/in-*.pdf; do pdfsig -v >/dev/null 2>&1; done" "for f in DIR/in-*.pdf; do pdfsig -add-signature -nssdir sql:DIR/nss -nick signer \$f \$f.p.pdf; done"
//
// and per document: (sign - empty) / 100 against (pdfsig loop - pdfsig -v loop) / 100.
//
// Modes:
//   empty                               the library initialised and ended, nothing signed
//   sign DIR N P12 PASSWORD             VorlexSign_Signer_Sign of DIR/in-000.pdf ... into
//                                       DIR/out-000.pdf ..., one key for all
//   external DIR N P12 PASSWORD         the external round trip for each: AddPreparedSignature,
//                                       GetHash, a CMS signature made by OpenSSL over the byte
//                                       ranges, ReadExternalSignature, SignPreparedSignature
// Exit status 0 when every output was written.
#include "vorlex_sdk.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Name(char const* szDir, char const* szPrefix, int i)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%s-%03d.pdf", szPrefix, i);
    return std::string(szDir) + "/" + sz;
}

void Report(char const* szWhat)
{
    char sz[512] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    std::fprintf(stderr, "%s: %d %s\n", szWhat, static_cast<int>(Vorlex_GetLastError()), sz);
}

// The key of the archive as OpenSSL sees it, for the signature made outside the library.
struct SOpenSslKey {
    EVP_PKEY* pKey = nullptr;
    X509* pCertificate = nullptr;
    STACK_OF(X509) * pChain = nullptr;

    bool Load(char const* szPath, char const* szPassword)
    {
        FILE* f = std::fopen(szPath, "rb");
        if (!f)
            return false;
        PKCS12* const p12 = d2i_PKCS12_fp(f, nullptr);
        std::fclose(f);
        bool const bParsed = p12 && PKCS12_parse(p12, szPassword, &pKey, &pCertificate, &pChain) == 1;
        PKCS12_free(p12);
        return bParsed;
    }
    ~SOpenSslKey()
    {
        EVP_PKEY_free(pKey);
        X509_free(pCertificate);
        sk_X509_pop_free(pChain, X509_free);
    }
};

// The detached CMS signature (DER) of the bytes the prepared field's ByteRange names.
bool SignRanges(SOpenSslKey const& key, std::vector<unsigned char> const& file, std::vector<unsigned char>& der)
{
    // The prepared field is the last ByteRange of the file.
    static char const c_szKey[] = "/ByteRange";
    long long range[4] = {};
    auto const at = std::search(file.rbegin(), file.rend(), std::rbegin(c_szKey) + 1, std::rend(c_szKey));
    if (at == file.rend())
        return false;
    size_t const nStart = static_cast<size_t>(file.rend() - at) - (sizeof c_szKey - 1);
    std::string const tail(reinterpret_cast<char const*>(file.data()) + nStart,
                           std::min<size_t>(file.size() - nStart, 128));
    if (std::sscanf(tail.c_str(), "/ByteRange [%lld %lld %lld %lld]", &range[0], &range[1], &range[2], &range[3]) !=
            4 &&
        std::sscanf(tail.c_str(), "/ByteRange[%lld %lld %lld %lld]", &range[0], &range[1], &range[2], &range[3]) != 4)
        return false;
    if (range[0] < 0 || range[1] < 0 || range[2] < 0 || range[3] < 0 ||
        static_cast<size_t>(range[2] + range[3]) > file.size())
        return false;
    std::vector<unsigned char> content(file.begin() + range[0], file.begin() + range[0] + range[1]);
    content.insert(content.end(), file.begin() + range[2], file.begin() + range[2] + range[3]);
    BIO* const pIn = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    CMS_ContentInfo* const pCms =
        CMS_sign(key.pCertificate, key.pKey, key.pChain, pIn, CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP);
    BIO_free(pIn);
    if (!pCms)
        return false;
    unsigned char* pDer = nullptr;
    int const n = i2d_CMS_ContentInfo(pCms, &pDer);
    CMS_ContentInfo_free(pCms);
    if (n <= 0)
        return false;
    der.assign(pDer, pDer + n);
    OPENSSL_free(pDer);
    return true;
}

struct SFile {
    TVorlexSys_StreamDescriptor desc{};
    bool ok;
    SFile(std::string const& path, bool bRead)
    {
        ok = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), bRead) != 0;
    }
    ~SFile()
    {
        if (ok)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
    SFile(SFile const&) = delete;
    SFile& operator=(SFile const&) = delete;
};

struct SMemory {
    TVorlexSys_StreamDescriptor desc{};
    SMemory() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    ~SMemory() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
    SMemory(SMemory const&) = delete;
    SMemory& operator=(SMemory const&) = delete;
    std::vector<unsigned char> Bytes()
    {
        std::vector<unsigned char> bytes(static_cast<size_t>(desc.pfGetLength(desc.pHandle)));
        desc.pfSeek(desc.pHandle, 0);
        desc.pfRead(desc.pHandle, bytes.data(), bytes.size());
        return bytes;
    }
};

int Sign(char const* szDir, int nCount, TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
         TVorlexSign_SignatureConfiguration* pKey, SOpenSslKey const* pExternalKey)
{
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    int nExit = 0;
    for (int i = 0; i < nCount && nExit == 0; ++i) {
        SFile in(Name(szDir, "in", i), true);
        SFile out(Name(szDir, "out", i), false);
        TVorlexPdf_Document* const pDocument = in.ok ? VorlexPdf_Document_OpenA(&in.desc, nullptr) : nullptr;
        if (!pDocument || !out.ok) {
            Report("open");
            nExit = 1;
            break;
        }
        if (!pExternalKey) {
            TVorlexPdf_Document* const pSigned = VorlexSign_Signer_Sign(pSigner, pDocument, pKey, &out.desc, nullptr);
            if (!pSigned) {
                Report("sign");
                nExit = 1;
            }
            VorlexPdf_Document_Close(pSigned);
        } else {
            // The prepared document stays in memory; only the completed one is written.
            SMemory prepared;
            TVorlexSign_PreparedDocument* const pPrepared =
                VorlexSign_Signer_AddPreparedSignature(pSigner, pDocument, pKey, &prepared.desc, nullptr);
            unsigned char hash[32];
            std::vector<unsigned char> der;
            if (!pPrepared ||
                VorlexSign_PreparedDocument_GetHash(pPrepared, eVorlexCrypto_HashAlgorithm_Sha256, hash, sizeof hash) !=
                    sizeof hash ||
                !SignRanges(*pExternalKey, prepared.Bytes(), der)) {
                Report("prepare");
                nExit = 1;
            } else {
                TVorlexSign_SignatureConfiguration* const pValue =
                    VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(pProvider, der.data(), der.size());
                TVorlexPdf_Document* const pSigned = VorlexSign_Signer_SignPreparedSignature(
                    pSigner, reinterpret_cast<TVorlexPdf_Document*>(pPrepared), pValue, &out.desc);
                if (!pSigned) {
                    Report("complete");
                    nExit = 1;
                }
                VorlexPdf_Document_Close(pSigned);
                Vorlex_Release(pValue);
            }
            VorlexPdf_Document_Close(reinterpret_cast<TVorlexPdf_Document*>(pPrepared));
        }
        VorlexPdf_Document_Close(pDocument);
    }
    Vorlex_Release(pSigner);
    return nExit;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "empty") == 0) {
        Vorlex_Initialize();
        Vorlex_Uninitialize();
        return 0;
    }
    bool const bExternal = argc == 6 && std::strcmp(argv[1], "external") == 0;
    if (argc != 6 || (!bExternal && std::strcmp(argv[1], "sign") != 0)) {
        std::fprintf(stderr, "usage: %s empty | sign|external DIR COUNT KEY.p12 PASSWORD\n", argv[0]);
        return 2;
    }
    char const* const szDir = argv[2];
    int const nCount = std::atoi(argv[3]);
    Vorlex_Initialize();
    TVorlexCryptoProvidersBuiltIn_Provider* const pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexSign_SignatureConfiguration* pKey = nullptr;
    SOpenSslKey external;
    if (bExternal) {
        if (!external.Load(argv[4], argv[5])) {
            std::fprintf(stderr, "the key does not open\n");
            return 1;
        }
        // The room of a CMS signature with the certificate and its chain (about 2.3 KB).
        pKey = VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(pProvider, 4096, "adbe.pkcs7.detached",
                                                                              "External");
    } else {
        SFile p12(argv[4], true);
        TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* const pBuiltIn =
            VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &p12.desc, argv[5]);
        // What pdfsig writes: adbe.pkcs7.detached with PKCS#1 version 1.5 padding.
        VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(
            pBuiltIn, eVorlexCrypto_SignatureFormat_AdbePkcs7Detached);
        VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(pBuiltIn, 1);
        pKey = reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pBuiltIn);
    }
    int nExit = 1;
    if (!pKey)
        Report("key");
    else
        nExit = Sign(szDir, nCount, pProvider, pKey, bExternal ? &external : nullptr);
    Vorlex_Release(pKey);
    Vorlex_Release(pProvider);
    Vorlex_Uninitialize();
    return nExit;
}
