/* Checks a PDF against a PDF/A conformance (the one it claims when none is given) and
 * prints every finding.
 *   pdfa_validate FILE [CONFORMANCE]       e.g. "PDF/A-2b"; exit status 0 when it conforms */
#include "snippet.h"

/* Opens a PDF, validates it and prints a line per finding, then a verdict with the number of
   findings. The validator reports through on_finding, which prints the message and adds to a
   counter in main that it reaches through the context pointer. The exit status follows the
   validator's own verdict, not that counter. */
static void on_finding(void* pContext, const char* szDataPart, const char* szMessage,
                       TVorlexPdfAValidation_ErrorCategory iCategory, const char* szWhere, int iPage, int iObject)
{
    (void)szDataPart, (void)iCategory, (void)szWhere, (void)iObject;
    ++*(int*)pContext;
    printf("page %d: %s\n", iPage, szMessage);
}

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in;
    TVorlexPdf_Document* pDoc;
    TVorlexPdfAValidation_Validator* pValidator;
    TVorlexPdfAValidation_ValidationOptions* pOptions;
    TVorlexPdfAValidation_ValidationResult* pResult;
    TVorlexPdf_Conformance iConformance;
    int nFindings = 0, bConforming;

    if (argc < 2)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");
    pValidator = VorlexPdfAValidation_Validator_New();
    /* The handler is added before Validate so that it sees the findings of that run; nFindings is
       a local of main and so outlives the call. */
    check(VorlexPdfAValidation_Validator_AddErrorHandlerA(pValidator, &nFindings, on_finding), "handler");
    pOptions = VorlexPdfAValidation_ValidationOptions_New();
    /* With no conformance named the options stay as made, and the last line names the one the
       result reports. */
    if (argc > 2) {
        iConformance = VorlexPdf_Conformance_ParseA(argv[2]);
        check(VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &iConformance), argv[2]);
    }
    pResult = VorlexPdfAValidation_Validator_Validate(pValidator, pDoc, pOptions);
    check(pResult != NULL, "validate");
    bConforming = VorlexPdfAValidation_ValidationResult_IsConforming(pResult);
    printf("%s %s (%d findings)\n", bConforming ? "conforms to" : "does not conform to",
           VorlexPdf_Conformance_ToStringA(VorlexPdfAValidation_ValidationResult_GetConformance(pResult)), nFindings);

    Vorlex_Release(pResult);
    Vorlex_Release(pOptions);
    Vorlex_Release(pValidator);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    /* Status 3 sets a document that does not conform apart from a failed call (1) and wrong usage
       (2). */
    return bConforming ? 0 : 3;
}
