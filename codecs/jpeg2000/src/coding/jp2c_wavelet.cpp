/*
 * Splits the rows of one tile-component into wavelet bands, level by level, with the 5-3 or the
 * 9-7 lifting filter, while holding only a window of rows per level. Rows go in from the top
 * through JP2_Wavelet_Comp_Next_Line; a level lifts them vertically as soon as their neighbours
 * allow and then filters finished rows horizontally. The low half of a low-pass row goes straight
 * to the next level, or to the LL band after the last one, and the other halves go to band
 * buffers. One input row may thus cause work on several levels before the call returns. The
 * separate horizontal functions analyse a single row without any window.
 */
#include "jpeg2000/coding/jp2c_wavelet.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_band_buffer.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_band_buffer.h"
#include "jpeg2000/coding/jp2c_compress.h"

#include <cstring>

namespace {

// The lifting steps over an interleaved signal x[0 … n) whose element i has coordinate
// parity + i; each step updates the odd (or even) coordinates from their two neighbours,
// the outermost ones mirrored.
template <class T, class Step>
void _JP2_Lift(T* x, uint64_t n, uint64_t parity, uint64_t target_parity, Step step)
{
    // Elements of the target parity are those with (parity + i) % 2 == target_parity.
    uint64_t const first = (parity + target_parity) & 1;
    for (uint64_t i = first; i < n; i += 2) {
        // Needs n of at least 2, since at either end the only neighbour is taken twice. Updating
        // in place works because both neighbours have the other parity and do not change during
        // the step.
        T const left = i >= 1 ? x[i - 1] : x[i + 1];
        T const right = i + 1 < n ? x[i + 1] : x[i - 1];
        x[i] = step(x[i], left, right);
    }
}

template <class T>
void _JP2_Split(T const* x, uint64_t n, uint64_t parity, T* low, T* high)
{
    for (uint64_t i = 0; i < n; ++i) {
        if (((parity + i) & 1) == 0)
            *low++ = x[i];
        else
            *high++ = x[i];
    }
}

template <class T>
bool _JP2_Single(T const* in, uint64_t n, uint64_t parity, T* low, T* high)
{
    // One sample has no neighbour to lift from. It is kept at an even coordinate and doubled at an
    // odd one, and the other output is not written.
    if (n != 1)
        return false;
    if (parity & 1)
        high[0] = static_cast<T>(in[0] * 2);
    else
        low[0] = in[0];
    return true;
}

template <class T, class W>
void _JP2_Analyse_53(T* x, uint64_t n, uint64_t parity)
{
    // W is wider than T so that the sums cannot overflow, and the shifts round down: evens 10 and
    // 13 around an odd 20 give 20 - (23 >> 1) = 9. The second step reads the odd values just made,
    // so the two cannot be swapped.
    _JP2_Lift(x, n, parity, 1, [](T h, T l0, T l1) { return static_cast<T>(W(h) - ((W(l0) + W(l1)) >> 1)); });
    _JP2_Lift(x, n, parity, 0, [](T l, T h0, T h1) { return static_cast<T>(W(l) + ((W(h0) + W(h1) + 2) >> 2)); });
}

// Each of the four steps builds on the one before. No scaling follows them; JP2_Wavelet_Comp_New
// instead grows a gain by 1.2301741 per filtered direction and passes it on for the band buffers.
void _JP2_Analyse_97_Float(float* x, uint64_t n, uint64_t parity)
{
    _JP2_Lift(x, n, parity, 1, [](float h, float a, float b) { return h + -1.5861343f * (a + b); });
    _JP2_Lift(x, n, parity, 0, [](float l, float a, float b) { return l + -0.052980117f * (a + b); });
    _JP2_Lift(x, n, parity, 1, [](float h, float a, float b) { return h + 0.8829111f * (a + b); });
    _JP2_Lift(x, n, parity, 0, [](float l, float a, float b) { return l + 0.44350687f * (a + b); });
}

// The factors are those of the float version times 65536, rounded: 1.5861343 becomes 103949.
// Subtracting with 32767 in the first step equals adding (32768 - 103949 * s) >> 16, so all four
// steps round alike; neighbours that sum to 100 lower h by 159.
void _JP2_Analyse_97_Fixed(int16_t* x, uint64_t n, uint64_t parity)
{
    _JP2_Lift(x, n, parity, 1, [](int16_t h, int16_t a, int16_t b) {
        int32_t const s = int32_t(a) + b;
        return static_cast<int16_t>(h - ((103949 * s + 32767) >> 16));
    });
    _JP2_Lift(x, n, parity, 0, [](int16_t l, int16_t a, int16_t b) {
        int32_t const s = int32_t(a) + b;
        return static_cast<int16_t>(l + ((32768 - 3472 * s) >> 16));
    });
    _JP2_Lift(x, n, parity, 1, [](int16_t h, int16_t a, int16_t b) {
        int32_t const s = int32_t(a) + b;
        return static_cast<int16_t>(h + ((57862 * s + 32768) >> 16));
    });
    _JP2_Lift(x, n, parity, 0, [](int16_t l, int16_t a, int16_t b) {
        int32_t const s = int32_t(a) + b;
        return static_cast<int16_t>(l + ((29066 * s + 32768) >> 16));
    });
}

constexpr uint64_t kMaxStackRow = 4096;

template <class T, class Analyse>
void _JP2_Horizontal(T const* in, uint64_t n, uint64_t parity, T* low, T* high, Analyse analyse)
{
    if (n == 0 || _JP2_Single(in, n, parity, low, high))
        return;
    // The analysis works in place while the input is const, so the row is copied: to the stack up
    // to 4096 elements, to the heap beyond that.
    T stack[kMaxStackRow];
    T* x = n <= kMaxStackRow ? stack : new T[n];
    std::memcpy(x, in, n * sizeof(T));
    analyse(x, n, parity);
    _JP2_Split(x, n, parity, low, high);
    if (x != stack)
        delete[] x;
}

// One vertical lifting step over whole rows: row x from its neighbours a and b (the same
// row twice where the edge mirrors it). Steps 1 and 3 update high-pass rows, 2 and 4
// low-pass ones; the 5-3 filter has steps 1 and 2 only.
void _JP2_Vertical_Step(bool reversible, uint64_t step, uint32_t* x, uint32_t const* a, uint32_t const* b, uint64_t n)
{
    if (reversible) {
        auto* X = reinterpret_cast<int32_t*>(x);
        auto const* A = reinterpret_cast<int32_t const*>(a);
        auto const* B = reinterpret_cast<int32_t const*>(b);
        if (step == 1)
            for (uint64_t i = 0; i < n; ++i)
                X[i] = static_cast<int32_t>(int64_t(X[i]) - ((int64_t(A[i]) + int64_t(B[i])) >> 1));
        else
            for (uint64_t i = 0; i < n; ++i)
                X[i] = static_cast<int32_t>(int64_t(X[i]) + ((int64_t(A[i]) + int64_t(B[i]) + 2) >> 2));
        return;
    }
    auto* X = reinterpret_cast<float*>(x);
    auto const* A = reinterpret_cast<float const*>(a);
    auto const* B = reinterpret_cast<float const*>(b);
    float const k = step == 1 ? -1.5861343f : step == 2 ? -0.052980117f : step == 3 ? 0.8829111f : 0.44350687f;
    for (uint64_t i = 0; i < n; ++i)
        X[i] = X[i] + k * (A[i] + B[i]);
}

// Rows that lie a multiple of JP2_Wavelet_Window_Rows apart share a slot, so the result is
// meaningful only for rows from first up to, but not including, received.
uint32_t* _JP2_Window_Row(JP2_Wavelet_Analysis_Level& L, uint64_t i)
{
    return L.window + (i % JP2_Wavelet_Window_Rows) * L.width;
}

bool _JP2_High_Row(JP2_Wavelet_Analysis_Level const& L, uint64_t i)
{
    return ((L.v0 + i) & 1) != 0;
}

// The last step a row gets: 1 for high-pass and 2 for low-pass rows in the 5-3 filter, 3 and 4 in
// the 9-7.
uint64_t _JP2_Final_Stage(bool reversible, bool high)
{
    uint64_t const steps = reversible ? 2 : 4;
    return high ? steps - 1 : steps;
}

// The band buffer of band type at resolution r (LL only at 0).
JP2_Band_Buffer_Comp* _JP2_Band(JP2_Wavelet_Comp const* w, uint64_t r, uint64_t type)
{
    return r == 0 ? w->bands[0] : w->bands[1 + (r - 1) * 3 + (type - 1)];
}

// Row i of level d, through all its vertical steps: the horizontal analysis and the hand-on
// of its halves.
int64_t _JP2_Emit_Row(JP2_Wavelet_Comp* w, uint64_t d, uint32_t const* row, bool high)
{
    JP2_Wavelet_Analysis_Level& L = w->level[d];
    uint64_t const n = L.width;
    // A single column is not filtered; only the half it belongs to is written, and the other half
    // has no columns.
    if (n == 1) {
        if (L.u0 & 1) {
            if (w->reversible) {
                int32_t v;
                std::memcpy(&v, row, 4);
                v = static_cast<int32_t>(v * 2);
                std::memcpy(L.high, &v, 4);
            } else {
                float v;
                std::memcpy(&v, row, 4);
                v = v * 2;
                std::memcpy(L.high, &v, 4);
            }
        } else {
            L.low[0] = row[0];
        }
    } else if (n != 0) {
        // The filtering is done on a copy because the row below may still need this window row, as
        // the vertical steps left it, for its own last step.
        std::memcpy(L.scratch, row, n * 4);
        if (w->reversible) {
            auto* x = reinterpret_cast<int32_t*>(L.scratch);
            _JP2_Analyse_53<int32_t, int64_t>(x, n, L.u0 & 1);
            _JP2_Split(x, n, L.u0 & 1, reinterpret_cast<int32_t*>(L.low), reinterpret_cast<int32_t*>(L.high));
        } else {
            auto* x = reinterpret_cast<float*>(L.scratch);
            _JP2_Analyse_97_Float(x, n, L.u0 & 1);
            _JP2_Split(x, n, L.u0 & 1, reinterpret_cast<float*>(L.low), reinterpret_cast<float*>(L.high));
        }
    }
    uint64_t const r = w->levels - d;
    int64_t result = 0;
    if (high) {
        if ((result = JP2_Band_Buffer_Put_Next_Line(_JP2_Band(w, r, JP2_Band_LH), L.low)) != 0)
            return result;
        return JP2_Band_Buffer_Put_Next_Line(_JP2_Band(w, r, JP2_Band_HH), L.high);
    }
    if ((result = JP2_Band_Buffer_Put_Next_Line(_JP2_Band(w, r, JP2_Band_HL), L.high)) != 0)
        return result;
    // The next level copies the row before this returns, so L.low can be reused for the next one.
    if (d + 1 < w->levels)
        return JP2_Wavelet_Analyse_Next_Line(w, d + 1, L.low);
    return JP2_Band_Buffer_Put_Next_Line(w->bands[0], L.low);
}

// Applies every lifting step the rows in the window allow, hands on the rows that have had
// all of theirs in order, and lets go of the rows no other row needs any more.
int64_t _JP2_Run_Window(JP2_Wavelet_Comp* w, uint64_t d)
{
    JP2_Wavelet_Analysis_Level& L = w->level[d];
    bool const reversible = w->reversible != 0;
    uint64_t const H = L.height;
    for (bool changed = true; changed;) {
        changed = false;
        for (uint64_t i = L.first; i < L.received; ++i) {
            bool const high = _JP2_High_Row(L, i);
            uint8_t& stage = L.stage[i % JP2_Wavelet_Window_Rows];
            // stage is the last step a row has had, 0 for none. High-pass rows take steps 1 and 3
            // and low-pass rows 2 and 4, hence the jump of 2.
            uint64_t const step = stage == 0 ? (high ? 1 : 2) : stage + 2u;
            if (step > _JP2_Final_Stage(reversible, high))
                continue;
            // The edge rows use their one neighbour twice, which needs H of at least 2; a height
            // of 1 never reaches this function.
            uint64_t const a = i > 0 ? i - 1 : i + 1;
            uint64_t const b = i + 1 < H ? i + 1 : i - 1;
            if (a >= L.received || b >= L.received || a < L.first || b < L.first)
                continue;
            // Both neighbours must have had step - 1. They cannot be further on, because their
            // next step would need this row to have had the present one.
            if (L.stage[a % JP2_Wavelet_Window_Rows] + 1u < step || L.stage[b % JP2_Wavelet_Window_Rows] + 1u < step)
                continue;
            _JP2_Vertical_Step(reversible, step, _JP2_Window_Row(L, i), _JP2_Window_Row(L, a), _JP2_Window_Row(L, b),
                               L.width);
            stage = static_cast<uint8_t>(step);
            changed = true;
        }
    }
    // JP2_Band_Buffer_Put_Next_Line is given no row number, so rows have to leave in order, even
    // if a later one is finished first.
    while (L.emitted < L.received) {
        bool const high = _JP2_High_Row(L, L.emitted);
        if (L.stage[L.emitted % JP2_Wavelet_Window_Rows] != _JP2_Final_Stage(reversible, high))
            break;
        int64_t const result = _JP2_Emit_Row(w, d, _JP2_Window_Row(L, L.emitted), high);
        if (result != 0)
            return result;
        ++L.emitted;
    }
    // A row is kept until the one below it has gone out, because that row's steps read it; the
    // last row has none below. With the 5-3 filter, 4 rows and an even v0, the arrival of row 2
    // finishes rows 0 and 1 but frees only row 0, and the arrival of row 3 finishes and frees the
    // rest.
    while (L.first < L.emitted && (L.first + 1 >= H || L.first + 1 < L.emitted)) {
        ++L.first;
        JP2_Comp_Lines_Held(w->handle, 0, 1);
    }
    return 0;
}

} // namespace

