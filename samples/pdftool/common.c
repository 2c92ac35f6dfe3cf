/* vorlex_pdftool: messages, exit statuses, the command line, files and progress. */
#define _POSIX_C_SOURCE 200809L

#include "pdftool.h"

#include <ctype.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

const char* g_szCommand = "vorlex_pdftool";

/* A message starts on a line of its own, not behind a progress line. */
static void ClearProgressLine(void);

/* ---- Messages and statuses ---- */

int StatusOf(TVorlex_ErrorCode iCode)
{
    switch (iCode) {
    case eVorlex_Error_Success:
        return kExitOk;
    case eVorlex_Error_IO:
        return kExitIo;
    case eVorlex_Error_UnknownFormat:
    case eVorlex_Error_Corrupt:
        return kExitInput;
    case eVorlex_Error_Password:
        return kExitPassword;
    case eVorlex_Error_Http:
    case eVorlex_Error_Retry:
        return kExitServer;
    default:
        return kExitLibrary;
    }
}

/* One line: "COMMAND: THING: TEXT (error N)"; the status of the last error. */
static int FailLine(const char* szThing, const char* szText)
{
    TVorlex_ErrorCode iCode = Vorlex_GetLastError();
    ClearProgressLine();
    if (szThing && szThing[0])
        fprintf(stderr, "%s: %s: %s (error %d)\n", g_szCommand, szThing, szText, (int)iCode);
    else
        fprintf(stderr, "%s: %s (error %d)\n", g_szCommand, szText, (int)iCode);
    /* A failure that left no code is still a failure. */
    return iCode == eVorlex_Error_Success ? kExitLibrary : StatusOf(iCode);
}

int Fail(const char* szThing)
{
    char szMessage[2048];
    size_t n, i;
    szMessage[0] = '\0';
    Vorlex_GetLastErrorMessageA(szMessage, sizeof(szMessage));
    /* One line: some messages end with a line break of their own, a few hold one. */
    n = strlen(szMessage);
    while (n > 0 && (szMessage[n - 1] == '\n' || szMessage[n - 1] == '\r' || szMessage[n - 1] == ' '))
        szMessage[--n] = '\0';
    for (i = 0; i < n; ++i) {
        if (szMessage[i] == '\n' || szMessage[i] == '\r')
            szMessage[i] = ' ';
    }
    return FailLine(szThing, szMessage[0] ? szMessage : "unknown error");
}

/* Whether the last error is an I/O error whose message starts with the text. */
static int IsIoFailure(const char* szStart)
{
    char szMessage[256];
    szMessage[0] = '\0';
    if (Vorlex_GetLastError() != eVorlex_Error_IO)
        return 0;
    Vorlex_GetLastErrorMessageA(szMessage, sizeof(szMessage));
    return strncmp(szMessage, szStart, strlen(szStart)) == 0;
}

int IsWriteFailure(void)
{
    return IsIoFailure("Failed to write to the output stream");
}

int IsOutputFailure(void)
{
    return Vorlex_GetLastError() == eVorlex_Error_IO && !IsIoFailure("Failed to read from the input stream");
}

int FailJob(const char* szIn, const char* szOut)
{
    return Fail(IsOutputFailure() ? szOut : szIn);
}

int FailWith(const char* szThing, const char* szText)
{
    return FailLine(szThing, szText);
}

int FailPassword(const char* szThing, const char* szOption, int bGiven)
{
    char szText[256];
    if (bGiven)
        snprintf(szText, sizeof(szText), "the password given with %s is wrong", szOption);
    else
        snprintf(szText, sizeof(szText), "a password is needed: give it with %s PASSWORD", szOption);
    FailLine(szThing, szText);
    return kExitPassword;
}

/* The reason of a failed open: the library's message names the file and then the reason. */
static void OpenReason(const char* szPath, char* szReason, size_t nSize)
{
    char szMessage[2048], szPrefix[1100];
    const char* sz = szMessage;
    size_t n;
    szMessage[0] = '\0';
    Vorlex_GetLastErrorMessageA(szMessage, sizeof(szMessage));
    snprintf(szPrefix, sizeof(szPrefix), "Failed to open file \"%s\": ", szPath);
    if (strncmp(szMessage, szPrefix, strlen(szPrefix)) == 0)
        sz += strlen(szPrefix);
    snprintf(szReason, nSize, "%s", sz[0] ? sz : "the file cannot be opened");
    n = strlen(szReason);
    while (n > 0 && (szReason[n - 1] == '.' || szReason[n - 1] == '\n' || szReason[n - 1] == ' '))
        szReason[--n] = '\0';
}

