// Fixture sets that take seconds to make (keys, many generated files), shared by every test
// process of a build tree: every test runs in a process of its own, so a set made per
// process is made hundreds of times. The set lives in the working folder (the build tree)
// under a name keyed by a hash of the scripts that make it, is made in a temporary folder
// beside it and renamed into place when complete, so that parallel tests never see half a
// set and a changed script makes a new one. Tests only read the set.
#pragma once

#include "vorlex_test_tools.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vorlex_test {

struct SFixtureSet {
    std::string folder; // where the set is (empty when no folder could be made)
    std::string why;    // why the set could not be made, else empty
};

// The set named stem, made by make(folder) (which returns empty on success, else why not)
// and keyed by the bytes of the inputs (the scripts and data that make it). A set that
// failed is not kept: the folder returned then holds what was made, for this process only.
inline SFixtureSet CachedFixtureSet(std::string const& stem, std::vector<std::string> const& inputs,
                                    std::function<std::string(std::string const&)> const& make)
{
    uint64_t nHash = 1469598103934665603ull;
    auto const Mix = [&nHash](std::string const& bytes) {
        for (unsigned char c : bytes)
            nHash = (nHash ^ c) * 1099511628211ull;
        nHash = (nHash ^ 0xFFu) * 1099511628211ull;
    };
    for (std::string const& input : inputs)
        Mix(ReadFile(input));
    char szHash[32];
    std::snprintf(szHash, sizeof szHash, "%016llx", static_cast<unsigned long long>(nHash));
    char szCwd[4096];
    std::string const base = getcwd(szCwd, sizeof szCwd) ? szCwd : TempDir();
    SFixtureSet set;
    set.folder = base + "/" + stem + "-fixtures-" + szHash;
    if (access((set.folder + "/done").c_str(), R_OK) == 0)
        return set;
    // Held until the set is in place (closed with the descriptor on return).
    struct SLock {
        int fd;
        ~SLock()
        {
            if (fd >= 0)
                close(fd);
        }
    } const lock{open((set.folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (lock.fd >= 0)
        flock(lock.fd, LOCK_EX);
    if (access((set.folder + "/done").c_str(), R_OK) == 0)
        return set;
    std::string building = set.folder + ".tmp-XXXXXX";
    if (!mkdtemp(building.data())) {
        building = NewScratchFolder(stem);
        if (building == TempDir()) {
            set.folder.clear();
            set.why = "no folder for the fixtures";
            return set;
        }
    }
    set.why = make(building);
    if (!set.why.empty()) {
        // Said once per program: the tests that need the set then skip, and this tells why.
        std::fprintf(stderr, "fixture set %s not made: %s\n", stem.c_str(), set.why.c_str());
        set.folder = building;
        return set;
    }
    WriteFile(building + "/done", "");
    if (rename(building.c_str(), set.folder.c_str()) == 0)
        return set;
    if (access((set.folder + "/done").c_str(), R_OK) == 0)
        RunCommand("rm -rf " + ShellQuote(building)); // another test program was quicker
    else
        set.folder = building;
    return set;
}

} // namespace vorlex_test
