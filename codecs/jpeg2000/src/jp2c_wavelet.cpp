/*
 * Performs the forward wavelet transform of JPEG 2000, with the reversible 5/3 filter on integers
 * and the irreversible 9/7 filter on floats or 16-bit fixed point. Single rows can be transformed
 * on their own, while JP2_Wavelet_Comp gathers a whole tile component line by line and transforms
 * all levels in place when the last line arrives. Each level puts its low-pass part in the top
 * left corner of the plane, where the next level works on it. The sub-bands are then read in place
 * through JP2_Wavelet_Comp_Band_Origin, stepping by the full component width.
 */
#include "jpeg2000/jp2c_wavelet.h"

#include "jpeg2000/jp2_adt_component_array.h"
#include "jpeg2000/jp2_adt_image.h"
#include "jpeg2000/jp2_adt_resolution_array.h"
#include "jpeg2000/jp2_adt_tile_array.h"
#include "jpeg2000/jp2_common.h"
#include "jpeg2000/jp2_memory.h"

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
    // Needs n of at least 2, since with one element the mirrored neighbour would lie outside the
    // array; callers handle that length themselves. Neighbours have the other parity, so a step
    // never reads a value it has just changed.
    for (uint64_t i = first; i < n; i += 2) {
        T const left = i >= 1 ? x[i - 1] : x[i + 1];
        T const right = i + 1 < n ? x[i + 1] : x[i - 1];
        x[i] = step(x[i], left, right);
    }
}

// Separates even coordinates (low) from odd ones (high). Five elements give three low and two high
// with parity 0, but two low and three high with parity 1.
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
    if (n != 1)
        return false;
    // A lone sample is not filtered: at an even coordinate it passes unchanged as low, at an odd
    // one it becomes a high sample with twice its value.
    if (parity & 1)
        high[0] = static_cast<T>(in[0] * 2);
    else
        low[0] = in[0];
    return true;
}

template <class T, class W>
void _JP2_Analyse_53(T* x, uint64_t n, uint64_t parity)
{
    // The odd step has to run first because the even step uses its results. For 10, 20, 30, 40 at
    // parity 0 the odd elements become 0 and 10, then the even ones 10 and 33. W is wider than T
    // so that the sums of two neighbours do not overflow.
    _JP2_Lift(x, n, parity, 1, [](T h, T l0, T l1) { return static_cast<T>(W(h) - ((W(l0) + W(l1)) >> 1)); });
    _JP2_Lift(x, n, parity, 0, [](T l, T h0, T h1) { return static_cast<T>(W(l) + ((W(h0) + W(h1) + 2) >> 2)); });
}

void _JP2_Analyse_97_Float(float* x, uint64_t n, uint64_t parity)
{
    // Four lifting steps, alternating odd and even, each building on the one before. No scaling
    // step follows, so low and high samples come out with the gain the lifting gives them.
    _JP2_Lift(x, n, parity, 1, [](float h, float a, float b) { return h + -1.5861343f * (a + b); });
    _JP2_Lift(x, n, parity, 0, [](float l, float a, float b) { return l + -0.052980117f * (a + b); });
    _JP2_Lift(x, n, parity, 1, [](float h, float a, float b) { return h + 0.8829111f * (a + b); });
    _JP2_Lift(x, n, parity, 0, [](float l, float a, float b) { return l + 0.44350687f * (a + b); });
}

