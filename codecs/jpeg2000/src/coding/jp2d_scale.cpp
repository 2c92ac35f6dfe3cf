/*
 * Sets up the row buffers for scaled output and resamples rows of samples by whole factors.
 * Initialisation sizes the buffers from the widest tile, the sample precision and the factors held
 * in the scale record, and can be run again because it first releases the earlier set. The output
 * state owns the buffers, while the scale record just points at them. Downscaling averages groups
 * of samples row by row into a running mean, and upscaling interpolates linearly between two
 * neighbouring rows.
 */
#include "jpeg2000/coding/jp2d_scale.h"

#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_decomp.h"
#include "jpeg2000/coding/jp2d_format.h"

namespace {

// Frees what the output state owns. The two pointers in the scale record are aliases of the same
// memory, so they are cleared and not freed.
void _JP2_Free_Rows(JP2_Decomp_Handle* pHandle)
{
    JP2_Output_State* out = pHandle->format;
    JP2_Memory* pMemory = pHandle->memory;
    if (out->output_buffer)
        JP2_Memory_Free(pMemory, &out->output_buffer);
    if (out->work_row)
        JP2_Memory_Free(pMemory, &out->work_row);
    for (uint64_t c = 0; c < out->components; ++c)
        if (out->scale_rows[c])
            JP2_Memory_Free(pMemory, &out->scale_rows[c]);
    pHandle->scale->row_buffers = nullptr;
    pHandle->scale->work = nullptr;
}

} // namespace

int64_t JP2_Scale_Get_Initial_Requirements(uint64_t* pSize)
{
    *pSize = sizeof(JP2_Scale_Record);
    JP2_Memory_Align_Integer(pSize);
    return 0;
}

// The initialiser is positional, so a new field order in JP2_Scale_Record must be followed here.
int64_t JP2_Scale_Set_Initial_Memory(JP2_Scale_Record* pScale)
{
    *pScale = JP2_Scale_Record{1, 1, 1, 1, 1, nullptr, nullptr};
    return 0;
}

// The component count, origins and widest tile in the output state must be set before this call,
// as must the factors in the scale record. A failed allocation leaves no buffers behind.
int64_t JP2_Scale_Init_Structure(JP2_Decomp_Handle* pHandle)
{
    JP2_Output_State* out = pHandle->format;
    JP2_Scale_Record* scale = pHandle->scale;
    JP2_Image const* pImage = pHandle->image;
    JP2_Memory* pMemory = pHandle->memory;
    _JP2_Free_Rows(pHandle);
    // Native output ignores both factors and behaves as 1:1.
    uint64_t const k = scale->native ? 1 : scale->down;
    uint64_t const u = scale->native ? 1 : scale->up;
    scale->max_remaining = k;
    // Rows are never wider than the widest tile, whatever XTsiz declares.
    uint64_t const width = out->max_tile_width;
    uint64_t size = 1;
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        // A negative precision counts by its magnitude, so -12 is sized as 12 bits. The widest
        // component sets the sample size for the shared output buffer.
        int64_t const p = pImage->precision[c];
        uint64_t const s = JP2_Format_Sample_Size(static_cast<uint64_t>(p < 0 ? -p : p));
        size = s > size ? s : size;
    }
    uint64_t samples = 0;
    // For a width of 100 and u = 3 this gives 303 samples.
    if (__builtin_mul_overflow(width + 1, u, &samples))
        return JP2_Error_Failure_Malloc;
    out->output_buffer = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pMemory, samples, size));
    if (!out->output_buffer)
        return JP2_Error_Failure_Malloc;
    if (u > 1) {
        out->work_row = static_cast<int32_t*>(JP2_Memory_Alloc_Cleared(pMemory, samples, 4));
        if (!out->work_row) {
            _JP2_Free_Rows(pHandle);
            return JP2_Error_Failure_Malloc;
        }
    }
    // These rows hold samples at the unscaled width, hence no factor u in their size.
    if (u > 1 || k > 1) {
        for (uint64_t c = 0; c < out->components; ++c) {
            out->scale_rows[c] = static_cast<int32_t*>(JP2_Memory_Alloc_Cleared(pMemory, width + 1, 4));
            if (!out->scale_rows[c]) {
                _JP2_Free_Rows(pHandle);
                return JP2_Error_Failure_Malloc;
            }
        }
    }
    scale->row_buffers = out->scale_rows;
    scale->work = out->work_row;
    for (uint64_t c = 0; c < out->components; ++c) {
        // A down factor above 1 takes precedence. An origin of 5 becomes 3 for k = 2 (rounded up),
        // or 15 for u = 3 with k = 1.
        out->origin_x[c] = k > 1 ? JP2_Ceil_Div(out->comp_x0[c], k) : u * out->comp_x0[c];
        out->origin_y[c] = k > 1 ? JP2_Ceil_Div(out->comp_y0[c], k) : u * out->comp_y0[c];
    }
    return 0;
}

