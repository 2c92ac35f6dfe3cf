/* vorlex_pdftool: info, text and merge. */
#include "pdftool.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Implements three subcommands that print a document's properties, print its text, and join
   several documents into one. Each Cmd_ function turns the argument list into plain values,
   reports usage mistakes before any document is opened, and hands over to a static worker that
   does the library calls. The workers share a pattern: a status of 0 means carry on, the first
   failure sets it, and cleanup runs in reverse order of acquisition before the status is returned
   as the exit code. Page numbers are checked against the opened document, so that check sits in
   the workers and not in the parsers. */
typedef size_t (*TMetadataText)(TVorlexPdf_Metadata*, char*, size_t);

/* Prints one label and its value, using a getter that is called twice: first with no buffer to
   learn the size, then with a buffer of that size. If the size is 0, the allocation fails or the
   second call returns 0, the label is printed alone, so the line still appears. */
static void PrintText(const char* szLabel, TVorlexPdf_Metadata* pMetadata, TMetadataText get)
{
    size_t n = get(pMetadata, NULL, 0);
    char* szText = n ? (char*)malloc(n) : NULL;
    /* The width of 13 matches the fixed labels in Info: "Pages:" is 6 characters plus 7 spaces, so
       values start in the same column. */
    if (szText && get(pMetadata, szText, n) != 0)
        printf("%-13s%s\n", szLabel, szText);
    else
        printf("%-13s\n", szLabel);
    /* Also reached with NULL when nothing was allocated, which free accepts. */
    free(szText);
}

static int Info(const char* szPath, const char* szPassword)
{
    /* Table order is print order. A mask with just the print and copy bits set gives "Permissions:
       print copy". */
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
    int iStatus;

    /* A failed open returns directly; the done label closes the input and is for use after a
       successful open. */
    if ((iStatus = OpenInput(&input, szPath, szPassword)) != 0)
        return iStatus;
    nPages = VorlexPdf_Document_GetPageCount(input.pDocument);
    /* A count of zero is handled as a failure too, so nothing is printed for such a document. */
    if (nPages <= 0) {
        iStatus = Fail(szPath);
        goto done;
    }
    printf("Pages:       %d\n", nPages);
    if (VorlexPdf_Document_GetConformance(input.pDocument, &iConformance))
        printf("Conformance: %s\n", ConformanceName(iConformance));
    else
        printf("Conformance: none\n");
    if (VorlexPdf_Document_GetPermissions(input.pDocument, &iPermissions)) {
        /* No trailing space here, because each name brings its own leading one; the first name
           then starts in column 13 like the other values. */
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
        iStatus = Fail(szPath);
        goto done;
    }
    PrintText("Title:", pMetadata, VorlexPdf_Metadata_GetTitleA);
    PrintText("Author:", pMetadata, VorlexPdf_Metadata_GetAuthorA);
    PrintText("Subject:", pMetadata, VorlexPdf_Metadata_GetSubjectA);
    PrintText("Keywords:", pMetadata, VorlexPdf_Metadata_GetKeywordsA);
    PrintText("Creator:", pMetadata, VorlexPdf_Metadata_GetCreatorA);
    PrintText("Producer:", pMetadata, VorlexPdf_Metadata_GetProducerA);
    /* Metadata is released before the signature fields are fetched, so the failure exit below has
       just the input left to close. */
    Vorlex_Release(pMetadata);

    pFields = VorlexPdf_Document_GetSignatureFields(input.pDocument);
    if (!pFields) {
        iStatus = Fail(szPath);
        goto done;
    }
    nFields = VorlexPdf_SignatureFieldList_GetCount(pFields);
    printf("Signatures:  %d\n", nFields < 0 ? 0 : nFields);
    for (i = 0; i < nFields; ++i) {
        TVorlexPdf_SignatureField* pField = VorlexPdf_SignatureFieldList_Get(pFields, i);
        /* Stays in place for any field type that the switch below does not list. */
        const char* szType = "unsigned";
        char szName[256];
        if (!pField)
            continue;
        /* The buffer is uninitialised, so a failed call must leave an empty string for the printf
           below. */
        if (!VorlexPdf_SignatureField_GetFieldNameA(pField, szName, sizeof(szName)))
            szName[0] = '\0';
        switch (VorlexPdf_SignatureField_GetType(pField)) {
        case eVorlexPdf_SignatureFieldType_DocumentSignature:
            szType = "signature";
            break;
        case eVorlexPdf_SignatureFieldType_CertificationSignature:
            szType = "certification";
            break;
        case eVorlexPdf_SignatureFieldType_DocumentTimeStamp:
            szType = "timestamp";
            break;
        default:
            break;
        }
        printf("  %s (%s, page %d)\n", szName, szType, VorlexPdf_SignatureField_GetPageNumber(pField));
        /* Each field obtained from the list is released within its own pass, separately from the
           list itself. */
        Vorlex_Release(pField);
    }
    Vorlex_Release(pFields);

/* Failures and the normal end meet here; iStatus is still 0 from OpenInput unless a step replaced
   it. */
done:
    CloseInput(&input);
    return iStatus;
}

