// Page-to-image rendering through the C API on arbitrary bytes. The first six bytes choose
// what is rendered and how; the rest is the file, opened from a memory stream descriptor
// without a password:
//   byte 0: bits 0-1 the profile (0 fax, 1 archive, 2 and 3 viewing); bit 2 the whole
//           document instead of one page; bit 3 annotations with pop-ups; bit 4 no text;
//           bits 5-7 the image options kind of the profile (archive: TIFF JPEG, LZW or Flate;
//           viewing: PNG or JPEG; fax: the vertical resolution and compression);
//   byte 1: the page number (signed, so that 0 and negative numbers are asked too);
//   byte 2: bits 0-2 the colour space (0 to 3, 4 unset, 5 to 7 outside the table), bits 3-4
//           the background (0 to 3), bits 5-7 the JPEG quality in steps;
//   byte 3: bit 0 a maximum image size instead of a resolution (viewing);
//   bytes 4-5: the horizontal and vertical resolution (0 to 15.75 DPI in quarter steps) or
//           the maximum width and height (1 to 256 pixels). The largest page (14,400 points
//           a side) at 63 DPI is a 12,600-pixel square: rendered, written and read back
//           correctly, but for 16 s under the sanitizers, a unit that finds no more than a
//           small one. At 15.75 DPI it is 3,150 pixels a side; a letter page 134 x 173.
// The output goes into a memory descriptor; a returned image document must answer its
// page getters, and the input handle stays usable.
#include "vorlex_sdk.h"

#include "capi_fuzz_memory.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Answer(TVorlexImage_Document* pImage)
{
    TVorlexImage_DocumentType const iType = VorlexImage_Document_GetType(pImage);
    if (iType == eVorlexImage_DocumentType_MultiPageDocument) {
        auto* const pMulti = reinterpret_cast<TVorlexImage_MultiPageDocument*>(pImage);
        TVorlexImage_PageList* const pList = VorlexImage_MultiPageDocument_GetPages(pMulti);
        int const n = VorlexImage_PageList_GetCount(pList);
        if (n < 1)
            std::abort();
        for (int i = 0; i < n; ++i) {
            TVorlexImage_Page* const pPage = VorlexImage_PageList_Get(pList, i);
            TVorlexGeomInt_Size size{};
            if (!VorlexImage_Page_GetSize(pPage, &size) || size.iWidth < 1 || size.iHeight < 1)
                std::abort();
            Vorlex_Release(pPage);
        }
        Vorlex_Release(pList);
    } else if (iType == eVorlexImage_DocumentType_SinglePageDocument) {
        auto* const pSingle = reinterpret_cast<TVorlexImage_SinglePageDocument*>(pImage);
        TVorlexImage_Page* const pPage = VorlexImage_SinglePageDocument_GetPage(pSingle);
        TVorlexGeomInt_Size size{};
        if (!VorlexImage_Page_GetSize(pPage, &size) || size.iWidth < 1 || size.iHeight < 1)
            std::abort();
        Vorlex_Release(pPage);
    } else {
        std::abort();
    }
}

