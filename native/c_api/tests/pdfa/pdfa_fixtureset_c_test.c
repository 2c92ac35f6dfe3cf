/* The validator's fixtures, conforming and broken on purpose, converted through the C API
 * (open, analyse, convert, open the output and validate it) to one PDF/A conformance: every
 * conversion succeeds and the output validates. The inputs the library cannot open, analyse
 * or convert are listed below with the outcome they must keep; any other outcome fails and
 * prints the output's findings. The engine's own test converts every fixture to every
 * conformance; here each conformance takes a fixed quarter of the fixtures (and those with
 * outcomes of their own), the four quarters together every fixture: enough to show that
 * the C API hands each conformance on to the same work and every kind of input through it.
 * The fixtures are made once per build tree and version of the scripts, below PDFTMPDIR.
 * Usage: c_api_pdfa_fixtureset_c_test FIXTURE_SCRIPT_FOLDER CONFORMANCE (0x1401, 0x1701, ...)
 * Exit 77 (skip) when the fixture scripts cannot run (no pikepdf, reportlab or fontTools). */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <dirent.h>
#include <stdarg.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

/* snprintf for paths and commands: the fixtures' paths are far shorter than the buffers,
 * and a cut one would name another file, so a cut ends the test. */
static void Format(char* szOut, size_t nOut, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));
static void Format(char* szOut, size_t nOut, const char* szFormat, ...)
{
    va_list args;
    int n;
    va_start(args, szFormat);
    n = vsnprintf(szOut, nOut, szFormat, args);
    va_end(args);
    if (n < 0 || (size_t)n >= nOut) {
        fprintf(stderr, "FAIL: a path or command longer than %zu bytes\n", nOut);
        exit(1);
    }
}

/* The scripts that write the validator's fixtures; each takes the folder to write to. */
static const char* const g_scripts[] = {
    "pdfvalidator_fixtures",          "pdfvalidator_walk_fixtures",     "pdfcontentvalidator_fixtures",
    "pdfvalidator_fontpeers_fixtures", "pdfvalidator_graphics_fixtures", "pdfvalidator_xobject_fixtures",
    "pdfvalidator_annot_fixtures",    "pdfvalidator_form_fixtures",     "pdfvalidator_nav_fixtures",
    "pdfvalidator_struct_fixtures",   "pdfvalidator_embedded_fixtures",
};

/* Outcomes other than a conforming output, by fixture ("script/file.pdf") and conformance
 * (0 for every one). */
typedef struct {
    const char* szFixture;
    int iConformance;
    const char* szOutcome;
} TExpected;

static const TExpected g_expected[] = {
    /* No page at all. */
    {"pdfvalidator_walk_fixtures/tree_empty.pdf", 0, "open 16"},
    /* A non-embedded CID font of an Identity ordering without ToUnicode that no installed font
     * is: nothing tells which glyphs a substitute should show (code 5, the font not found). */
    {"pdfcontentvalidator_fixtures/composite_identity.pdf", 0, "convert 5"},
    {"pdfcontentvalidator_fixtures/composite_mixed.pdf", 0, "convert 5"},
    /* A portfolio whose pages are only its cover: PDF/A-1 keeps no embedded files. */
    {"pdfvalidator_embedded_fixtures/rule_collection.pdf", 0x1401, "convert 10"},
};

static int g_failures = 0;
static int g_conforming = 0;
static int g_converted = 0;
/* The last error's message of the step that failed. */
static char g_szMessage[1024];

