// Replays every file of a seed corpus through a libFuzzer entry point, so that
// the corpus runs as an ordinary test when the fuzzers themselves are not built.
// The fuzz targets of a folder share one program: the first argument names the target.
#include "fuzz_replay_main.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    VorlexReplayTarget const* target = nullptr;
    for (size_t i = 0; argc > 1 && i < vorlex_replay_target_count; ++i)
        if (std::strcmp(argv[1], vorlex_replay_targets[i].name) == 0)
            target = &vorlex_replay_targets[i];
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <corpus file or folder>...\ntargets:", argv[0]);
        for (size_t i = 0; i < vorlex_replay_target_count; ++i)
            std::fprintf(stderr, " %s", vorlex_replay_targets[i].name);
        std::fprintf(stderr, "\n");
        return 1;
    }
    if (target->initialize) {
        // A copy of the arguments, as libFuzzer would pass them: the program, then the corpus.
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 2, argv + argc);
        args.push_back(nullptr);
        int n = argc - 1;
        char** p = args.data();
        target->initialize(&n, &p);
    }

    int files = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path root(argv[i]);
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(root)) {
            for (auto const& e : std::filesystem::recursive_directory_iterator(root))
                if (e.is_regular_file())
                    paths.push_back(e.path());
            // The file system's order differs between machines; targets keep process-wide
            // state (caches, settings read once), so a replay runs in one order everywhere.
            std::sort(paths.begin(), paths.end());
            // VORLEX_REPLAY_SEED=<n> replays in a shuffled order instead, to find inputs
            // whose outcome depends on the ones before them.
            if (char const* szSeed = std::getenv("VORLEX_REPLAY_SEED")) {
                std::mt19937 random(static_cast<std::mt19937::result_type>(std::strtoul(szSeed, nullptr, 10)));
                std::shuffle(paths.begin(), paths.end(), random);
            }
        } else {
            paths.push_back(root);
        }
        for (auto const& p : paths) {
            std::ifstream in(p, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            target->testOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
