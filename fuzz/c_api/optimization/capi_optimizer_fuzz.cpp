// Document optimization through the C API on arbitrary bytes. The first five bytes choose the
// profile and its options; the rest is the document, opened from a memory stream descriptor
// without a password:
//   byte 0: bits 0-2 the profile (0 Web, 1 Print, 2 Archive, 3 MinimalFileSize, 4 Mrc, 5 to 7
//           Web); bit 3 copy-metadata off; bit 4 metadata settings; bit 5 encryption; bit 6 a
//           stream whose writes fail; bit 7 signing output options;
//   byte 1: bits 0-2 the algorithm selection (0 to 7, outside the table included); bit 3
//           reduce colour complexity; bit 4 force merge off; bit 5 remove standard fonts;
//           bits 6-7 the annotation, form field and link strategies (0 to 3);
//   byte 2: the removal switches, one bit each (alternate images, threads, metadata, output
//           intents, piece info, structure tree, thumbnails, signature appearances removed);
//   byte 3: bits 0-5 the resolution in steps of 8 DPI (0: resampling off), bit 6 a threshold
//           of 1.2 times it, bit 7 recognize pictures (Mrc);
//   byte 4: the compression quality and the MRC layer quality in sixteenths.
// The output goes into a memory descriptor; a returned document must answer its page count,
// and the input handle stays usable.
#include "vorlex_sdk.h"

#include "capi_fuzz_memory.h"

#include <rudadu/image/pdfcodec.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

ptrdiff_t FailingWrite(void*, void const*, size_t)
{
    return -1;
}

