// The signer's actions through the C API on a document and an appearance description from
// arbitrary bytes, signed with a fixed software key. The first byte chooses: bit 0 the
// description is JSON (else XML), bit 1 the configurations carry the appearance, bits 2
// and 3 the signature removal of the output options (0 none given), bit 4 the field name
// "Fuzz", bit 5 the key signs adbe.pkcs7.detached (else CAdES), bit 6 the add-validation-
// information value 2 (with bits 2 and 3 not 0). The next two bytes give the length of the
// description (lowest first), which follows; the rest is the document. Every action runs
// on it: Sign, Certify, AddTimestamp (no authority set, so it fails), AddSignatureField,
// AddPreparedSignature with its hash and SignPreparedSignature with a value of its own,
// and Process. Each either returns a document that answers its getters or fails with a
// last error; the input document stays usable throughout.
#include "vorlex_sdk.h"

#include "signer_fuzz_key.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

struct TMemory {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    TMemory() { ok = VorlexSys_MemoryStreamDescriptor_Create(&desc) != 0; }
    ~TMemory()
    {
        if (ok)
            VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
    TMemory(TMemory const&) = delete;
    TMemory& operator=(TMemory const&) = delete;
    bool Put(void const* pData, size_t nSize)
    {
        if (nSize != 0 && desc.pfWrite(desc.pHandle, pData, nSize) != static_cast<ptrdiff_t>(nSize))
            return false;
        return desc.pfSeek(desc.pHandle, 0) != 0;
    }
};

// A result document answers, or the failure left a last error.
void Judge(TVorlexPdf_Document* pResult)
{
    if (!pResult) {
        Check(Vorlex_GetLastError() != eVorlex_Error_Success);
        return;
    }
    Check(Vorlex_GetLastError() == eVorlex_Error_Success);
    Check(VorlexPdf_Document_GetPageCount(pResult) > 0);
    int const iType = VorlexPdf_Document_GetType(pResult);
    Check(iType == eVorlexPdf_DocumentType_Document || iType == eVorlexPdf_DocumentType_PreparedDocument);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 3 || nSize > (1u << 18))
        return 0;
    unsigned const nFlags = pData[0];
    size_t const nDescription = std::min<size_t>(pData[1] | (size_t(pData[2]) << 8), nSize - 3);
    uint8_t const* const pDescription = pData + 3;
    uint8_t const* const pFile = pDescription + nDescription;
    size_t const nFile = nSize - 3 - nDescription;

    TMemory input;
    if (!input.ok || !input.Put(pFile, nFile))
        return 0;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    if (!pDocument)
        return 0;

    TVorlexSign_Appearance* pAppearance = nullptr;
    {
        TMemory description;
        if (description.ok && description.Put(pDescription, nDescription)) {
            pAppearance = (nFlags & 1) ? VorlexSign_Appearance_CreateFromJson(&description.desc)
                                       : VorlexSign_Appearance_CreateFromXml(&description.desc);
            Check(pAppearance || Vorlex_GetLastError() != eVorlex_Error_Success);
        }
    }

