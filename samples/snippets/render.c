/* Renders one page into a PNG file at a resolution, or every page into a multi-page TIFF.
 *   render IN OUT.png PAGE DPI
 *   render IN OUT.tif DPI */
#include "snippet.h"

#include <string.h>

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document* pDoc;
    TVorlexPdf2Image_Converter* pConverter;
    TVorlexPdf2Image_RenderPageAtResolution* pMapping;
    TVorlexPdf2ImageProfiles_Profile* pProfile;
    void* pImage; /* the image document read back from OUT */
    size_t nOut = argc > 2 ? strlen(argv[2]) : 0;
    int bTiff = nOut > 4 && strcmp(argv[2] + nOut - 4, ".tif") == 0;
    TVorlexGeomUnits_Resolution dpi;

    if (argc != (bTiff ? 4 : 5))
        return 2;
    dpi.dXDpi = dpi.dYDpi = atof(argv[bTiff ? 3 : 4]);
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");
    pConverter = VorlexPdf2Image_Converter_New();
    out = open_file(argv[2], 0);
    /* Archive: TIFF (LZW unless other image options are set), 300 DPI at start. Viewing:
     * PNG (or JPEG), 150 DPI at start. Both start with a resolution mapping. */
    if (bTiff) {
        TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
        pMapping = VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(pArchive);
        pProfile = (TVorlexPdf2ImageProfiles_Profile*)pArchive;
    } else {
        TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
        pMapping = (TVorlexPdf2Image_RenderPageAtResolution*)VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(
            pViewing);
        pProfile = (TVorlexPdf2ImageProfiles_Profile*)pViewing;
    }
    check(VorlexPdf2Image_RenderPageAtResolution_SetResolution(pMapping, &dpi), "resolution");
    pImage = bTiff ? (void*)VorlexPdf2Image_Converter_ConvertDocument(pConverter, pDoc, &out, pProfile)
                   : (void*)VorlexPdf2Image_Converter_ConvertPage(pConverter, pDoc, &out, pProfile, atoi(argv[3]));
    check(pImage != NULL, "render");

    VorlexImage_Document_Close((TVorlexImage_Document*)pImage);
    Vorlex_Release(pMapping);
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