// The profile the header asks for, with its parts set; one reference for the caller.
TVorlexPdf2ImageProfiles_Profile* MakeProfile(uint8_t const* h)
{
    unsigned const nProfile = h[0] & 3;
    unsigned const nKind = h[0] >> 5;
    unsigned const nColorSpace = h[2] & 7;
    TVorlexPdf2Image_ColorSpace const cs = static_cast<int>(nColorSpace);
    TVorlexPdf2Image_ColorSpace const* const pCs = nColorSpace == 4 ? nullptr : &cs;
    int const iBackground = (h[2] >> 3) & 3;
    int const iQuality = 1 + 14 * (h[2] >> 5);
    TVorlexGeomUnits_Resolution const resolution = {0.25 * (h[4] & 63), 0.25 * (h[5] & 63)};
    TVorlexGeomInt_Size const size = {1 + h[4], 1 + h[5]};

    TVorlexPdf2ImageProfiles_Profile* pProfile = nullptr;
    if (nProfile == 0) {
        TVorlexPdf2ImageProfiles_Fax* const pFax = VorlexPdf2ImageProfiles_Fax_New();
        TVorlexPdf2Image_FaxImageOptions* const pOptions = VorlexPdf2ImageProfiles_Fax_GetImageOptions(pFax);
        VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(pOptions, static_cast<int>(nKind & 3));
        VorlexPdf2Image_FaxImageOptions_SetCompression(pOptions, static_cast<int>(nKind >> 1));
        Vorlex_Release(pOptions);
        pProfile = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pFax);
    } else if (nProfile == 1) {
        TVorlexPdf2ImageProfiles_Archive* const pArchive = VorlexPdf2ImageProfiles_Archive_New();
        TVorlexPdf2Image_ImageOptions* pOptions = nullptr;
        switch (nKind % 3) {
        case 0: {
            TVorlexPdf2Image_TiffJpegImageOptions* const p = VorlexPdf2Image_TiffJpegImageOptions_New();
            VorlexPdf2Image_TiffJpegImageOptions_SetColorSpace(p, pCs);
            VorlexPdf2Image_TiffJpegImageOptions_SetJpegQuality(p, iQuality);
            pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(p);
            break;
        }
        case 1: {
            TVorlexPdf2Image_TiffLzwImageOptions* const p = VorlexPdf2Image_TiffLzwImageOptions_New();
            VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(p, pCs);
            VorlexPdf2Image_TiffLzwImageOptions_SetBackground(p, iBackground);
            pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(p);
            break;
        }
        default: {
            TVorlexPdf2Image_TiffFlateImageOptions* const p = VorlexPdf2Image_TiffFlateImageOptions_New();
            VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(p, pCs);
            VorlexPdf2Image_TiffFlateImageOptions_SetBackground(p, iBackground);
            pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(p);
            break;
        }
        }
        if (!VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, pOptions))
            std::abort();
        Vorlex_Release(pOptions);
        // The archive's own 300 DPI would make every run slow: its mapping is set in place.
        TVorlexPdf2Image_RenderPageAtResolution* const pMapping =
            VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(pArchive);
        if (!VorlexPdf2Image_RenderPageAtResolution_SetResolution(pMapping, &resolution))
            std::abort();
        Vorlex_Release(pMapping);
        pProfile = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pArchive);
    } else {
        TVorlexPdf2ImageProfiles_Viewing* const pViewing = VorlexPdf2ImageProfiles_Viewing_New();
        TVorlexPdf2Image_ImageOptions* pOptions = nullptr;
        if (nKind & 1) {
            TVorlexPdf2Image_JpegImageOptions* const p = VorlexPdf2Image_JpegImageOptions_New();
            VorlexPdf2Image_JpegImageOptions_SetColorSpace(p, pCs);
            VorlexPdf2Image_JpegImageOptions_SetJpegQuality(p, iQuality);
            pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(p);
        } else {
            TVorlexPdf2Image_PngImageOptions* const p = VorlexPdf2Image_PngImageOptions_New();
            VorlexPdf2Image_PngImageOptions_SetColorSpace(p, static_cast<int>(nColorSpace));
            VorlexPdf2Image_PngImageOptions_SetBackground(p, iBackground);
            pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(p);
        }
        if (!VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, pOptions))
            std::abort();
        Vorlex_Release(pOptions);
        TVorlexPdf2Image_ImageSectionMapping* pMapping =
            (h[3] & 1) ? reinterpret_cast<TVorlexPdf2Image_ImageSectionMapping*>(
                             VorlexPdf2Image_RenderPageToMaxImageSize_New(&size))
                       : reinterpret_cast<TVorlexPdf2Image_ImageSectionMapping*>(
                             VorlexPdf2Image_RenderPageAtResolution_New(&resolution));
        if (!VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing, pMapping))
            std::abort();
        Vorlex_Release(pMapping);
        pProfile = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pViewing);
    }
    TVorlexPdf2Image_ContentOptions* const pContent = VorlexPdf2ImageProfiles_Profile_GetContentOptions(pProfile);
    VorlexPdf2Image_ContentOptions_SetAnnotations(pContent, (h[0] & 8) ? 2 : 1);
    VorlexPdf2Image_ContentOptions_SetRenderText(pContent, (h[0] & 16) == 0);
    Vorlex_Release(pContent);
    return pProfile;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    constexpr size_t c_nHeader = 6;
    if (nSize < c_nHeader)
        return 0;
    std::string const file(reinterpret_cast<char const*>(pData + c_nHeader), nSize - c_nHeader);
    TMemory input;
    if (!input.ok || !input.Put(file))
        return 0;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    if (!pDocument)
        return 0;
    // Whole documents of many pages would make runs slow without finding more.
    bool const bDocument = (pData[0] & 4) != 0 && VorlexPdf_Document_GetPageCount(pDocument) <= 4;
    int const iPage = static_cast<int8_t>(pData[1]);

    TVorlexPdf2Image_Converter* const pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Profile* const pProfile = MakeProfile(pData);
    {
        TMemory output;
        if (output.ok) {
            TVorlexImage_Document* const pImage =
                bDocument ? reinterpret_cast<TVorlexImage_Document*>(VorlexPdf2Image_Converter_ConvertDocument(
                                pConverter, pDocument, &output.desc, pProfile))
                          : VorlexPdf2Image_Converter_ConvertPage(pConverter, pDocument, &output.desc, pProfile, iPage);
            if (pImage) {
                if (Vorlex_GetLastError() != eVorlex_Error_Success)
                    std::abort();
                Answer(pImage);
                Vorlex_Release(pImage);
            } else if (Vorlex_GetLastError() == eVorlex_Error_Success) {
                std::abort();
            }
        }
    }
    // The input handle is still usable.
    if (VorlexPdf_Document_GetPageCount(pDocument) < 0)
        std::abort();
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    VorlexPdf_Document_Close(pDocument);
    return 0;
}
