/* Obfuscates an electronic bill: the text stays visible but no longer extracts, URI links
 * go. The input must be PDF/A with embedded fonts.
 *   obfuscate IN OUT */
#include "snippet.h"

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document *pDoc, *pResult;
    TVorlexObfuscationProfiles_EBill* pProfile;
    TVorlexObfuscation_Processor* pProcessor;

    if (argc != 3)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");

    /* Every switch of the profile is off when it is made. */
    pProfile = VorlexObfuscationProfiles_EBill_New();
    check(VorlexObfuscationProfiles_EBill_SetObfuscateText(pProfile, 1) &&
              VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(pProfile, 1),
          "profile");
    pProcessor = VorlexObfuscation_Processor_New();
    out = open_file(argv[2], 0);
    pResult = VorlexObfuscation_Processor_ProcessDocument(pProcessor, pDoc, &out,
                                                          (TVorlexObfuscationProfiles_Profile*)pProfile, NULL);
    check(pResult != NULL, "obfuscate");

    VorlexPdf_Document_Close(pResult);
    Vorlex_Release(pProcessor);
    Vorlex_Release(pProfile);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