void _JP2_Analyse_97_Fixed(int16_t* x, uint64_t n, uint64_t parity)
{
    _JP2_Lift(x, n, parity, 1, [](int16_t h, int16_t a, int16_t b) {
        int32_t const s = int32_t(a) + b;
        // The factors here are those of the float version times 65536, rounded. This term is
        // subtracted, so adding 32767 rounds halves the same way as 32768 does in the added terms
        // below. For a sum of 200 the term is 317.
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
// Columns transformed together by one vertical pass; the scratch holds this many of them.
constexpr uint64_t kColumnGroup = 16;

// Transforms one row through a copy, so the input stays untouched. Rows of up to kMaxStackRow
// elements need no heap allocation. An empty row writes nothing, and a single sample must be dealt
// with before the filter runs.
template <class T, class Analyse>
void _JP2_Horizontal(T const* in, uint64_t n, uint64_t parity, T* low, T* high, Analyse analyse)
{
    if (n == 0 || _JP2_Single(in, n, parity, low, high))
        return;
    T stack[kMaxStackRow];
    T* x = n <= kMaxStackRow ? stack : new T[n];
    std::memcpy(x, in, n * sizeof(T));
    analyse(x, n, parity);
    _JP2_Split(x, n, parity, low, high);
    if (x != stack)
        delete[] x;
}

// One level of a T-typed plane: columns first, then rows, results in the sub-band layout.
template <class T, class Analyse>
void _JP2_Level(T* plane, uint64_t stride, uint64_t u0, uint64_t u1, uint64_t v0, uint64_t v1, T* scratch,
                T* scratch2, Analyse analyse)
{
    uint64_t const w = u1 - u0;
    uint64_t const h = v1 - v0;
    if (w == 0 || h == 0)
        return;
    // Counts the even coordinates in [v0, v1), which are the low-pass rows. For 3 to 8 these are 4
    // and 6, and the formula gives 4 - 2 = 2.
    uint64_t const low_rows = (v1 + 1) / 2 - (v0 + 1) / 2;
    uint64_t const low_cols = (u1 + 1) / 2 - (u0 + 1) / 2;
    // Columns go through in groups, so each cache line of the plane is read and written once
    // per group rather than once per column.
    for (uint64_t x = 0; x < w; x += kColumnGroup) {
        uint64_t const g = w - x < kColumnGroup ? w - x : kColumnGroup;
        for (uint64_t y = 0; y < h; ++y) {
            T const* from = plane + y * stride + x;
            // Stores each column of the group as a contiguous run of h elements, the form the
            // filter works on. Both scratch areas must hold kColumnGroup * h elements, and the
            // first also a full row of w.
            for (uint64_t j = 0; j < g; ++j)
                scratch[j * h + y] = from[j];
        }
        for (uint64_t j = 0; j < g; ++j) {
            T* column = scratch + j * h;
            T* out = scratch2 + j * h;
            if (h == 1) {
                out[0] = v0 & 1 ? static_cast<T>(column[0] * 2) : column[0];
            } else {
                analyse(column, h, v0 & 1);
                // Low-pass rows go to the top and high-pass rows below them, so the copy back
                // already leaves the vertical sub-band layout in the plane.
                _JP2_Split(column, h, v0 & 1, out, out + low_rows);
            }
        }
        for (uint64_t y = 0; y < h; ++y) {
            T* to = plane + y * stride + x;
            for (uint64_t j = 0; j < g; ++j)
                to[j] = scratch2[j * h + y];
        }
    }
    for (uint64_t y = 0; y < h; ++y) {
        T* row = plane + y * stride;
        // Same rule as for a single row: an even coordinate passes through, an odd one is doubled,
        // and the filter is skipped.
        if (w == 1) {
            if (u0 & 1)
                row[0] = static_cast<T>(row[0] * 2);
            continue;
        }
        std::memcpy(scratch, row, w * sizeof(T));
        analyse(scratch, w, u0 & 1);
        _JP2_Split(scratch, w, u0 & 1, row, row + low_cols);
    }
}

} // namespace

void _JP2_Wavelet_Analysis_Horizontal_Short(int16_t const* in, uint64_t n, uint64_t parity, int16_t* low, int16_t* high)
{
    // Sums are formed in 32 bits, but results are stored back as int16_t, so the input needs
    // headroom for the growth of the high-pass samples.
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

int64_t JP2_Wavelet_Comp_New(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory, JP2_Image const* pImage,
                             uint64_t tile, uint64_t component)
{
    *ppWavelet = nullptr;
    JP2_Component const& comp = pImage->tiles[tile].components[component];
    auto* w = static_cast<JP2_Wavelet_Comp*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Wavelet_Comp)));
    if (!w)
        return JP2_Error_Failure_Malloc;
    w->tile = tile;
    w->component = component;
    w->width = comp.width;
    w->height = comp.height;
    w->x0 = comp.tcx0;
    w->y0 = comp.tcy0;
    w->levels = comp.NL;
    w->reversible = comp.transform == 1;
    uint64_t const cells = w->width * w->height;
    // The longer side serves both columns and rows. The extra element keeps the scratch size above
    // zero for an empty component.
    uint64_t const line = (w->width > w->height ? w->width : w->height) + 1;
    w->samples = cells ? JP2_Memory_Alloc_Cleared(pMemory, cells, 4) : nullptr;
    w->scratch = JP2_Memory_Alloc_Cleared(pMemory, 2 * kColumnGroup * line, 4);
    *ppWavelet = w;
    // The object is handed out even when a buffer is missing, so the caller can pass it to
    // JP2_Wavelet_Comp_Delete, which skips null buffers.
    if ((cells && !w->samples) || !w->scratch)
        return JP2_Error_Failure_Malloc;
    return 0;
}

