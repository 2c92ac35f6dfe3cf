#define _POSIX_C_SOURCE 200809L
/* A shared library that the SDK opens on first use and that cannot be opened fails the call
 * that needs it, with eVorlex_Error_NotFound and a message naming the library and its Debian
 * package; the process goes on, the other jobs still work, nothing is printed, and a later
 * call that needs the library fails the same way again.
 * The test runs this program with LD_LIBRARY_PATH naming a folder of empty files called
 * libpng16.so.16 and libjpeg.so.62, which the loader finds first and cannot load; and once
 * for each library the renderer itself opens (FreeType, Little CMS, libcrypto), with only
 * that one unloadable, naming it as the second argument: the render fails alike.
 * Usage: lazy_missing_test <scratch folder> [<library file> <Debian package>] */
#include <vorlex_sdk.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int g_nFailures = 0;
static int g_fdStderr = -1;

static void Check(int bOk, const char* szWhat)
{
    if (!bOk) {
        dprintf(g_fdStderr, "FAIL: %s\n", szWhat);
        ++g_nFailures;
    }
}

/* A one-page document with a filled square, and a line of text when bText (FreeType draws
 * it, and FreeType needs libpng). */
static int WritePdf(const char* szPath, int bText)
{
    const char* const aszObjects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
         "/Resources << /Font << /F1 5 0 R >> >> >>"),
        bText ? "<< /Length 58 >>\nstream\n0 0 1 rg 10 10 50 50 re f BT /F1 12 Tf 70 40 Td (Hi) Tj ET\nendstream"
              : "<< /Length 23 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    long alOffsets[5];
    long lXref;
    int i;
    FILE* pFile = fopen(szPath, "wb");
    if (!pFile)
        return 0;
    fputs("%PDF-1.4\n", pFile);
    for (i = 0; i < 5; ++i) {
        alOffsets[i] = ftell(pFile);
        fprintf(pFile, "%d 0 obj\n%s\nendobj\n", i + 1, aszObjects[i]);
    }
    lXref = ftell(pFile);
    fputs("xref\n0 6\n0000000000 65535 f \n", pFile);
    for (i = 0; i < 5; ++i)
        fprintf(pFile, "%010ld 00000 n \n", alOffsets[i]);
    fprintf(pFile, "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", lXref);
    return fclose(pFile) == 0;
}

enum { kPng, kJpeg, kTiff };

static TVorlexPdf2ImageProfiles_Profile* Profile(int iFormat)
{
    TVorlexGeomUnits_Resolution resolution;
    TVorlexPdf2Image_RenderPageAtResolution* pMapping;
    resolution.dXDpi = resolution.dYDpi = 72.0;
    if (iFormat == kTiff) {
        TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
        pMapping = pArchive ? VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(pArchive) : NULL;
        if (pMapping) {
            VorlexPdf2Image_RenderPageAtResolution_SetResolution(pMapping, &resolution);
            Vorlex_Release(pMapping);
        }
        return (TVorlexPdf2ImageProfiles_Profile*)pArchive;
    } else {
        TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
        TVorlexPdf2Image_ImageOptions* pOptions =
            iFormat == kPng ? (TVorlexPdf2Image_ImageOptions*)VorlexPdf2Image_PngImageOptions_New()
                            : (TVorlexPdf2Image_ImageOptions*)VorlexPdf2Image_JpegImageOptions_New();
        pMapping = VorlexPdf2Image_RenderPageAtResolution_New(&resolution);
        if (pViewing && pOptions && pMapping) {
            VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, pOptions);
            VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing,
                                                                   (TVorlexPdf2Image_ImageSectionMapping*)pMapping);
        }
        if (pOptions)
            Vorlex_Release(pOptions);
        if (pMapping)
            Vorlex_Release(pMapping);
        return (TVorlexPdf2ImageProfiles_Profile*)pViewing;
    }
}