int64_t JP2_Scale_Free_Structure(JP2_Decomp_Handle* pHandle)
{
    _JP2_Free_Rows(pHandle);
    return 0;
}

// Merges input row i of a group into out, reducing n columns to m. Rows must come in order from i
// = 0, because that row starts the mean and the later ones build on it.
void JP2_Scale_Downwards_Row(int32_t const* row, int32_t* out, uint64_t n, uint64_t i, uint64_t m, uint64_t palette)
{
    if (m == 0 || n == 0)
        return;
    uint64_t s = 0;
    for (uint64_t g = 0; g < m; ++g) {
        // Input column s belongs to output sample ⌊s·m / n⌋.
        int64_t sum = 0;
        uint64_t size = 0;
        int32_t last = 0;
        // For n = 5 and m = 2, columns 0 to 2 go to sample 0 and columns 3 and 4 to sample 1. If m
        // exceeds n some groups are empty and yield 0.
        for (; s < n && s * m / n == g; ++s, ++size) {
            sum += row[s];
            last = row[s];
        }
        // Palette indices cannot be averaged, so the last index of the group in the first row
        // stands for the whole block.
        if (palette) {
            if (i == 0)
                out[g] = last;
            continue;
        }
        int64_t const mean = size ? sum / static_cast<int64_t>(size) : 0;
        // With i = 2, a mean so far of 10 and a row mean of 16, the result is (2 * 10 + 16) / 3 =
        // 12. Each step truncates, so the result can differ slightly from the exact mean.
        out[g] = i == 0 ? static_cast<int32_t>(mean)
                        : static_cast<int32_t>((static_cast<int64_t>(i) * out[g] + mean) / static_cast<int64_t>(i + 1));
    }
}

int64_t JP2_Scale_Downwards(int32_t const* rows, int32_t* out, uint64_t n, uint64_t r, uint64_t m, uint64_t,
                            uint64_t palette)
{
    for (uint64_t i = 0; i < r; ++i)
        JP2_Scale_Downwards_Row(rows + i * n, out, n, i, m, palette);
    return 0;
}

// Writes output row i of the u rows between a and b, for the input columns from first on. Output
// is placed by absolute column (u * j), so separate column ranges can fill the same row.
void JP2_Scale_Upwards_Row(int32_t const* a, int32_t const* b, int32_t* out, uint64_t n, uint64_t first,
                           uint64_t count, uint64_t u, uint64_t i)
{
    if (n == 0 || count == 0 || u == 0)
        return;
    uint64_t const s = first < n - 1 ? first : n - 1;
    // Interpolating up to column e reads column e itself, so a range needs one input column beyond
    // its count unless it reaches the last one.
    uint64_t const e = first + count < n - 1 ? first + count : n - 1;
    int64_t const U = static_cast<int64_t>(u);
    int64_t const I = static_cast<int64_t>(i);
    // Differences are formed in 64 bits, as two 32-bit samples can lie further apart than 32 bits
    // hold.
    auto const vertical = [&](uint64_t j) { return int64_t(a[j]) + (int64_t(b[j]) - a[j]) * I / U; };
    int64_t v = vertical(s);
    for (uint64_t j = s; j < e; ++j) {
        int64_t const next = vertical(j + 1);
        // Neighbours 0 and 8 with u = 4 give 0, 2, 4, 6; the 8 starts the next column.
        for (uint64_t t = 0; t < u; ++t)
            out[u * j + t] = static_cast<int32_t>(v + static_cast<int64_t>(t) * (next - v) / U);
        v = next;
    }
    // The last column has no right neighbour, so its value is repeated u times.
    if (e == n - 1)
        for (uint64_t t = 0; t < u; ++t)
            out[u * e + t] = static_cast<int32_t>(v);
}

int64_t JP2_Scale_Upwards(int32_t const* a, int32_t const* b, int32_t* out, uint64_t n, uint64_t first, uint64_t count,
                          uint64_t u)
{
    for (uint64_t i = 0; i < u; ++i)
        JP2_Scale_Upwards_Row(a, b, out + i * n * u, n, first, count, u, i);
    return 0;
}
