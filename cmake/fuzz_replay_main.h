// The fuzz targets that one replay program holds; cmake/VorlexFuzz.cmake generates the table.
#pragma once

#include <cstddef>
#include <cstdint>

struct VorlexReplayTarget {
    char const* name;
    int (*testOneInput)(uint8_t const* data, size_t size);
    int (*initialize)(int* argc, char*** argv); // null when the target has none
};

extern VorlexReplayTarget const vorlex_replay_targets[];
extern size_t const vorlex_replay_target_count;