int FailOpen(const char* szPath)
{
    char szReason[1024];
    OpenReason(szPath, szReason, sizeof(szReason));
    Say("cannot open %s: %s", szPath, szReason);
    return kExitIo;
}

int CheckPages(const char* szPath, int nPages, int iFirst, int iLast, const char* szRange)
{
    if ((iFirst <= nPages && iLast <= nPages) || nPages < 1)
        return 0;
    Say("%s: %s is past the end: the file has %d page%s", szPath, szRange, nPages, nPages == 1 ? "" : "s");
    return kExitUsage;
}

void Say(const char* szFormat, ...)
{
    va_list args;
    ClearProgressLine();
    fprintf(stderr, "%s: ", g_szCommand);
    va_start(args, szFormat);
    vfprintf(stderr, szFormat, args);
    va_end(args);
    fputc('\n', stderr);
}

int UsageError(const char* szFormat, ...)
{
    va_list args;
    ClearProgressLine();
    fprintf(stderr, "%s: ", g_szCommand);
    va_start(args, szFormat);
    vfprintf(stderr, szFormat, args);
    va_end(args);
    /* One line per failure, the hint included. */
    fprintf(stderr, "; see 'vorlex_pdftool %s --help'\n", g_szCommand);
    return kExitUsage;
}

/* ---- The command line ---- */

void Args_Init(TArgs* pArgs, int argc, char** argv)
{
    pArgs->argc = argc;
    pArgs->argv = argv;
    pArgs->i = -1;
    pArgs->szArg = NULL;
    pArgs->szValue = NULL;
    pArgs->bOnlyOperands = 0;
    pArgs->bError = 0;
}

int Args_Next(TArgs* pArgs, const char** pszOperand)
{
    static char s_szName[64];
    const char* szWord;
    const char* szEquals;
    size_t n;

    for (;;) {
        if (++pArgs->i >= pArgs->argc)
            return 0;
        szWord = pArgs->argv[pArgs->i];
        /* After "--" every word is an operand; the marker itself is dropped. */
        if (pArgs->bOnlyOperands) {
            *pszOperand = szWord;
            return 2;
        }
        if (strcmp(szWord, "--") == 0) {
            pArgs->bOnlyOperands = 1;
            continue;
        }
        break;
    }
    /* A lone "-" and words not starting with a dash are operands. */
    if (szWord[0] != '-' || szWord[1] == '\0') {
        *pszOperand = szWord;
        return 2;
    }
    szEquals = strchr(szWord, '=');
    n = szEquals ? (size_t)(szEquals - szWord) : strlen(szWord);
    if (n >= sizeof(s_szName))
        n = sizeof(s_szName) - 1;
    memcpy(s_szName, szWord, n);
    s_szName[n] = '\0';
    pArgs->szArg = s_szName;
    pArgs->szValue = szEquals ? szEquals + 1 : NULL;
    return 1;
}

int Args_Flag(TArgs* pArgs, const char* szName)
{
    if (strcmp(pArgs->szArg, szName) != 0)
        return 0;
    if (pArgs->szValue) {
        UsageError("option %s takes no value", szName);
        pArgs->bError = 1;
    }
    return 1;
}

int Args_Value(TArgs* pArgs, const char* szName, const char** pszValue)
{
    if (strcmp(pArgs->szArg, szName) != 0)
        return 0;
    if (pArgs->szValue) {
        *pszValue = pArgs->szValue;
        return 1;
    }
    if (pArgs->i + 1 >= pArgs->argc) {
        UsageError("option %s needs a value", szName);
        pArgs->bError = 1;
        return 1;
    }
    *pszValue = pArgs->argv[++pArgs->i];
    return 1;
}

int Args_IsHelp(TArgs* pArgs)
{
    return strcmp(pArgs->szArg, "--help") == 0 || strcmp(pArgs->szArg, "-h") == 0;
}

int ParsePositive(const char* szText, const char* szWhat, int* pValue)
{
    char* pEnd = NULL;
    long n;
    errno = 0;
    n = strtol(szText, &pEnd, 10);
    if (pEnd == szText || *pEnd != '\0' || errno != 0 || n < 1 || n > 0x7FFFFFFF) {
        UsageError("%s must be a whole number from 1: %s", szWhat, szText);
        return 0;
    }
    *pValue = (int)n;
    return 1;
}

