// Rate-distortion figures of the compressor: the distortion look-up tables by which the
// block coder estimates each coding pass's error reduction, and the reduction of one
// code-block's pass list to the convex hull of its rate-distortion curve.
#pragma once

#include <cstdint>

// Entries in units of 1/8192, indexed by the current bit and the six bits below it.
struct JP2_MSE_Tables {
    int64_t significance[128];
    int64_t refinement[128];
    int64_t significance_last[128];
    int64_t refinement_last[128];
};

int64_t JP2_Rate_Dist_Init_MSE_LUTs(JP2_MSE_Tables* pTables);

// L has n + 1 cumulative byte counts, D n cumulative distortion reductions, both in reverse
// coding order (index n − 1 the first pass). Afterwards D holds the slopes of the points on
// the hull (0 elsewhere) and a removed point the length of the hull point before it.
int64_t JP2_Rate_Dist_Mark_Passes(uint64_t* L, float* D, uint64_t n);