/* Takes FILE and then an optional password as operands; --password fills the same variable.
   Nothing is allocated while parsing, so each error can return at once. */
int Cmd_Info(int argc, char** argv)
{
    TArgs args;
    const char* szOperand;
    const char* szPath = NULL;
    const char* szPassword = NULL;
    int k;
    Args_Init(&args, argc, argv);
    while ((k = Args_Next(&args, &szOperand)) != 0 && !args.bError) {
        /* A result of 2 from Args_Next marks an operand, 0 the end of the arguments, and other
           values an option. */
        if (k == 2) {
            if (!szPath)
                szPath = szOperand;
            else if (!szPassword)
                szPassword = szOperand;
            else
                return UsageError("too many arguments");
        } else if (Args_IsHelp(&args)) {
            return PrintCommandHelp("info");
        } else if (!Args_Value(&args, "--password", &szPassword)) {
            return UsageError("unknown option %s", args.szArg);
        }
    }
    if (args.bError)
        return kExitUsage;
    if (!szPath)
        return UsageError("FILE is missing");
    return Info(szPath, szPassword);
}

/* The extractor writes into a stream it can also read and seek: a memory stream, copied
 * to standard output afterwards. */
static int Text(const char* szPath, const char* szPassword, const int* pFirst, const int* pLast, int bLayout)
{
    TInput input;
    TVorlexSys_StreamDescriptor memory;
    TVorlexExtraction_Extractor* pExtractor;
    TVorlexExtraction_TextOptions* pOptions = NULL;
    char szRange[64];
    int iStatus, nPages;

    if ((iStatus = OpenInput(&input, szPath, szPassword)) != 0)
        return iStatus;
    /* A page the file does not have is the command line's mistake, as for merge and render. */
    nPages = VorlexPdf_Document_GetPageCount(input.pDocument);
    /* The wording is built for the error message of CheckPages: 3 and 7 give "the range 3-7", 3
       alone gives "page 3". Without pFirst the buffer stays unset, and the check that would read
       it is skipped. */
    if (pLast)
        snprintf(szRange, sizeof(szRange), "the range %d-%d", *pFirst, *pLast);
    else if (pFirst)
        snprintf(szRange, sizeof(szRange), "page %d", *pFirst);
    /* A last page of 0 stands for "not given"; real page numbers come from ParsePositive. */
    if (pFirst && (iStatus = CheckPages(szPath, nPages, *pFirst, pLast ? *pLast : 0, szRange)) != 0) {
        CloseInput(&input);
        return iStatus;
    }
    if (!VorlexSys_MemoryStreamDescriptor_Create(&memory)) {
        CloseInput(&input);
        return FailWith(NULL, "out of memory");
    }
    pExtractor = VorlexExtraction_Extractor_New();
    /* Without --layout pOptions stays NULL and is passed on that way to the extraction call. */
    if (bLayout) {
        pOptions = VorlexExtraction_TextOptions_New();
        if (!pOptions ||
            !VorlexExtraction_TextOptions_SetExtractionFormat(pOptions, eVorlexExtraction_TextExtractionFormat_Monospace))
            iStatus = Fail("--layout");
    }
    Progress_Begin("text");
    /* If the layout options failed, iStatus is already nonzero and none of these branches runs, so
       the first error is the one returned. */
    if (iStatus == 0 && !pExtractor) {
        iStatus = Fail("extractor");
    } else if (iStatus == 0 &&
               !VorlexExtraction_Extractor_ExtractText(pExtractor, input.pDocument, &memory, pOptions, pFirst, pLast)) {
        iStatus = Fail(szPath);
    } else if (iStatus == 0) {
        char buffer[4096];
        ptrdiff_t n;
        /* Progress ends before the text is written so the two do not mix. The call after the
           branches covers the failure paths, which means a successful run calls it twice. */
        Progress_End();
        /* Extraction leaves the position after the last byte written; without going back to the
           start the read loop would not see the text. */
        memory.pfSeek(memory.pHandle, 0);
        while ((n = memory.pfRead(memory.pHandle, buffer, sizeof(buffer))) > 0) {
            if (fwrite(buffer, 1, (size_t)n, stdout) != (size_t)n) {
                Say("cannot write the text to standard output");
                iStatus = kExitIo;
                break;
            }
        }
        /* After a write failure the loop is left with n above zero, so this test does not
           overwrite kExitIo. */
        if (n < 0)
            iStatus = Fail(szPath);
    }
    Progress_End();
    if (pOptions)
        Vorlex_Release(pOptions);
    if (pExtractor)
        Vorlex_Release(pExtractor);
    /* The stream is closed after the extractor that wrote to it is released. */
    VorlexSys_MemoryStreamDescriptor_Close(&memory);
    CloseInput(&input);
    /* stdout is buffered, so a full disk or closed pipe may show up at the flush even though each
       fwrite succeeded. */
    if (iStatus == 0 && fflush(stdout) != 0) {
        Say("cannot write the text to standard output");
        iStatus = kExitIo;
    }
    return iStatus;
}

