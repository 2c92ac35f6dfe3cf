// The whole-process start-up, timed from outside (e.g. /usr/bin/time -v over repeated
// runs) against `mutool info` on the same one-page file: loads the shared library,
// initialises it, opens the file through a stream descriptor, reads it whole, checks its
// header and prints its size. Only C functions are used, so that the program itself
// needs no C++ runtime (it links with --as-needed): what the C++ runtime costs at
// start-up is then the library's. Bad arguments exit 2, a file that does not open or is
// not a PDF file 1.
#include <vorlex_sdk.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sdkstart FILE\n");
        return 2;
    }
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor descriptor;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&descriptor, argv[1], 1)) {
        std::fprintf(stderr, "%s: cannot open (error %d)\n", argv[1], static_cast<int>(Vorlex_GetLastError()));
        Vorlex_Uninitialize();
        return 1;
    }
    char header[8] = {};
    long long nTotal = 0;
    char buffer[65536];
    for (;;) {
        ptrdiff_t const n = descriptor.pfRead(descriptor.pHandle, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        if (nTotal == 0)
            std::memcpy(header, buffer, n < 5 ? static_cast<size_t>(n) : 5);
        nTotal += n;
    }
    long long const iLength = descriptor.pfGetLength(descriptor.pHandle);
    VorlexSys_PathStreamDescriptor_Close(&descriptor);
    Vorlex_Uninitialize();
    if (std::strncmp(header, "%PDF-", 5) != 0 || nTotal != iLength) {
        std::fprintf(stderr, "%s: not a PDF file\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld bytes\n", argv[1], nTotal);
    return 0;
}
