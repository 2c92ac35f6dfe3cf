/*
 * Turns decoded wavelet rows into output samples and hands them to the caller's callback.
 * JP2_Format_Decomp pulls one row of a tile-component; in tiles with an active colour transform it
 * holds the first three components back until their rows can be transformed together. Each row is
 * then level-shifted and clipped into a shared conversion row, scaled if needed, cast into a
 * shared output buffer and trimmed to the requested region. A component's line_counter is its
 * vertical position, so rows that are dropped must advance it too. Initial memory comes first,
 * then the main requirements, then the main memory, because each step reads fields the previous
 * one set.
 */
#include "jpeg2000/coding/jp2d_format.h"
#include "jpeg2000/coding/jp2d_partial_decoding.h"

#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2d_decomp.h"
#include "jpeg2000/coding/jp2d_file_format.h"
#include "jpeg2000/coding/jp2d_scale.h"
#include "jpeg2000/coding/jp2d_wavelet_lifting.h"

#include <cmath>
#include <cstring>

namespace {

enum class _JP2_Mode { Native, Down, Up };

// The native flag overrides both factors, and factors of 0 or 1 count as no scaling. If both
// factors were 2 or more, upscaling would win.
_JP2_Mode _JP2_Mode_Of(JP2_Decomp_Handle const* h)
{
    JP2_Scale_Record const* s = h->scale;
    if (s->native || (s->down <= 1 && s->up <= 1))
        return _JP2_Mode::Native;
    return s->up >= 2 ? _JP2_Mode::Up : _JP2_Mode::Down;
}

// A negative precision marks a signed component and its magnitude is the bit depth, so -8 means 8
// signed bits.
uint64_t _JP2_Bits(JP2_Image const* pImage, uint64_t c)
{
    int64_t const p = pImage->precision[c];
    return static_cast<uint64_t>(p < 0 ? -p : p);
}

bool _JP2_Signed(JP2_Image const* pImage, uint64_t c)
{
    return pImage->precision[c] < 0;
}

// One-bit unsigned components are stretched so that 1 becomes 255 when the image's further_flag is
// set. _JP2_Level_Shift multiplies by 255 and _JP2_Format_Cast_Long widens its clip range, so both
// must ask this same question.
bool _JP2_Expands(JP2_Decomp_Handle const* h, uint64_t c)
{
    return h->image->further_flag && _JP2_Bits(h->image, c) == 1 && !_JP2_Signed(h->image, c);
}

// The range of a component's samples and the clip to it. A value with bits above the
// range takes the nearer end; components above 31 bits keep what 32 bits can hold.
struct _JP2_Range {
    int64_t lo, hi;
    int64_t Clip(int64_t v) const { return v < lo ? lo : v > hi ? hi : v; }
};

// For 8 bits this gives -128..127 signed or 0..255 unsigned. Depths of 0 and of 32 or more are
// split off first, as the shift by B - 1 would be invalid for 0.
_JP2_Range _JP2_Range_Of(JP2_Image const* pImage, uint64_t c)
{
    uint64_t const B = _JP2_Bits(pImage, c);
    bool const s = _JP2_Signed(pImage, c);
    if (B >= 32)
        return s ? _JP2_Range{INT32_MIN, INT32_MAX} : _JP2_Range{0, int64_t(UINT32_MAX)};
    if (B == 0)
        return {0, 0};
    return s ? _JP2_Range{-(int64_t(1) << (B - 1)), (int64_t(1) << (B - 1)) - 1} : _JP2_Range{0, (int64_t(1) << B) - 1};
}

// Float to integer without leaving the integer's range.
int64_t _JP2_Float_To_Int(double v)
{
    // The negated comparison is also true for NaN, which becomes 0. Halving the limits leaves the
    // caller room to add the level offset without overflowing 64 bits.
    if (!(v > -9.0e18))
        return v != v ? 0 : INT64_MIN / 2;
    if (v > 9.0e18)
        return INT64_MAX / 2;
    return static_cast<int64_t>(v);
}

// Level shift, rounding and clipping of samples [o, o + n) of a row into the conversion
// row, as 32-bit values (components of 32 unsigned bits as their bit patterns).
void _JP2_Level_Shift(JP2_Decomp_Handle const* h, JP2_Component const* comp, uint64_t c, void const* row, uint64_t o,
                      uint64_t n, int32_t* dst)
{
    JP2_Image const* pImage = h->image;
    uint64_t const B = _JP2_Bits(pImage, c);
    bool const is_signed = _JP2_Signed(pImage, c);
    _JP2_Range const range = _JP2_Range_Of(pImage, c);
    // Unsigned samples are coded centred on zero, so half the range is added back: 128 for 8 bits.
    // Signed components get no offset.
    int64_t const offset = is_signed || B == 0 ? 0 : B > 32 ? 0 : int64_t(1) << (B - 1);
    int64_t const expand = _JP2_Expands(h, c) ? 255 : 1;
    int64_t const G = comp->guard_bits;
    // Clipping comes before the expansion; the other way round, 255 would be cut back to 1. For 32
    // unsigned bits the cast keeps the bit pattern, which _JP2_Format_Cast_Long later reads back
    // as unsigned.
    auto const store = [&](uint64_t i, int64_t v) { dst[i] = static_cast<int32_t>(range.Clip(v) * expand); };
    switch (JP2_Wavelet_Sample_Format(comp)) {
    case JP2_Samples_Int32: {
        auto const* x = static_cast<int32_t const*>(row);
        for (uint64_t i = o; i < o + n; ++i)
            store(i, int64_t(x[i]) + offset);
        break;
    }
    case JP2_Samples_Int16: {
        auto const* x = static_cast<int16_t const*>(row);
        for (uint64_t i = o; i < o + n; ++i)
            store(i, int64_t(x[i]) + offset);
        break;
    }
    case JP2_Samples_Float: {
        // One unit of sample value is 2^(32 − G − B).
        auto const* x = static_cast<float const*>(row);
        int64_t const k = 32 - G - static_cast<int64_t>(B);
        if (k > 0) {
            float const scale = std::ldexp(1.0f, static_cast<int>(-k));
            // Folds the level offset and the rounding half into one subtraction, which is why no
            // offset is added in the loop. With G = 2 and B = 8, k is 22 and (x - q) * scale
            // equals x / 2^22 + 128.5, so x = 0 floors to 128.
            float const q = -std::ldexp(float(offset), static_cast<int>(k)) - std::ldexp(1.0f, static_cast<int>(k - 1));
            // Rounded half up: the floor of the shifted value plus one half, for signed
            // components as for unsigned ones.
            for (uint64_t i = o; i < o + n; ++i)
                store(i, _JP2_Float_To_Int(std::floor((x[i] - q) * scale)));
        } else {
            // Here a unit of sample value is 1 or smaller in the float's scale, so the value is
            // multiplied up in double precision and the offset is added after the conversion.
            double const scale = std::ldexp(1.0, static_cast<int>(-k));
            for (uint64_t i = o; i < o + n; ++i)
                store(i, _JP2_Float_To_Int(double(x[i]) * scale) + offset);
        }
        break;
    }
    default: {
        // 16-bit fixed point: one unit is 2^(11 − G − B).
        auto const* x = static_cast<int16_t const*>(row);
        int64_t const k = 11 - G - static_cast<int64_t>(B);
        if (k > 0) {
            // Adding half a unit before the arithmetic shift rounds half up for negative values
            // too. With G = 2 and B = 8, k is 1, so x = 5 gives (5 + 1) >> 1 = 3 and then 131
            // after the offset.
            int64_t const half = int64_t(1) << (k - 1);
            for (uint64_t i = o; i < o + n; ++i)
                store(i, ((int64_t(x[i]) + half) >> k) + offset);
        } else {
            // The cap of 40 keeps a 16-bit sample times the power of two within 2^55, well inside
            // 64 bits; the clip in store then brings it into range. A multiplication is used
            // because x may be negative.
            uint64_t const up = static_cast<uint64_t>(-k) > 40 ? 40 : static_cast<uint64_t>(-k);
            for (uint64_t i = o; i < o + n; ++i)
                store(i, int64_t(x[i]) * (int64_t(1) << up) + offset);
        }
        break;
    }
    }
}

// The inverse component transform of samples [o, o + n) of three rows, in place.
void _JP2_Colour_Transform(JP2_Component const* comp0, void* r0, void* r1, void* r2, uint64_t o, uint64_t n)
{
    // The transform works in the sample format of the first component and reads all three rows in
    // that format. It runs before the level shift, on values still centred on zero.
    switch (JP2_Wavelet_Sample_Format(comp0)) {
    case JP2_Samples_Int32: {
        auto* y0 = static_cast<int32_t*>(r0);
        auto* y1 = static_cast<int32_t*>(r1);
        auto* y2 = static_cast<int32_t*>(r2);
        for (uint64_t i = o; i < o + n; ++i) {
            // Reversible transform: green is recovered first because the other two are stored as
            // differences from it. For rows holding 55, -30 and 50, the sum 20 >> 2 is 5, so g =
            // 50, r = 50 + 50 = 100 and b = -30 + 50 = 20. The shift must round towards minus
            // infinity to undo the encoder's floor exactly.
            int64_t const g = int64_t(y0[i]) - ((int64_t(y1[i]) + y2[i]) >> 2);
            int64_t const r = y2[i] + g;
            int64_t const b = y1[i] + g;
            y0[i] = static_cast<int32_t>(r);
            y1[i] = static_cast<int32_t>(g);
            y2[i] = static_cast<int32_t>(b);
        }
        break;
    }
    case JP2_Samples_Int16: {
        auto* y0 = static_cast<int16_t*>(r0);
        auto* y1 = static_cast<int16_t*>(r1);
        auto* y2 = static_cast<int16_t*>(r2);
        for (uint64_t i = o; i < o + n; ++i) {
            int32_t const g = y0[i] - ((int32_t(y1[i]) + y2[i]) >> 2);
            int32_t const r = y2[i] + g;
            int32_t const b = y1[i] + g;
            y0[i] = static_cast<int16_t>(r);
            y1[i] = static_cast<int16_t>(g);
            y2[i] = static_cast<int16_t>(b);
        }
        break;
    }
    case JP2_Samples_Float: {
        auto* y0 = static_cast<float*>(r0);
        auto* y1 = static_cast<float*>(r1);
        auto* y2 = static_cast<float*>(r2);
        for (uint64_t i = o; i < o + n; ++i) {
            // All three inputs are copied before the first store, since the results overwrite the
            // same rows.
            double const a = y0[i], cb = y1[i], cr = y2[i];
            y0[i] = static_cast<float>(a + 1.402 * cr);
            y1[i] = static_cast<float>(a - 0.34413 * cb - 0.71414 * cr);
            y2[i] = static_cast<float>(a + 1.772 * cb);
        }
        break;
    }
    default: {
        auto* y0 = static_cast<int16_t*>(r0);
        auto* y1 = static_cast<int16_t*>(r1);
        auto* y2 = static_cast<int16_t*>(r2);
        for (uint64_t i = o; i < o + n; ++i) {
            int64_t const a = y0[i], cb = y1[i], cr = y2[i];
            // The irreversible coefficients scaled by 65536, for example 91881 / 65536 = 1.402;
            // 32768 adds one half before the shift. A cr of 100 gives 9220868 >> 16 = 140. The
            // fixed-point scale of the samples does not matter, because the transform is linear.
            y0[i] = static_cast<int16_t>(a + ((91881 * cr + 32768) >> 16));
            y1[i] = static_cast<int16_t>(a + ((-22553 * cb - 46802 * cr + 32768) >> 16));
            y2[i] = static_cast<int16_t>(a + ((116130 * cb + 32768) >> 16));
        }
        break;
    }
    }
}

// Where the current row of the tile-component lies in its output grid.
void _JP2_Row_Position(JP2_Decomp_Handle const* h, JP2_Component const* comp, uint64_t c, uint64_t* pX, uint64_t* pY,
                       uint64_t* pWidth)
{
    JP2_Output_State const* out = h->format;
    uint64_t const Xo = out->origin_x[c], Yo = out->origin_y[c];
    uint64_t const line = comp->line_counter;
    switch (_JP2_Mode_Of(h)) {
    case _JP2_Mode::Native:
        *pX = comp->tcx0 - Xo;
        *pY = comp->tcy0 + line - Yo;
        *pWidth = comp->output_width;
        break;
    case _JP2_Mode::Up: {
        uint64_t const u = h->scale->up;
        *pX = u * comp->tcx0 - Xo;
        *pY = u * (comp->tcy0 + line) - Yo;
        *pWidth = comp->scaled_width;
        break;
    }
    case _JP2_Mode::Down: {
        uint64_t const f = h->scale->down;
        // A residual_scale of 0 is treated as 1; otherwise that many decoded rows make one output
        // row.
        uint64_t const t = comp->residual_scale ? comp->residual_scale : 1;
        *pX = JP2_Ceil_Div(comp->tcx0, f) - Xo;
        *pY = JP2_Ceil_Div(comp->tcy0, f) + line / t - Yo;
        *pWidth = comp->scaled_width;
        break;
    }
    }
}

// Tests for rows that lie wholly left of, right of or above the region. Rows below it are not
// caught here; JP2_Clip_and_Write_Decomp_Array drops them.
bool _JP2_Outside_Region(JP2_Decomp_Handle const* h, JP2_Component const* comp, uint64_t c)
{
    uint64_t x = 0, y = 0, width = 0;
    _JP2_Row_Position(h, comp, c, &x, &y, &width);
    // Each component has four region values: first column, end column, first row and end row, with
    // the ends exclusive.
    uint64_t const* region = h->format->region + 4 * c;
    uint64_t const u = _JP2_Mode_Of(h) == _JP2_Mode::Up ? h->scale->up : 1;
    // When upscaling, a decoded row is also the upper neighbour for u output rows starting at y.
    // It may be skipped only if those all lie above the region, since the skip leaves the saved
    // previous row out of date.
    return x >= region[1] || x + width <= region[0] || y + u < region[2];
}

// Overlap of the span [b, b + w) with the region's columns, as an offset from b and a count. A
// span from 10 of width 20 against columns 15 to 25 gives offset 5 and count 10; no overlap gives
// 0 and 0.
void _JP2_Intersect(uint64_t b, uint64_t w, uint64_t const* region, uint64_t* pOffset, uint64_t* pCount)
{
    uint64_t const lo = b > region[0] ? b : region[0];
    uint64_t const hi = b + w < region[1] ? b + w : region[1];
    *pOffset = lo < hi ? lo - b : 0;
    *pCount = lo < hi ? hi - lo : 0;
}

// Level shift, scaling, cast and delivery of one row of a tile-component.
int64_t _JP2_Format_Decomp_Single_Line(JP2_Decomp_Handle* h, JP2_Component* comp, uint64_t c, void const* row)
{
    JP2_Output_State* out = h->format;
    JP2_Scale_Record const* scale = h->scale;
    uint64_t const Xo = out->origin_x[c], Yo = out->origin_y[c];
    // The counter moves before any return, so skipped and failed rows are counted as well.
    uint64_t const line = comp->line_counter++;
    uint64_t o = 0, n = 0;
    _JP2_Format_Decomp_Get_Decode_Offset_and_Num(h, comp, c, &o, &n);
    // Keeps the writes inside the conversion row and the reads inside the decoded row.
    if (o + n > out->row_capacity || o + n > comp->output_width)
        return JP2_Error_Fatal;
    int32_t* conv = out->conversion_row;
    _JP2_Level_Shift(h, comp, c, row, o, n, conv);
    uint64_t q = 0, m = 0;
    _JP2_Format_Decomp_Get_Offset_and_Num(h, comp, c, &q, &m);
    int64_t result = 0;
    switch (_JP2_Mode_Of(h)) {
    case _JP2_Mode::Native:
        if (m == 0)
            return 0;
        if ((result = _JP2_Format_Cast_Long(h, conv + q, m, c)) != 0)
            return result;
        return JP2_Clip_and_Write_Decomp_Array(h, out->output_buffer, m, comp->tcy0 + line - Yo,
                                               comp->tcx0 + q - Xo, c);
    case _JP2_Mode::Down: {
        uint64_t const f = scale->down;
        uint64_t const t = comp->residual_scale ? comp->residual_scale : 1;
        uint64_t const step = comp->step ? comp->step : 1;
        // The output row J of this row and its place K in J's group of t rows; rows of a
        // group that began in the tile above are skipped.
        uint64_t J = 0, K = 0;
        // First output row owned by this tile-component, the ceiling of tcy0 / f; J is measured
        // against it below.
        uint64_t const first = comp->tcy0 / f + (comp->tcy0 % f != 0);
        if (comp->tcy0 % f == 0) {
            J = comp->tcy0 / f + line / t;
            K = line % t;
        } else {
            uint64_t const skipped = (f - comp->tcy0 % f) / step;
            if (line < skipped)
                return 0;
            J = comp->tcy0 / f + 1 + (line - skipped) / t;
            K = (line - skipped) % t;
        }
        // The tile's last row closes its group even when fewer than t rows have arrived, so a
        // partial group at the bottom edge is still output.
        bool const last = line + 1 >= comp->output_height;
        if (J - first >= comp->scaled_height)
            return 0;
        uint64_t const column = JP2_Ceil_Div(comp->tcx0, f) - Xo;
        // No residual scaling remains, so the row goes out directly. Only [o, o + n) was converted
        // for this row; the other samples cast here lie outside the region's columns, and the clip
        // step removes them before delivery.
        if (t <= 1) {
            if (m == 0 || m > comp->output_width)
                return 0;
            if ((result = _JP2_Format_Cast_Long(h, conv, m, c)) != 0)
                return result;
            return JP2_Clip_and_Write_Decomp_Array(h, out->output_buffer, m, J - Yo, column, c);
        }
        // The running group must survive between calls, because rows of other components may pass
        // through the shared conversion row meanwhile. That is why this buffer is per component.
        int32_t* acc = out->scale_rows[c];
        JP2_Scale_Downwards_Row(conv, acc, comp->output_width, K, comp->scaled_width, h->palette != nullptr);
        if (K + 1 < t && !last)
            return 0;
        if ((result = _JP2_Format_Cast_Long(h, acc, comp->scaled_width, c)) != 0)
            return result;
        return JP2_Clip_and_Write_Decomp_Array(h, out->output_buffer, comp->scaled_width, J - Yo, column, c);
    }
    case _JP2_Mode::Up: {
        uint64_t const u = scale->up;
        int32_t* prev = out->scale_rows[c];
        uint64_t const W = comp->output_width;
        uint64_t const column = u * comp->tcx0 - Xo;
        // Writes the u output rows between decoded rows a and b, i being the step between them.
        // Nothing is produced when no output column falls in the region.
        auto const emit = [&](int32_t const* a, int32_t const* b, uint64_t first_row) -> int64_t {
            for (uint64_t i = 0; i < u && m > 0; ++i) {
                JP2_Scale_Upwards_Row(a, b, out->work_row, W, o, n, u, i);
                int64_t r = _JP2_Format_Cast_Long(h, out->work_row + q, m, c);
                if (r == 0)
                    r = JP2_Clip_and_Write_Decomp_Array(h, out->output_buffer, m, first_row + i - Yo, column + q, c);
                if (r != 0)
                    return r;
            }
            return 0;
        };
        if (line > 0 && (result = emit(prev, conv, u * (comp->tcy0 + line - 1))) != 0)
            return result;
        // Must follow the emit above, which still needs the older row in prev.
        std::memcpy(prev + o, conv + o, n * sizeof(int32_t));
        // The last row has no successor, so it serves as its own lower neighbour.
        if (line + 1 >= comp->output_height)
            return emit(conv, conv, u * (comp->tcy0 + line));
        return 0;
    }
    }
    return 0;
}

} // namespace

