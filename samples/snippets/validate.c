/* Validates every signature of a PDF: one line per signature with its indication. Trusted
 * roots come from a PEM or DER file; without one only the system's store is asked.
 *   validate FILE [TRUSTED-ROOTS.pem]      exit status 0 when every signature is valid */
#include "snippet.h"

/* Opens a PDF, validates its signatures under a default profile, optionally with a list of trusted
   roots, and prints a line for each result. main walks the results and passes each to
   print_result, which returns 1 or 0, so that adding up the returns counts the valid signatures.
   That count against the number of results decides the exit status. The table here is indexed by
   the indication value, with entry 0 kept for values outside 1 to 3. */
static const char* s_aszIndications[] = {"?", "valid", "invalid", "indeterminate"};

/* Prints "field: indication (sub-indication) message"; true when valid. */
static int print_result(TVorlexSignatureValidation_ValidationResult* pResult)
{
    /* Field, content and validity are separate objects, each released below; the validity is
       reached through the content, so it is fetched last. */
    TVorlexPdf_SignedSignatureField* pField = VorlexSignatureValidation_ValidationResult_GetSignatureField(pResult);
    TVorlexSignatureValidation_SignatureContent* pContent =
        VorlexSignatureValidation_ValidationResult_GetSignatureContent(pResult);
    TVorlexSignatureValidation_ConstraintResult* pValidity = VorlexSignatureValidation_SignatureContent_GetValidity(pContent);
    int iIndication = VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity);
    /* Both buffers start empty, so a getter that writes nothing still leaves text that can be
       printed. */
    char szField[256] = "", szMessage[1024] = "";
    VorlexPdf_SignatureField_GetFieldNameA((TVorlexPdf_SignatureField*)pField, szField, sizeof(szField));
    VorlexSignatureValidation_ConstraintResult_GetMessageA(pValidity, szMessage, sizeof(szMessage));
    /* Indication 2 picks "invalid", while 7 is turned into index 0 and prints "?", so the index
       stays inside the table. */
    printf("%s: %s (%d) %s\n", szField, s_aszIndications[iIndication >= 1 && iIndication <= 3 ? iIndication : 0],
           (int)VorlexSignatureValidation_ConstraintResult_GetSubIndication(pValidity), szMessage);
    Vorlex_Release(pValidity);
    Vorlex_Release(pContent);
    Vorlex_Release(pField);
    return iIndication == eVorlexSignatureValidation_Indication_Valid;
}

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, roots;
    TVorlexPdf_Document* pDoc;
    TVorlexSignatureValidationProfiles_Profile* pProfile;
    TVorlexSignatureValidation_Validator* pValidator;
    TVorlexSignatureValidation_ValidationResults* pResults;
    int i, nResults, nValid = 0;

    if (argc < 2)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");
    pProfile = (TVorlexSignatureValidationProfiles_Profile*)VorlexSignatureValidationProfiles_Default_New();
    /* The roots are read into the list and the list is set on the profile before validation; the
       file's stream and this reference to the list are let go right after. */
    if (argc > 2) {
        TVorlexSignatureValidation_CustomTrustList* pTrust = VorlexSignatureValidation_CustomTrustList_New();
        roots = open_file(argv[2], 1);
        check(VorlexSignatureValidation_CustomTrustList_AddCertificates(pTrust, &roots), "trusted roots");
        VorlexSys_PathStreamDescriptor_Close(&roots);
        check(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(pProfile, pTrust), "trust list");
        Vorlex_Release(pTrust);
    }
    pValidator = VorlexSignatureValidation_Validator_New();
    pResults = VorlexSignatureValidation_Validator_Validate(pValidator, pDoc, pProfile,
                                                            eVorlexSignatureValidation_SignatureSelector_All);
    check(pResults != NULL, "validate");
    nResults = VorlexSignatureValidation_ValidationResults_GetCount(pResults);
    for (i = 0; i < nResults; ++i) {
        TVorlexSignatureValidation_ValidationResult* pResult = VorlexSignatureValidation_ValidationResults_Get(pResults, i);
        nValid += print_result(pResult);
        Vorlex_Release(pResult);
    }
    Vorlex_Release(pResults);
    Vorlex_Release(pValidator);
    Vorlex_Release(pProfile);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    /* With three results of which two are valid, 2 == 3 fails and the status is 3. An empty result
       list gives 0 == 0 and so status 0. */
    return nValid == nResults ? 0 : 3;
}
