// The test image of the JPEG 2000 benchmarks: a 4000 × 4000 RGB plasma written as PPM.
#pragma once

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace jp2bench {

// Builds each colour channel on a float grid by repeated midpoint averaging with shrinking noise,
// then rounds the top-left part of the grid into an interleaved byte image and writes that in one
// go. The three channels take turns on a single grid, while the whole image of 48,000,000 bytes
// stays in memory until the end.
constexpr int kSize = 4000;

// A plasma (diamond-square) field on a 4097 grid, one per channel, cut to the image.
inline void WritePlasma(std::string const& path)
{
    // The side has to be a power of two plus one: with 4096 + 1, step runs 4096, 2048, ... 2 and
    // half is a whole number in each of the 12 passes.
    int const n = 4097;
    std::vector<unsigned char> rgb(size_t(kSize) * kSize * 3);
    std::vector<float> field(size_t(n) * n);
    for (int channel = 0; channel < 3; ++channel) {
        std::mt19937 random(1234 + channel);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        auto at = [&](int x, int y) -> float& { return field[size_t(y) * n + x]; };
        // The grid still holds the previous channel here, but each point is written again before
        // this channel reads it, starting with the corners.
        at(0, 0) = at(n - 1, 0) = at(0, n - 1) = at(n - 1, n - 1) = 0.5f;
        float scale = 0.5f;
        for (int step = n - 1; step > 1; step /= 2, scale *= 0.55f) {
            int const half = step / 2;
            for (int y = half; y < n; y += step)
                for (int x = half; x < n; x += step)
                    at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) +
                                at(x + half, y + half)) / 4 + noise(random) * scale;
            // Rows at odd multiples of half start at x = 0 and the others at x = half, so only
            // points not yet set in this pass are hit. On the border one neighbour is missing,
            // hence the division by count (3 there, 4 inside).
            for (int y = 0; y < n; y += half)
                for (int x = (y / half) % 2 ? 0 : half; x < n; x += step) {
                    float sum = 0;
                    int count = 0;
                    if (x >= half) sum += at(x - half, y), ++count;
                    if (x + half < n) sum += at(x + half, y), ++count;
                    if (y >= half) sum += at(x, y - half), ++count;
                    if (y + half < n) sum += at(x, y + half), ++count;
                    at(x, y) = sum / count + noise(random) * scale;
                }
        }
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                float const v = at(x, y);
                // Noise can push v out of 0..1, so it is clamped before the cast; 0.5 gives 127.5
                // + 0.5 = 128.
                rgb[(size_t(y) * kSize + x) * 3 + channel] =
                    static_cast<unsigned char>(v < 0 ? 0 : v > 1 ? 255 : static_cast<int>(v * 255 + 0.5f));
            }
    }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kSize << " " << kSize << "\n255\n";
    out.write(reinterpret_cast<char const*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

} // namespace jp2bench
