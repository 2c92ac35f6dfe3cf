/* vorlex_pdftool: a small command-line program over the public C API of libVorlexSdk.
 *
 *   vorlex_pdftool info FILE [PASSWORD]     page count, conformance, permissions, the
 *                                           document information and the signature fields
 *   vorlex_pdftool text FILE [FIRST [LAST]] the text of the pages in document order
 *   vorlex_pdftool merge OUT FILE1 FILE2    all pages of both files into OUT
 *
 * Every failure prints the library's message and ends with a non-zero status. */
#include <vorlex_sdk.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Prints the thread's last error after what failed; the status to exit with. */
static int Fail(const char* szWhat)
{
    char szMessage[1024];
    szMessage[0] = '\0';
    Vorlex_GetLastErrorMessageA(szMessage, sizeof(szMessage));
    fprintf(stderr, "%s: %s (error %d)\n", szWhat, szMessage[0] ? szMessage : "unknown error",
            (int)Vorlex_GetLastError());
    return 1;
}

/* Prints the three command forms to standard error. Status 2 marks wrong arguments, apart from the
   1 of a failed operation. */
static int Usage(void)
{
    fprintf(stderr, "usage: vorlex_pdftool info FILE [PASSWORD]\n"
                    "       vorlex_pdftool text FILE [FIRST [LAST]]\n"
                    "       vorlex_pdftool merge OUT FILE1 FILE2\n");
    return 2;
}

/* A page number argument: a whole number from 1. */
static int ParsePage(const char* szText, int* pPage)
{
    char* pEnd = NULL;
    long n = strtol(szText, &pEnd, 10);
    /* strtol stops at the first character it can't use: "12a" leaves pEnd on the 'a' and "" leaves
       it at the start, so both are refused, and "0" fails the lower bound. */
    if (pEnd == szText || *pEnd != '\0' || n < 1 || n > 0x7FFFFFFF) {
        fprintf(stderr, "not a page number: %s\n", szText);
        return 0;
    }
    *pPage = (int)n;
    return 1;
}

/* A document opened from a file; both stay open until CloseInput. */
typedef struct TInput {
    TVorlexSys_StreamDescriptor stream;
    TVorlexPdf_Document* pDocument;
} TInput;

/* Returns 1 with both parts open, or 0 with the error already printed and nothing left to close,
   so CloseInput is called only after a 1. The password may be NULL. */
static int OpenInput(TInput* pInput, const char* szPath, const char* szPassword)
{
    pInput->pDocument = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pInput->stream, szPath, 1)) {
        fprintf(stderr, "cannot open %s\n", szPath);
        return 0;
    }
    pInput->pDocument = VorlexPdf_Document_OpenA(&pInput->stream, szPassword);
    if (!pInput->pDocument) {
        /* The error is printed before the stream is closed, while the last error is still that of
           the open. */
        Fail(szPath);
        VorlexSys_PathStreamDescriptor_Close(&pInput->stream);
        return 0;
    }
    return 1;
}

static void CloseInput(TInput* pInput)
{
    if (pInput->pDocument)
        VorlexPdf_Document_Close(pInput->pDocument);
    pInput->pDocument = NULL;
    VorlexSys_PathStreamDescriptor_Close(&pInput->stream);
}

/* The shared shape of the metadata getters: they take a buffer and its size and return the size of
   the text with its terminator, 0 when there is none. */
typedef size_t (*TMetadataText)(TVorlexPdf_Metadata*, char*, size_t);

/* Asks the getter twice, first for the size and then for the text. The label is padded to 13
   columns, so "Title:" gets seven spaces and its value lines up with the page count. */
static void PrintText(const char* szLabel, TVorlexPdf_Metadata* pMetadata, TMetadataText get)
{
    size_t n = get(pMetadata, NULL, 0);
    char* szText = n ? (char*)malloc(n) : NULL;
    /* An absent entry, a failed allocation and a failed second call all end in the label alone;
       free accepts the NULL of the first two. */
    if (szText && get(pMetadata, szText, n) != 0)
        printf("%-13s%s\n", szLabel, szText);
    else
        printf("%-13s\n", szLabel);
    free(szText);
}

/* Prints the facts about one document and returns the exit status. Page count, metadata and
   signature fields are required, and a failure there jumps to done; conformance and permissions
   print a text of their own when the getter returns 0. */