// Bytes per delivered sample: 1, 2 or 8, with nothing in between. _JP2_Format_Cast_Long writes
// with this same spacing and JP2_Clip_and_Write_Decomp_Array steps by it, so the three must change
// together.
uint64_t JP2_Format_Sample_Size(uint64_t bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 8;
}

// Gives the range of output samples to cast. Downscaling takes the whole scaled row and leaves
// trimming to the clip step.
void _JP2_Format_Decomp_Get_Offset_and_Num(JP2_Decomp_Handle const* h, JP2_Component const* comp, uint64_t c,
                                           uint64_t* pOffset, uint64_t* pCount)
{
    JP2_Output_State const* out = h->format;
    uint64_t const* region = out->region + 4 * c;
    switch (_JP2_Mode_Of(h)) {
    case _JP2_Mode::Native:
        _JP2_Intersect(comp->tcx0 - out->origin_x[c], comp->output_width, region, pOffset, pCount);
        break;
    case _JP2_Mode::Up:
        _JP2_Intersect(h->scale->up * comp->tcx0 - out->origin_x[c], comp->scaled_width, region, pOffset, pCount);
        break;
    case _JP2_Mode::Down:
        *pOffset = 0;
        *pCount = comp->scaled_width;
        break;
    }
}

void _JP2_Format_Decomp_Get_Decode_Offset_and_Num(JP2_Decomp_Handle const* h, JP2_Component const* comp, uint64_t c,
                                                  uint64_t* pOffset, uint64_t* pCount)
{
    JP2_Output_State const* out = h->format;
    uint64_t const* region = out->region + 4 * c;
    switch (_JP2_Mode_Of(h)) {
    case _JP2_Mode::Native:
        _JP2_Intersect(comp->tcx0 - out->origin_x[c], comp->output_width, region, pOffset, pCount);
        break;
    case _JP2_Mode::Down:
        // With residual scaling, groups of samples are gathered from the start of the row, so the
        // full decoded width has to be converted.
        if (comp->residual_scale > 1) {
            *pOffset = 0;
            *pCount = comp->output_width;
        } else {
            _JP2_Intersect(JP2_Ceil_Div(comp->tcx0, h->scale->down) - out->origin_x[c], comp->scaled_width, region,
                           pOffset, pCount);
        }
        break;
    case _JP2_Mode::Up: {
        uint64_t const u = h->scale->up;
        uint64_t offset = 0, g = 0;
        _JP2_Intersect(u * comp->tcx0 - out->origin_x[c], comp->scaled_width, region, &offset, &g);
        if (g == 0) {
            *pOffset = 0;
            *pCount = 0;
            break;
        }
        uint64_t const W = comp->output_width;
        // Turns output columns back into decoded samples and adds up to u more on the right for
        // the interpolation. With u = 4, offset 10, g = 8 and W = 100 this gives offset 2 and
        // count 2 + 4 = 6; without the margin, sample 4, needed for output columns 16 and 17,
        // would be missed.
        offset /= u;
        uint64_t count = g / u;
        uint64_t const rest = W > offset + count ? W - offset - count : 0;
        count += u < rest ? u : rest;
        *pOffset = offset < W ? offset : W;
        *pCount = *pOffset + count <= W ? count : W - *pOffset;
        break;
    }
    }
}