/* Operands are FILE, FIRST and LAST in that order. "in.pdf 3 7" gives pages {3, 7}, and "in.pdf 3"
   passes a NULL last page to Text. */
int Cmd_Text(int argc, char** argv)
{
    TArgs args;
    const char* szOperand;
    const char* szPath = NULL;
    const char* szPassword = NULL;
    int aPages[2] = {0, 0};
    int nPages = 0, bLayout = 0, k;
    Args_Init(&args, argc, argv);
    while ((k = Args_Next(&args, &szOperand)) != 0 && !args.bError) {
        if (k == 2) {
            if (!szPath)
                szPath = szOperand;
            else if (nPages < 2) {
                /* nPages is both the slot to fill and the number of pages read so far, so it is
                   raised after the parse succeeds. */
                if (!ParsePositive(szOperand, nPages == 0 ? "FIRST" : "LAST", &aPages[nPages]))
                    return kExitUsage;
                ++nPages;
            } else
                return UsageError("too many arguments");
        } else if (Args_IsHelp(&args)) {
            return PrintCommandHelp("text");
        } else if (Args_Flag(&args, "--layout")) {
            bLayout = 1;
        } else if (!Args_Value(&args, "--password", &szPassword)) {
            return UsageError("unknown option %s", args.szArg);
        }
    }
    if (args.bError)
        return kExitUsage;
    if (!szPath)
        return UsageError("FILE is missing");
    /* Equal values pass and select a single page. */
    if (nPages == 2 && aPages[1] < aPages[0])
        return UsageError("LAST comes before FIRST");
    return Text(szPath, szPassword, nPages >= 1 ? &aPages[0] : NULL, nPages == 2 ? &aPages[1] : NULL, bLayout);
}

/* ---- merge ---- */

typedef struct TPart {
    /* Owned by the part and freed by Cmd_Merge. */
    char* szPath;
    const char* szRange; /* as given, for messages */
    /* Tell whether each bound was given; an open end such as "2-" sets bFirst alone. */
    int bFirst, bLast;
    int iFirst, iLast;
} TPart;

