// The PKCS#11 provider against the scripted test module, whose answers the bytes choose:
// return values of any call, attribute, signature, encryption and digest lengths, the
// Cryptoki version, mechanism flags, the session state and the objects on the token. Each
// input loads the module, opens a session, logs in, lists and reads certificates, signs,
// hashes and verifies on the token, and writes, exports, deletes and clears objects; then
// the provider is torn down, so the next input loads afresh.
#include <libsig/cryptoki/sigcryptoki.h>

#include <libsig/cms/sigcms.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvlibrary.h>

#include "sig_pkcs11_fake_fuzz_keys.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace sig_pkcs11_fuzz;

// The bytes, read from the front; zeros once they run out.
class CInput {
public:
    CInput(uint8_t const* p, size_t n) : m_p(p), m_n(n) {}
    unsigned Byte()
    {
        if (!m_n)
            return 0;
        --m_n;
        return *m_p++;
    }
    // Returns 0 to nChoices - 1. Without choices it takes no byte and avoids a division by zero. A
    // single byte decides, so no result exceeds 255.
    unsigned Pick(unsigned nChoices) { return nChoices ? Byte() % nChoices : 0; }
    bool Bit() { return Byte() & 1; }
    bool Empty() const { return m_n == 0; }

private:
    uint8_t const* m_p;
    size_t m_n;
};

// The names go word for word into the "rv" lines of the script. C_GetSlotList has two entries, so
// the call without a buffer and the one with a buffer can fail separately.
char const* const kFunctions[] = {
    "C_GetFunctionList", "C_Initialize",      "C_Finalize",          "C_GetSlotList(nullptr)", "C_GetSlotList(buffer)",
    "C_GetSlotInfo",     "C_GetMechanismInfo", "C_OpenSession",      "C_CloseSession",         "C_GetSessionInfo",
    "C_Login",           "C_FindObjectsInit", "C_FindObjects",       "C_FindObjectsFinal",     "C_GetAttributeValue",
    "C_SignInit",        "C_Sign",            "C_DestroyObject",     "C_CreateObject",         "C_VerifyInit",
    "C_Verify",          "C_EncryptInit",     "C_Encrypt",           "C_DigestInit",           "C_DigestUpdate",
    "C_DigestFinal",
};
// Script writes these in decimal, so 0x30 appears there as 48.
unsigned long const kValues[] = {0x0,   0x5,   0x7,   0x30,  0x54,  0x63,  0x70,  0x82,  0xa0,  0xa1,  0xa4,
                                 0xb1,  0xb3,  0xb4,  0xc0,  0xd1,  0xe0,  0xe2,  0x100, 0x101, 0x102, 0x150,
                                 0x191, 0x1b9, 0x13,  0x12,  0x21,  0x90,  0x91,  0x80000001};
unsigned long const kAttributes[] = {0x0, 0x3, 0x11, 0x102, 0x111, 0x110};
// Mixes ordinary lengths with ones no buffer can have, up to the largest 64-bit value. Script
// passes the entry count to Pick as the literal 13, which has to change along with this table; the
// same goes for the 6 used with the attribute, version and digest tables.
unsigned long long const kLengths[] = {0, 1, 7, 8, 20, 64, 100, 256, 5000, 1ull << 20, 1ull << 40, ~0ull, ~0ull - 1};
char const* const kVersions[] = {"2 40", "2 20", "2 11", "2 1", "3 0", "2 19"};
char const* const kDigests[] = {"1.3.14.3.2.26", "2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.3", "1.3.36.3.2.1",
                                "2.16.840.1.101.3.4.2.8", "1.2.3"};

// Set once by LLVMFuzzerInitialize, then read by Script for the file paths and by RemoveFiles.
std::string g_folder;
std::string g_module;
// Null until LLVMFuzzerInitialize has succeeded, which LLVMFuzzerTestOneInput uses to tell whether
// the setup has run.
void (*g_pfnReset)(char const*) = nullptr;

