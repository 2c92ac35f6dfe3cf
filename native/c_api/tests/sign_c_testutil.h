/* What the C test programs of the signing, provider and validation families share: the
 * failure count with CHECK, the last error, ASCII texts as UTF-16, the scratch folder g_dir
 * with its fixtures and paths, shell commands, whole files and the loopback time-stamp
 * authority. Include after vorlex_sdk.h and the C headers (_XOPEN_SOURCE 700 set). */
#ifndef SIGN_C_TESTUTIL_H
#define SIGN_C_TESTUTIL_H

#include "vorlex_sdk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int g_failures = 0;

#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++g_failures;                                             \
        }                                                             \
    } while (0)

/* The scratch folder the fixtures are made in. */
static char g_dir[512];

static inline const char* LastMessage(void)
{
    static char sz[1024];
    sz[0] = 0;
    Vorlex_GetLastErrorMessageA(sz, sizeof(sz));
    return sz;
}

/* The last error is the code with the text (NULL: any text). */
static inline int Failed(TVorlex_ErrorCode code, const char* szText)
{
    if (Vorlex_GetLastError() != code) {
        fprintf(stderr, "  last error %d (%s), expected %d\n", (int)Vorlex_GetLastError(), LastMessage(), (int)code);
        return 0;
    }
    if (szText && strcmp(LastMessage(), szText) != 0) {
        fprintf(stderr, "  message \"%s\", expected \"%s\"\n", LastMessage(), szText);
        return 0;
    }
    return 1;
}

static inline void ToW(const char* sz, TVorlex_Char16* pOut)
{
    while ((*pOut++ = (unsigned char)*sz++) != 0) {
    }
}

static inline int EqualsW(const TVorlex_Char16* w, const char* sz)
{
    for (; *sz; ++sz, ++w) {
        if (*w != (unsigned char)*sz)
            return 0;
    }
    return *w == 0;
}

/* The path of a scratch file, in one of a few static buffers. */
static inline const char* Path(const char* szName)
{
    static char sz[16][768];
    static int i = 0;
    i = (i + 1) % 16;
    snprintf(sz[i], sizeof(sz[i]), "%s/%s", g_dir, szName);
    return sz[i];
}

/* Runs a shell command; its first output line (trimmed) into pOut when given. */
static inline int Run(const char* szCommand, char* pOut, size_t nOut)
{
    FILE* p = popen(szCommand, "r");
    char line[4096];
    size_t n;
    if (!p)
        return -1;
    if (pOut && nOut) {
        pOut[0] = 0;
        if (fgets(line, sizeof(line), p)) {
            n = strlen(line);
            while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
                line[--n] = 0;
            if (n >= nOut)
                n = nOut - 1;
            memcpy(pOut, line, n);
            pOut[n] = 0;
        }
    }
    while (fgets(line, sizeof(line), p)) {
    }
    return pclose(p);
}

/* Whether the whole output of the command contains the text. */
static inline int OutputHas(const char* szCommand, const char* szText)
{
    FILE* p = popen(szCommand, "r");
    char line[4096];
    int found = 0;
    if (!p)
        return 0;
    while (fgets(line, sizeof(line), p)) {
        if (strstr(line, szText))
            found = 1;
    }
    pclose(p);
    return found;
}

/* The file's bytes in a new buffer (freed by the caller), with a terminator after them. */
static inline int ReadFile(const char* szPath, unsigned char** ppData, size_t* pSize)
{
    FILE* f = fopen(szPath, "rb");
    long n;
    /* Set on every path: callers that only count a failed read still pass them on. */
    *ppData = NULL;
    *pSize = 0;
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fseek(f, 0, SEEK_SET);
    *ppData = n < 0 ? NULL : (unsigned char*)malloc((size_t)n + 1);
    if (!*ppData) {
        fclose(f);
        return 0;
    }
    *pSize = fread(*ppData, 1, (size_t)n, f);
    (*ppData)[*pSize] = 0;
    fclose(f);
    return 1;
}

/* Makes the scratch folder g_dir (below PDFTMPDIR, else /tmp: the prefix and six random
 * characters) and runs the fixture script into it. 0, else the exit code for main: 2 when
 * the folder cannot be made, 77 (skipped, with the reason) when the script fails. */
static inline int MakeFixtureDir(const char* szPrefix, const char* szScript, const char* szSkipReason)
{
    char command[2048];
    const char* szTmp = getenv("PDFTMPDIR");
    snprintf(g_dir, sizeof(g_dir), "%s/%sXXXXXX", szTmp && *szTmp ? szTmp : "/tmp", szPrefix);
    if (!mkdtemp(g_dir)) {
        perror("mkdtemp");
        return 2;
    }
    snprintf(command, sizeof(command), "/usr/bin/python3 '%s' '%s' >/dev/null 2>&1", szScript, g_dir);
    if (system(command) != 0) {
        printf("SKIP: %s\n", szSkipReason);
        return 77;
    }
    return 0;
}

/* Starts the loopback time-stamp authority of the peer script (openssl ts -reply behind
 * tsp_peer.py), its files in g_dir: the port it serves on, 0 when it did not start. The
 * server in *ppServer (pclose stops it), NULL when the authority was not made. */
static inline int StartTsaPeer(const char* szPeer, FILE** ppServer)
{
    char command[2048];
    char sz[64];
    int nPort = 0, i;
    *ppServer = NULL;
    snprintf(command, sizeof(command), "/usr/bin/python3 '%s' make '%s' >/dev/null 2>&1", szPeer, Path("tsa"));
    if (system(command) != 0)
        return 0;
    snprintf(command, sizeof(command), "/usr/bin/python3 '%s' serve '%s' '%s' > '%s' 2>/dev/null", szPeer,
             Path("tsa"), Path("tsa.log"), Path("tsa.port"));
    *ppServer = popen(command, "w");
    for (i = 0; i < 3000 && nPort == 0 && *ppServer; ++i) {
        FILE* f = fopen(Path("tsa.port"), "r");
        if (f) {
            if (fgets(sz, sizeof(sz), f) && strchr(sz, '\n'))
                nPort = atoi(sz);
            fclose(f);
        }
        if (nPort == 0) {
            struct timespec pause = {0, 10000000};
            nanosleep(&pause, NULL);
        }
    }
    return nPort;
}

#endif
