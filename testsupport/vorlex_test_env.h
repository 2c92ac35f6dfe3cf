// Helpers shared by the unit tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vorlex_test {

// How long work that must end on hostile input (a loop in an object graph, a huge count)
// may take: far above what it takes on a loaded machine, far below what a run-away takes.
// A guard against hangs, not a speed goal.
inline constexpr std::chrono::seconds kRunawayBound{60};

// Top folder of the source tree (tools/ and its data live there).
inline std::string SourceRoot()
{
    char const* dir = std::getenv("VORLEX_SOURCE_ROOT");
    return dir ? dir : ".";
}

// Folder of the test source that calls it (fixtures live there). Local to each source file:
// VORLEX_TEST_DIR is set per source, and the sources of one program may lie in several
// folders.
static inline std::string SourceDir()
{
#ifdef VORLEX_TEST_DIR
    return SourceRoot() + "/" VORLEX_TEST_DIR;
#else
    return SourceRoot();
#endif
}

// Folder of the real streams from elsewhere (JPEG 2000 conformance files, JBIG2 streams),
// joined with sub: VORLEX_TESTDATA when set, else the "shared/testdata" folder beside the
// checkout, else the workplace's copy. Empty when none exists: tests then skip.
inline std::string SharedTestData(std::string const& sub)
{
    std::string candidates[3];
    if (char const* dir = std::getenv("VORLEX_TESTDATA"))
        candidates[0] = dir;
    candidates[1] = SourceRoot() + "/../shared/testdata";
    candidates[2] = "/work/shared/testdata";
    for (auto const& c : candidates) {
        if (!c.empty() && access((c + "/" + sub).c_str(), R_OK) == 0)
            return c + "/" + sub;
    }
    return std::string();
}

} // namespace vorlex_test
