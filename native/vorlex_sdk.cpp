// Translation unit of libVorlexSdk.so. The exported functions live in the static
// libraries linked into it; this file only gives the shared library a home.

#include <cstdio>
#include <cstdlib>

// The slot of every pure virtual function in the library's vtables. Taken from the C++
// runtime, each of those thousands of slots is a symbol the loader looks up at every
// start; defined here (and kept local by the export map) they are plain relative
// relocations. A call through one is a bug: it ends the process as the runtime would.
extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    std::fputs("pure virtual method called\n", stderr);
    std::abort();
}