bool WriteFile(std::string const& path, unsigned char const* p, size_t n)
{
    FILE* const f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool const bOk = std::fwrite(p, 1, n, f) == n;
    // fclose is called first so that the file is closed even after a short write. Its result
    // counts as well, because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && bOk;
}

std::string Number(unsigned long long v) { return std::to_string(v); }

// The script the bytes describe.
std::string Script(CInput& in)
{
    // Each choice takes its bytes in the order written here, so a choice added in the middle
    // changes what stored inputs mean.
    std::string s = "version " + std::string(kVersions[in.Pick(6)]) + "\n";
    if (in.Bit())
        s += "slot 1\nslot 2\n";
    // 0 and 3 write no line and leave the module's own flags in place.
    unsigned const nMechanism = in.Pick(4);
    if (nMechanism == 1)
        s += "mechflags 0xd none\n";
    else if (nMechanism == 2)
        s += "mechflags 0xd 0x800\n";
    if (in.Bit())
        s += "sessionstate " + Number(in.Pick(5)) + "\n";
    if (in.Bit())
        s += "slotgrow " + Number(in.Pick(12)) + "\n";
    // The same digits as kPin in Exercise, so a login with that PIN can match.
    if (in.Bit())
        s += "pin 1234\n";
    if (in.Bit())
        s += "signlen " + Number(kLengths[in.Pick(13)]) + "\n";
    if (in.Bit())
        s += "encryptlen " + Number(kLengths[in.Pick(13)]) + "\n";
    if (in.Bit())
        s += "digestlen " + Number(kLengths[in.Pick(13)]) + "\n";
    // Up to two lines, which may name the same attribute twice.
    unsigned const nLengths = in.Pick(3);
    for (unsigned i = 0; i < nLengths; ++i)
        s += "attrlen " + Number(kAttributes[in.Pick(6)]) + " " + Number(kLengths[in.Pick(13)]) + "\n";
    // Objects: RSA and EC certificates with and without keys, with end dates.
    // Now and then more than one batch of 200 handles.
    unsigned const nRsa = in.Pick(8);
    // The last number is how many certificates to list: 1 and 2 give one, 3 and 4 give two, 5 and
    // 6 give three, and 7 gives 210, which passes the batch of 200. 0 writes no line.
    if (nRsa)
        s += "cert rsa 0a " + g_folder + "/rsa.der " + Number(nRsa == 7 ? 210 : (nRsa + 1) / 2) + "\n";
    // Carries the same 0a as the RSA certificate, which is also the id byte Exercise passes.
    // Either line can appear without the other, so certificates without keys and keys without
    // certificates both occur. The optional end date is long past here, while the EC key's is far
    // ahead.
    if (in.Bit())
        s += "key rsa 0a " + g_folder + "/rsa.p8" + (in.Bit() ? " end=20000101" : "") + "\n";
    if (in.Bit())
        s += "cert ec 0b " + g_folder + "/ec.der\n";
    if (in.Bit())
        s += "key ec 0b " + g_folder + "/ec.p8" + (in.Bit() ? " end=99991231" : "") + "\n";
    if (in.Bit())
        s += "cert - - " + g_folder + "/ec.der\n";
    unsigned const nRules = in.Pick(8);
    for (unsigned i = 0; i < nRules; ++i) {
        unsigned const nFunction = in.Pick(sizeof kFunctions / sizeof *kFunctions);
        unsigned const nValue = in.Pick(sizeof kValues / sizeof *kValues);
        unsigned const nTimes = in.Pick(5);
        // Ends with a repeat count of 1 to 4, or "*" for the fifth choice. For example the bytes
        // 16, 3, 1 give "rv C_Sign 48 2".
        s += std::string("rv ") + kFunctions[nFunction] + " " + Number(kValues[nValue]) + " " +
             (nTimes == 4 ? std::string("*") : Number(nTimes + 1)) + "\n";
    }
    return s;
}

