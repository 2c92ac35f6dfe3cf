// The obfuscation operation through the C API on arbitrary bytes. The first byte holds the
// EBill profile's four switches (bits 0 to 3: remove URI links, obfuscate text, remove
// embedded files, remove signature appearances), whether the output is encrypted (bit 4)
// and the permissions of that encryption (bits 5 to 7); the second byte gives the length
// (modulo 17) of the user password that follows it; the rest is the file, opened from a
// memory stream descriptor without a password. The output goes into another memory
// descriptor; a returned document must answer its getters, and an encrypted output must
// open again with the user password.
#include "vorlex_sdk.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct TMemory {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    TMemory() { ok = VorlexSys_MemoryStreamDescriptor_Create(&desc) != 0; }
    ~TMemory()
    {
        if (ok)
            VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
    bool Put(std::string const& bytes)
    {
        if (!bytes.empty() &&
            desc.pfWrite(desc.pHandle, bytes.data(), bytes.size()) != static_cast<ptrdiff_t>(bytes.size()))
            return false;
        return desc.pfSeek(desc.pHandle, 0) != 0;
    }
    std::string Bytes()
    {
        std::string bytes;
        int64_t const n = desc.pfGetLength(desc.pHandle);
        if (n <= 0 || !desc.pfSeek(desc.pHandle, 0))
            return bytes;
        bytes.resize(static_cast<size_t>(n));
        ptrdiff_t const k = desc.pfRead(desc.pHandle, bytes.data(), bytes.size());
        bytes.resize(k > 0 ? static_cast<size_t>(k) : 0);
        return bytes;
    }
};

TVorlexPdf_Permission const c_aPermissions[8] = {
    eVorlexPdf_Permission_None,     eVorlexPdf_Permission_Print,
    eVorlexPdf_Permission_Copy,     eVorlexPdf_Permission_All,
    eVorlexPdf_Permission_Annotate | eVorlexPdf_Permission_FillForms,
    eVorlexPdf_Permission_DigitalPrint | eVorlexPdf_Permission_Print,
    eVorlexPdf_Permission_Assemble, eVorlexPdf_Permission_SupportDisabilities,
};

void Answer(TVorlexPdf_Document* pDocument)
{
    TVorlexPdf_Conformance conformance = 0;
    VorlexPdf_Document_GetConformance(pDocument, &conformance);
    if (VorlexPdf_Document_GetPageCount(pDocument) < 0)
        std::abort();
    TVorlexPdf_Permission permissions = 0;
    VorlexPdf_Document_GetPermissions(pDocument, &permissions);
    if (TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(pDocument)) {
        char sz[64];
        VorlexPdf_Metadata_GetTitleA(pMetadata, sz, sizeof sz);
        Vorlex_Release(pMetadata);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    unsigned const nFlags = pData[0];
    size_t const nPassword = std::min<size_t>(pData[1] % 17, nSize - 2);
    std::string const password(reinterpret_cast<char const*>(pData + 2), nPassword);
    std::string const file(reinterpret_cast<char const*>(pData + 2 + nPassword), nSize - 2 - nPassword);

    TMemory input;
    if (!input.ok || !input.Put(file))
        return 0;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    if (!pDocument)
        return 0;

    TVorlexObfuscation_Processor* const pProcessor = VorlexObfuscation_Processor_New();
    TVorlexObfuscationProfiles_EBill* const pProfile = VorlexObfuscationProfiles_EBill_New();
    VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(pProfile, nFlags & 1);
    VorlexObfuscationProfiles_EBill_SetObfuscateText(pProfile, nFlags & 2);
    VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(pProfile, nFlags & 4);
    VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(pProfile, nFlags & 8);
    TVorlexPdf_OutputOptions* pOptions = nullptr;
    bool const bEncrypt = (nFlags & 16) != 0;
    if (bEncrypt) {
        pOptions = VorlexPdf_OutputOptions_New();
        TVorlexPdf_Encryption* const pEncryption =
            VorlexPdf_Encryption_NewA(password.c_str(), "owner", c_aPermissions[(nFlags >> 5) & 7]);
        VorlexPdf_OutputOptions_SetEncryption(pOptions, pEncryption);
        Vorlex_Release(pEncryption);
    }

    TMemory output;
    if (output.ok) {
        TVorlexPdf_Document* const pResult = VorlexObfuscation_Processor_ProcessDocument(
            pProcessor, pDocument, &output.desc, reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(pProfile),
            pOptions);
        if (!pResult && Vorlex_GetLastError() == eVorlex_Error_Success)
            std::abort();
        if (pResult) {
            Answer(pResult);
            VorlexPdf_Document_Close(pResult);
            if (bEncrypt) {
                // The written file opens again with the user password.
                TMemory again;
                if (again.ok && again.Put(output.Bytes())) {
                    TVorlexPdf_Document* const pAgain = VorlexPdf_Document_OpenA(&again.desc, password.c_str());
                    if (!pAgain)
                        std::abort();
                    VorlexPdf_Document_Close(pAgain);
                }
            }
        }
    }
    // The input handle is still usable.
    Answer(pDocument);
    if (pOptions)
        Vorlex_Release(pOptions);
    Vorlex_Release(pProfile);
    Vorlex_Release(pProcessor);
    VorlexPdf_Document_Close(pDocument);
    return 0;
}
