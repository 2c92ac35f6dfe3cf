/* Turns image files (TIFF, JPEG, JPEG 2000, PNG, GIF, BMP, JBIG2, PBM, HEIF) into one PDF,
 * a page per image page, each image on an A4 page with 20 mm margins; with "--pdfa" the
 * output is PDF/A-2b.
 *   image2pdf [--pdfa] OUT IMAGE... */
#include "snippet.h"

#include <string.h>

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor out, in[16];
    TVorlexImage_Document* pImages[16];
    TVorlexImage_DocumentList* pList;
    TVorlexImage2PdfProfiles_Profile* pProfile;
    TVorlexImage2Pdf_Converter* pConverter;
    TVorlexPdf_Document* pPdf;
    int bPdfA = argc > 1 && strcmp(argv[1], "--pdfa") == 0, i, nImages = argc - 2 - bPdfA;

    if (nImages < 1 || nImages > 16)
        return 2;
    Vorlex_Initialize();
    pList = VorlexImage_DocumentList_New();
    for (i = 0; i < nImages; ++i) {
        in[i] = open_file(argv[2 + bPdfA + i], 1);
        check((pImages[i] = VorlexImage_Document_Open(&in[i])) != NULL, argv[2 + bPdfA + i]);
        check(VorlexImage_DocumentList_Add(pList, pImages[i]), "add");
    }
    pProfile = bPdfA ? (TVorlexImage2PdfProfiles_Profile*)VorlexImage2PdfProfiles_Archive_New()
                     : (TVorlexImage2PdfProfiles_Profile*)VorlexImage2PdfProfiles_Default_New();
    pConverter = VorlexImage2Pdf_Converter_New();
    out = open_file(argv[1 + bPdfA], 0);
    pPdf = VorlexImage2Pdf_Converter_ConvertMultiple(pConverter, pList, &out, pProfile, NULL);
    check(pPdf != NULL, "convert");
    printf("%d pages\n", VorlexPdf_Document_GetPageCount(pPdf));

    VorlexPdf_Document_Close(pPdf);
    Vorlex_Release(pConverter);
    Vorlex_Release(pProfile);
    Vorlex_Release(pList);
    for (i = 0; i < nImages; ++i) {
        VorlexImage_Document_Close(pImages[i]);
        VorlexSys_PathStreamDescriptor_Close(&in[i]);
    }
    VorlexSys_PathStreamDescriptor_Close(&out);
    Vorlex_Uninitialize();
    return 0;
}