// Puts the value inside a structure of its own with a context-specific tag, which is how the
// numbered PSS parameters are carried; the value keeps its own tag within.
RUV::CObjectPtr<SIG::CDataValue> Explicit(int nTag, RUV::CObjectPtr<SIG::CDataValue> const& pValue)
{
    RUV::CObjectPtr<SIG::CDataValue> const pWrapper = new SIG::CStructValue(SIG::eClassContextSpecific, nTag);
    pWrapper->Add(pValue);
    return pWrapper;
}

// A signature algorithm the bytes choose, PSS parameters included.
RUV::CObjectPtr<SIG::CDataValue> Algorithm(CInput& in, char const* szDigest)
{
    switch (in.Pick(5)) {
    case 0:
        return new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.1");
    case 1: {
        RUV::CObjectPtr<SIG::CDataValue> const pParams = new SIG::CSequence();
        // Each of the four parameters is left out for an even byte, so any subset occurs, down to
        // an empty sequence.
        if (in.Bit())
            pParams->Add(Explicit(0, new SIG::CAlgorithmIdentifier(in.Bit() ? szDigest : "1.3.14.3.2.26")));
        if (in.Bit())
            pParams->Add(Explicit(1, new SIG::CAlgorithmIdentifier(in.Bit() ? "1.2.840.113549.1.1.8" : "1.2.3",
                                                                   new SIG::CAlgorithmIdentifier(szDigest))));
        // Runs from -8 to 247, so negative numbers are tried as well.
        if (in.Bit())
            pParams->Add(Explicit(2, new SIG::CIntegerValue(static_cast<int>(in.Byte()) - 8)));
        if (in.Bit())
            pParams->Add(Explicit(3, new SIG::CIntegerValue(in.Pick(3))));
        return new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.10", pParams);
    }
    case 2:
        return new SIG::CAlgorithmIdentifier("1.2.840.10045.4.3.2");
    case 3:
        // An empty sequence has no algorithm in it at all, so readers of the identifier meet a
        // missing OID.
        return new SIG::CSequence();
    default:
        return new SIG::CAlgorithmIdentifier("1.2.3.4");
    }
}

