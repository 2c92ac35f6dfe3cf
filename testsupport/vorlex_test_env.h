// Helpers shared by the unit tests.
#pragma once

#include <cstdlib>
#include <string>

namespace vorlex_test {

// Folder of the test sources of the running test program (fixtures live there).
inline std::string SourceDir()
{
    char const* dir = std::getenv("VORLEX_TEST_SOURCE_DIR");
    return dir ? dir : ".";
}

// Top folder of the source tree (tools/ and its data live there).
inline std::string SourceRoot()
{
    char const* dir = std::getenv("VORLEX_SOURCE_ROOT");
    return dir ? dir : "..";
}

} // namespace vorlex_test