static const char* LastMessage(void)
{
    static char sz[1024];
    sz[0] = 0;
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

/* The output's findings, each on its own line, kept for the report of a failure. */
typedef struct {
    char sz[8192];
    size_t n;
} TFindings;

static void OnFinding(void* pContext, const char* szDataPart, const char* szMessage, int iCategory,
                      const char* szContext, int iPageNo, int iObjectNo)
{
    TFindings* p = (TFindings*)pContext;
    int n;
    (void)iCategory;
    if (p->n >= sizeof p->sz - 1)
        return;
    n = snprintf(p->sz + p->n, sizeof p->sz - p->n, "      %s (%s, page %d, object %d%s%s)\n", szMessage,
                 szContext ? szContext : "-", iPageNo, iObjectNo, szDataPart ? ", in " : "",
                 szDataPart ? szDataPart : "");
    if (n > 0)
        p->n += (size_t)n < sizeof p->sz - p->n ? (size_t)n : sizeof p->sz - p->n - 1;
}

/* Opens the file and validates it against the conformance; 1 when it conforms. */
static int Conforms(const char* szPath, int iConformance, TFindings* pFindings)
{
    TVorlexSys_StreamDescriptor in;
    TVorlexPdf_Document* pDoc;
    int bConforming = 0;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, szPath, 1))
        return 0;
    pDoc = VorlexPdf_Document_OpenA(&in, NULL);
    if (pDoc) {
        TVorlexPdfAValidation_Validator* pValidator = VorlexPdfAValidation_Validator_New();
        TVorlexPdfAValidation_ValidationOptions* pOptions = VorlexPdfAValidation_ValidationOptions_New();
        TVorlexPdfAValidation_ValidationResult* pResult;
        VorlexPdfAValidation_Validator_AddErrorHandlerA(pValidator, pFindings, OnFinding);
        VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &iConformance);
        pResult = VorlexPdfAValidation_Validator_Validate(pValidator, pDoc, pOptions);
        bConforming = pResult && VorlexPdfAValidation_ValidationResult_IsConforming(pResult);
        if (pResult)
            Vorlex_Release(pResult);
        Vorlex_Release(pOptions);
        Vorlex_Release(pValidator);
        Vorlex_Release(pDoc);
    }
    VorlexSys_PathStreamDescriptor_Close(&in);
    return bConforming;
}

/* Converts the fixture into the output path; the outcome: "" when the output conforms, else
 * "open N", "analyze N", "convert N" (the last error's code) or "not conforming". */
static void Convert(const char* szInput, const char* szOutput, int iConformance, char* szOutcome, size_t nOutcome,
                    TFindings* pFindings)
{
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document* pDoc;
    TVorlexPdfAValidation_Validator* pValidator;
    TVorlexPdfAValidation_AnalysisOptions* pAnalysisOptions;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    TVorlexPdfAConversion_Converter* pConverter;
    TVorlexPdfAConversion_ConversionOptions* pOptions;
    TVorlexPdf_Document* pResult;
    szOutcome[0] = 0;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, szInput, 1)) {
        snprintf(szOutcome, nOutcome, "no input");
        return;
    }
    pDoc = VorlexPdf_Document_OpenA(&in, NULL);
    if (!pDoc) {
        snprintf(szOutcome, nOutcome, "open %d", (int)Vorlex_GetLastError());
        snprintf(g_szMessage, sizeof g_szMessage, "%s", LastMessage());
        VorlexSys_PathStreamDescriptor_Close(&in);
        return;
    }
    pValidator = VorlexPdfAValidation_Validator_New();
    pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
    VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, iConformance);
    pAnalysis = VorlexPdfAValidation_Validator_Analyze(pValidator, pDoc, pAnalysisOptions);
    if (!pAnalysis) {
        snprintf(szOutcome, nOutcome, "analyze %d", (int)Vorlex_GetLastError());
        snprintf(g_szMessage, sizeof g_szMessage, "%s", LastMessage());
    } else {
        pConverter = VorlexPdfAConversion_Converter_New();
        pOptions = VorlexPdfAConversion_ConversionOptions_New();
        VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &iConformance);
        if (VorlexSys_PathStreamDescriptor_CreateA(&out, szOutput, 0)) {
            pResult = VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDoc, &out, pOptions, NULL);
            if (!pResult)
                snprintf(szOutcome, nOutcome, "convert %d", (int)Vorlex_GetLastError());
            if (!pResult)
                snprintf(g_szMessage, sizeof g_szMessage, "%s", LastMessage());
            else
                Vorlex_Release(pResult);
            VorlexSys_PathStreamDescriptor_Close(&out);
            /* A failed conversion may still have written what it made: its findings tell why. */
            if (!Conforms(szOutput, iConformance, pFindings) && !szOutcome[0])
                snprintf(szOutcome, nOutcome, "not conforming");
        } else {
            snprintf(szOutcome, nOutcome, "no output");
        }
        Vorlex_Release(pOptions);
        Vorlex_Release(pConverter);
        Vorlex_Release(pAnalysis);
    }
    Vorlex_Release(pAnalysisOptions);
    Vorlex_Release(pValidator);
    Vorlex_Release(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&in);
}

static const char* Expected(const char* szFixture, int iConformance)
{
    size_t i;
    for (i = 0; i < sizeof g_expected / sizeof g_expected[0]; ++i)
        if (strcmp(g_expected[i].szFixture, szFixture) == 0 &&
            (g_expected[i].iConformance == 0 || g_expected[i].iConformance == iConformance))
            return g_expected[i].szOutcome;
    return "";
}