// Casts into the start of the shared output buffer, overwriting the previous run, so each run has
// to be delivered before the next cast.
int64_t _JP2_Format_Cast_Long(JP2_Decomp_Handle* h, int32_t const* row, uint64_t count, uint64_t c)
{
    JP2_Image const* pImage = h->image;
    JP2_Output_State const* out = h->format;
    uint64_t const B = _JP2_Bits(pImage, c);
    bool const swap = out->requested_byte_order != out->native_byte_order;
    bool const scaled = _JP2_Mode_Of(h) != _JP2_Mode::Native;
    _JP2_Range range = _JP2_Range_Of(pImage, c);
    // Expanded one-bit samples already hold 0 or 255; without the wider limit the clip below would
    // turn 255 into 1.
    if (_JP2_Expands(h, c))
        range.hi = 255;
    bool const wide_unsigned = B == 32 && !_JP2_Signed(pImage, c);
    unsigned char* dst = out->output_buffer;
    for (uint64_t i = 0; i < count; ++i) {
        // Undoes the bit-pattern storage of 32-bit unsigned samples: a stored -1 is read as
        // 4294967295.
        int64_t v = wide_unsigned ? int64_t(uint32_t(row[i])) : int64_t(row[i]);
        // Scaled values are clipped again to the component's range; native rows were already
        // clipped during the level shift.
        if (scaled)
            v = range.Clip(v);
        if (B <= 8) {
            dst[i] = static_cast<unsigned char>(v);
        } else if (B <= 16) {
            auto w = static_cast<uint16_t>(v);
            if (swap)
                w = static_cast<uint16_t>(w >> 8 | w << 8);
            std::memcpy(dst + 2 * i, &w, 2);
        } else if (B <= 32) {
            if (swap) {
                auto const low = static_cast<uint32_t>(v);
                uint32_t const reversed = __builtin_bswap32(low);
                v = int64_t((uint64_t(v) & 0xFFFFFFFF00000000u) | reversed);
            }
            std::memcpy(dst + 8 * i, &v, 8);
        } else {
            // Components above 32 bits are not carried by the 32-bit paths.
            std::memset(dst + 8 * i, 0, 8);
        }
    }
    return 0;
}