// The profile the header asks for; one reference for the caller.
TVorlexOptimizationProfiles_Profile* MakeProfile(uint8_t const* h)
{
    TVorlexOptimizationProfiles_Profile* pProfile = nullptr;
    double const dResolution = 8.0 * (h[3] & 63);
    double const dThreshold = 1.2 * dResolution;
    double const dQuality = (h[4] & 15) / 15.0;
    double const dLayerQuality = (h[4] >> 4) / 15.0;
    switch (h[0] & 7) {
    case 1:
        pProfile = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Print_New());
        break;
    case 2:
        pProfile = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Archive_New());
        break;
    case 3: {
        TVorlexOptimizationProfiles_MinimalFileSize* const p = VorlexOptimizationProfiles_MinimalFileSize_New();
        VorlexOptimizationProfiles_MinimalFileSize_SetResolutionDPI(p, dResolution > 0 ? &dResolution : nullptr);
        if (h[3] & 64)
            VorlexOptimizationProfiles_MinimalFileSize_SetThresholdDPI(p, dThreshold);
        pProfile = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(p);
        break;
    }
    case 4: {
        TVorlexOptimizationProfiles_Mrc* const p = VorlexOptimizationProfiles_Mrc_New();
        VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(p, dResolution > 0 ? &dResolution : nullptr);
        VorlexOptimizationProfiles_Mrc_SetRecognizePictures(p, (h[3] & 128) != 0);
        VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(p, dLayerQuality);
        pProfile = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(p);
        break;
    }
    default: {
        TVorlexOptimizationProfiles_Web* const p = VorlexOptimizationProfiles_Web_New();
        VorlexOptimizationProfiles_Web_SetResolutionDPI(p, dResolution > 0 ? &dResolution : nullptr);
        if (h[3] & 64)
            VorlexOptimizationProfiles_Web_SetThresholdDPI(p, dThreshold);
        pProfile = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(p);
        break;
    }
    }
    VorlexOptimizationProfiles_Profile_SetCopyMetadata(pProfile, (h[0] & 8) == 0);
    TVorlexOptimization_ImageRecompressionOptions* const pImage =
        VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(pProfile);
    VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(pImage, h[1] & 7);
    VorlexOptimization_ImageRecompressionOptions_SetReduceColorComplexity(pImage, (h[1] & 8) != 0);
    if (!VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pImage, dQuality))
        std::abort();
    Vorlex_Release(pImage);
    TVorlexOptimization_FontOptions* const pFont = VorlexOptimizationProfiles_Profile_GetFontOptions(pProfile);
    VorlexOptimization_FontOptions_SetMerge(pFont, (h[1] & 16) == 0);
    VorlexOptimization_FontOptions_SetRemoveStandardFonts(pFont, (h[1] & 32) != 0);
    Vorlex_Release(pFont);
    TVorlexOptimization_RemovalOptions* const pRemoval = VorlexOptimizationProfiles_Profile_GetRemovalOptions(pProfile);
    int const iStrategy = h[1] >> 6;
    VorlexOptimization_RemovalOptions_SetAnnotations(pRemoval, iStrategy);
    VorlexOptimization_RemovalOptions_SetFormFields(pRemoval, iStrategy);
    VorlexOptimization_RemovalOptions_SetLinks(pRemoval, iStrategy);
    VorlexOptimization_RemovalOptions_SetRemoveAlternateImages(pRemoval, h[2] & 1);
    VorlexOptimization_RemovalOptions_SetRemoveArticleThreads(pRemoval, h[2] & 2);
    VorlexOptimization_RemovalOptions_SetRemoveMetadata(pRemoval, h[2] & 4);
    VorlexOptimization_RemovalOptions_SetRemoveOutputIntents(pRemoval, h[2] & 8);
    VorlexOptimization_RemovalOptions_SetRemovePieceInfo(pRemoval, h[2] & 16);
    VorlexOptimization_RemovalOptions_SetRemoveStructureTree(pRemoval, h[2] & 32);
    VorlexOptimization_RemovalOptions_SetRemoveThumbnails(pRemoval, h[2] & 64);
    VorlexOptimization_RemovalOptions_SetRemoveSignatureAppearances(pRemoval, (h[2] & 128) ? 3 : 2);
    Vorlex_Release(pRemoval);
    return pProfile;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Pages whose images ask for gigabytes are refused early instead of exhausting memory.
    PDF::CCodec::SetImageMemoryBudget(uint64_t{256} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    constexpr size_t c_nHeader = 5;
    if (nSize < c_nHeader)
        return 0;
    std::string const file(reinterpret_cast<char const*>(pData + c_nHeader), nSize - c_nHeader);
    TMemory input;
    if (!input.ok || !input.Put(file))
        return 0;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    if (!pDocument)
        return 0;
    // Documents of many pages make runs slow without finding more.
    if (VorlexPdf_Document_GetPageCount(pDocument) > 4) {
        VorlexPdf_Document_Close(pDocument);
        return 0;
    }
    uint8_t const h0 = pData[0];
    TVorlexOptimization_Optimizer* const pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexOptimizationProfiles_Profile* const pProfile = MakeProfile(pData);
    TVorlexPdf_OutputOptions* pOptions = nullptr;
    if (h0 & 128) {
        pOptions = reinterpret_cast<TVorlexPdf_OutputOptions*>(VorlexSign_OutputOptions_New());
    } else if (h0 & 48) {
        pOptions = VorlexPdf_OutputOptions_New();
        if (h0 & 16) {
            TVorlexPdf_MetadataSettings* const pSettings = VorlexPdf_MetadataSettings_New();
            VorlexPdf_MetadataSettings_SetTitleA(pSettings, "fuzz");
            VorlexPdf_OutputOptions_SetMetadataSettings(pOptions, pSettings);
            Vorlex_Release(pSettings);
        }
        if (h0 & 32) {
            TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewA("u", "o", eVorlexPdf_Permission_Print);
            VorlexPdf_OutputOptions_SetEncryption(pOptions, pEncryption);
            Vorlex_Release(pEncryption);
        }
    }
    {
        TMemory output;
        if (output.ok) {
            TVorlexSys_StreamDescriptor desc = output.desc;
            if (h0 & 64)
                desc.pfWrite = FailingWrite;
            TVorlexPdf_Document* const pResult =
                VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, pDocument, &desc, pProfile, pOptions);
            if (pResult) {
                if (Vorlex_GetLastError() != eVorlex_Error_Success || (h0 & 64) || (h0 & 128))
                    std::abort();
                if (VorlexPdf_Document_GetPageCount(pResult) < 0)
                    std::abort();
                Vorlex_Release(pResult);
            } else if (Vorlex_GetLastError() == eVorlex_Error_Success) {
                std::abort();
            }
        }
    }
    // The input handle is still usable.
    if (VorlexPdf_Document_GetPageCount(pDocument) < 0)
        std::abort();
    if (pOptions)
        Vorlex_Release(pOptions);
    Vorlex_Release(pProfile);
    Vorlex_Release(pOptimizer);
    VorlexPdf_Document_Close(pDocument);
    return 0;
}
