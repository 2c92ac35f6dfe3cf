/*
 * Delivers the quantized coefficients of one wavelet sub-band line by line, decoding code-blocks
 * on demand and holding one row of them at a time. JP2_Band_Buffer_New measures the band's
 * code-blocks, maps the image window into band coordinates and records where the walk must start.
 * JP2_Band_Buffer_Get_Next_Line then steps current_row down the band: rows outside the window are
 * reported as skipped, and a used-up block row makes the walk (precinct_row, block_row) move on
 * and decode the next one into samples. Decoding goes through the image's shared work_decoder
 * area, so a block is copied out before the next is decoded. Buffers are reference counted.
 */
#include "jpeg2000/image/jp2_adt_band_buffer.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_ebcot_decoder.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_decomp.h"

#include <cstring>

namespace {

// Scaling factor of the irreversible 9/7 wavelet, with its inverse and the inverse squared
// (0.8128931 * 0.8128931 is about 0.660795).
constexpr float kK = 1.2301741f;
constexpr float kInvK = 0.8128931f;
constexpr float kInvK2 = 0.66079515f;

uint64_t _JP2_Precincts_Across(JP2_Band_Buffer const* b)
{
    return b->pResolution->precincts_across;
}

// The precinct-band of precinct p, or null when the resolution has no precincts.
JP2_Band* _JP2_Precinct_Band(JP2_Band_Buffer const* b, uint64_t p)
{
    JP2_Resolution const* res = b->pResolution;
    if (!res->precincts || !res->precincts[p].bands)
        return nullptr;
    return &res->precincts[p].bands[b->band];
}

// Calls visit(band, code-block index) for the code-blocks of row q of precinct row pr, in
// precinct order and left to right; false when the tree is inconsistent.
template <class Visit>
bool _JP2_Block_Row(JP2_Band_Buffer const* b, uint64_t pr, uint64_t q, Visit visit)
{
    uint64_t const across = _JP2_Precincts_Across(b);
    for (uint64_t i = 0; i < across; ++i) {
        // Precincts are stored in raster order: with 3 across, precinct 1 of row 2 is index 7.
        JP2_Band* band = _JP2_Precinct_Band(b, pr * across + i);
        if (!band)
            return false;
        // Precincts in one row may differ in how many block rows they hold; one without row q adds
        // nothing and is no error.
        if (!band->blocks || q >= band->blocks_down)
            continue;
        for (uint64_t x = 0; x < band->blocks_across; ++x)
            visit(band, q * band->blocks_across + x);
    }
    return true;
}

// Whether any precinct-band of precinct row pr has a code-block row q.
bool _JP2_Has_Block_Row(JP2_Band_Buffer const* b, uint64_t pr, uint64_t q)
{
    uint64_t const across = _JP2_Precincts_Across(b);
    for (uint64_t i = 0; i < across; ++i) {
        JP2_Band const* band = _JP2_Precinct_Band(b, pr * across + i);
        if (band && band->blocks && q < band->blocks_down)
            return true;
    }
    return false;
}

// Moves the walk to the next row of code-blocks; false after the last.
bool _JP2_Advance(JP2_Band_Buffer* b)
{
    // Finishes the block rows of the current precinct row before going down to the next one, whose
    // walk restarts at block row 0.
    if (_JP2_Has_Block_Row(b, b->precinct_row, b->block_row + 1)) {
        ++b->block_row;
        return true;
    }
    if (b->precinct_row + 1 < b->pResolution->precincts_down) {
        ++b->precinct_row;
        b->block_row = 0;
        return true;
    }
    return false;
}

// Zeroes from column to the right end of the block area, not just one block's width. One call
// therefore also covers later blocks without data, while blocks decoded afterwards overwrite their
// own columns.
void _JP2_Clear_Columns(JP2_Band_Buffer* b, uint64_t column, uint64_t rows)
{
    uint64_t const usable = b->blocks_across * b->max_block_width;
    // Also keeps the unsigned usable - column below from wrapping.
    if (column >= usable)
        return;
    auto* base = static_cast<unsigned char*>(b->samples);
    for (uint64_t y = 0; y < rows && y < b->max_block_height; ++y)
        std::memset(base + (y * b->stride + column) * b->sample_size, 0, (usable - column) * b->sample_size);
}

// Copies a decoded code-block from the decoder's work area: stripes of four rows, cells of
// 32 bytes (one 8-byte entry per row, the coefficient in its second half), one spare cell
// on each side and one spare stripe above the first.
void _JP2_Copy_Block(JP2_Band_Buffer* b, unsigned char const* work, uint64_t column, uint64_t width, uint64_t height)
{
    // Bytes in one stripe, both spare cells included. For width 64 that is 66 * 32 = 2112; row 5
    // lies in stripe 5 / 4 + 1 = 2, at entry 5 % 4 = 1 of its cells, and the extra 32 steps over
    // the left spare cell.
    uint64_t const cell_stride = (width + 2) * 32;
    auto* base = static_cast<unsigned char*>(b->samples);
    for (uint64_t y = 0; y < height; ++y) {
        unsigned char const* src = work + cell_stride * (y / 4 + 1) + 32 + 8 * (y % 4);
        // Four-byte samples are copied as raw bits, so their type does not matter here; two-byte
        // samples are narrowed from a 32-bit value without saturation.
        if (b->sample_size == 4) {
            auto* dst = base + (y * b->stride + column) * 4;
            for (uint64_t x = 0; x < width; ++x)
                std::memcpy(dst + 4 * x, src + 32 * x, 4);
        } else {
            auto* dst = reinterpret_cast<int16_t*>(base) + y * b->stride + column;
            for (uint64_t x = 0; x < width; ++x) {
                int32_t v;
                std::memcpy(&v, src + 32 * x, 4);
                dst[x] = static_cast<int16_t>(v);
            }
        }
    }
}

// The scaled steps of a precinct-band, once, before its first code-block is decoded.
void _JP2_Scale_Steps(JP2_Band* band, float gain)
{
    // Zero means not yet scaled. The clamp below never yields less than 1, so a scaled band can't
    // be mistaken for an unscaled one.
    if (band->scaled_fixed_step != 0)
        return;
    band->scaled_step = band->step * gain;
    // Adding 0.5 rounds to nearest: a fixed step of 1000 with gain 0.8128931 gives 813.39, stored
    // as 813.
    double const f = static_cast<double>(band->fixed_step) * static_cast<double>(gain) + 0.5;
    // Steps of hostile streams may leave the 32-bit range the fixed-point product uses.
    band->scaled_fixed_step = f >= 2147483647.0 ? 2147483647 : f <= 1.0 ? 1 : static_cast<int64_t>(f);
}

// Decodes the current row of code-blocks into the buffered lines; false when the row holds
// no code-block of non-zero size. -100 for an inconsistent tree, or the decoder's error.
int64_t _JP2_Decode_Block_Row(JP2_Band_Buffer* b, JP2_Decomp_Handle* pHandle, bool* pAny)
{
    JP2_Image* pImage = pHandle->image;
    uint64_t column = 0;
    int64_t result = 0;
    bool any = false;
    // Must be reset for each row, since samples still holds the previous row's coefficients.
    b->zero_filled = 0;
    bool const ok = _JP2_Block_Row(b, b->precinct_row, b->block_row, [&](JP2_Band* band, uint64_t i) {
        // _JP2_Block_Row can't be stopped early, so after an error the remaining visits do
        // nothing.
        if (result != 0)
            return;
        uint64_t x0 = 0, y0 = 0, w = 0, h = 0;
        JP2_Block_Array_Get_Position(band->blocks, i, &x0, &y0, &w, &h);
        if (w == 0 || h == 0)
            return;
        any = true;
        b->rows_in_block_row = h;
        // Half-open rectangles in band coordinates: a block covering rows 192 to 255 overlaps a
        // window top of 255 but not one of 256.
        bool const overlaps = x0 < b->window_right && b->window_left < x0 + w && y0 < b->window_bottom &&
                              b->window_top < y0 + h;
        // Code-blocks outside the window are cleared like those without data, so that
        // what a region delivers never depends on earlier calls.
        if (!overlaps || JP2_Block_Array_Get_Passes_Read(band->blocks, i) == 0) {
            if (!b->zero_filled) {
                _JP2_Clear_Columns(b, column, h);
                b->zero_filled = 1;
            }
        } else if (column + w <= b->blocks_across * b->max_block_width && h <= b->max_block_height) {
            _JP2_Scale_Steps(band, b->gain);
            result = JP2_EBCOT_Decode_Block(pImage, b->pComponent, band, i, b->context_table, b->pTile->layers,
                                            pHandle->memory, pHandle->cache);
            // Counts decoding attempts, failed ones included.
            ++pHandle->blocks_decoded;
            if (result == 0)
                _JP2_Copy_Block(b, pImage->work_decoder, column, w, h);
        }
        // Cleared blocks take up their width too, so their right-hand neighbours keep their place
        // in the line.
        column += w;
    });
    if (!ok)
        return JP2_Error_Fatal;
    b->line_width = column;
    b->row_decoded = 1;
    *pAny = any;
    return result;
}

// Decodes rows of code-blocks from the walk's position until one holds code-blocks.
int64_t _JP2_Decode_From_Here(JP2_Band_Buffer* b, JP2_Decomp_Handle* pHandle, bool* pDone)
{
    *pDone = false;
    // A row without any non-empty block sends the walk to the top of the next precinct row.
    // Running out of precinct rows is no error: the result is 0 and *pDone stays false.
    for (;;) {
        bool any = false;
        int64_t const result = _JP2_Decode_Block_Row(b, pHandle, &any);
        if (result != 0)
            return result;
        if (any) {
            *pDone = true;
            return 0;
        }
        if (b->precinct_row + 1 >= b->pResolution->precincts_down)
            return 0;
        ++b->precinct_row;
        b->block_row = 0;
    }
}

} // namespace