// Results are mostly ignored on purpose of reaching the later calls: a scripted failure in one
// step should not hide the steps after it. Only a missing module or session ends the run early.
void Exercise(CInput& in)
{
    // Not released here; LLVMFuzzerTestOneInput destroys it through CModule::m_handle after this
    // returns, on the early returns too.
    SIG::CrypTokI::CModule* const pModule = SIG::CrypTokI::CModule::Create(g_module.c_str());
    if (!pModule)
        return;
    pModule->SetFullParallelization(in.Bit());
    RUV::CBasicArray<int> slots;
    pModule->GetSlotIDs(slots);
    RUV::CBasicString<unsigned short> description;
    RUV::CBasicString<unsigned short> manufacturer;
    pModule->GetSlotInfos(1, description, manufacturer);
    // Slot 1 is used whatever GetSlotIDs returned, so a session is also attempted when the listing
    // failed.
    RUV::CObjectPtr<SIG::CrypTokI::CSession> const pSession = SIG::CrypTokI::CSession::Create(pModule, 1, in.Bit());
    if (!pSession)
        return;
    static unsigned short const kPin[] = {'1', '2', '3', '4', 0};
    // The outcome is not checked, so the calls below also run in a session that is not logged in.
    pSession->Login(in.Bit() ? kPin : nullptr, in.Pick(4) == 0);
    pSession->HasRSA_PKCS_PSS();

    RUV::CObjectArray<SIG::CCertificate*> certificates;
    int const nCount = pSession->GetCertificates(certificates);
    RUV::CObjectPtr<SIG::CCertificateStore> const pStore = pSession->GetCertificateStore();

    std::string const data = "signed bytes";
    char const* const szDigest = kDigests[in.Pick(6)];
    // Three certificates bound the work when the script lists 210 of them.
    for (int i = 0; i < nCount && i < 3; ++i) {
        RUV::CObjectPtr<SIG::CCertificate> const pCertificate = certificates[i];
        auto* const pToken = RUV::ObjectCast<SIG::CrypTokI::CCertificate*>(pCertificate.get());
        RUV::CBasicString<unsigned short> label;
        if (pToken)
            pSession->GetAttributes(pToken, label);
        RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(pCertificate);
        RUV::CObjectPtr<SIG::CHash> pHash = pSession->CreateHash(szDigest);
        // Makes the token hash directly when the session offers none, so the steps below have an
        // object to work with.
        if (!pHash)
            pHash = new SIG::CrypTokI::CHash(pSession.get(), szDigest);
        pHash->AddData(data.data(), static_cast<unsigned long>(data.size()));
        RUV::CObjectPtr<SIG::CDataValue> pSignature;
        RUV::CObjectPtr<SIG::CDataValue> pAlgorithm;
        if (pKey) {
            pKey->GetAlgorithm();
            pSession->SignHash(pHash, pKey, static_cast<SIG::TSignaturePaddingType>(in.Pick(3)), pSignature, pAlgorithm);
        }
        // Replaces the signature when signing gave none and otherwise for one byte in four, so
        // verification meets both real and arbitrary ones.
        if (!pSignature || in.Pick(4) == 0) {
            unsigned char bytes[80];
            // At most 79, which stays inside the 80 bytes; 0 gives an empty signature.
            unsigned const n = in.Pick(sizeof bytes);
            for (unsigned k = 0; k < n; ++k)
                bytes[k] = static_cast<unsigned char>(in.Byte());
            pSignature = new SIG::COctetStringValue(bytes, n);
        }
        // Chosen apart from the signature, so the two need not belong together.
        if (!pAlgorithm || in.Bit())
            pAlgorithm = Algorithm(in, szDigest);
        // pHash may already have been used for signing, so verification gets a fresh hash of the
        // same data. pHash serves only when the token cannot provide another.
        RUV::CObjectPtr<SIG::CHash> const pVerifyHash = new SIG::CrypTokI::CHash(pSession.get(), szDigest);
        if (pVerifyHash->IsValid()) {
            pVerifyHash->AddData(data.data(), static_cast<unsigned long>(data.size()));
            pSession->VerifySignature(pCertificate, pAlgorithm, pSignature, pVerifyHash.get());
        } else {
            pSession->VerifySignature(pCertificate, pAlgorithm, pSignature, pHash);
        }
        pSession->CreateSignatureConfiguration(pCertificate, kPin);
        unsigned char const id[] = {0x0a};
        // The slice has length 0 or 1, so an empty id is tried too.
        pSession->CreateSignatureConfiguration(pCertificate, RUV::CSlice<unsigned char const>(id, in.Pick(2)));
    }

    // Objects: import with and without keys, export, delete, clear.
    RUV::CBuffer<unsigned char, false, 8> der;
    // Selects certificate and key together, so an undamaged key belongs to the imported
    // certificate.
    bool const bRsa = in.Bit();
    unsigned char const* const pDer = bRsa ? kRsaCertificate : kEcCertificate;
    size_t const nDer = bRsa ? sizeof kRsaCertificate : sizeof kEcCertificate;
    der.resize(nDer);
    for (size_t i = 0; i < nDer; ++i)
        der.data()[i] = pDer[i];
    // The buffer is moved into the certificate, so der must not be used after this line.
    RUV::CObjectPtr<SIG::CrypTokI::CCertificate> const pImport = new SIG::CrypTokI::CCertificate(std::move(der), nullptr, 0);
    RUV::CBuffer<unsigned char, false, 8> key;
    unsigned char const* const pKeyBytes = bRsa ? kRsaKey : kEcKey;
    size_t nKey = bRsa ? sizeof kRsaKey : sizeof kEcKey;
    // Cut or damaged keys, now and then.
    if (in.Pick(3) == 0)
        nKey = in.Pick(static_cast<unsigned>(nKey));
    key.resize(nKey);
    for (size_t i = 0; i < nKey; ++i)
        key.data()[i] = pKeyBytes[i];
    // The forced low bit keeps the mask from being 0, so the chosen byte really changes. The
    // length condition also keeps an empty key from being indexed.
    if (nKey > 8 && in.Bit())
        key.data()[in.Pick(static_cast<unsigned>(nKey))] ^= static_cast<unsigned char>(in.Byte() | 1);
    static unsigned short const kLabel[] = {'f', 'u', 'z', 'z', 0};
    pSession->ImportCertificate(pImport, in.Bit() ? kLabel : nullptr, in.Bit(), nullptr, in.Bit() ? &key : nullptr);
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream = new RUV::CMemoryStream();
    // Passes -1 to 2, so an index below the first certificate is tried along with ones that may be
    // past the last.
    pSession->ExportCertificate(pStream.get(), static_cast<int>(in.Pick(4)) - 1);
    if (in.Bit())
        pSession->DeleteCertificate(static_cast<int>(in.Pick(3)));
    // Can follow the deletion by index above, so the object may already be gone from the token.
    if (in.Bit())
        pSession->DeleteCertificate(pImport.get());
    pSession->ClearObjects(static_cast<int>(in.Pick(16)));
    // Ends the session while the module still exists. The references held in this function go on
    // return, before the caller destroys the module.
    pSession->EndSession();
}

