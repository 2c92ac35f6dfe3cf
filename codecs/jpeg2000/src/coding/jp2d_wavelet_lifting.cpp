/*
 * Rebuilds the rows of a tile component by the inverse wavelet transform, one row at a time and on
 * demand. A request for a row at the output level pulls rows from the next coarser level, and so
 * on down to the LL band, while the other bands supply lines directly. Each level interleaves its
 * two inputs, lifts the new row horizontally, and then runs the vertical lifting steps over a
 * small ring of rows. A row is handed on once the last step has passed it. All bands must
 * therefore be read in step, and each level's counters (arrived, done, handed) only grow.
 */
#include "jpeg2000/coding/jp2d_wavelet_lifting.h"

#include "jpeg2000/image/jp2_adt_band_buffer.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_decomp.h"

#include <cstring>

namespace {

// The lifting steps of each sample format: Update<S> is step S (1 and 3 on low-pass
// samples, 2 and 4 on high-pass ones) given the sample and its two neighbours of the other
// parity; Half is the one-sample case at an odd position. Sums and products that could
// leave their width on hostile data are formed wider and the low bits kept.
struct _JP2_Ops_Int32 {
    using T = int32_t;
    // The reversible 5/3 transform needs two lifting steps; the 9/7 formats below need four.
    static constexpr int kStages = 2;
    template <int S>
    static T Update(T x, T a, T b)
    {
        // Neighbours 3 and 4 with x = 10 give 10 - ((7 + 2) >> 2) = 8 in step 1. The shifts round
        // towards minus infinity, which the reversible transform needs to restore its input
        // exactly.
        int64_t const s = int64_t(a) + b;
        if constexpr (S == 1)
            return static_cast<T>(int64_t(x) - ((s + 2) >> 2));
        else
            return static_cast<T>(int64_t(x) + (s >> 1));
    }
    static T Half(T h) { return h >> 1; }
};

// The same 5/3 steps on 16-bit samples. A 32-bit sum is wide enough here, and the result keeps its
// low 16 bits.
struct _JP2_Ops_Int16 {
    using T = int16_t;
    static constexpr int kStages = 2;
    template <int S>
    static T Update(T x, T a, T b)
    {
        int32_t const s = int32_t(a) + b;
        if constexpr (S == 1)
            return static_cast<T>(x - ((s + 2) >> 2));
        else
            return static_cast<T>(x + (s >> 1));
    }
    static T Half(T h) { return static_cast<T>(h >> 1); }
};

struct _JP2_Ops_Float {
    using T = float;
    static constexpr int kStages = 4;
    template <int S>
    static T Update(T x, T a, T b)
    {
        // The 9/7 lifting coefficients, in the order in which synthesis undoes them.
        constexpr float c = S == 1 ? 0.44350687f : S == 2 ? 0.8829111f : S == 3 ? -0.052980117f : -1.5861343f;
        return x - c * (a + b);
    }
    static T Half(T h) { return 0.5f * h; }
};

// The 9/7 steps in 16-bit integers, with the coefficients scaled by 65536.
struct _JP2_Ops_Fixed16 {
    using T = int16_t;
    static constexpr int kStages = 4;
    template <int S>
    static T Update(T x, T a, T b)
    {
        // These are the float coefficients times 65536, rounded: 0.44350687 becomes 29066. A
        // change to one set needs the same change in the other.
        constexpr int64_t c = S == 1 ? 29066 : S == 2 ? 57862 : S == 3 ? -3472 : -103949;
        int64_t const s = int32_t(a) + b;
        // Adding 32768 before the shift rounds the product to the nearest integer.
        return static_cast<T>(int64_t(x) - ((c * s + 32768) >> 16));
    }
    static T Half(T h) { return static_cast<T>(h >> 1); }
};

// Step S on the samples of one parity of a row of n ≥ 2 samples, mirrored at both ends.
template <class Ops, int S>
void _JP2_Lift_Row(typename Ops::T* x, uint64_t n, uint64_t start)
{
    // A start of 0 has no left neighbour, so x[1] stands in on both sides. This is why n must be
    // at least 2.
    uint64_t i = start;
    if (i == 0) {
        x[0] = Ops::template Update<S>(x[0], x[1], x[1]);
        i = 2;
    }
    for (; i + 1 < n; i += 2)
        x[i] = Ops::template Update<S>(x[i], x[i - 1], x[i + 1]);
    // Reached when the last sample has the parity being updated; its left neighbour is used twice.
    // For n = 2 and start 1 the loop does nothing and this line updates x[1].
    if (i == n - 1)
        x[i] = Ops::template Update<S>(x[i], x[i - 1], x[i - 1]);
}

// Undoes the horizontal transform of one interleaved row in place; x0 is the grid position of its
// first sample and just its parity matters.
template <class Ops>
void _JP2_Synthesis_1D(typename Ops::T* x, uint64_t n, uint64_t x0)
{
    if (n == 0)
        return;
    uint64_t const low = x0 & 1;  // index of the first low-pass sample
    // A single sample has no neighbour to lift from. At an even position it is kept as it is, at
    // an odd one it is halved.
    if (n == 1) {
        if (low)
            x[0] = Ops::Half(x[0]);
        return;
    }
    // The steps must keep this order, since each reads samples of the other parity as the step
    // before left them.
    _JP2_Lift_Row<Ops, 1>(x, n, low);
    _JP2_Lift_Row<Ops, 2>(x, n, 1 - low);
    if constexpr (Ops::kStages == 4) {
        _JP2_Lift_Row<Ops, 3>(x, n, low);
        _JP2_Lift_Row<Ops, 4>(x, n, 1 - low);
    }
}

// Step S on a whole row of width samples from the rows above and below it.
template <class Ops, int S>
void _JP2_Lift_Rows(void* row, void const* above, void const* below, uint64_t width)
{
    using T = typename Ops::T;
    auto* x = static_cast<T*>(row);
    auto const* a = static_cast<T const*>(above);
    auto const* b = static_cast<T const*>(below);
    for (uint64_t i = 0; i < width; ++i)
        x[i] = Ops::template Update<S>(x[i], a[i], b[i]);
}

template <class Ops>
void _JP2_Lift_Rows_Stage(int stage, void* row, void const* above, void const* below, uint64_t width)
{
    // _JP2_Run_Stages stops at w->stages, so cases 3 and 4 are for the 9/7 formats.
    switch (stage) {
    case 1: _JP2_Lift_Rows<Ops, 1>(row, above, below, width); break;
    case 2: _JP2_Lift_Rows<Ops, 2>(row, above, below, width); break;
    case 3: _JP2_Lift_Rows<Ops, 3>(row, above, below, width); break;
    default: _JP2_Lift_Rows<Ops, 4>(row, above, below, width); break;
    }
}

// Vertical counterpart of the one-sample case, for a level that has a single row at an odd
// position.
template <class Ops>
void _JP2_Half_Row(void* row, uint64_t width)
{
    auto* x = static_cast<typename Ops::T*>(row);
    for (uint64_t i = 0; i < width; ++i)
        x[i] = Ops::Half(x[i]);
}

// Interleaves a low-pass and a high-pass row (either may be null: zeros) into a row of the
// level, low-pass samples at even positions of the reference grid.
template <class T>
void _JP2_Interleave(T* out, uint64_t width, uint64_t x0, void const* low, uint64_t low_count, void const* high,
                     uint64_t high_count)
{
    auto const* L = static_cast<T const*>(low);
    auto const* H = static_cast<T const*>(high);
    uint64_t const lo = x0 & 1;  // where the first low-pass sample goes
    uint64_t const hi = 1 - lo;
    // Two present rows fill every position between them, so clearing is needed just when one is
    // missing.
    if (!L || !H)
        std::memset(out, 0, width * sizeof(T));
    // With x0 = 3 and a width of 5 the positions are 3 to 7: two low-pass samples go to indices 1
    // and 3, three high-pass ones to 0, 2 and 4. The width test keeps the writes inside the row.
    if (L)
        for (uint64_t k = 0; k < low_count && lo + 2 * k < width; ++k)
            out[lo + 2 * k] = L[k];
    if (H)
        for (uint64_t k = 0; k < high_count && hi + 2 * k < width; ++k)
            out[hi + 2 * k] = H[k];
}

// One sample format's operations behind untyped pointers, so the level code is written once and
// picks the sample type at run time.
struct _JP2_Format_Ops {
    void (*synthesis)(void* row, uint64_t n, uint64_t x0);
    void (*lift_rows)(int stage, void* row, void const* above, void const* below, uint64_t width);
    void (*half_row)(void* row, uint64_t width);
    void (*interleave)(void* out, uint64_t width, uint64_t x0, void const* low, uint64_t low_count, void const* high,
                       uint64_t high_count);
};

template <class Ops>
_JP2_Format_Ops _JP2_Make_Ops()
{
    using T = typename Ops::T;
    return {
        [](void* row, uint64_t n, uint64_t x0) { _JP2_Synthesis_1D<Ops>(static_cast<T*>(row), n, x0); },
        &_JP2_Lift_Rows_Stage<Ops>,
        &_JP2_Half_Row<Ops>,
        [](void* out, uint64_t width, uint64_t x0, void const* low, uint64_t lc, void const* high, uint64_t hc) {
            _JP2_Interleave<T>(static_cast<T*>(out), width, x0, low, lc, high, hc);
        },
    };
}

_JP2_Format_Ops const& _JP2_Ops_Of(uint64_t format)
{
    // The order has to match the JP2_Samples values that JP2_Wavelet_Sample_Format returns, as
    // they index this table directly.
    static _JP2_Format_Ops const ops[4] = {_JP2_Make_Ops<_JP2_Ops_Int32>(), _JP2_Make_Ops<_JP2_Ops_Int16>(),
                                           _JP2_Make_Ops<_JP2_Ops_Float>(), _JP2_Make_Ops<_JP2_Ops_Fixed16>()};
    return ops[format & 3];
}

// Gives the ring slot of a row by its number within the level. A slot is reused after
// JP2_Wavelet_Ring_Rows further rows, so the pointer holds good for a limited time.
unsigned char* _JP2_Ring_Row(JP2_Wavelet_Synthesis_Level* level, uint64_t index)
{
    return level->rows + (index % JP2_Wavelet_Ring_Rows) * level->row_bytes;
}

// A band line as the synthesis reads it: at most the band's usable width.
int64_t _JP2_Band_Line(JP2_Band_Buffer* buffer, JP2_Decomp_Handle* pHandle, void const** ppLine, uint64_t* pSkipped,
                       uint64_t needed)
{
    *ppLine = nullptr;
    *pSkipped = 0;
    if (!buffer)
        return 0;
    void* line = nullptr;
    int64_t const result = JP2_Band_Buffer_Get_Next_Line(buffer, pHandle, &line, pSkipped);
    // A line too narrow for what the level will read is dropped and treated as zeros, but it has
    // still been taken from the buffer, so the bands stay in step.
    if (result == 0 && line && needed <= buffer->blocks_across * buffer->max_block_width)
        *ppLine = line;
    return result;
}

int64_t _JP2_Level_Next(JP2_Wavelet_Decomp* w, uint64_t j, void const** ppRow, uint64_t* pSkipped);

// The next row of the level's LL input: from the next coarser level, or the LL band.
int64_t _JP2_Low_Input(JP2_Wavelet_Decomp* w, uint64_t j, void const** ppRow)
{
    uint64_t skipped = 0;
    // The level below NL - 1 is not synthesised: its record stands for the LL band, whose lines
    // are read as they are.
    if (j + 1 < w->NL)
        return _JP2_Level_Next(w, j + 1, ppRow, &skipped);
    JP2_Resolution* res0 = w->levels[w->NL].resolution;
    return _JP2_Band_Line(res0->band_buffers[0], w->handle, ppRow, &skipped, w->levels[w->NL].width);
}

// Makes the next row of the level by horizontal synthesis.
int64_t _JP2_Produce_Row(JP2_Wavelet_Decomp* w, uint64_t j)
{
    JP2_Wavelet_Synthesis_Level* level = &w->levels[j];
    _JP2_Format_Ops const& ops = _JP2_Ops_Of(w->format);
    uint64_t const i = level->arrived;
    unsigned char* out = _JP2_Ring_Row(level, i);
    // Parity counts on the reference grid, not within the level. With y0 = 3 the first row is a
    // high-pass one, made from bands 1 and 2.
    bool const low_row = ((level->y0 + i) & 1) == 0;
    void const* first = nullptr;
    void const* second = nullptr;
    uint64_t skipped_first = 0, skipped_second = 0;
    int64_t result = 0;
    JP2_Band_Buffer* const* bands = level->resolution->band_buffers;
    if (low_row) {
        if ((result = _JP2_Low_Input(w, j, &first)) != 0)
            return result;
        result = _JP2_Band_Line(bands[0], w->handle, &second, &skipped_second, level->high_count);
        // The LL input is not considered: the row counts as outside when its HL row does.
        skipped_first = 1;
    } else {
        if ((result = _JP2_Band_Line(bands[1], w->handle, &first, &skipped_first, level->low_count)) != 0)
            return result;
        result = _JP2_Band_Line(bands[2], w->handle, &second, &skipped_second, level->high_count);
    }
    if (result != 0)
        return result;
    // The lifting steps leave a row with this mark unchanged, though its neighbours still read it.
    level->outside[i % JP2_Wavelet_Ring_Rows] = skipped_first && skipped_second;
    // Interleaving has to come first, because the horizontal steps expect low-pass and high-pass
    // samples in their alternating places.
    ops.interleave(out, level->width, level->x0, first, level->low_count, second, level->high_count);
    ops.synthesis(out, level->width, level->x0);
    if (level->height == 1 && !low_row)
        ops.half_row(out, level->width);
    // Counted after both inputs were read without error, so a failed row is not taken as present.
    ++level->arrived;
    return 0;
}

// Runs every lifting stage as far as the rows present allow.
void _JP2_Run_Stages(JP2_Wavelet_Decomp* w, JP2_Wavelet_Synthesis_Level* level)
{
    uint64_t const N = level->height;
    level->done[0] = level->arrived;
    // A single row has no neighbours above or below, so every step counts as done at once.
    if (N == 1) {
        for (uint64_t s = 1; s <= w->stages; ++s)
            level->done[s] = level->arrived;
        return;
    }
    _JP2_Format_Ops const& ops = _JP2_Ops_Of(w->format);
    for (uint64_t s = 1; s <= w->stages; ++s) {
        // Stages 1 and 3 update the low-pass rows (even on the grid), 2 and 4 the others.
        uint64_t const parity = (s & 1) ? 0 : 1;
        // Step s may treat row r when step s - 1 has also passed row r + 1, or when no more rows
        // will come. Each step thus trails the one before by a row until the last has arrived:
        // with two steps and five rows, row 0 is finished when the third row arrives.
        while (level->done[s] < level->done[s - 1] &&
               (level->done[s] + 1 < level->done[s - 1] || level->done[s - 1] == N)) {
            uint64_t const r = level->done[s]++;
            if (((level->y0 + r) & 1) != parity || level->outside[r % JP2_Wavelet_Ring_Rows])
                continue;
            // Mirrors at the top and bottom edges, as the horizontal lifting does. When the row
            // numbered a arrives, the fourth step treats row a - 4 and reads a - 5, so the ring
            // must hold at least six rows.
            unsigned char const* above = _JP2_Ring_Row(level, r > 0 ? r - 1 : r + 1);
            unsigned char const* below = _JP2_Ring_Row(level, r + 1 < N ? r + 1 : r - 1);
            ops.lift_rows(static_cast<int>(s), _JP2_Ring_Row(level, r), above, below, level->width);
        }
    }
}

// Hands out the next finished row of level j, or null when the level is empty or used up. The row
// lies in the ring, so the caller must use it before asking this level for more.
int64_t _JP2_Level_Next(JP2_Wavelet_Decomp* w, uint64_t j, void const** ppRow, uint64_t* pSkipped)
{
    JP2_Wavelet_Synthesis_Level* level = &w->levels[j];
    *ppRow = nullptr;
    *pSkipped = 0;
    if (level->width == 0 || level->handed >= level->height)
        return 0;
    // A few rows have to arrive before the first is finished; after that, one new row usually
    // finishes one more. Once all have arrived, the remaining rows are handed out without further
    // input.
    while (level->done[w->stages] <= level->handed) {
        if (level->arrived >= level->height)
            return 0;  // cannot happen: the stages finish every row once all have arrived
        int64_t const result = _JP2_Produce_Row(w, j);
        if (result != 0)
            return result;
        _JP2_Run_Stages(w, level);
    }
    uint64_t const r = level->handed++;
    *ppRow = _JP2_Ring_Row(level, r);
    *pSkipped = level->outside[r % JP2_Wavelet_Ring_Rows];
    return 0;
}

} // namespace