/* FILE or FILE:RANGE; a word naming an existing file is a file whatever it holds. */
static int ParsePart(const char* szWord, TPart* pPart)
{
    /* The last colon is used, so earlier colons stay part of the path. */
    const char* szColon = strrchr(szWord, ':');
    const char* szRange;
    const char* szDash;
    size_t n;
    /* Clearing first keeps szPath NULL if the allocation fails, so the caller can free it whatever
       the result. */
    memset(pPart, 0, sizeof(*pPart));
    if (!szColon || FileSize(szWord) >= 0) {
        n = strlen(szWord);
        szRange = NULL;
    } else {
        /* "a.pdf:3-5" gives n = 5 and a range of "3-5". */
        n = (size_t)(szColon - szWord);
        szRange = szColon + 1;
    }
    /* Points into the argument word and is not a copy, so it must not be freed. */
    pPart->szRange = szRange;
    pPart->szPath = (char*)malloc(n + 1);
    if (!pPart->szPath)
        return 0;
    memcpy(pPart->szPath, szWord, n);
    pPart->szPath[n] = '\0';
    if (!szRange)
        return 1;
    szDash = strchr(szRange, '-');
    /* A single page becomes a range of one: "7" sets both bounds to 7. */
    if (!szDash) {
        if (!ParsePositive(szRange, "a page", &pPart->iFirst))
            return 0;
        pPart->iLast = pPart->iFirst;
        pPart->bFirst = pPart->bLast = 1;
        return 1;
    }
    /* Text before the dash is the first page; "-4" has none and leaves the start open. */
    if (szDash != szRange) {
        char sz[32];
        size_t m = (size_t)(szDash - szRange);
        /* The copy needs room for its terminator, so at most 31 characters fit. */
        if (m >= sizeof(sz)) {
            UsageError("not a page range: %s", szRange);
            return 0;
        }
        memcpy(sz, szRange, m);
        sz[m] = '\0';
        if (!ParsePositive(sz, "a page", &pPart->iFirst))
            return 0;
        pPart->bFirst = 1;
    }
    if (szDash[1] != '\0') {
        if (!ParsePositive(szDash + 1, "a page", &pPart->iLast))
            return 0;
        pPart->bLast = 1;
    }
    /* A dash alone names no page at either end and is rejected. */
    if (!pPart->bFirst && !pPart->bLast) {
        UsageError("not a page range: %s", szRange);
        return 0;
    }
    if (pPart->bFirst && pPart->bLast && pPart->iLast < pPart->iFirst) {
        UsageError("the range %s goes backwards", szRange);
        return 0;
    }
    return 1;
}

/* Opens and checks every input before the output is created, so a wrong path or page number is
   reported without starting the output file. The same password is tried on each input. nParts must
   be above zero, which Cmd_Merge ensures. */