int ParseNumber(const char* szText, const char* szWhat, double dMin, double dMax, double* pValue)
{
    char* pEnd = NULL;
    double d;
    errno = 0;
    d = strtod(szText, &pEnd);
    if (pEnd == szText || *pEnd != '\0' || errno != 0 || !(d >= dMin && d <= dMax)) {
        UsageError("%s must be a number from %g to %g: %s", szWhat, dMin, dMax, szText);
        return 0;
    }
    *pValue = d;
    return 1;
}

TVorlexPdf_Conformance ParseConformance(const char* szText)
{
    char sz[64];
    size_t n = strlen(szText);
    TVorlexPdf_Conformance iConformance;
    if (n == 0 || n > 40)
        return 0;
    iConformance = VorlexPdf_Conformance_ParseA(szText);
    if (iConformance)
        return iConformance;
    /* The short forms: "2b" and "pdfa-2b" for "PDF/A-2b", "1.7" for "PDF 1.7". */
    if (isdigit((unsigned char)szText[0]) && n == 2) {
        snprintf(sz, sizeof(sz), "PDF/A-%c%c", szText[0], (char)tolower((unsigned char)szText[1]));
        return VorlexPdf_Conformance_ParseA(sz);
    }
    if (n == 7 && (strncmp(szText, "pdfa-", 5) == 0 || strncmp(szText, "PDFA-", 5) == 0)) {
        snprintf(sz, sizeof(sz), "PDF/A-%c%c", szText[5], (char)tolower((unsigned char)szText[6]));
        return VorlexPdf_Conformance_ParseA(sz);
    }
    if (isdigit((unsigned char)szText[0]) && n == 3 && szText[1] == '.') {
        snprintf(sz, sizeof(sz), "PDF %s", szText);
        return VorlexPdf_Conformance_ParseA(sz);
    }
    return 0;
}

const char* ConformanceName(TVorlexPdf_Conformance iConformance)
{
    const char* sz = VorlexPdf_Conformance_ToStringA(iConformance);
    return sz ? sz : "unknown";
}

/* ---- Files ---- */

int OpenInput(TInput* pInput, const char* szPath, const char* szPassword)
{
    pInput->pDocument = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pInput->stream, szPath, 1))
        return FailOpen(szPath);
    pInput->pDocument = VorlexPdf_Document_OpenA(&pInput->stream, szPassword);
    if (!pInput->pDocument) {
        TVorlex_ErrorCode iCode = Vorlex_GetLastError();
        int iStatus;
        if (iCode == eVorlex_Error_Password) {
            iStatus = FailPassword(szPath, "--password", szPassword != NULL);
        } else if (iCode == eVorlex_Error_UnknownFormat || iCode == eVorlex_Error_Corrupt) {
            /* Say what the library's reason means for the user. */
            char szThing[1100];
            snprintf(szThing, sizeof(szThing), "%.1000s: not a readable PDF file", szPath);
            iStatus = Fail(szThing);
        } else {
            iStatus = Fail(szPath);
        }
        VorlexSys_PathStreamDescriptor_Close(&pInput->stream);
        return iStatus;
    }
    return 0;
}

void CloseInput(TInput* pInput)
{
    if (pInput->pDocument)
        VorlexPdf_Document_Close(pInput->pDocument);
    pInput->pDocument = NULL;
    VorlexSys_PathStreamDescriptor_Close(&pInput->stream);
}

static char* CopyText(const char* sz)
{
    size_t n = strlen(sz) + 1;
    char* p = (char*)malloc(n);
    if (p)
        memcpy(p, sz, n);
    return p;
}

/* The temporary files that a signal removes: a list that only grows, each entry made whole
 * before it is published at the head, so that a handler running on any thread at any
 * moment reads finished entries only; an entry is switched off once its file is renamed
 * or removed, and never freed (its path may still be read). */
struct TTemporary {
    struct TTemporary* pNext;
    char* szPath;
    volatile sig_atomic_t bActive;
};
static struct TTemporary* s_pTemporaries = NULL;