// Folds the wavelet's scaling into the quantizer step, so it costs no separate pass. A split
// direction contributes kK for its low-pass side and kInvK for its high-pass side. With both
// split, the two cancel for bands 0 and 1, while band 2 is high-pass twice and gets kInvK2. A
// resolution one sample wide or tall is not split that way, so a single factor remains. Resolution
// 0 and reversible transforms keep g as it is.
float JP2_Band_Buffer_Gain(bool reversible, uint64_t resolution, uint64_t band, bool wide, bool tall, float g)
{
    if (resolution == 0 || reversible)
        return g;
    if (wide && tall)
        return band == 2 ? g * kInvK2 : g;
    if (wide)
        return band == 1 ? g * kK : g * kInvK;
    if (tall)
        return band == 0 ? g * kK : g * kInvK;
    return g;
}

// Builds a buffer holding one reference, owned by the caller. On failure *ppBuffer stays null and
// what was allocated is freed. The precinct and code-block tree must exist beforehand, because
// sizes and the walk's start are measured from it.
int64_t JP2_Band_Buffer_New(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile,
                            uint64_t component, uint64_t resolution, float gain, uint64_t band)
{
    *ppBuffer = nullptr;
    JP2_Tile* pTile = &pImage->tiles[tile];
    JP2_Component* pComp = &pTile->components[component];
    JP2_Resolution* pRes = &pComp->resolutions[resolution];
    auto* b = static_cast<JP2_Band_Buffer*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Band_Buffer)));
    if (!b)
        return JP2_Error_Failure_Malloc;
    b->reference_count = 1;
    b->tile = tile;
    b->component = component;
    b->resolution = resolution;
    b->band = band;
    b->pTile = pTile;
    b->pComponent = pComp;
    b->pResolution = pRes;
    b->sample_size = pComp->lines_32bit ? 4 : 2;
    bool const wide = pRes->trx1 - pRes->trx0 > 1;
    bool const tall = pRes->try1 - pRes->try0 > 1;
    b->gain = JP2_Band_Buffer_Gain(pComp->transform == 1, resolution, band, wide, tall, gain);
    uint64_t const type = resolution == 0 ? JP2_Band_LL : band + 1;
    b->context_table = JP2_Image_Get_Zero_Coding_Table(pImage, type);

    // Number of halvings between the component grid and this band. With NL = 5, resolution 5 gives
    // 1, while resolutions 1 and 0 both give 5.
    uint64_t const nb = resolution == 0 ? pComp->NL : pComp->NL - resolution + 1;
    uint64_t const dx = pImage->XRsiz[component] ? pImage->XRsiz[component] : 1;
    uint64_t const dy = pImage->YRsiz[component] ? pImage->YRsiz[component] : 1;
    // Shifting a 64-bit value by 64 or more is undefined in C++, so that case yields 0.
    auto const shift = [](uint64_t v, uint64_t n) { return n >= 64 ? 0 : v >> n; };
    uint64_t const left = shift(JP2_Ceil_Div(pImage->window_x0, dx), nb);
    uint64_t const top = shift(JP2_Ceil_Div(pImage->window_y0, dy), nb);
    // Widens the window by 5 samples per side, as wavelet synthesis also reads neighbouring
    // coefficients. For x from 1000 to 2000 with dx 2 and nb 1, the bounds 250 and 500 become 245
    // and 505; the right one is exclusive.
    b->window_left = left > 5 ? left - 5 : 0;
    b->window_top = top > 5 ? top - 5 : 0;
    b->window_right = shift(JP2_Ceil_Div(pImage->window_x1, dx), nb) + 5;
    b->window_bottom = shift(JP2_Ceil_Div(pImage->window_y1, dy), nb) + 5;

    // The extent of the band's code-blocks, and the first row of code-blocks reaching the
    // window top.
    uint64_t max_w = 0, max_h = 0, bottom = 0, first = UINT64_MAX, across_max = 0;
    bool found = false;
    bool ok = true;
    for (uint64_t pr = 0; ok && pr < pRes->precincts_down; ++pr) {
        uint64_t across = 0;
        for (uint64_t i = 0; i < pRes->precincts_across; ++i) {
            JP2_Band const* pb = _JP2_Precinct_Band(b, pr * pRes->precincts_across + i);
            if (!pb) {
                ok = false;
                break;
            }
            if (pb->blocks)
                across += pb->blocks_across;
        }
        if (across > across_max)
            across_max = across;
        // The result of _JP2_Block_Row can be ignored here, because the loop above has already
        // checked every precinct of this row.
        for (uint64_t q = 0; ok && _JP2_Has_Block_Row(b, pr, q); ++q) {
            _JP2_Block_Row(b, pr, q, [&](JP2_Band* pb, uint64_t i) {
                uint64_t x0 = 0, y0 = 0, w = 0, h = 0;
                JP2_Block_Array_Get_Position(pb->blocks, i, &x0, &y0, &w, &h);
                if (w == 0 || h == 0)
                    return;
                max_w = w > max_w ? w : max_w;
                max_h = h > max_h ? h : max_h;
                bottom = y0 + h > bottom ? y0 + h : bottom;
                first = y0 < first ? y0 : first;
                // The first block ending below the window top fixes where decoding starts. With
                // window top 245 and a block covering rows 192 to 255, the walk starts at that
                // block and skips 245 - 192 = 53 lines.
                if (!found && y0 + h > b->window_top) {
                    found = true;
                    b->first_window_precinct_row = pr;
                    b->first_window_block_row = q;
                    if (y0 <= b->window_top) {
                        b->first_window_skip = b->window_top - y0;
                    } else {
                        b->first_window_skip = 0;
                        // The block starts below the window top, so the top moves down to it.
                        // JP2_Band_Buffer_Get_Next_Line starts the walk when current_row equals
                        // window_top, and without this the rows counted from first_row could miss
                        // that value.
                        b->window_top = y0;
                    }
                    b->first_window_y0 = y0;
                }
            });
        }
    }
    if (!ok) {
        JP2_Memory_Free(pMemory, &b);
        return JP2_Error_Fatal;
    }
    b->max_block_width = max_w;
    // Rounds up to a multiple of four: 30 becomes 32, 64 stays 64.
    b->max_block_height = (max_h + 3) & ~uint64_t(3);
    b->band_bottom = bottom;
    // In a band without blocks first is still UINT64_MAX, so this yields bottom, which is 0, and
    // the band counts as finished at once.
    b->first_row = first < bottom ? first : bottom;
    b->current_row = b->first_row;
    b->blocks_across = across_max;
    // Both paddings come to 40 spare bytes at the end of each line.
    b->stride = across_max * max_w + (b->sample_size == 2 ? 20 : 10);
    if (max_w != 0 && max_h != 0) {
        b->samples = JP2_Memory_Alloc_Cleared(pMemory, b->max_block_height * b->stride, b->sample_size);
        if (!b->samples) {
            JP2_Memory_Free(pMemory, &b);
            return JP2_Error_Failure_Malloc;
        }
    }
    *ppBuffer = b;
    return 0;
}