// Takes positions relative to the output origin and passes the callback positions relative to the
// region's corner. A run entirely outside the region returns 0 without a callback, even when no
// callback is set.
int64_t JP2_Clip_and_Write_Decomp_Array(JP2_Decomp_Handle* h, unsigned char const* samples, uint64_t count,
                                        uint64_t row, uint64_t column, uint64_t c)
{
    uint64_t const* region = h->format->region + 4 * c;
    if (row < region[2] || row >= region[3] || column >= region[1] || column + count <= region[0])
        return 0;
    if (!h->output_callback)
        return JP2_Error_Invalid_Pointer;
    uint64_t const size = JP2_Format_Sample_Size(_JP2_Bits(h->image, c));
    // For region columns 10 to 20, a run of 8 samples at column 6 loses its first 4 and is
    // reported as 4 samples at column 0. The test above guarantees the run reaches past region[0],
    // so count stays positive.
    if (column < region[0]) {
        samples += (region[0] - column) * size;
        count -= region[0] - column;
        column = region[0];
    }
    if (column + count > region[1])
        count = region[1] - column;
    ++h->runs_delivered;
    // The component index comes from the handle, not from c, so the caller must set the output
    // position before a row is delivered. The callback's result is returned as the result of this
    // row.
    return h->output_callback(samples, static_cast<int16_t>(JP2_Decomp_Get_Output_Component_Index(h)), row - region[2],
                              column - region[0], count, h->output_parameter);
}