static struct TTemporary* AddTemporary(const char* szPath)
{
    struct TTemporary* p = (struct TTemporary*)malloc(sizeof(*p));
    if (!p)
        return NULL;
    if (!(p->szPath = CopyText(szPath))) {
        free(p);
        return NULL;
    }
    p->bActive = 1;
    p->pNext = __atomic_load_n(&s_pTemporaries, __ATOMIC_ACQUIRE);
    __atomic_store_n(&s_pTemporaries, p, __ATOMIC_RELEASE);
    return p;
}

static void OnEndingSignal(int iSignal)
{
    static int s_bEnding = 0;
    int nError = errno;
    const struct TTemporary* p;
    struct sigaction act;
    /* Once: a second signal (timeout signals the process and then its group) may arrive on
     * another thread while the first is removing; it is dropped, the first ends the tool. */
    if (__atomic_exchange_n(&s_bEnding, 1, __ATOMIC_ACQ_REL))
        return;
    for (p = __atomic_load_n(&s_pTemporaries, __ATOMIC_ACQUIRE); p; p = p->pNext) {
        if (p->bActive)
            unlink(p->szPath);
    }
    /* The signal then ends the process as it would have: the default action, raised again
     * (delivered as this handler returns). */
    memset(&act, 0, sizeof(act));
    act.sa_handler = SIG_DFL;
    sigemptyset(&act.sa_mask);
    sigaction(iSignal, &act, NULL);
    raise(iSignal);
    errno = nError;
}

