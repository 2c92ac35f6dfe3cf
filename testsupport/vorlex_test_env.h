// Helpers shared by the unit tests.
#pragma once

#include <cstdlib>
#include <string>

namespace vorlex_test {

// Top folder of the source tree (tools/ and its data live there).
inline std::string SourceRoot()
{
    char const* dir = std::getenv("VORLEX_SOURCE_ROOT");
    return dir ? dir : ".";
}

// Folder of the test sources of the running test program (fixtures live there).
inline std::string SourceDir()
{
#ifdef VORLEX_TEST_DIR
    return SourceRoot() + "/" VORLEX_TEST_DIR;
#else
    return SourceRoot();
#endif
}

} // namespace vorlex_test
