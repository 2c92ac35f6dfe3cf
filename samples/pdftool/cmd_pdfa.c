/* vorlex_pdftool: pdfa-validate and pdfa-convert. */
#include "pdftool.h"

#include <stdio.h>
#include <string.h>

/* Whether the value is a PDF/A level rather than a plain PDF version. */
static int IsPdfA(TVorlexPdf_Conformance iConformance)
{
    /* Just the low eight bits decide: 0x0102 gives 2 and counts as a PDF/A level, 0x0100 gives 0
       and does not. Zero itself is no level either, which lets the callers use 0 for "no level
       given". */
    return (iConformance & 0xFF) != 0;
}

/* IN, OUT and --level, --password of both subcommands; -1 after printing the help. */
static int ParsePdfaArgs(int argc, char** argv, const char* szCommand, int nOperands, const char** pszOperands,
                         TVorlexPdf_Conformance* piLevel, const char** pszPassword, int* pbVerbose)
{
    /* The caller's array pszOperands must have room for nOperands pointers, and pbVerbose may be
       NULL. With NULL the option --verbose is not recognised and ends as an unknown option, which
       is how pdfa-validate refuses it. */
    TArgs args;
    const char* szOperand;
    const char* szLevel = NULL;
    int k, n = 0;
    *piLevel = 0;
    *pszPassword = NULL;
    Args_Init(&args, argc, argv);
    /* Args_Next gives 0 at the end of the arguments and 2 for an operand; other results are
       treated as an option, which the branches below try by name. */
    while (!args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            /* Checked before the store, so a surplus operand cannot be written past the end of
               pszOperands. */
            if (n == nOperands)
                return UsageError("too many arguments");
            pszOperands[n++] = szOperand;
        } else if (Args_IsHelp(&args)) {
            PrintCommandHelp(szCommand);
            return -1;
        } else if (pbVerbose && Args_Flag(&args, "--verbose")) {
            *pbVerbose = 1;
        } else if (!Args_Value(&args, "--level", &szLevel) && !Args_Value(&args, "--password", pszPassword)) {
            return UsageError("unknown option %s", args.szArg);
        }
    }
    /* A parse error ends the loop as well as the last argument does, so it has to be told apart
       here before the operands are counted. */
    if (args.bError)
        return kExitUsage;
    if (n < nOperands)
        return UsageError(nOperands == 1 ? "FILE is missing" : "IN and OUT are needed");
    /* Without --level, *piLevel stays 0 and each subcommand picks its own default. With it, the
       IsPdfA test guarantees a nonzero level on success, so the two cases cannot be confused. */
    if (szLevel) {
        *piLevel = ParseConformance(szLevel);
        if (!IsPdfA(*piLevel))
            return UsageError("not a PDF/A level: %s", szLevel);
    }
    return 0;
}

/* ---- pdfa-validate ---- */

static void OnFinding(void* pContext, const char* szDataPart, const char* szMessage,
                      TVorlexPdfAValidation_ErrorCategory iCategory, const char* szContext, int iPageNo, int iObjectNo)
{
    /* The message is const, so trailing line breaks are dropped by shortening the length handed to
       "%.*s": "Bad font\n" has length 9 and is printed with 8 characters. Otherwise the context in
       brackets would land on a line of its own. */
    size_t n = strlen(szMessage);
    (void)iCategory;
    (void)iObjectNo;
    /* The context is the nFindings counter of Cmd_PdfaValidate, which prints the total once
       validation has returned. */
    ++*(int*)pContext;
    while (n > 0 && szMessage[n - 1] == '\n')
        --n;
    if (szDataPart)
        printf("%s: ", szDataPart);
    /* Numbers of 0 or less are taken as a finding that belongs to no page, and no page is printed. */
    if (iPageNo > 0)
        printf("page %d: ", iPageNo);
    printf("%.*s", (int)n, szMessage);
    if (szContext && szContext[0])
        printf(" (%s)", szContext);
    printf("\n");
}