void RemoveTemporariesOnSignal(void)
{
    static const int s_aiSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
    size_t i;
    for (i = 0; i < sizeof(s_aiSignals) / sizeof(s_aiSignals[0]); ++i) {
        struct sigaction old, act;
        if (sigaction(s_aiSignals[i], NULL, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        memset(&act, 0, sizeof(act));
        act.sa_handler = OnEndingSignal;
        sigfillset(&act.sa_mask);
        sigaction(s_aiSignals[i], &act, NULL);
    }
}

int CreateOutput(TOutput* pOutput, const char* szPath)
{
    size_t nLength = strlen(szPath), n = nLength + 32;
    struct stat st;
    pOutput->bOpen = 0;
    pOutput->pEntry = NULL;
    pOutput->szPath = pOutput->szTemporary = NULL;
    /* A folder is no output file (its temporary file would land inside it). */
    if ((nLength > 0 && szPath[nLength - 1] == '/') || (stat(szPath, &st) == 0 && S_ISDIR(st.st_mode))) {
        Say("cannot write %s: it is a folder, not a file", szPath);
        return kExitIo;
    }
    pOutput->szPath = CopyText(szPath);
    pOutput->szTemporary = (char*)malloc(n);
    if (!pOutput->szPath || !pOutput->szTemporary) {
        free(pOutput->szPath);
        free(pOutput->szTemporary);
        pOutput->szPath = pOutput->szTemporary = NULL;
        Say("out of memory");
        return kExitLibrary;
    }
    snprintf(pOutput->szTemporary, n, "%s.part%ld", szPath, (long)getpid());
    /* Listed before it exists: a signal between the two removes nothing that is not ours. */
    pOutput->pEntry = AddTemporary(pOutput->szTemporary);
    /* Read, write and seek: the library opens its result from the output again. */
    if (!pOutput->pEntry || !VorlexSys_PathStreamDescriptor_CreateA(&pOutput->stream, pOutput->szTemporary, 0)) {
        char szReason[1024];
        if (pOutput->pEntry) {
            OpenReason(pOutput->szTemporary, szReason, sizeof(szReason));
            pOutput->pEntry->bActive = 0;
        } else {
            snprintf(szReason, sizeof(szReason), "out of memory");
        }
        /* A new file that "does not exist" is one whose folder is missing. */
        if (strcmp(szReason, "the file does not exist") == 0)
            snprintf(szReason, sizeof(szReason), "its folder does not exist");
        Say("cannot create %s: %s", szPath, szReason);
        free(pOutput->szPath);
        free(pOutput->szTemporary);
        pOutput->szPath = pOutput->szTemporary = NULL;
        return pOutput->pEntry ? kExitIo : kExitLibrary;
    }
    pOutput->bOpen = 1;
    return 0;
}

void CloseOutput(TOutput* pOutput)
{
    if (pOutput->bOpen)
        VorlexSys_PathStreamDescriptor_Close(&pOutput->stream);
    pOutput->bOpen = 0;
}

int FinishOutput(TOutput* pOutput, int bKeep)
{
    int iStatus = 0;
    if (!pOutput->szTemporary)
        return 0;
    CloseOutput(pOutput);
    if (bKeep) {
        if (rename(pOutput->szTemporary, pOutput->szPath) != 0) {
            Say("cannot write %s: %s", pOutput->szPath, strerror(errno));
            iStatus = kExitIo;
            bKeep = 0;
        }
    }
    if (!bKeep)
        remove(pOutput->szTemporary);
    /* Switched off only now: a signal before this removes a file that is gone or ours. */
    if (pOutput->pEntry)
        pOutput->pEntry->bActive = 0;
    free(pOutput->szPath);
    free(pOutput->szTemporary);
    pOutput->szPath = pOutput->szTemporary = NULL;
    pOutput->pEntry = NULL;
    return iStatus;
}

long long FileSize(const char* szPath)
{
    struct stat st;
    if (stat(szPath, &st) != 0)
        return -1;
    return (long long)st.st_size;
}

int HasExtension(const char* szPath, const char* szExtension)
{
    size_t n = strlen(szPath), m = strlen(szExtension), i;
    if (n < m)
        return 0;
    for (i = 0; i < m; ++i) {
        if (tolower((unsigned char)szPath[n - m + i]) != tolower((unsigned char)szExtension[i]))
            return 0;
    }
    return 1;
}

/* ---- Progress on a terminal ---- */

/* One long library call gives no steps: a thread writes the seconds so far until the call
 * returns. Steps (of a loop, or pages that a call reports as it goes) are written at once
 * and kept on the line while the seconds go on. */
static struct {
    int bOn;
    int bStop;
    int bThread;
    int iDone, nTotal;
    const char* szUnit;
    char szJob[128];
    time_t tStart;
    pthread_t thread;
    pthread_mutex_t mutex;
    pthread_cond_t wake;
} s_progress = {0, 0, 0, 0, 0, NULL, "", 0, 0, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER};

/* Expects the mutex held. */
static void Progress_Write(void)
{
    long nSeconds = (long)(time(NULL) - s_progress.tStart);
    if (s_progress.szUnit)
        fprintf(stderr, "\r%s: %s %d of %d, %ld s\033[K", s_progress.szJob, s_progress.szUnit, s_progress.iDone,
                s_progress.nTotal, nSeconds);
    else
        fprintf(stderr, "\r%s: %ld s\033[K", s_progress.szJob, nSeconds);
    fflush(stderr);
}

static void* Ticker(void* pUnused)
{
    (void)pUnused;
    pthread_mutex_lock(&s_progress.mutex);
    while (!s_progress.bStop) {
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 1;
        pthread_cond_timedwait(&s_progress.wake, &s_progress.mutex, &until);
        if (!s_progress.bStop)
            Progress_Write();
    }
    pthread_mutex_unlock(&s_progress.mutex);
    return NULL;
}

static void ClearProgressLine(void)
{
    if (s_progress.bOn) {
        fprintf(stderr, "\r\033[K");
        fflush(stderr);
    }
}

int Progress_IsTerminal(void)
{
    return isatty(STDERR_FILENO);
}

void Progress_Begin(const char* szJob)
{
    if (s_progress.bOn || !isatty(STDERR_FILENO))
        return;
    s_progress.bOn = 1;
    s_progress.bStop = 0;
    s_progress.szUnit = NULL;
    snprintf(s_progress.szJob, sizeof(s_progress.szJob), "%s", szJob);
    s_progress.tStart = time(NULL);
    s_progress.bThread = pthread_create(&s_progress.thread, NULL, Ticker, NULL) == 0;
}

void Progress_Step(int iDone, int nTotal, const char* szUnit)
{
    if (!s_progress.bOn)
        return;
    pthread_mutex_lock(&s_progress.mutex);
    s_progress.iDone = iDone;
    s_progress.nTotal = nTotal;
    s_progress.szUnit = szUnit;
    Progress_Write();
    pthread_mutex_unlock(&s_progress.mutex);
}

void Progress_End(void)
{
    if (!s_progress.bOn)
        return;
    pthread_mutex_lock(&s_progress.mutex);
    s_progress.bStop = 1;
    pthread_cond_signal(&s_progress.wake);
    pthread_mutex_unlock(&s_progress.mutex);
    if (s_progress.bThread)
        pthread_join(s_progress.thread, NULL);
    fprintf(stderr, "\r\033[K");
    fflush(stderr);
    s_progress.bOn = 0;
}