// Handles one row of component c. The cancel callback is asked before any decoding, so a cancelled
// call leaves the wavelet state and line counters untouched.
int64_t JP2_Format_Decomp(JP2_Wavelet_Decomp* pWavelet, JP2_Decomp_Handle* h, uint64_t tile, uint64_t c,
                          uint64_t output_index)
{
    if (h->cancel_callback && h->cancel_callback(h->cancel_parameter) != 0)
        return JP2_Error_Decompression_Cancelled;
    JP2_Tile* pTile = &h->image->tiles[tile];
    JP2_Component* comp = &pTile->components[c];
    void* row = nullptr;
    int64_t result = JP2_Wavelet_Decomp_Next_Line(pWavelet, &row);
    if (result != 0)
        return result;
    if (pTile->mct_active && c <= 2) {
        // Only the pointer is kept, so the row's storage must stay valid until the last of the
        // three components arrives.
        pTile->mct_rows[c] = row;
        if (output_index != pTile->mct_last_output)
            return 0;
        JP2_Component* comps = pTile->components;
        // A missing row or one outside the region skips both transform and delivery for all three.
        // Component 0 decides for the group, which relies on the three sharing the same
        // dimensions.
        bool const deliver = pTile->mct_rows[0] && pTile->mct_rows[1] && pTile->mct_rows[2] &&
                             !_JP2_Outside_Region(h, &comps[0], 0);
        if (deliver) {
            uint64_t o = 0, n = 0;
            // Only the samples that will be converted are transformed, using component 0's range
            // for all three rows.
            _JP2_Format_Decomp_Get_Decode_Offset_and_Num(h, &comps[0], 0, &o, &n);
            if (o + n > comps[0].output_width)
                return JP2_Error_Fatal;
            _JP2_Colour_Transform(&comps[0], pTile->mct_rows[0], pTile->mct_rows[1], pTile->mct_rows[2], o, n);
        }
        // The three rows go out in the order of their output positions.
        uint16_t const current = JP2_Decomp_Get_Output_Component_Index(h);
        uint64_t const* order = h->format->order;
        for (uint64_t j = 0; j < h->image->Csiz && result == 0; ++j) {
            uint64_t const k = order[j];
            if (k > 2)
                continue;
            if (!deliver) {
                // Undelivered rows still count; otherwise later rows of this component would land
                // too high.
                ++comps[k].line_counter;
                continue;
            }
            JP2_Decomp_Set_Output_Component_Index(h, static_cast<uint16_t>(j));
            result = _JP2_Format_Decomp_Single_Line(h, &comps[k], k, pTile->mct_rows[k]);
        }
        // Restores the caller's output index and clears the pointers, so that the next group
        // cannot be transformed with rows left from this one.
        JP2_Decomp_Set_Output_Component_Index(h, current);
        pTile->mct_rows[0] = pTile->mct_rows[1] = pTile->mct_rows[2] = nullptr;
        return result;
    }
    // A null row yields no output but still takes up a line.
    if (!row || _JP2_Outside_Region(h, comp, c)) {
        ++comp->line_counter;
        return 0;
    }
    return _JP2_Format_Decomp_Single_Line(h, comp, c, row);
}