int Cmd_PdfaValidate(int argc, char** argv)
{
    const char* aszOperands[1] = {NULL};
    const char* szPassword;
    TVorlexPdf_Conformance iLevel, iClaimed = 0;
    TVorlexPdfAValidation_Validator* pValidator = NULL;
    TVorlexPdfAValidation_ValidationOptions* pOptions = NULL;
    TVorlexPdfAValidation_ValidationResult* pResult = NULL;
    TInput input;
    /* Registered below as the context of OnFinding, so it has to stay in scope until the validator
       has run. */
    int nFindings = 0;
    int iStatus = ParsePdfaArgs(argc, argv, "pdfa-validate", 1, aszOperands, &iLevel, &szPassword, NULL);
    if (iStatus == -1)
        return kExitOk;
    if (iStatus != 0)
        return iStatus;
    if ((iStatus = OpenInput(&input, aszOperands[0], szPassword)) != 0)
        return iStatus;
    /* The level asked for, else the one the file claims, else PDF/A-2b. */
    if (!iLevel) {
        /* The claimed level is used only if it can be read and is a PDF/A level; a file that
           claims a plain PDF version is checked against PDF/A-2b. */
        if (VorlexPdf_Document_GetConformance(input.pDocument, &iClaimed) && IsPdfA(iClaimed))
            iLevel = iClaimed;
        else
            iLevel = eVorlexPdf_Conformance_PdfA2B;
    }
    pValidator = VorlexPdfAValidation_Validator_New();
    pOptions = VorlexPdfAValidation_ValidationOptions_New();
    /* The order matters: the null checks come first, so the handler and the level are set only on
       objects that exist. Any failure skips validation and goes on to the shared release code. */
    if (!pValidator || !pOptions || !VorlexPdfAValidation_Validator_AddErrorHandlerA(pValidator, &nFindings, OnFinding) ||
        !VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &iLevel)) {
        iStatus = Fail("validator");
    } else {
        Progress_Begin("pdfa-validate");
        pResult = VorlexPdfAValidation_Validator_Validate(pValidator, input.pDocument, pOptions);
        Progress_End();
        /* No result means that the validation itself failed, which is an error about the file. A
           file that was checked and does not conform has a result and ends with kExitNo, so
           scripts can tell the two apart. */
        if (!pResult) {
            iStatus = Fail(aszOperands[0]);
        } else if (VorlexPdfAValidation_ValidationResult_IsConforming(pResult)) {
            printf("%s: conforms to %s\n", aszOperands[0], ConformanceName(iLevel));
        } else {
            printf("%s: does not conform to %s (%d finding%s)\n", aszOperands[0], ConformanceName(iLevel), nFindings,
                   nFindings == 1 ? "" : "s");
            iStatus = kExitNo;
        }
    }
    /* Every path after OpenInput comes through here. The pointers start as NULL, so whatever was
       not created is skipped, and the input is closed last because the validator worked on its
       document. */
    if (pResult)
        Vorlex_Release(pResult);
    if (pOptions)
        Vorlex_Release(pOptions);
    if (pValidator)
        Vorlex_Release(pValidator);
    CloseInput(&input);
    return iStatus;
}

/* ---- pdfa-convert ---- */

/* The kinds of events, as the summary names them (the category bits in order). */
static const char* const s_aszKinds[] = {
    "visual differences",  "repaired corruption", "managed colors",       "changed colorants",
    "removed external content", "converted fonts", "substituted fonts",  "removed transparency",
    "removed annotations", "removed multimedia",  "removed actions",      "removed metadata",
    "removed structure",   "removed optional content", "converted embedded files", "removed embedded files",
    "removed signatures",
};
/* Taken from the table, so a name added at the end of the table also enlarges anKinds and the
   loops that use it. It is 17 now. */
enum { kKinds = (int)(sizeof(s_aszKinds) / sizeof(s_aszKinds[0])) };

/* What pdfa-convert counts of the events, and whether it lists each. */
typedef struct TEvents {
    /* An int because ParsePdfaArgs writes to it directly through pbVerbose. */
    int bVerbose;
    int nPages;
    /* Starts at 0 and only grows, so the progress display does not go back when events come out of
       page order. */
    int iPage; /* the furthest page the events have reached */
    int nEvents, nWarnings;
    /* Entry i counts the events whose lowest known category bit is i; the entry at kKinds is the
       catch-all, hence the extra element. */
    int anKinds[kKinds + 1]; /* the last: events of no known kind */
} TEvents;

