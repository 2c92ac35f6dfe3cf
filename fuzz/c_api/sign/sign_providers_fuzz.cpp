// The built-in crypto provider from arbitrary bytes. The first byte gives the length
// (modulo 17) of the password that follows it; the rest is a PKCS#12 archive, written into
// a memory stream descriptor and read into a signature configuration, whose every getter
// and setter is then called. The same bytes serve as an external signature, as the format
// and name of a prepared signature of a size they give, and (cut at the first zero, at most
// 96 of them) as the time-stamp address, whose getters must agree with each other. Every
// configuration is used again after its provider is closed.
#include "vorlex_sdk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TMemory {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    explicit TMemory(uint8_t const* pData, size_t nSize)
    {
        ok = VorlexSys_MemoryStreamDescriptor_Create(&desc) != 0;
        if (ok && nSize)
            desc.pfWrite(desc.pHandle, pData, nSize);
        if (ok)
            desc.pfSeek(desc.pHandle, 0);
    }
    ~TMemory()
    {
        if (ok)
            VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
};

// The A and W getters of the address: a count with terminator, or 0 with nothing written
// into a buffer too small.
void CheckUrl(TVorlexCryptoProvidersBuiltIn_Provider* pProvider)
{
    char a[128];
    TVorlex_Char16 w[128];
    size_t const nA = VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(pProvider, nullptr, 0);
    size_t const kA = VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(pProvider, a, sizeof a);
    if (nA <= sizeof a && kA != nA)
        std::abort();
    if (kA > 0 && (a[kA - 1] != 0 || std::strlen(a) + 1 != kA))
        std::abort();
    if (nA > 1 && VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(pProvider, a, nA - 1) != 0)
        std::abort();
    size_t const nW = VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(pProvider, nullptr, 0);
    size_t const kW = VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(pProvider, w, 128);
    if (nW <= 128 && kW != nW)
        std::abort();
    if (kW > 0 && w[kW - 1] != 0)
        std::abort();
}

void UseConfiguration(TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig, uint8_t nValue)
{
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(pConfig);
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(pConfig);
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(pConfig);
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(pConfig);
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(pConfig);
    int const iValue = static_cast<int8_t>(nValue);
    if (VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(pConfig, iValue) &&
        VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(pConfig) != iValue)
        std::abort();
    if (VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfig, iValue) &&
        VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(pConfig) != (iValue != 0))
        std::abort();
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(pConfig, iValue);
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(pConfig, iValue);
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(pConfig, iValue);
    VorlexSign_SignatureConfiguration_GetType(reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pConfig));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    size_t const nPassword = pData[0] % 17 < nSize - 1 ? pData[0] % 17 : nSize - 1;
    std::string const password(reinterpret_cast<char const*>(pData + 1), nPassword);
    uint8_t const* const pArchive = pData + 1 + nPassword;
    size_t const nArchive = nSize - 1 - nPassword;
    std::string const text(reinterpret_cast<char const*>(pArchive), nArchive < 96 ? nArchive : 96);

    TVorlexCryptoProvidersBuiltIn_Provider* const pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    if (!pProvider)
        return 0;
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig = nullptr;
    {
        TMemory archive(pArchive, nArchive);
        if (archive.ok)
            pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &archive.desc,
                                                                                           password.c_str());
    }
    if (pConfig)
        UseConfiguration(pConfig, pData[0]);

    // The address: the bytes as text, then none.
    VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(pProvider, text.c_str());
    CheckUrl(pProvider);
    VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(pProvider, nullptr);
    if (VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(pProvider, nullptr, 0) != 0)
        std::abort();

    // Two-step signing's configurations.
    int const iSize = nArchive >= 2 ? static_cast<int16_t>(pArchive[0] | (pArchive[1] << 8)) : 0;
    TVorlexSign_SignatureConfiguration* const pPrepared =
        VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(pProvider, iSize, password.c_str(), text.c_str());
    if (pPrepared && iSize <= 0)
        std::abort();
    TVorlexSign_SignatureConfiguration* const pExternal =
        VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(pProvider, pArchive, nArchive);
    if (pExternal && nArchive == 0)
        std::abort();
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* const pTimestamp =
        VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(pProvider);
    VorlexCryptoProvidersBuiltIn_TimestampConfiguration_SetHashAlgorithm(pTimestamp, static_cast<int8_t>(pData[0]));

    // Closed: every configuration is invalid.
    VorlexCryptoProviders_Provider_Close(reinterpret_cast<TVorlexCryptoProviders_Provider*>(pProvider));
    if (pConfig) {
        UseConfiguration(pConfig, pData[0]);
        if (VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(pConfig) != 0)
            std::abort();
    }
    if (pPrepared && VorlexSign_SignatureConfiguration_GetType(pPrepared) != 0)
        std::abort();
    if (VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(pTimestamp) != 0)
        std::abort();
    Vorlex_Release(pConfig);
    Vorlex_Release(pPrepared);
    Vorlex_Release(pExternal);
    Vorlex_Release(pTimestamp);
    return 0;
}