// Clears the flag only once JP2_Image_Decomp_End_Strips has succeeded; on failure the setting is
// unchanged. JP2_Format_Decomp_Get_Main_Requirements reads the flag, so clearing it beforehand
// also lifts the checks on the first three components.
int64_t JP2_Decompress_No_Colour_Transform(JP2_Decomp_Handle* pHandle)
{
    if (!pHandle || pHandle->magic != JP2_Decomp_Magic)
        return JP2_Error_Invalid_Handle;
    if (int64_t const result = JP2_Image_Decomp_End_Strips(pHandle); result != 0)
        return result;
    pHandle->format->colour_transform = 0;
    return 0;
}

int64_t JP2_Format_Decomp_Get_Initial_Requirements(uint64_t* pSize, uint64_t components)
{
    uint64_t size = sizeof(JP2_Output_State);
    JP2_Memory_Align_Integer(&size);
    // Nine tables of one value per component, the regions (four values) and the row pointers.
    *pSize = size + 14 * 8 * components;
    return 0;
}

// Lays the state and its tables out in one caller-supplied block, which must hold the size given
// by JP2_Format_Decomp_Get_Initial_Requirements for the same component count. The block is
// cleared, so settings can be made only afterwards.
int64_t JP2_Format_Decomp_Set_Initial_Memory(JP2_Decomp_Handle* pHandle, void* pBlock, uint64_t* pUsed,
                                             uint64_t components)
{
    auto* out = static_cast<JP2_Output_State*>(pBlock);
    std::memset(out, 0, sizeof(JP2_Output_State));
    uint64_t size = sizeof(JP2_Output_State);
    JP2_Memory_Align_Integer(&size);
    auto* table = reinterpret_cast<uint64_t*>(static_cast<unsigned char*>(pBlock) + size);
    std::memset(table, 0, 14 * 8 * components);
    // The tables are carved off consecutively: nine of one value per component, then four region
    // values each, then one row pointer each, 14 values in all. For 3 components that is 336 bytes
    // after the aligned state.
    uint64_t** tables[] = {&out->origin_x, &out->origin_y, &out->comp_x0, &out->comp_y0, &out->comp_width,
                           &out->comp_height, &out->out_width, &out->out_height, &out->order};
    for (uint64_t** t : tables) {
        *t = table;
        table += components;
    }
    out->region = table;
    table += 4 * components;
    out->scale_rows = reinterpret_cast<int32_t**>(table);
    out->components = components;
    // Output order starts as the identity; entry j names the component delivered at position j.
    for (uint64_t c = 0; c < components; ++c)
        out->order[c] = c;
    pHandle->format = out;
    *pUsed = size + 14 * 8 * components;
    return 0;
}

