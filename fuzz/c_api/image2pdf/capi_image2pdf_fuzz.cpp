// Image-to-PDF conversion through the C API on arbitrary bytes. The first eight bytes choose
// the profile, the mapping and how the image bytes become documents; the rest is the image:
//   byte 0: bit 0 the Archive profile (else Default); bits 1-4 the conformance (an index into
//           the sixteen values plus one outside them); bit 5 encryption; bit 6 metadata
//           settings; bit 7 a list of documents (ConvertMultiple) even for one document;
//   byte 1: bits 0-1 the mapping (Auto, ShrinkToPage, ShrinkToFit, ShrinkToPortrait); bit 2
//           forced fit; bits 3-4 the number of documents (1 to 3, the image bytes split into
//           that many parts when bit 5 is set, else the same bytes again); bits 6-7 the number
//           of alternate texts (0 to 3);
//   bytes 2-3: the page width and height in steps of 16 points (0 to 255, so some are
//           refused);
//   bytes 4-5: the left-right and bottom-top margins in steps of 4 points;
//   bytes 6-7: unused, kept for later choices.
// The output goes into a memory descriptor; a returned document must answer its page count,
// and the input documents stay usable.
#include "vorlex_sdk.h"

#include <rudadu/image/pdfcodec.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
    TMemory(TMemory const&) = delete;
    TMemory& operator=(TMemory const&) = delete;
    bool Put(std::string const& bytes)
    {
        if (!bytes.empty() &&
            desc.pfWrite(desc.pHandle, bytes.data(), bytes.size()) != static_cast<ptrdiff_t>(bytes.size()))
            return false;
        return desc.pfSeek(desc.pHandle, 0) != 0;
    }
};

int const c_aConformances[17] = {0x1000, 0x1100, 0x1200, 0x1300, 0x1400, 0x1500, 0x1600, 0x1700, 0x2000,
                                 0x1401, 0x1402, 0x1701, 0x1702, 0x1703, 0x1711, 0x1712, 0x1234};

// The mapping the header asks for, set into the profile's image options.
void SetMapping(TVorlexImage2PdfProfiles_Profile* pProfile, uint8_t const* h)
{
    TVorlexGeomUnits_Size const size = {16.0 * h[2], 16.0 * h[3]};
    TVorlexGeomUnits_Margin const margin = {4.0 * h[4], 4.0 * h[5], 4.0 * h[4], 4.0 * h[5]};
    TVorlexImage2Pdf_ImageMapping* pMapping = nullptr;
    switch (h[1] & 3) {
    case 0: {
        TVorlexImage2Pdf_Auto* const p = VorlexImage2Pdf_Auto_New();
        VorlexImage2Pdf_Auto_SetMaxPageSize(p, &size);
        VorlexImage2Pdf_Auto_SetDefaultPageMargin(p, &margin);
        pMapping = reinterpret_cast<TVorlexImage2Pdf_ImageMapping*>(p);
        break;
    }
    case 1: {
        TVorlexImage2Pdf_ShrinkToPage* const p = VorlexImage2Pdf_ShrinkToPage_New();
        VorlexImage2Pdf_ShrinkToPage_SetPageSize(p, &size);
        VorlexImage2Pdf_ShrinkToPage_SetPageMargin(p, &margin);
        pMapping = reinterpret_cast<TVorlexImage2Pdf_ImageMapping*>(p);
        break;
    }
    case 2: {
        TVorlexImage2Pdf_ShrinkToFit* const p = VorlexImage2Pdf_ShrinkToFit_New();
        VorlexImage2Pdf_ShrinkToFit_SetPageSize(p, &size);
        VorlexImage2Pdf_ShrinkToFit_SetPageMargin(p, &margin);
        VorlexImage2Pdf_ShrinkToFit_SetForceFit(p, (h[1] & 4) != 0);
        pMapping = reinterpret_cast<TVorlexImage2Pdf_ImageMapping*>(p);
        break;
    }
    default: {
        TVorlexImage2Pdf_ShrinkToPortrait* const p = VorlexImage2Pdf_ShrinkToPortrait_New();
        VorlexImage2Pdf_ShrinkToPortrait_SetPageSize(p, &size);
        VorlexImage2Pdf_ShrinkToPortrait_SetPageMargin(p, &margin);
        pMapping = reinterpret_cast<TVorlexImage2Pdf_ImageMapping*>(p);
        break;
    }
    }
    TVorlexImage2Pdf_ImageOptions* const pOptions = VorlexImage2PdfProfiles_Profile_GetImageOptions(pProfile);
    // Margins that leave no room are refused here; the options keep their mapping.
    VorlexImage2Pdf_ImageOptions_SetMapping(pOptions, pMapping);
    Vorlex_Release(pOptions);
    Vorlex_Release(pMapping);
}

