/* A small application built against an installed SDK: initialises the library, reads its
 * version, sets and reads back a setting, and uninitialises. Argument 1, when given, is
 * the version the build system found ("1.14.0"); the library's own is that plus ".0". */
#include <vorlex_sdk.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    char version[32];
    char proxy[64];
    const char* szProxy = "http://proxy.example.com:3128/";
    size_t n;

    Vorlex_Initialize();

    n = Vorlex_Sdk_GetVersionA(version, sizeof(version));
    if (n == 0) {
        fprintf(stderr, "no version (error %d)\n", (int)Vorlex_GetLastError());
        return 1;
    }
    printf("libVorlexSdk %s\n", version);
    if (argc > 1 && (strncmp(version, argv[1], strlen(argv[1])) != 0 || strcmp(version + strlen(argv[1]), ".0") != 0)) {
        fprintf(stderr, "library version %s, package version %s\n", version, argv[1]);
        return 1;
    }

    if (!Vorlex_Sdk_SetProxyA(szProxy)) {
        fprintf(stderr, "setting the proxy failed (error %d)\n", (int)Vorlex_GetLastError());
        return 1;
    }
    n = Vorlex_Sdk_GetProxyA(proxy, sizeof(proxy));
    if (n != strlen(szProxy) + 1 || strcmp(proxy, szProxy) != 0) {
        fprintf(stderr, "proxy read back as \"%s\"\n", n ? proxy : "");
        return 1;
    }
    Vorlex_Sdk_SetProxyA(NULL);

    Vorlex_Uninitialize();
    printf("ok\n");
    return 0;
}