// A transform of 1 selects the integer 5/3 formats, any other value the 9/7 ones. The step count
// and sample size set in JP2_Wavelet_Decomp_New follow the same two fields and must agree with
// this choice.
uint64_t JP2_Wavelet_Sample_Format(JP2_Component const* pComponent)
{
    if (pComponent->transform == 1)
        return pComponent->lines_32bit ? JP2_Samples_Int32 : JP2_Samples_Int16;
    return pComponent->lines_32bit ? JP2_Samples_Float : JP2_Samples_Fixed16;
}

void JP2_Wavelet_Synthesis_1D(uint64_t format, void* row, uint64_t n, uint64_t x0)
{
    _JP2_Ops_Of(format).synthesis(row, n, x0);
}

// The component's resolutions must exist before this call. On failure *ppWavelet stays null and
// what was allocated is released.
int64_t JP2_Wavelet_Decomp_New(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory, JP2_Decomp_Handle* pHandle,
                               uint64_t tile, uint64_t component)
{
    *ppWavelet = nullptr;
    JP2_Component* comp = &pHandle->image->tiles[tile].components[component];
    if (!comp->resolutions)
        return JP2_Error_Fatal;
    // Cleared memory sets all row counters to 0 and all pointers to null, which also lets the
    // delete function work on a half-built object.
    auto* w = static_cast<JP2_Wavelet_Decomp*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Wavelet_Decomp)));
    if (!w)
        return JP2_Error_Failure_Malloc;
    w->handle = pHandle;
    w->tile = tile;
    w->component = component;
    w->NL = comp->NL;
    w->format = JP2_Wavelet_Sample_Format(comp);
    w->sample_size = comp->lines_32bit ? 4 : 2;
    w->stages = comp->transform == 1 ? 2 : 4;
    // Levels are numbered from the finest down: level 0 is the full size and level NL the LL band.
    // With NL = 5 and 3 levels processed, first_level is 2 and rows come out at resolution 3.
    uint64_t const processed = comp->levels_processed < comp->NL ? comp->levels_processed : comp->NL;
    w->first_level = comp->NL - processed;
    w->levels = static_cast<JP2_Wavelet_Synthesis_Level*>(
        JP2_Memory_Alloc_Cleared(pMemory, w->NL + 1, sizeof(JP2_Wavelet_Synthesis_Level)));
    if (!w->levels) {
        JP2_Wavelet_Decomp_Delete(&w, pMemory);
        return JP2_Error_Failure_Malloc;
    }
    uint64_t widest = 0;
    for (uint64_t j = 0; j <= w->NL; ++j) {
        JP2_Wavelet_Synthesis_Level& level = w->levels[j];
        JP2_Resolution* res = &comp->resolutions[w->NL - j];
        level.resolution = res;
        level.x0 = res->trx0;
        level.x1 = res->trx1;
        level.y0 = res->try0;
        level.y1 = res->try1;
        level.width = res->trx1 - res->trx0;
        level.height = res->try1 - res->try0;
        // Counts the even grid positions from trx0 up to trx1, and the next line the odd ones. For
        // 3 to 8 there are two even (4 and 6) and three odd (3, 5 and 7).
        level.low_count = JP2_Ceil_Div(res->trx1, 2) - JP2_Ceil_Div(res->trx0, 2);
        level.high_count = res->trx1 / 2 - res->trx0 / 2;
        // Rounded up to a multiple of 16: five 4-byte samples take 20 bytes and get 32.
        level.row_bytes = (level.width * w->sample_size + 15) & ~uint64_t(15);
        widest = level.width > widest ? level.width : widest;
        // The LL record and the levels below the processed resolution keep no rows.
        if (j < w->NL && j >= w->first_level && level.width != 0) {
            level.rows = static_cast<unsigned char*>(
                JP2_Memory_Alloc_Cleared(pMemory, JP2_Wavelet_Ring_Rows, level.row_bytes));
            if (!level.rows) {
                JP2_Wavelet_Decomp_Delete(&w, pMemory);
                return JP2_Error_Failure_Malloc;
            }
        }
    }
    w->output_row = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pMemory, widest + 4, w->sample_size));
    if (!w->output_row) {
        JP2_Wavelet_Decomp_Delete(&w, pMemory);
        return JP2_Error_Failure_Malloc;
    }
    *ppWavelet = w;
    return 0;
}

