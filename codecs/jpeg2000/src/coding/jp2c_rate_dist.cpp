/*
 * Builds fixed-point tables of squared-error gains, and turns the running byte and distortion
 * totals of a code-block's passes into slopes along a convex hull. The second job works in place:
 * D goes in as totals and comes out as slopes.
 */
#include "jpeg2000/coding/jp2c_rate_dist.h"

#include <cmath>

int64_t JP2_Rate_Dist_Init_MSE_LUTs(JP2_MSE_Tables* pTables)
{
    for (int i = 0; i < 128; ++i) {
        double const v = 2.0 * i / 128.0;
        pTables->significance[i] = static_cast<int64_t>(std::floor(8192.0 * (v * v - (v - 1.5) * (v - 1.5)) + 0.5));
        double const r = v >= 1 ? (v - 1) * (v - 1) - (v - 1.5) * (v - 1.5) : (v - 1) * (v - 1) - (v - 0.5) * (v - 0.5);
        // Gains are in units of 1/8192 and can be negative, hence floor: i = 64 makes v 1 and r
        // -0.25, and -2047.5 goes to -2048 where a plain cast would give -2047.
        pTables->refinement[i] = static_cast<int64_t>(std::floor(8192.0 * r + 0.5));
        pTables->significance_last[i] = static_cast<int64_t>(8192.0 * v * v + 0.5);
        pTables->refinement_last[i] = static_cast<int64_t>(8192.0 * (v - 1) * (v - 1) + 0.5);
    }
    return 0;
}

// Index n - 1 is the first pass coded. In coding order, totals of 10, 20, 30 bytes and 100, 150,
// 260 distortion have slopes 10, 5, 11, so the second pass takes over 30 and 260. The result is
// slopes 10, 8, 0 with bytes 10, 30, 30.
int64_t JP2_Rate_Dist_Mark_Passes(uint64_t* L, float* D, uint64_t n)
{
    if (n == 0)
        return 0;
    // A pass that added no bytes is no truncation point.
    for (uint64_t k = 1; k < n; ++k)
        if (L[k] == L[k - 1])
            D[k - 1] = 0;
    // Convex hull in coding order; a point whose successor climbs at least as steeply is
    // dropped: its slot takes the successor's figures and the scan restarts.
    for (bool restart = true; restart;) {
        restart = false;
        bool accepted = false;
        uint64_t last = 0;
        uint64_t last_L = 0;
        float last_D = 0;
        float last_slope = 0;
        for (uint64_t k = n; k-- > 0;) {
            if (D[k] == 0)
                continue;
            float const slope = (D[k] - last_D) / static_cast<float>(L[k] - last_L);
            // Each restart leaves one non-zero D fewer, so the scanning comes to an end.
            if (accepted && slope >= last_slope) {
                L[last] = L[k];
                D[last] = D[k];
                D[k] = 0;
                restart = true;
                break;
            }
            accepted = true;
            last = k;
            last_L = L[k];
            last_D = D[k];
            last_slope = slope;
        }
    }
    uint64_t prev_L = 0;
    float prev_D = 0;
    for (uint64_t k = n; k-- > 0;) {
        if (D[k] != 0) {
            float const d = D[k];
            D[k] = (d - prev_D) / static_cast<float>(L[k] - prev_L);
            prev_D = d;
            prev_L = L[k];
        } else {
            L[k] = prev_L;
        }
    }
    return 0;
}
