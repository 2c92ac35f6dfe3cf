/* Converts a PDF to PDF/A (PDF/A-2b unless another conformance is named) and prints what
 * the conversion changed.
 *   pdfa_convert IN OUT [CONFORMANCE] */
#include "snippet.h"

/* Opens a PDF, analyzes it against a target conformance and converts it, printing one line per
   conversion event. main registers on_event before it starts the conversion, so the library can
   call back into it while Convert runs. The analysis result ties the two phases together: it comes
   from the validator and goes to the converter along with the same open document. */
static void on_event(void* pContext, const char* szDataPart, const char* szMessage,
                     TVorlexPdfAConversion_EventSeverity iSeverity, TVorlexPdfAConversion_EventCategory iCategory,
                     TVorlexPdfAConversion_EventCode iCode, const char* szWhere, int iPage)
{
    (void)pContext, (void)szDataPart, (void)iCategory, (void)iCode, (void)szWhere;
    printf("[%d] page %d: %s\n", (int)iSeverity, iPage, szMessage);
}

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document *pDoc, *pConverted;
    TVorlexPdfAValidation_Validator* pValidator;
    TVorlexPdfAValidation_AnalysisOptions* pOptions;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    TVorlexPdfAConversion_Converter* pConverter;
    TVorlexPdf_Conformance iConformance;

    if (argc < 3)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");

    /* The analysis validates the document against the target and prepares the conversion. */
    pOptions = VorlexPdfAValidation_AnalysisOptions_New();
    /* Without a third argument the options keep the conformance they were made with. A refused
       name stops the run here, with the name itself as the label of the error. */
    if (argc > 3)
        check(VorlexPdfAValidation_AnalysisOptions_SetConformance(pOptions, VorlexPdf_Conformance_ParseA(argv[3])),
              argv[3]);
    pValidator = VorlexPdfAValidation_Validator_New();
    pAnalysis = VorlexPdfAValidation_Validator_Analyze(pValidator, pDoc, pOptions);
    check(pAnalysis != NULL, "analyze");

    pConverter = VorlexPdfAConversion_Converter_New();
    check(VorlexPdfAConversion_Converter_AddConversionEventHandlerA(pConverter, NULL, on_event), "handler");
    /* The output is opened only after the analysis has succeeded, because opening it empties an
       existing file. */
    out = open_file(argv[2], 0);
    pConverted = VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDoc, &out, NULL, NULL);
    check(pConverted != NULL, "convert");
    /* The conformance printed is read back from the converted document, not copied from the
       request. */
    check(VorlexPdf_Document_GetConformance(pConverted, &iConformance), "conformance");
    printf("written as %s\n", VorlexPdf_Conformance_ToStringA(iConformance));

    VorlexPdf_Document_Close(pConverted);
    Vorlex_Release(pConverter);
    Vorlex_Release(pAnalysis);
    Vorlex_Release(pValidator);
    Vorlex_Release(pOptions);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
