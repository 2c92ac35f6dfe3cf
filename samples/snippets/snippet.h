/* What every snippet shares: the error convention of the C API and files as streams. */
#ifndef SNIPPET_H
#define SNIPPET_H

#include <vorlex_sdk.h>

#include <stdio.h>
#include <stdlib.h>

/* A failed call returns NULL or 0 and leaves the calling thread's last error: print it
 * and stop. The message is cut to fit the buffer, so its last byte stays the end. */
static void check(int bOk, const char* szWhat)
{
    char szMessage[1024] = "";
    if (bOk)
        return;
    Vorlex_GetLastErrorMessageA(szMessage, sizeof(szMessage) - 1);
    fprintf(stderr, "%s failed: %s (error %d)\n", szWhat, szMessage, (int)Vorlex_GetLastError());
    exit(1);
}

/* A file as a stream: read-only for an input; an output is created (or emptied) and
 * opened for reading too, since the library opens what it wrote. Close it with
 * VorlexSys_PathStreamDescriptor_Close once the documents over it are closed. */
static TVorlexSys_StreamDescriptor open_file(const char* szPath, int bReadOnly)
{
    TVorlexSys_StreamDescriptor stream;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&stream, szPath, bReadOnly))
        exit(1);
    return stream;
}

#endif