int64_t JP2_Band_Buffer_Add_Ref(JP2_Band_Buffer* pBuffer)
{
    ++pBuffer->reference_count;
    return 0;
}

// Drops one reference. While others remain, just the caller's pointer is nulled; the last one
// frees the samples before the buffer that points to them. A null buffer is accepted. The count is
// a plain integer, so threads sharing a buffer need their own locking.
int64_t JP2_Band_Buffer_Delete(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory, JP2_Tile*)
{
    JP2_Band_Buffer* b = *ppBuffer;
    if (!b)
        return 0;
    if (--b->reference_count > 0) {
        *ppBuffer = nullptr;
        return 0;
    }
    if (b->samples) {
        int64_t const result = JP2_Memory_Free(pMemory, &b->samples);
        if (result != 0)
            return result;
    }
    return JP2_Memory_Free(pMemory, ppBuffer);
}

uint64_t JP2_Band_Buffer_Get_Max_Block_Width(JP2_Band_Buffer const* pBuffer)
{
    return pBuffer->max_block_width;
}

// The rounded height, a multiple of four, which may exceed the tallest block.
uint64_t JP2_Band_Buffer_Get_Max_Block_Height(JP2_Band_Buffer const* pBuffer)
{
    return pBuffer->max_block_height;
}

