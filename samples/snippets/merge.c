/* Appends pages FIRST to LAST of every input, in order, to a new PDF.
 *   merge OUT FIRST LAST IN... */
#include "snippet.h"

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor out, in[16];
    TVorlexPdf_Document* pDocs[16];
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler;
    TVorlexPdf_Document* pResult;
    int iFirst, iLast, i, nInputs = argc - 4;

    if (nInputs < 1 || nInputs > 16)
        return 2;
    iFirst = atoi(argv[2]);
    iLast = atoi(argv[3]);
    Vorlex_Initialize();
    out = open_file(argv[1], 0);
    pAssembler = VorlexDocumentAssembly_DocumentAssembler_New(&out, NULL, NULL);
    check(pAssembler != NULL, "assembler");
    for (i = 0; i < nInputs; ++i) {
        in[i] = open_file(argv[4 + i], 1);
        pDocs[i] = VorlexPdf_Document_OpenA(&in[i], NULL);
        check(pDocs[i] != NULL, argv[4 + i]);
        /* NULL options copy links, fields, outlines and structure; NULL pages the ends. */
        check(VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, pDocs[i], &iFirst, &iLast,
                                                              NULL, NULL),
              "append");
    }
    pResult = VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler);
    check(pResult != NULL, "assemble");
    printf("%d pages\n", VorlexPdf_Document_GetPageCount(pResult));

    VorlexPdf_Document_Close(pResult);
    VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
    for (i = 0; i < nInputs; ++i) {
        VorlexPdf_Document_Close(pDocs[i]);
        VorlexSys_PathStreamDescriptor_Close(&in[i]);
    }
    VorlexSys_PathStreamDescriptor_Close(&out);
    Vorlex_Uninitialize();
    return 0;
}