static int Info(const char* szPath, const char* szPassword)
{
    static const struct {
        TVorlexPdf_Permission flag;
        const char* szName;
    } s_permissions[] = {
        {eVorlexPdf_Permission_Print, "print"},
        {eVorlexPdf_Permission_Modify, "modify"},
        {eVorlexPdf_Permission_Copy, "copy"},
        {eVorlexPdf_Permission_Annotate, "annotate"},
        {eVorlexPdf_Permission_FillForms, "fill-forms"},
        {eVorlexPdf_Permission_SupportDisabilities, "support-disabilities"},
        {eVorlexPdf_Permission_Assemble, "assemble"},
        {eVorlexPdf_Permission_DigitalPrint, "digital-print"},
    };
    TInput input;
    TVorlexPdf_Conformance iConformance = 0;
    TVorlexPdf_Permission iPermissions = 0;
    TVorlexPdf_Metadata* pMetadata;
    TVorlexPdf_SignatureFieldList* pFields;
    int nPages, nFields, i;
    int iStatus = 0;

    if (!OpenInput(&input, szPath, szPassword))
        return 1;
    nPages = VorlexPdf_Document_GetPageCount(input.pDocument);
    if (nPages <= 0) {
        iStatus = Fail("page count");
        goto done;
    }
    printf("Pages:       %d\n", nPages);
    if (VorlexPdf_Document_GetConformance(input.pDocument, &iConformance)) {
        const char* szName = VorlexPdf_Conformance_ToStringA(iConformance);
        printf("Conformance: %s\n", szName ? szName : "unknown");
    } else {
        printf("Conformance: none\n");
    }
    if (VorlexPdf_Document_GetPermissions(input.pDocument, &iPermissions)) {
        printf("Permissions:");
        for (i = 0; i < (int)(sizeof(s_permissions) / sizeof(s_permissions[0])); ++i) {
            if (iPermissions & s_permissions[i].flag)
                printf(" %s", s_permissions[i].szName);
        }
        printf("\n");
    } else {
        printf("Permissions: all (not encrypted)\n");
    }

    pMetadata = VorlexPdf_Document_GetMetadata(input.pDocument);
    if (!pMetadata) {
        iStatus = Fail("metadata");
        goto done;
    }
    PrintText("Title:", pMetadata, VorlexPdf_Metadata_GetTitleA);
    PrintText("Author:", pMetadata, VorlexPdf_Metadata_GetAuthorA);
    PrintText("Subject:", pMetadata, VorlexPdf_Metadata_GetSubjectA);
    PrintText("Keywords:", pMetadata, VorlexPdf_Metadata_GetKeywordsA);
    PrintText("Creator:", pMetadata, VorlexPdf_Metadata_GetCreatorA);
    PrintText("Producer:", pMetadata, VorlexPdf_Metadata_GetProducerA);
    /* Released here rather than at done, so a later jump has only the input left to close. */
    Vorlex_Release(pMetadata);

    pFields = VorlexPdf_Document_GetSignatureFields(input.pDocument);
    if (!pFields) {
        iStatus = Fail("signature fields");
        goto done;
    }
    nFields = VorlexPdf_SignatureFieldList_GetCount(pFields);
    printf("Signatures:  %d\n", nFields < 0 ? 0 : nFields);
    for (i = 0; i < nFields; ++i) {
        TVorlexPdf_SignatureField* pField = VorlexPdf_SignatureFieldList_Get(pFields, i);
        char szName[256];
        if (!pField)
            continue;
        /* A name that can't be read or doesn't fit in the buffer prints as empty, and the field
           still gets its line. */
        if (!VorlexPdf_SignatureField_GetFieldNameA(pField, szName, sizeof(szName)))
            szName[0] = '\0';
        printf("  %s (%s, page %d)\n", szName,
               VorlexPdf_SignatureField_GetType(pField) == eVorlexPdf_SignatureFieldType_UnsignedSignatureField
                   ? "unsigned"
                   : "signed",
               VorlexPdf_SignatureField_GetPageNumber(pField));
        Vorlex_Release(pField);
    }
    Vorlex_Release(pFields);

/* Success and failure meet here; each jump comes where the input is the only thing still held. */
done:
    CloseInput(&input);
    return iStatus;
}

/* The extractor writes into a stream it can also read and seek: a memory stream, copied
 * to standard output afterwards. */