/* Renders page 1 of the document in the format; the last error and its message after. */
static int Render(TVorlexPdf_Document* pDocument, int iFormat, TVorlex_ErrorCode* pCode, char* szMessage,
                  size_t nMessage)
{
    TVorlexSys_StreamDescriptor out;
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Profile* pProfile = Profile(iFormat);
    TVorlexImage_Document* pImage = NULL;
    int bOk = 0;
    szMessage[0] = 0;
    *pCode = eVorlex_Error_Generic;
    if (pConverter && pProfile && VorlexSys_MemoryStreamDescriptor_Create(&out)) {
        pImage = VorlexPdf2Image_Converter_ConvertPage(pConverter, pDocument, &out, pProfile, 1);
        *pCode = Vorlex_GetLastError();
        Vorlex_GetLastErrorMessageA(szMessage, nMessage - 1);
        szMessage[nMessage - 1] = 0;
        bOk = pImage != NULL;
        if (pImage)
            VorlexImage_Document_Close(pImage);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    if (pProfile)
        Vorlex_Release(pProfile);
    if (pConverter)
        Vorlex_Release(pConverter);
    return bOk;
}

int main(int argc, char** argv)
{
    static const struct {
        int iFormat;
        const char* szName;
        const char* szMessage;
    } aCases[] = {
        {kPng, "PNG", "The library libpng16.so.16 (Debian package libpng16-16) cannot be loaded: "},
        {kJpeg, "JPEG", "The library libjpeg.so.62 (Debian package libjpeg62-turbo) cannot be loaded: "},
    };
    char szPdf[4096], szOutput[4096], szMessage[1024], szCheck[1200], szExpected[256];
    const char* szLibrary = argc == 4 ? argv[2] : NULL;
    TVorlexSys_StreamDescriptor in;
    TVorlexPdf_Document* pDocument;
    TVorlex_ErrorCode code;
    int fdOutput, iRound;
    size_t i;
    off_t nPrinted;
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: %s <scratch folder> [<library file> <Debian package>]\n", argv[0]);
        return 2;
    }
    if (szLibrary)
        snprintf(szExpected, sizeof(szExpected), "The library %s (Debian package %s) cannot be loaded: ", szLibrary,
                 argv[3]);
    snprintf(szPdf, sizeof(szPdf), "%s/page.pdf", argv[1]);
    snprintf(szOutput, sizeof(szOutput), "%s/printed.txt", argv[1]);
    if (!WritePdf(szPdf, szLibrary != NULL)) {
        fprintf(stderr, "cannot write %s\n", szPdf);
        return 2;
    }
    /* Whatever the library would print goes into a file, which must stay empty. */
    g_fdStderr = dup(2);
    fdOutput = open(szOutput, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (g_fdStderr < 0 || fdOutput < 0 || dup2(fdOutput, 1) < 0 || dup2(fdOutput, 2) < 0) {
        fprintf(stderr, "cannot redirect the output\n");
        return 2;
    }

    Vorlex_Initialize();
    Check(VorlexSys_PathStreamDescriptor_CreateA(&in, szPdf, 1), "opening the input file");
    pDocument = VorlexPdf_Document_OpenA(&in, NULL);
    Check(pDocument != NULL, "opening the document");
    if (pDocument && szLibrary) {
        /* A library the page's drawing needs: every format's render fails alike, twice. */
        for (iRound = 0; iRound < 2; ++iRound) {
            for (i = 0; i < 2; ++i) {
                int const bRendered = Render(pDocument, i == 0 ? kPng : kTiff, &code, szMessage, sizeof(szMessage));
                snprintf(szCheck, sizeof(szCheck), "render without %s: rendered %d, code %d, \"%s\"", szLibrary,
                         bRendered, (int)code, szMessage);
                Check(!bRendered && code == eVorlex_Error_NotFound &&
                          strncmp(szMessage, szExpected, strlen(szExpected)) == 0 &&
                          strstr(szMessage, "file too short") != NULL,
                      szCheck);
            }
        }
        Check(VorlexPdf_Document_GetPageCount(pDocument) == 1, "the document after the failures");
        VorlexPdf_Document_Close(pDocument);
    } else if (pDocument) {
        /* Twice: a library that could not be opened is tried again, and fails again. */
        for (iRound = 0; iRound < 2; ++iRound) {
            for (i = 0; i < sizeof(aCases) / sizeof(aCases[0]); ++i) {
                int const bRendered = Render(pDocument, aCases[i].iFormat, &code, szMessage, sizeof(szMessage));
                snprintf(szCheck, sizeof(szCheck), "%s render without its library: rendered %d, code %d, \"%s\"",
                         aCases[i].szName, bRendered, (int)code, szMessage);
                Check(!bRendered && code == eVorlex_Error_NotFound &&
                          strncmp(szMessage, aCases[i].szMessage, strlen(aCases[i].szMessage)) == 0 &&
                          strstr(szMessage, "file too short") != NULL,
                      szCheck);
            }
            /* A job that needs neither still works. */
            Check(Render(pDocument, kTiff, &code, szMessage, sizeof(szMessage)) && code == 0,
                  "TIFF render after the failures");
        }
        Check(VorlexPdf_Document_GetPageCount(pDocument) == 1, "the document after the failures");
        VorlexPdf_Document_Close(pDocument);
    }
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();

    fflush(stdout);
    fflush(stderr);
    nPrinted = lseek(fdOutput, 0, SEEK_END);
    Check(nPrinted == 0, "the library printed something (see printed.txt)");
    if (nPrinted > 0) {
        char szPrinted[2048];
        ssize_t n = pread(fdOutput, szPrinted, sizeof(szPrinted) - 1, 0);
        szPrinted[n > 0 ? n : 0] = 0;
        dprintf(g_fdStderr, "printed: %s\n", szPrinted);
    }
    if (g_nFailures == 0)
        dprintf(g_fdStderr, "a library that cannot be opened fails its calls; the process goes on\n");
    return g_nFailures ? 1 : 0;
}