// Checks the image geometry and sizes the conversion row. It also resets the requested byte order
// to the native one, so a different order has to be set after this call.
int64_t JP2_Format_Decomp_Get_Main_Requirements(JP2_Decomp_Handle* pHandle, uint64_t* pSize)
{
    JP2_Image const* pImage = pHandle->image;
    JP2_Output_State* out = pHandle->format;
    out->native_byte_order = static_cast<uint64_t>(JP2_Common_Get_Native_Byte_Order());
    out->requested_byte_order = out->native_byte_order;
    // The transform combines three samples at the same position, so the first three components
    // must agree in depth, sign and subsampling.
    if (out->colour_transform) {
        if (pImage->Csiz < 3)
            return JP2_Error_Invalid_Number_Of_Components;
        if (pImage->precision[0] != pImage->precision[1] || pImage->precision[0] != pImage->precision[2])
            return JP2_Error_Invalid_Bits_Per_Sample;
        if (pImage->XRsiz[0] != pImage->XRsiz[1] || pImage->XRsiz[0] != pImage->XRsiz[2] ||
            pImage->YRsiz[0] != pImage->YRsiz[1] || pImage->YRsiz[0] != pImage->YRsiz[2])
            return JP2_Error_Invalid_Component_Dimensions;
    }
    // The image origin must lie inside the first tile; this also keeps the first column's width
    // below from wrapping around.
    if (pImage->XOsiz < pImage->XTOsiz || pImage->YOsiz < pImage->YTOsiz ||
        pImage->XOsiz >= pImage->XTOsiz + pImage->XTsiz || pImage->YOsiz >= pImage->YTOsiz + pImage->YTsiz)
        return JP2_Error_Invalid_Tile_Arrangement;
    // The rows are as wide as the widest tile actually on the grid.
    uint64_t widest = 0;
    for (uint64_t p = 0; p < pImage->tiles_across; ++p) {
        uint64_t const x0 = pImage->XTOsiz + p * pImage->XTsiz;
        uint64_t const tx0 = x0 > pImage->XOsiz ? x0 : pImage->XOsiz;
        uint64_t const x1 = x0 + pImage->XTsiz;
        uint64_t const tx1 = x1 < pImage->Xsiz ? x1 : pImage->Xsiz;
        // With XTOsiz = 0, XTsiz = 100, XOsiz = 10 and Xsiz = 250, the three tiles are 90, 100 and
        // 50 wide, so widest is 100.
        widest = tx1 - tx0 > widest ? tx1 - tx0 : widest;
    }
    out->max_tile_width = widest;
    uint64_t row = 0;
    // Four bytes for each 32-bit sample plus three spare samples: a width of 100 needs 412 bytes
    // before alignment.
    if (__builtin_mul_overflow(widest + 3, 4, &row))
        return JP2_Error_Invalid_Tile_Arrangement;
    JP2_Memory_Align_Integer(&row);
    *pSize = row;
    return 0;
}

// Relies on max_tile_width from JP2_Format_Decomp_Get_Main_Requirements and repeats its size
// calculation without the overflow test, so that call must have succeeded first. The capacity set
// here is the limit _JP2_Format_Decomp_Single_Line checks for each row.
int64_t JP2_Format_Decomp_Set_Main_Memory(JP2_Decomp_Handle* pHandle, void* pBlock, uint64_t* pUsed)
{
    JP2_Output_State* out = pHandle->format;
    out->conversion_row = static_cast<int32_t*>(pBlock);
    out->row_capacity = out->max_tile_width + 3;
    uint64_t row = (out->max_tile_width + 3) * 4;
    JP2_Memory_Align_Integer(&row);
    *pUsed = row;
    return 0;
}