static int Text(const char* szPath, const int* pFirst, const int* pLast)
{
    TInput input;
    TVorlexSys_StreamDescriptor memory;
    TVorlexExtraction_Extractor* pExtractor;
    int iStatus = 0;

    if (!OpenInput(&input, szPath, NULL))
        return 1;
    if (!VorlexSys_MemoryStreamDescriptor_Create(&memory)) {
        CloseInput(&input);
        return Fail("memory stream");
    }
    /* From here on failures only set iStatus, so that the cleanup at the end runs on each path. */
    pExtractor = VorlexExtraction_Extractor_New();
    if (!pExtractor) {
        iStatus = Fail("extractor");
    } else if (!VorlexExtraction_Extractor_ExtractText(pExtractor, input.pDocument, &memory, NULL, pFirst, pLast)) {
        iStatus = Fail("text");
    } else {
        char buffer[4096];
        ptrdiff_t n;
        /* Without this the reads would go on from where the extractor left the stream. */
        memory.pfSeek(memory.pHandle, 0);
        while ((n = memory.pfRead(memory.pHandle, buffer, sizeof(buffer))) > 0)
            fwrite(buffer, 1, (size_t)n, stdout);
        /* The loop ends on 0 at the end of the data and on a negative value for an error; only the
           latter changes the status. */
        if (n < 0)
            iStatus = Fail("reading the text");
    }
    if (pExtractor)
        Vorlex_Release(pExtractor);
    VorlexSys_MemoryStreamDescriptor_Close(&memory);
    CloseInput(&input);
    return iStatus;
}

/* Appends two whole files in order to a new output and prints the page count. Things are closed in
   reverse order of their making: result, assembler, output stream, then the inputs. */
static int Merge(const char* szOut, const char* szFirst, const char* szSecond)
{
    TInput inputs[2];
    TVorlexSys_StreamDescriptor out;
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler;
    TVorlexPdf_Document* pResult = NULL;
    int iStatus = 0, i;

    /* Both inputs are opened before the output is created, so one that can't be opened leaves an
       existing output file untouched. */
    if (!OpenInput(&inputs[0], szFirst, NULL))
        return 1;
    if (!OpenInput(&inputs[1], szSecond, NULL)) {
        CloseInput(&inputs[0]);
        return 1;
    }
    /* The output must be readable and seekable as well: the result is opened from it. */
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, szOut, 0)) {
        fprintf(stderr, "cannot create %s\n", szOut);
        CloseInput(&inputs[1]);
        CloseInput(&inputs[0]);
        return 1;
    }
    pAssembler = VorlexDocumentAssembly_DocumentAssembler_New(&out, NULL, NULL);
    if (!pAssembler) {
        iStatus = Fail("assembler");
    } else {
        /* A failed append ends the loop, since iStatus is no longer 0, and Assemble is then
           skipped. */
        for (i = 0; i < 2 && iStatus == 0; ++i) {
            if (!VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, inputs[i].pDocument, NULL, NULL, NULL,
                                                                NULL))
                iStatus = Fail(i == 0 ? szFirst : szSecond);
        }
        if (iStatus == 0) {
            pResult = VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler);
            if (!pResult)
                iStatus = Fail("assemble");
            else
                printf("%d pages\n", VorlexPdf_Document_GetPageCount(pResult));
        }
        if (pResult)
            VorlexPdf_Document_Close(pResult);
        VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
    }
    VorlexSys_PathStreamDescriptor_Close(&out);
    CloseInput(&inputs[1]);
    CloseInput(&inputs[0]);
    return iStatus;
}

/* Chooses the command by its name and argument count; a known name with too many arguments ends in
   the usage text like an unknown one. Each command reports its own errors and returns a status,
   which main passes on after shutting the library down. */
int main(int argc, char** argv)
{
    int iStatus;

    /* The text is written in the encoding of the user's locale. */
    setlocale(LC_ALL, "");
    if (argc < 3)
        return Usage();
    Vorlex_Initialize();
    if (strcmp(argv[1], "info") == 0 && argc <= 4) {
        iStatus = Info(argv[2], argc == 4 ? argv[3] : NULL);
    } else if (strcmp(argv[1], "text") == 0 && argc <= 5) {
        int iFirst = 0, iLast = 0;
        /* Page arguments are parsed only when given: "text a.pdf 3" passes a pointer to 3 and NULL
           for the last page. A bad number gives status 2 before the file is opened. */
        if ((argc >= 4 && !ParsePage(argv[3], &iFirst)) || (argc == 5 && !ParsePage(argv[4], &iLast)))
            iStatus = 2;
        else
            iStatus = Text(argv[2], argc >= 4 ? &iFirst : NULL, argc == 5 ? &iLast : NULL);
    } else if (strcmp(argv[1], "merge") == 0 && argc == 5) {
        iStatus = Merge(argv[2], argv[3], argv[4]);
    } else {
        iStatus = Usage();
    }
    Vorlex_Uninitialize();
    return iStatus;
}