// The key and certificate files go with the process.
void RemoveFiles()
{
    // The files have to go first, since rmdir removes only an empty directory.
    for (char const* szName : {"/rsa.der", "/rsa.p8", "/ec.der", "/ec.p8"})
        std::remove((g_folder + szName).c_str());
    rmdir(g_folder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char const* const szTemp = std::getenv("PDFTMPDIR");
    std::string folder = std::string(szTemp ? szTemp : "/tmp") + "/sig_pkcs11_fake_fuzz-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of a local
    // string; g_folder takes the finished name afterwards.
    if (!mkdtemp(folder.data()))
        std::abort();
    g_folder = folder;
    // Runs at a normal exit only; abort skips it and leaves the folder behind.
    std::atexit(RemoveFiles);
    // These names must match the paths in Script and the list in RemoveFiles.
    if (!WriteFile(g_folder + "/rsa.der", kRsaCertificate, sizeof kRsaCertificate) ||
        !WriteFile(g_folder + "/rsa.p8", kRsaKey, sizeof kRsaKey) ||
        !WriteFile(g_folder + "/ec.der", kEcCertificate, sizeof kEcCertificate) ||
        !WriteFile(g_folder + "/ec.p8", kEcKey, sizeof kEcKey))
        std::abort();
    unsetenv("FAKE_PKCS11_SCRIPT");
    g_module = FAKE_PKCS11_PATH;
    // Kept loaded for the whole run: each input resets it instead of loading it again.
    void* const h = dlopen(g_module.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!h)
        std::abort();
    // The pointer stays valid between inputs because the handle is never closed and RTLD_NODELETE
    // keeps the module mapped.
    g_pfnReset = reinterpret_cast<void (*)(char const*)>(dlsym(h, "FakePkcs11_Reset"));
    if (!g_pfnReset)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    // Covers a driver that calls this function without running the initialiser first.
    if (!g_pfnReset)
        LLVMFuzzerInitialize(nullptr, nullptr);
    CInput in(pData, nSize);
    std::string const script = Script(in);
    // The script has to be in place before Exercise, because creating the module already makes
    // calls that it answers. The string outlives that call.
    g_pfnReset(script.c_str());
    Exercise(in);
    // Sessions end, the module is finalised and leaves the registry.
    RUV::CLibrary::GetInstance()->Destroy(SIG::CrypTokI::CModule::m_handle);
    return 0;
}