    TVorlexCryptoProvidersBuiltIn_Provider* const pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pKey = nullptr;
    {
        TMemory key;
        if (key.ok && key.Put(g_signerFuzzKey, sizeof g_signerFuzzKey))
            pKey = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &key.desc, "fuzz");
    }
    Check(pKey != nullptr);
    auto* const pConfig = reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pKey);
    VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(
        pKey, (nFlags & 32) ? eVorlexCrypto_SignatureFormat_AdbePkcs7Detached
                            : eVorlexCrypto_SignatureFormat_EtsiCadesDetached);
    auto* const pStamp = reinterpret_cast<TVorlexSign_TimestampConfiguration*>(
        VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(pProvider));
    TVorlexSign_SignatureConfiguration* const pPrepared =
        VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(pProvider, 4096, "adbe.pkcs7.detached", "Fuzz");
    TVorlexGeomUnits_Size const size{120, 40};
    TVorlexSign_Appearance* const pBox =
        pAppearance ? pAppearance : VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_SignatureFieldOptions* const pField = VorlexSign_SignatureFieldOptions_New(pBox);
    Check(pStamp && pPrepared && pField);
    if ((nFlags & 2) && pAppearance) {
        VorlexSign_SignatureConfiguration_SetAppearance(pConfig, pAppearance);
        VorlexSign_TimestampConfiguration_SetAppearance(pStamp, pAppearance);
        VorlexSign_SignatureConfiguration_SetAppearance(pPrepared, pAppearance);
    }
    if (nFlags & 16) {
        VorlexSign_SignatureConfiguration_SetFieldNameA(pConfig, "Fuzz");
        VorlexSign_SignatureFieldOptions_SetFieldNameA(pField, "Fuzz");
    }
    TVorlexSign_OutputOptions* pOptions = nullptr;
    if ((nFlags >> 2) & 3) {
        pOptions = VorlexSign_OutputOptions_New();
        VorlexSign_OutputOptions_SetRemoveSignatures(pOptions, static_cast<int>((nFlags >> 2) & 3));
        if (nFlags & 64)
            VorlexSign_OutputOptions_SetAddValidationInformation(pOptions, 2);
    }
    TVorlexSign_MdpPermissionOptions* const pPermissions = VorlexSign_MdpPermissionOptions_New(2);
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();

    {
        TMemory out;
        TVorlexPdf_Document* const p = VorlexSign_Signer_Sign(pSigner, pDocument, pConfig, &out.desc, pOptions);
        Judge(p);
        VorlexPdf_Document_Close(p);
    }
    {
        TMemory out;
        TVorlexPdf_Document* const p =
            VorlexSign_Signer_Certify(pSigner, pDocument, pConfig, &out.desc, pPermissions, pOptions);
        Judge(p);
        VorlexPdf_Document_Close(p);
    }
    {
        TMemory out;
        TVorlexPdf_Document* const p = VorlexSign_Signer_AddTimestamp(pSigner, pDocument, pStamp, &out.desc, pOptions);
        Judge(p);
        VorlexPdf_Document_Close(p);
    }
    {
        TMemory out;
        TVorlexPdf_Document* const p =
            VorlexSign_Signer_AddSignatureField(pSigner, pDocument, pField, &out.desc, pOptions);
        Judge(p);
        VorlexPdf_Document_Close(p);
    }
    {
        TMemory out;
        TVorlexSign_PreparedDocument* const pReady =
            VorlexSign_Signer_AddPreparedSignature(pSigner, pDocument, pPrepared, &out.desc, pOptions);
        auto* const pReadyDocument = reinterpret_cast<TVorlexPdf_Document*>(pReady);
        Judge(pReadyDocument);
        if (pReady) {
            unsigned char hash[32];
            size_t const n =
                VorlexSign_PreparedDocument_GetHash(pReady, eVorlexCrypto_HashAlgorithm_Sha256, hash, sizeof hash);
            Check(n == 32 || Vorlex_GetLastError() != eVorlex_Error_Success);
            // A value that is no CMS object: it goes in all the same (its size fits).
            TVorlexSign_SignatureConfiguration* const pValue =
                VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(pProvider, hash, sizeof hash);
            Check(pValue != nullptr);
            TMemory completed;
            TVorlexPdf_Document* const pDone =
                VorlexSign_Signer_SignPreparedSignature(pSigner, pReadyDocument, pValue, &completed.desc);
            Judge(pDone);
            VorlexPdf_Document_Close(pDone);
            Vorlex_Release(pValue);
        }
        VorlexPdf_Document_Close(pReadyDocument);
    }
    {
        TMemory out;
        TVorlexPdf_Document* const p = VorlexSign_Signer_Process(
            pSigner, pDocument, &out.desc, pOptions, reinterpret_cast<TVorlexCryptoProviders_Provider*>(pProvider));
        Judge(p);
        VorlexPdf_Document_Close(p);
    }
    // The input was only read through duplicates.
    Check(VorlexPdf_Document_GetPageCount(pDocument) > 0);

    Vorlex_Release(pSigner);
    Vorlex_Release(pPermissions);
    if (pOptions)
        Vorlex_Release(pOptions);
    Vorlex_Release(pField);
    if (pBox != pAppearance)
        Vorlex_Release(pBox);
    Vorlex_Release(pPrepared);
    Vorlex_Release(pStamp);
    Vorlex_Release(pKey);
    VorlexCryptoProviders_Provider_Close(reinterpret_cast<TVorlexCryptoProviders_Provider*>(pProvider));
    if (pAppearance)
        Vorlex_Release(pAppearance);
    VorlexPdf_Document_Close(pDocument);
    return 0;
}
