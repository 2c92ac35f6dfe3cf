/* Opens a PDF and prints its page count, conformance, title and signature count.
 *   open_inspect FILE [PASSWORD] */
#include "snippet.h"

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in;
    TVorlexPdf_Document* pDoc;
    TVorlexPdf_Metadata* pMetadata;
    TVorlexPdf_SignatureFieldList* pFields;
    TVorlexPdf_Conformance iConformance;
    char szTitle[256] = "";

    if (argc < 2)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    pDoc = VorlexPdf_Document_OpenA(&in, argc > 2 ? argv[2] : NULL);
    check(pDoc != NULL, "open");

    printf("Pages: %d\n", VorlexPdf_Document_GetPageCount(pDoc));
    check(VorlexPdf_Document_GetConformance(pDoc, &iConformance), "conformance");
    printf("Conformance: %s\n", VorlexPdf_Conformance_ToStringA(iConformance));

    pMetadata = VorlexPdf_Document_GetMetadata(pDoc);
    check(pMetadata != NULL, "metadata");
    /* Text getters give the length with terminator, 0 when absent or too long. */
    VorlexPdf_Metadata_GetTitleA(pMetadata, szTitle, sizeof(szTitle));
    printf("Title: %s\n", szTitle);
    Vorlex_Release(pMetadata);

    pFields = VorlexPdf_Document_GetSignatureFields(pDoc);
    check(pFields != NULL, "signature fields");
    printf("Signature fields: %d\n", VorlexPdf_SignatureFieldList_GetCount(pFields));
    Vorlex_Release(pFields);

    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