uint64_t JP2_Band_Buffer_Get_Decode_Left(JP2_Band_Buffer const* pBuffer)
{
    return pBuffer->window_left;
}

uint64_t JP2_Band_Buffer_Get_Decode_Right(JP2_Band_Buffer const* pBuffer)
{
    return pBuffer->window_right;
}

// Returns 0 with a null line in three cases: the band is finished or empty, the row lies outside
// the window (*pSkipped is then 1), or no more blocks were found. A returned line points into
// samples and is overwritten once a later call decodes the next block row, so use it before
// calling again.
int64_t JP2_Band_Buffer_Get_Next_Line(JP2_Band_Buffer* b, JP2_Decomp_Handle* pHandle, void** ppLine, uint64_t* pSkipped)
{
    *ppLine = nullptr;
    if (pSkipped)
        *pSkipped = 0;
    if (!b->samples || b->current_row >= b->band_bottom)
        return 0;
    if (b->current_row < b->window_top || b->current_row >= b->window_bottom) {
        if (pSkipped)
            *pSkipped = 1;
        ++b->current_row;
        return 0;
    }
    bool done = true;
    int64_t result = 0;
    // Entering the window places the walk directly at the block row found by JP2_Band_Buffer_New,
    // so block rows above it are never decoded.
    if (b->current_row == b->window_top) {
        b->precinct_row = b->first_window_precinct_row;
        b->block_row = b->first_window_block_row;
        b->line_in_block_row = b->first_window_skip;
        result = _JP2_Decode_From_Here(b, pHandle, &done);
    } else if (!b->row_decoded || b->line_in_block_row >= b->rows_in_block_row) {
        b->line_in_block_row = 0;
        // Stays false when _JP2_Advance finds no further row, which gives a null line below.
        done = false;
        if (_JP2_Advance(b))
            result = _JP2_Decode_From_Here(b, pHandle, &done);
    }
    if (result != 0)
        return result;
    // The row still counts as consumed, so current_row keeps moving towards band_bottom.
    if (!done || b->line_in_block_row >= b->max_block_height) {
        ++b->current_row;
        return 0;
    }
    *ppLine = static_cast<unsigned char*>(b->samples) + b->line_in_block_row * b->stride * b->sample_size;
    ++b->line_in_block_row;
    ++b->current_row;
    return 0;
}
