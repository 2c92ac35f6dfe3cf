/* What the C test programs of the signing, provider and validation families share: the
 * failure count with CHECK, the last error, ASCII texts as UTF-16, scratch paths below
 * g_dir, shell commands and whole files. Include after vorlex_sdk.h and the C headers. */
#ifndef SIGN_C_TESTUTIL_H
#define SIGN_C_TESTUTIL_H

#include "vorlex_sdk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fseek(f, 0, SEEK_SET);
    *ppData = (unsigned char*)malloc((size_t)n + 1);
    *pSize = fread(*ppData, 1, (size_t)n, f);
    (*ppData)[*pSize] = 0;
    fclose(f);
    return 1;
}

#endif