void _JP2_Wavelet_Analysis_Horizontal_Short(int16_t const* in, uint64_t n, uint64_t parity, int16_t* low, int16_t* high)
{
    _JP2_Horizontal(in, n, parity, low, high, _JP2_Analyse_53<int16_t, int32_t>);
}

void _JP2_Wavelet_Analysis_Horizontal_Long(int32_t const* in, uint64_t n, uint64_t parity, int32_t* low, int32_t* high)
{
    _JP2_Horizontal(in, n, parity, low, high, _JP2_Analyse_53<int32_t, int64_t>);
}

void _JP2_Wavelet_Analysis_Horizontal_Fixed(int16_t const* in, uint64_t n, uint64_t parity, int16_t* low, int16_t* high)
{
    _JP2_Horizontal(in, n, parity, low, high, _JP2_Analyse_97_Fixed);
}

void _JP2_Wavelet_Analysis_Horizontal_Float(float const* in, uint64_t n, uint64_t parity, float* low, float* high)
{
    _JP2_Horizontal(in, n, parity, low, high, _JP2_Analyse_97_Float);
}

// *ppWavelet is set before the later allocations, so after an error beyond the first one the
// caller holds a partly built object. It has to go to JP2_Wavelet_Comp_Delete, whose null checks
// cover the arrays not yet made.
int64_t JP2_Wavelet_Comp_New(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory, JP2_Comp_Handle* pHandle,
                             uint64_t tile, uint64_t component)
{
    *ppWavelet = nullptr;
    JP2_Image* im = pHandle->image;
    JP2_Component& comp = im->tiles[tile].components[component];
    auto* w = static_cast<JP2_Wavelet_Comp*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Wavelet_Comp)));
    if (!w)
        return JP2_Error_Failure_Malloc;
    *ppWavelet = w;
    w->handle = pHandle;
    w->tile = tile;
    w->component = component;
    w->width = comp.width;
    w->height = comp.height;
    w->x0 = comp.tcx0;
    w->y0 = comp.tcy0;
    w->levels = comp.NL;
    w->reversible = comp.transform == 1;
    w->band_count = 1 + 3 * w->levels;
    w->bands = static_cast<JP2_Band_Buffer_Comp**>(JP2_Memory_Alloc_Cleared(pMemory, w->band_count, sizeof(void*)));
    if (!w->bands)
        return JP2_Error_Failure_Malloc;
    if (w->levels != 0) {
        w->level = static_cast<JP2_Wavelet_Analysis_Level*>(
            JP2_Memory_Alloc_Cleared(pMemory, w->levels, sizeof(JP2_Wavelet_Analysis_Level)));
        if (!w->level)
            return JP2_Error_Failure_Malloc;
    }
    uint64_t u0 = w->x0, u1 = w->x0 + w->width, v0 = w->y0, v1 = w->y0 + w->height;
    for (uint64_t d = 0; d < w->levels; ++d) {
        JP2_Wavelet_Analysis_Level& L = w->level[d];
        L.u0 = u0;
        L.u1 = u1;
        L.v0 = v0;
        L.v1 = v1;
        L.width = u1 - u0;
        L.height = v1 - v0;
        // Counts the even coordinates from u0 up to but not including u1: for 3 and 8 that is 4 -
        // 2 = 2, namely 4 and 6, which leaves 3 high-pass columns.
        L.low_cols = (u1 + 1) / 2 - (u0 + 1) / 2;
        uint64_t const words = L.width + 1;
        L.window = static_cast<uint32_t*>(JP2_Memory_Alloc_Cleared(pMemory, JP2_Wavelet_Window_Rows * words, 4));
        L.scratch = static_cast<uint32_t*>(JP2_Memory_Alloc_Cleared(pMemory, 3 * words, 4));
        if (!L.window || !L.scratch)
            return JP2_Error_Failure_Malloc;
        L.low = L.scratch + words;
        L.high = L.low + words;
        u0 = (u0 + 1) / 2;
        u1 = (u1 + 1) / 2;
        v0 = (v0 + 1) / 2;
        v1 = (v1 + 1) / 2;
    }
    // The band buffers in the order rate control lists their code-blocks: resolutions from
    // the highest down, bands in order. The quantiser steps of the bands are scaled by the
    // gain of the levels above them.
    bool const reversible = w->reversible != 0;
    float gain = 1.0f;
    for (uint64_t r = w->levels + 1; r-- > 0;) {
        JP2_Resolution const& res = comp.resolutions[r];
        // A direction with a single sample is not filtered, so it adds no gain. Where both
        // directions are filtered, each level multiplies twice, so resolutions 2, 1 and 0 of a
        // two-level transform get about 1, 1.513 and 2.290.
        bool const wide = res.trx1 - res.trx0 > 1;
        bool const tall = res.try1 - res.try0 > 1;
        for (uint64_t k = 0; k < res.number_of_bands; ++k) {
            uint64_t const type = r == 0 ? JP2_Band_LL : k + 1;
            float const g = JP2_Band_Buffer_Gain(reversible, r, k, wide, tall, gain);
            JP2_Band_Buffer_Comp** slot = r == 0 ? &w->bands[0] : &w->bands[1 + (r - 1) * 3 + k];
            int64_t const result = JP2_Band_Buffer_Comp_New(slot, pMemory, pHandle, tile, component, r, type, g,
                                                            &pHandle->block_sequence_next);
            if (result != 0)
                return result;
        }
        if (wide)
            gain *= 1.2301741f;
        if (tall)
            gain *= 1.2301741f;
    }
    // Each level's outputs must fit the bands the code-block grid was laid on.
    for (uint64_t d = 0; d < w->levels; ++d) {
        JP2_Wavelet_Analysis_Level const& L = w->level[d];
        uint64_t const r = w->levels - d;
        uint64_t const low_rows = (L.v1 + 1) / 2 - (L.v0 + 1) / 2;
        JP2_Band_Buffer_Comp const* hl = _JP2_Band(w, r, JP2_Band_HL);
        JP2_Band_Buffer_Comp const* lh = _JP2_Band(w, r, JP2_Band_LH);
        JP2_Band_Buffer_Comp const* hh = _JP2_Band(w, r, JP2_Band_HH);
        // _JP2_Emit_Row hands its lines over without a length, so a mismatch has to be caught
        // here, before any row arrives.
        if (!hl || !lh || !hh || hl->width != L.width - L.low_cols || hl->height != low_rows ||
            lh->width != L.low_cols || lh->height != L.height - low_rows || hh->width != hl->width ||
            hh->height != lh->height)
            return JP2_Error_Fatal;
    }
    return 0;
}