static int Merge(const char* szOut, TPart* pParts, int nParts, const char* szPassword)
{
    TInput* pInputs = (TInput*)calloc((size_t)nParts, sizeof(TInput));
    TOutput out;
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler = NULL;
    TVorlexPdf_Document* pResult = NULL;
    int iStatus = 0, nOpen = 0, i;

    if (!pInputs)
        return kExitLibrary;
    for (i = 0; i < nParts && iStatus == 0; ++i) {
        /* Opening stops at the first failure, so the inputs to close later are exactly the first
           nOpen entries. */
        if ((iStatus = OpenInput(&pInputs[i], pParts[i].szPath, szPassword)) == 0)
            ++nOpen;
    }
    /* A page the file does not have is the command line's mistake, as for text and render. */
    for (i = 0; i < nParts && iStatus == 0; ++i) {
        char szRange[64];
        /* The precision caps the range at 40 characters, which with the 10 before it fits the
           64-byte buffer. */
        snprintf(szRange, sizeof(szRange), "the range %.40s", pParts[i].szRange ? pParts[i].szRange : "");
        iStatus = CheckPages(pParts[i].szPath, VorlexPdf_Document_GetPageCount(pInputs[i].pDocument),
                             pParts[i].bFirst ? pParts[i].iFirst : 0, pParts[i].bLast ? pParts[i].iLast : 0,
                             szRange);
    }
    if (iStatus == 0)
        iStatus = CreateOutput(&out, szOut);
    if (iStatus == 0) {
        /* The assembler owns the output stream from here on; the file is closed below. */
        pAssembler = VorlexDocumentAssembly_DocumentAssembler_New(&out.stream, NULL, NULL);
        if (!pAssembler)
            iStatus = Fail(szOut);
        Progress_Begin("merge");
        for (i = 0; i < nParts && iStatus == 0; ++i) {
            Progress_Step(i + 1, nParts, "input");
            /* A missing bound goes in as NULL, leaving that end of the range open. */
            if (!VorlexDocumentAssembly_DocumentAssembler_Append(
                    pAssembler, pInputs[i].pDocument, pParts[i].bFirst ? &pParts[i].iFirst : NULL,
                    pParts[i].bLast ? &pParts[i].iLast : NULL, NULL, NULL))
                iStatus = Fail(IsWriteFailure() ? szOut : pParts[i].szPath);
        }
        if (iStatus == 0) {
            pResult = VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler);
            if (!pResult)
                iStatus = Fail(szOut);
        }
        Progress_End();
        if (pResult) {
            printf("%d pages\n", VorlexPdf_Document_GetPageCount(pResult));
            VorlexPdf_Document_Close(pResult);
        }
        if (pAssembler)
            VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
        /* Runs after the assembler is closed, since that still holds the output stream. The flag
           tells whether the merge succeeded, and the result counts only if no earlier error is
           recorded. */
        i = FinishOutput(&out, iStatus == 0);
        if (iStatus == 0)
            iStatus = i;
    }
    /* Inputs stay open until the assembler that was given their documents is closed. */
    for (i = 0; i < nOpen; ++i)
        CloseInput(&pInputs[i]);
    free(pInputs);
    return iStatus;
}

/* Takes OUT first and then one or more inputs. Because the part array must be freed, errors set
   iStatus and end the loop where the other commands return directly. */
int Cmd_Merge(int argc, char** argv)
{
    TArgs args;
    const char* szOperand;
    const char* szOut = NULL;
    const char* szPassword = NULL;
    /* Each argument yields at most one part, so argc entries are enough; the fallback of 1 avoids
       a zero-size request, which may return NULL. */
    TPart* pParts = (TPart*)calloc((size_t)(argc > 0 ? argc : 1), sizeof(TPart));
    int nParts = 0, bHelp = 0, k, i, iStatus = 0;

    if (!pParts)
        return kExitLibrary;
    Args_Init(&args, argc, argv);
    while (iStatus == 0 && !args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            /* The count goes up even when parsing fails, so the cleanup loop also frees the path
               of the rejected part. */
            if (!szOut)
                szOut = szOperand;
            else if (!ParsePart(szOperand, &pParts[nParts++]))
                iStatus = kExitUsage;
        } else if (Args_IsHelp(&args)) {
            bHelp = 1;
            break;
        } else if (!Args_Value(&args, "--password", &szPassword)) {
            iStatus = UsageError("unknown option %s", args.szArg);
        }
    }
    /* Help is tested first, so asking for it does not produce a complaint about a missing OUT or
       INPUT. */
    if (bHelp)
        iStatus = PrintCommandHelp("merge");
    else if (args.bError)
        iStatus = kExitUsage;
    else if (iStatus == 0 && !szOut)
        iStatus = UsageError("OUT is missing");
    else if (iStatus == 0 && nParts == 0)
        iStatus = UsageError("INPUT is missing");
    else if (iStatus == 0)
        iStatus = Merge(szOut, pParts, nParts, szPassword);
    for (i = 0; i < nParts; ++i)
        free(pParts[i].szPath);
    free(pParts);
    return iStatus;
}
