/* Writes a smaller or better-suited copy of a PDF by a profile: web (images resampled to
 * 150 DPI), print, archive, minimal (smallest file) or mrc (scans as mixed raster content).
 *   optimize IN OUT [web|print|archive|minimal|mrc] */
#include "snippet.h"

#include <string.h>

/* Opens a PDF, runs it through one optimization profile and prints the sizes of input and output.
   make_profile turns the optional third argument into a profile object, and main hands that to the
   optimizer with the open document and the output stream. A failed open or optimization ends the
   program at once, so the releases at the end run only after success. */
static TVorlexOptimizationProfiles_Profile* make_profile(const char* szName)
{
    /* The constructors return different pointer types, so each branch is cast to void* to give the
       conditional one type. A name that matches none, such as "Print" with a capital, ends at the
       web profile. */
    void* p = strcmp(szName, "print") == 0     ? (void*)VorlexOptimizationProfiles_Print_New()
              : strcmp(szName, "archive") == 0 ? (void*)VorlexOptimizationProfiles_Archive_New()
              : strcmp(szName, "minimal") == 0 ? (void*)VorlexOptimizationProfiles_MinimalFileSize_New()
              : strcmp(szName, "mrc") == 0     ? (void*)VorlexOptimizationProfiles_Mrc_New()
                                               : (void*)VorlexOptimizationProfiles_Web_New();
    return (TVorlexOptimizationProfiles_Profile*)p;
}

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document *pDoc, *pOptimized;
    TVorlexOptimizationProfiles_Profile* pProfile;
    TVorlexOptimization_Optimizer* pOptimizer;

    if (argc < 3)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");
    pProfile = make_profile(argc > 3 ? argv[3] : "web");
    pOptimizer = VorlexOptimization_Optimizer_New();
    out = open_file(argv[2], 0);
    pOptimized = VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, pDoc, &out, pProfile, NULL);
    check(pOptimized != NULL, "optimize");
    /* Both lengths are asked for while the streams are still open. */
    printf("%lld bytes in, %lld bytes out\n", (long long)in.pfGetLength(in.pHandle),
           (long long)out.pfGetLength(out.pHandle));

    VorlexPdf_Document_Close(pOptimized);
    Vorlex_Release(pOptimizer);
    Vorlex_Release(pProfile);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