int64_t JP2_Wavelet_Comp_Delete(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory)
{
    JP2_Wavelet_Comp* w = *ppWavelet;
    if (!w)
        return 0;
    if (w->level) {
        for (uint64_t d = 0; d < w->levels; ++d) {
            JP2_Wavelet_Analysis_Level& L = w->level[d];
            // Rows still in the window when work stops early are taken off the handle's count, so
            // the handle must outlive this object.
            JP2_Comp_Lines_Held(w->handle, 0, L.received - L.first);
            if (L.window)
                JP2_Memory_Free(pMemory, &L.window);
            if (L.scratch)
                JP2_Memory_Free(pMemory, &L.scratch);
        }
        JP2_Memory_Free(pMemory, &w->level);
    }
    if (w->bands) {
        for (uint64_t i = 0; i < w->band_count; ++i)
            JP2_Band_Buffer_Comp_Delete(&w->bands[i], pMemory);
        JP2_Memory_Free(pMemory, &w->bands);
    }
    return JP2_Memory_Free(pMemory, ppWavelet);
}

bool JP2_Wavelet_Comp_Complete(JP2_Wavelet_Comp const* w)
{
    if (!w || w->rows < w->height)
        return false;
    for (uint64_t i = 0; i < w->band_count; ++i)
        if (!JP2_Band_Buffer_Comp_Complete(w->bands[i]))
            return false;
    return true;
}