int64_t JP2_Wavelet_Comp_Delete(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory)
{
    JP2_Wavelet_Comp* w = *ppWavelet;
    if (!w)
        return 0;
    if (w->samples)
        JP2_Memory_Free(pMemory, &w->samples);
    if (w->scratch)
        JP2_Memory_Free(pMemory, &w->scratch);
    return JP2_Memory_Free(pMemory, ppWavelet);
}

bool JP2_Wavelet_Comp_Complete(JP2_Wavelet_Comp const* w)
{
    return w && w->rows >= w->height;
}

// Takes exactly height rows of width four-byte samples, int32_t when reversible and float
// otherwise. The call that delivers the last row runs the whole transform; a further call returns
// JP2_Error_Fatal.
int64_t JP2_Wavelet_Comp_Next_Line(JP2_Wavelet_Comp* w, void const* row)
{
    if (w->rows >= w->height)
        return JP2_Error_Fatal;
    std::memcpy(static_cast<unsigned char*>(w->samples) + w->rows * w->width * 4, row, w->width * 4);
    if (++w->rows < w->height)
        return 0;
    uint64_t const line = (w->width > w->height ? w->width : w->height) + 1;
    uint64_t u0 = w->x0, u1 = w->x0 + w->width, v0 = w->y0, v1 = w->y0 + w->height;
    for (uint64_t d = 0; d < w->levels; ++d) {
        if (w->reversible) {
            auto* s = static_cast<int32_t*>(w->scratch);
            _JP2_Level(static_cast<int32_t*>(w->samples), w->width, u0, u1, v0, v1, s, s + kColumnGroup * line,
                       _JP2_Analyse_53<int32_t, int64_t>);
        } else {
            auto* s = static_cast<float*>(w->scratch);
            _JP2_Level(static_cast<float*>(w->samples), w->width, u0, u1, v0, v1, s, s + kColumnGroup * line,
                       _JP2_Analyse_97_Float);
        }
        // Bounds of the low-pass part, which is the input of the next level. A range of 3 to 10
        // becomes 2 to 5, matching the three even coordinates 4, 6 and 8. The row stride stays at
        // the full width.
        u0 = (u0 + 1) / 2;
        u1 = (u1 + 1) / 2;
        v0 = (v0 + 1) / 2;
        v1 = (v1 + 1) / 2;
    }
    return 0;
}

// Valid once all lines are in. Resolution 0 sits at the origin; for others the size of the next
// lower resolution gives the offset. With width 100 and a lower resolution of 50 by 40, type 3
// starts at sample 40 * 100 + 50, byte 16200.
void const* JP2_Wavelet_Comp_Band_Origin(JP2_Wavelet_Comp const* w, JP2_Image const* pImage, uint64_t r, uint64_t type)
{
    JP2_Component const& comp = pImage->tiles[w->tile].components[w->component];
    uint64_t x = 0, y = 0;
    if (r != 0) {
        JP2_Resolution const& below = comp.resolutions[r - 1];
        uint64_t const lw = below.trx1 - below.trx0;
        uint64_t const lh = below.try1 - below.try0;
        if (type == 1 || type == 3)
            x = lw;
        if (type == 2 || type == 3)
            y = lh;
    }
    return static_cast<unsigned char const*>(w->samples) + (y * w->width + x) * 4;
}