TVorlexImage2PdfProfiles_Profile* MakeProfile(uint8_t const* h)
{
    int const iConformance = c_aConformances[((h[0] >> 1) & 15) + ((h[0] & 30) == 30 ? 1 : 0)];
    TVorlexImage2PdfProfiles_Profile* pProfile = nullptr;
    if (h[0] & 1) {
        TVorlexImage2PdfProfiles_Archive* const p = VorlexImage2PdfProfiles_Archive_New();
        VorlexImage2PdfProfiles_Archive_SetConformance(p, iConformance);
        VorlexImage2PdfProfiles_Archive_SetLanguageA(p, "en-GB");
        TVorlex_StringList* const pAlt = VorlexImage2PdfProfiles_Archive_GetAlternateText(p);
        for (int i = 0; i < (h[1] >> 6); ++i)
            Vorlex_StringList_AddA(pAlt, "picture");
        Vorlex_Release(pAlt);
        pProfile = reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(p);
    } else {
        TVorlexImage2PdfProfiles_Default* const p = VorlexImage2PdfProfiles_Default_New();
        VorlexImage2PdfProfiles_Default_SetConformance(p, iConformance);
        pProfile = reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(p);
    }
    SetMapping(pProfile, h);
    return pProfile;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Images whose headers ask for gigabytes are refused early instead of exhausting memory.
    PDF::CCodec::SetImageMemoryBudget(uint64_t{256} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    constexpr size_t c_nHeader = 8;
    if (nSize < c_nHeader)
        return 0;
    uint8_t const* const h = pData;
    std::string const image(reinterpret_cast<char const*>(pData + c_nHeader), nSize - c_nHeader);
    int const nDocuments = 1 + ((h[1] >> 3) & 3) % 3;
    bool const bSplit = (h[1] & 32) != 0 && nDocuments > 1;

    std::vector<TMemory> inputs(static_cast<size_t>(nDocuments));
    std::vector<TVorlexImage_Document*> documents;
    size_t const nPart = image.size() / static_cast<size_t>(nDocuments);
    for (int i = 0; i < nDocuments; ++i) {
        std::string const bytes =
            bSplit ? image.substr(nPart * static_cast<size_t>(i), i + 1 == nDocuments ? std::string::npos : nPart)
                   : image;
        if (!inputs[static_cast<size_t>(i)].ok || !inputs[static_cast<size_t>(i)].Put(bytes))
            return 0;
        TVorlexImage_Document* const pDocument = VorlexImage_Document_Open(&inputs[static_cast<size_t>(i)].desc);
        if (pDocument)
            documents.push_back(pDocument);
    }
    if (documents.empty())
        return 0;

    TVorlexImage2Pdf_Converter* const pConverter = VorlexImage2Pdf_Converter_New();
    TVorlexImage2PdfProfiles_Profile* const pProfile = MakeProfile(h);
    TVorlexPdf_OutputOptions* pOptions = nullptr;
    if (h[0] & 96) {
        pOptions = VorlexPdf_OutputOptions_New();
        if (h[0] & 32) {
            TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewA("u", "o", eVorlexPdf_Permission_Print);
            VorlexPdf_OutputOptions_SetEncryption(pOptions, pEncryption);
            Vorlex_Release(pEncryption);
        }
        if (h[0] & 64) {
            TVorlexPdf_MetadataSettings* const pSettings = VorlexPdf_MetadataSettings_New();
            VorlexPdf_MetadataSettings_SetTitleA(pSettings, "fuzz");
            VorlexPdf_OutputOptions_SetMetadataSettings(pOptions, pSettings);
            Vorlex_Release(pSettings);
        }
    }
    {
        TMemory output;
        if (output.ok) {
            TVorlexPdf_Document* pResult = nullptr;
            if (documents.size() == 1 && (h[0] & 128) == 0) {
                pResult = VorlexImage2Pdf_Converter_Convert(pConverter, documents[0], &output.desc, pProfile, pOptions);
            } else {
                TVorlexImage_DocumentList* const pList = VorlexImage_DocumentList_New();
                for (TVorlexImage_Document* const pDocument : documents)
                    VorlexImage_DocumentList_Add(pList, pDocument);
                pResult = VorlexImage2Pdf_Converter_ConvertMultiple(pConverter, pList, &output.desc, pProfile,
                                                                     pOptions);
                Vorlex_Release(pList);
            }
            if (pResult) {
                if (Vorlex_GetLastError() != eVorlex_Error_Success)
                    std::abort();
                if (VorlexPdf_Document_GetPageCount(pResult) < 1)
                    std::abort();
                Vorlex_Release(pResult);
            } else if (Vorlex_GetLastError() == eVorlex_Error_Success) {
                std::abort();
            }
        }
    }
    // The input documents are still usable.
    for (TVorlexImage_Document* const pDocument : documents) {
        if (VorlexImage_Document_GetType(pDocument) < 1)
            std::abort();
        Vorlex_Release(pDocument);
    }
    if (pOptions)
        Vorlex_Release(pOptions);
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    return 0;
}