int64_t JP2_Wavelet_Analyse_Next_Line(JP2_Wavelet_Comp* w, uint64_t d, void const* row)
{
    JP2_Wavelet_Analysis_Level& L = w->level[d];
    if (L.received >= L.height)
        return JP2_Error_Fatal;
    if (L.height == 1) {
        // A single row: each column's one sample is its low-pass value at an even
        // coordinate and twice itself as the high-pass value at an odd one.
        ++L.received;
        // All three counters move together, so the row never counts as held; this matches the
        // absence of a JP2_Comp_Lines_Held call on this path.
        ++L.emitted;
        ++L.first;
        if (!(L.v0 & 1))
            return _JP2_Emit_Row(w, d, static_cast<uint32_t const*>(row), false);
        // The doubling needs a writable copy, and the window is otherwise unused at height 1.
        std::memcpy(L.window, row, L.width * 4);
        if (w->reversible) {
            auto* x = reinterpret_cast<int32_t*>(L.window);
            for (uint64_t i = 0; i < L.width; ++i)
                x[i] = static_cast<int32_t>(x[i] * 2);
        } else {
            auto* x = reinterpret_cast<float*>(L.window);
            for (uint64_t i = 0; i < L.width; ++i)
                x[i] = x[i] * 2;
        }
        return _JP2_Emit_Row(w, d, L.window, true);
    }
    // Taking a row while the window is full would overwrite one that has not been released.
    if (L.received - L.first >= JP2_Wavelet_Window_Rows)
        return JP2_Error_Fatal;
    std::memcpy(_JP2_Window_Row(L, L.received), row, L.width * 4);
    // The slot may still carry the stage of the row that used it before, which would make the new
    // row look already lifted.
    L.stage[L.received % JP2_Wavelet_Window_Rows] = 0;
    ++L.received;
    JP2_Comp_Lines_Held(w->handle, 1, 0);
    return _JP2_Run_Window(w, d);
}

int64_t JP2_Wavelet_Comp_Next_Line(JP2_Wavelet_Comp* w, void const* row)
{
    if (w->rows >= w->height)
        return JP2_Error_Fatal;
    ++w->rows;
    // Without levels there is nothing to filter, and the rows themselves form the LL band.
    if (w->levels == 0)
        return JP2_Band_Buffer_Put_Next_Line(w->bands[0], row);
    return JP2_Wavelet_Analyse_Next_Line(w, 0, row);
}