static void OnEvent(void* pContext, const char* szDataPart, const char* szMessage,
                    TVorlexPdfAConversion_EventSeverity iSeverity, TVorlexPdfAConversion_EventCategory iCategory,
                    TVorlexPdfAConversion_EventCode iCode, const char* szContext, int iPageNo)
{
    TEvents* pEvents = (TEvents*)pContext;
    size_t n = strlen(szMessage);
    int i;
    (void)iCode;
    ++pEvents->nEvents;
    if (iSeverity == eVorlexPdfAConversion_EventSeverity_Warning)
        ++pEvents->nWarnings;
    /* Stops at the lowest bit set, so an event with several categories is counted once: 0x24 has
       bits 2 and 5 and counts as "managed colors". With no known bit set, i ends at kKinds, which
       is the slot for other events. */
    for (i = 0; i < kKinds && !(iCategory & (1 << i)); ++i) {
    }
    ++pEvents->anKinds[i];
    /* The pages the events come from tell how far the conversion is. */
    if (!szDataPart && iPageNo > pEvents->iPage && iPageNo <= pEvents->nPages) {
        /* The test above leaves out events that come from a data part, repeated or earlier pages,
           and numbers beyond the page count. If the page count is 0 or less, no step is reported
           at all. */
        pEvents->iPage = iPageNo;
        Progress_Step(iPageNo, pEvents->nPages, "page");
    }
    /* Counting and progress are done by now, so the summary is the same with and without
       --verbose. */
    if (!pEvents->bVerbose)
        return;
    while (n > 0 && szMessage[n - 1] == '\n')
        --n;
    {
        /* Stays empty for an event without a page, so that the format below needs no separate case
           for it. */
        char szPage[32] = "";
        if (iPageNo > 0)
            snprintf(szPage, sizeof(szPage), "page %d: ", iPageNo);
        /* The optional parts are passed as empty strings when absent, so that one call writes the
           whole line. Severities other than a warning are shown as "changed". */
        Say("%s: %s%s%s%.*s%s%s%s", iSeverity == eVorlexPdfAConversion_EventSeverity_Warning ? "warning" : "changed",
            szDataPart ? szDataPart : "", szDataPart ? ": " : "", szPage, (int)n, szMessage,
            szContext && szContext[0] ? " (" : "", szContext && szContext[0] ? szContext : "",
            szContext && szContext[0] ? ")" : "");
    }
}

/* One line: how many changes of each kind, and the level written. */
static void PrintSummary(const TEvents* pEvents, const char* szOut, TVorlexPdf_Conformance iResult)
{
    char szLine[2048];
    /* Length the line would have so far. snprintf returns the length it wanted, not what it
       stored, so n can pass the size of szLine; each later append tests n first, since
       sizeof(szLine) - n would otherwise wrap to a huge size. A line that is too long is cut but
       still terminated. */
    size_t n;
    int i, bFirst = 1;
    n = (size_t)snprintf(szLine, sizeof(szLine), "%s: %s written: %d change%s", szOut, ConformanceName(iResult),
                         pEvents->nEvents, pEvents->nEvents == 1 ? "" : "s");
    if (pEvents->nWarnings > 0 && n < sizeof(szLine))
        n += (size_t)snprintf(szLine + n, sizeof(szLine) - n, " (%d warning%s)", pEvents->nWarnings,
                              pEvents->nWarnings == 1 ? "" : "s");
    /* Runs up to and including kKinds to take in the events of no known kind, which have no name
       in the table and are shown as "other". */
    for (i = 0; i <= kKinds && n < sizeof(szLine); ++i) {
        if (pEvents->anKinds[i] == 0)
            continue;
        n += (size_t)snprintf(szLine + n, sizeof(szLine) - n, "%s%s %d", bFirst ? ": " : ", ",
                              i < kKinds ? s_aszKinds[i] : "other", pEvents->anKinds[i]);
        /* The first kind printed is preceded by a colon, the later ones by commas, as in ":
           converted fonts 2, removed actions 1". */
        bFirst = 0;
    }
    if (pEvents->nEvents > 0 && !pEvents->bVerbose && n < sizeof(szLine))
        snprintf(szLine + n, sizeof(szLine) - n, " (--verbose lists them)");
    Say("%s", szLine);
}

