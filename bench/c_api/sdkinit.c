/* The library's start-up alone: Vorlex_Initialize and Vorlex_Uninitialize in a process of
 * their own, timed by sdkinit_bench. Plain C, so that the program brings no C++ runtime of
 * its own: what the runtime costs is then the library's. */
#include <vorlex_sdk.h>

int main(void)
{
    Vorlex_Initialize();
    Vorlex_Uninitialize();
    return 0;
}