// Accepts a null object, and one whose construction stopped halfway. The first failed free ends it
// with that error.
int64_t JP2_Wavelet_Decomp_Delete(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory)
{
    JP2_Wavelet_Decomp* w = *ppWavelet;
    if (!w)
        return 0;
    int64_t result = 0;
    if (w->levels) {
        // Runs to NL inclusive, matching the NL + 1 records allocated, and must come before the
        // level array itself is freed.
        for (uint64_t j = 0; j <= w->NL; ++j)
            if (w->levels[j].rows && (result = JP2_Memory_Free(pMemory, &w->levels[j].rows)) != 0)
                return result;
        if ((result = JP2_Memory_Free(pMemory, &w->levels)) != 0)
            return result;
    }
    if (w->output_row && (result = JP2_Memory_Free(pMemory, &w->output_row)) != 0)
        return result;
    return JP2_Memory_Free(pMemory, ppWavelet);
}

// Returns 0 with a null row in two cases: after the last row, and for a row whose source gave no
// line. A null row is therefore no sign of the end; the caller has to count rows against the
// height.
int64_t JP2_Wavelet_Decomp_Next_Line(JP2_Wavelet_Decomp* w, void** ppRow)
{
    *ppRow = nullptr;
    JP2_Wavelet_Synthesis_Level const& top = w->levels[w->first_level];
    if (w->rows_out >= top.height)
        return 0;
    void const* row = nullptr;
    uint64_t skipped = 0;
    int64_t result = 0;
    // With no levels processed there is nothing to synthesise, and the LL band's lines are the
    // output.
    if (w->first_level == w->NL)
        result = _JP2_Band_Line(top.resolution->band_buffers[0], w->handle, &row, &skipped, top.width);
    else
        result = _JP2_Level_Next(w, w->first_level, &row, &skipped);
    if (result != 0)
        return result;
    // Counted even for a missing row, so the row number stays in step with the image.
    ++w->rows_out;
    if (row) {
        // The copy gives the caller a row that stays unchanged until the next call, apart from the
        // ring or band buffer it came from.
        std::memcpy(w->output_row, row, top.width * w->sample_size);
        *ppRow = w->output_row;
    }
    return 0;
}