static int EndsWith(const char* sz, const char* szEnd)
{
    size_t n = strlen(sz), m = strlen(szEnd);
    return n >= m && strcmp(sz + n - m, szEnd) == 0;
}

/* The fixtures the conformance takes: every fourth (counting the fixtures in the order of
 * the scripts and of their names), each conformance from its own start, so that the four
 * together take every fixture once; and those with outcomes of their own. */
static int g_index = 0;

static int Sampled(const char* szName, int iConformance)
{
    size_t i;
    int const index = g_index++;
    int const start = iConformance == 0x1401 ? 0 : iConformance == 0x1701 ? 1 : iConformance == 0x1702 ? 2 : 3;
    if (index % 4 == start)
        return 1;
    for (i = 0; i < sizeof g_expected / sizeof g_expected[0]; ++i)
        if (strcmp(g_expected[i].szFixture, szName) == 0)
            return 1;
    return 0;
}

static int IsPdf(const struct dirent* pEntry)
{
    return EndsWith(pEntry->d_name, ".pdf");
}

/* Converts the PDF files of the folder (not descending) the conformance takes, writing the
 * outputs into the output folder. */
static void ConvertFolder(const char* szFolder, const char* szStem, int iConformance, const char* szOutFolder)
{
    struct dirent** ppEntries = NULL;
    int const nEntries = scandir(szFolder, &ppEntries, IsPdf, alphasort);
    int iEntry;
    for (iEntry = 0; iEntry < nEntries; ++iEntry) {
        const struct dirent* pEntry = ppEntries[iEntry];
        char szInput[1600], szOutput[1700], szName[512], szOutcome[256];
        const char* szExpected;
        TFindings findings;
        Format(szName, sizeof szName, "%s/%s", szStem, pEntry->d_name);
        if (!Sampled(szName, iConformance))
            continue;
        Format(szInput, sizeof szInput, "%s/%s", szFolder, pEntry->d_name);
        Format(szOutput, sizeof szOutput, "%s/%s-%s", szOutFolder, szStem, pEntry->d_name);
        findings.n = 0;
        findings.sz[0] = 0;
        g_szMessage[0] = 0;
        Convert(szInput, szOutput, iConformance, szOutcome, sizeof szOutcome, &findings);
        szExpected = Expected(szName, iConformance);
        ++g_converted;
        g_conforming += szOutcome[0] == 0;
        if (strcmp(szOutcome, szExpected) != 0) {
            ++g_failures;
            fprintf(stderr, "FAIL %s to 0x%x: \"%s\", expected \"%s\" (%s)\n%s", szName, iConformance, szOutcome,
                    szExpected, g_szMessage, findings.sz);
        }
    }
    for (iEntry = 0; iEntry < nEntries; ++iEntry)
        free(ppEntries[iEntry]);
    free(ppEntries);
}

static void RemoveFolder(const char* szFolder)
{
    char szCommand[1400];
    Format(szCommand, sizeof szCommand, "rm -rf '%s'", szFolder);
    if (system(szCommand) != 0)
        fprintf(stderr, "could not remove %s\n", szFolder);
}

/* FNV-1a over the bytes of the file, continuing from the hash given. */
static uint64_t HashFile(const char* szPath, uint64_t nHash)
{
    FILE* pFile = fopen(szPath, "rb");
    int c;
    if (!pFile)
        return nHash;
    while ((c = fgetc(pFile)) != EOF)
        nHash = (nHash ^ (uint64_t)c) * 1099511628211ull;
    fclose(pFile);
    return (nHash ^ 0xFFu) * 1099511628211ull;
}

/* Runs every fixture script into a subfolder of its own of the folder; 0 when one fails. */
static int MakeFixtures(const char* szScripts, const char* szRoot)
{
    size_t i;
    for (i = 0; i < sizeof g_scripts / sizeof g_scripts[0]; ++i) {
        char szFolder[1200], szCommand[4096];
        Format(szFolder, sizeof szFolder, "%s/%s", szRoot, g_scripts[i]);
        mkdir(szFolder, 0700);
        Format(szCommand, sizeof szCommand, "/usr/bin/python3 '%s/%s.py' '%s' >/dev/null 2>&1", szScripts,
                 g_scripts[i], szFolder);
        if (system(szCommand) != 0) {
            fprintf(stderr, "SKIP: %s.py does not run (needs /usr/bin/python3 with pikepdf, reportlab, fontTools)\n",
                    g_scripts[i]);
            return 0;
        }
    }
    return 1;
}