int Cmd_PdfaConvert(int argc, char** argv)
{
    const char* aszOperands[2] = {NULL, NULL};
    const char* szPassword;
    TVorlexPdf_Conformance iLevel, iResult = 0;
    TVorlexPdfAValidation_Validator* pValidator = NULL;
    TVorlexPdfAValidation_AnalysisOptions* pAnalysisOptions = NULL;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis = NULL;
    TVorlexPdfAConversion_Converter* pConverter = NULL;
    TVorlexPdfAConversion_ConversionOptions* pOptions = NULL;
    TVorlexPdf_Document* pConverted = NULL;
    TInput input;
    TOutput out;
    TEvents events;
    int iFinish;
    int iStatus;
    /* Must come before the parsing, which may set bVerbose in this struct; clearing it later would
       lose the option. */
    memset(&events, 0, sizeof(events));
    iStatus = ParsePdfaArgs(argc, argv, "pdfa-convert", 2, aszOperands, &iLevel, &szPassword, &events.bVerbose);
    if (iStatus == -1)
        return kExitOk;
    if (iStatus != 0)
        return iStatus;
    /* Unlike pdfa-validate, the level the input claims is not consulted here. */
    if (!iLevel)
        iLevel = eVorlexPdf_Conformance_PdfA2B;
    if ((iStatus = OpenInput(&input, aszOperands[0], szPassword)) != 0)
        return iStatus;
    /* Lets OnEvent turn page numbers into progress. */
    events.nPages = VorlexPdf_Document_GetPageCount(input.pDocument);
    /* From here on there are two things to undo. If the output cannot be created, only the input
       has been opened and it is closed at once. */
    if ((iStatus = CreateOutput(&out, aszOperands[1])) != 0) {
        CloseInput(&input);
        return iStatus;
    }
    pValidator = VorlexPdfAValidation_Validator_New();
    pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
    pConverter = VorlexPdfAConversion_Converter_New();
    pOptions = VorlexPdfAConversion_ConversionOptions_New();
    /* A failure sets iStatus and does not return: the steps below test iStatus, and the code at
       the end releases what was created. */
    if (!pValidator || !pAnalysisOptions || !pConverter || !pOptions ||
        !VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, iLevel) ||
        !VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &iLevel) ||
        !VorlexPdfAConversion_Converter_AddConversionEventHandlerA(pConverter, &events, OnEvent))
        iStatus = Fail("converter");
    Progress_Begin("pdfa-convert");
    if (iStatus == 0) {
        /* The analysis prepares the conversion: it keeps what it found in the document. */
        pAnalysis = VorlexPdfAValidation_Validator_Analyze(pValidator, input.pDocument, pAnalysisOptions);
        if (!pAnalysis)
            iStatus = Fail(aszOperands[0]);
    }
    if (iStatus == 0) {
        /* Needs the analysis made above from the same document. OnEvent is called back with the
           events it counts. */
        pConverted = VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, input.pDocument, &out.stream,
                                                            pOptions, NULL);
        if (!pConverted)
            iStatus = FailJob(aszOperands[0], aszOperands[1]);
    }
    Progress_End();
    if (pConverted) {
        /* The level reported is the one read from the converted document, not the one asked for.
           If it cannot be read, iResult is 0 and nothing is printed at the end. */
        if (!VorlexPdf_Document_GetConformance(pConverted, &iResult))
            iResult = 0;
        /* Closed before FinishOutput, because the document was created on the stream that
           FinishOutput brings to an end. */
        VorlexPdf_Document_Close(pConverted);
    }
    if (pAnalysis)
        Vorlex_Release(pAnalysis);
    if (pOptions)
        Vorlex_Release(pOptions);
    if (pConverter)
        Vorlex_Release(pConverter);
    if (pAnalysisOptions)
        Vorlex_Release(pAnalysisOptions);
    if (pValidator)
        Vorlex_Release(pValidator);
    /* Called on failure too, with 0, so that the output is not kept. Its own status counts only if
       nothing failed earlier, so the first error decides the exit status. */
    iFinish = FinishOutput(&out, iStatus == 0);
    CloseInput(&input);
    if (iStatus == 0)
        iStatus = iFinish;
    /* Said only of a file that is there. */
    if (iStatus == 0 && iResult) {
        printf("%s: %s\n", aszOperands[1], ConformanceName(iResult));
        PrintSummary(&events, aszOperands[1], iResult);
    }
    return iStatus;
}