/* Makes the set in a temporary folder and renames it into place (szRoot), unless it is
 * there already; 1 when done (szRoot then the folder to read), else as Fixtures(). */
static int MakeFixturesInPlace(const char* szScripts, char* szRoot, size_t nRoot, const char* szDone)
{
    char szPath[1600], szBuilding[1200];
    FILE* pDone;
    if (access(szDone, R_OK) == 0)
        return 1;
    Format(szBuilding, sizeof szBuilding, "%s.tmp-XXXXXX", szRoot);
    if (!mkdtemp(szBuilding)) {
        perror("mkdtemp");
        return -1;
    }
    if (!MakeFixtures(szScripts, szBuilding))
        return 0;
    Format(szPath, sizeof szPath, "%s/done", szBuilding);
    pDone = fopen(szPath, "w");
    if (pDone)
        fclose(pDone);
    if (rename(szBuilding, szRoot) != 0) {
        if (access(szDone, R_OK) == 0) /* another conformance's test was quicker */
            RemoveFolder(szBuilding);
        else
            Format(szRoot, nRoot, "%s", szBuilding);
    }
    return 1;
}

/* The folder of the fixtures, below the base folder under a name keyed by a hash of the
 * scripts: made in a temporary folder beside it and renamed into place when complete, so
 * that the conformances' tests running side by side never see half a set. 0 when the
 * scripts do not run, -1 when there is no folder for them. */
static int Fixtures(const char* szScripts, const char* szBase, char* szRoot, size_t nRoot)
{
    uint64_t nHash = 1469598103934665603ull;
    char szPath[1600], szDone[1300];
    size_t i;
    int iLock, iResult;
    for (i = 0; i < sizeof g_scripts / sizeof g_scripts[0]; ++i) {
        Format(szPath, sizeof szPath, "%s/%s.py", szScripts, g_scripts[i]);
        nHash = HashFile(szPath, nHash);
    }
    Format(szRoot, nRoot, "%s/vorlex-fixtureset-%016llx", szBase, (unsigned long long)nHash);
    Format(szDone, sizeof szDone, "%s/done", szRoot);
    if (access(szDone, R_OK) == 0)
        return 1;
    /* The first conformance's test makes the set while the others wait. */
    Format(szPath, sizeof szPath, "%s.lock", szRoot);
    iLock = open(szPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (iLock >= 0)
        flock(iLock, LOCK_EX);
    iResult = MakeFixturesInPlace(szScripts, szRoot, nRoot, szDone);
    if (iLock >= 0)
        close(iLock);
    return iResult;
}
int main(int argc, char** argv)
{
    const char* szTmp = getenv("PDFTMPDIR");
    char szBase[1024], szRoot[1200], szOutFolder[1300];
    int iConformance;
    size_t i;
    if (argc != 3) {
        fprintf(stderr, "usage: %s FIXTURE_SCRIPT_FOLDER CONFORMANCE\n", argv[0]);
        return 2;
    }
    iConformance = (int)strtol(argv[2], NULL, 0);
    Format(szBase, sizeof szBase, "%s", szTmp && *szTmp ? szTmp : "/tmp");
    switch (Fixtures(argv[1], szBase, szRoot, sizeof szRoot)) {
    case 0:
        return 77;
    case -1:
        return 1;
    }
    Format(szOutFolder, sizeof szOutFolder, "%s/vorlex-fixtureset-%x-XXXXXX", szBase, iConformance);
    if (!mkdtemp(szOutFolder)) {
        perror("mkdtemp");
        return 1;
    }
    for (i = 0; i < sizeof g_scripts / sizeof g_scripts[0]; ++i) {
        char szFolder[1400];
        Format(szFolder, sizeof szFolder, "%s/%s", szRoot, g_scripts[i]);
        ConvertFolder(szFolder, g_scripts[i], iConformance, szOutFolder);
    }
    fprintf(stderr, "%d conforming outputs of %d, %d unexpected outcomes\n", g_conforming, g_converted, g_failures);
    /* A quarter of the 275 fixtures, nearly all conforming. */
    if (g_conforming < 50) {
        fprintf(stderr, "FAIL: fewer than 50 conforming outputs\n");
        return 1;
    }
    if (g_failures)
        return 1;
    /* The outputs of a run that failed stay for a look. */
    RemoveFolder(szOutFolder);
    return 0;
}
