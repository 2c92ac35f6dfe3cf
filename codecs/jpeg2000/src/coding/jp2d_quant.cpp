#include "jpeg2000/coding/jp2d_quant.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"

#include <cstring>

namespace {

uint64_t _JP2_Subband_Index(uint64_t resolution, uint64_t band)
{
    return resolution == 0 ? 0 : 3 * (resolution - 1) + 1 + band;
}

// The exponent of a band; the derived style scales the LL exponent by the resolution.
int64_t _JP2_Band_Exponent(JP2_Component const* pComponent, uint64_t resolution, uint64_t band)
{
    if (pComponent->quant_style == 1 && resolution >= 1)
        return pComponent->exponents[0] - static_cast<int64_t>(resolution) + 1;
    return pComponent->exponents[_JP2_Subband_Index(resolution, band)];
}

} // namespace

int64_t JP2_Dequant_Band_Bit_Planes(JP2_Component const* pComponent, uint64_t resolution, uint64_t band)
{
    return _JP2_Band_Exponent(pComponent, resolution, band) + pComponent->guard_bits - 1;
}

int64_t JP2_Dequant_Calculate_Step_Sizes(JP2_Image* pImage, uint64_t tile)
{
    JP2_Tile* pTile = &pImage->tiles[tile];
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component* comp = &pTile->components[c];
        if (!comp->resolutions)
            continue;
        for (uint64_t r = 0; r <= comp->NL; ++r) {
            JP2_Resolution* res = &comp->resolutions[r];
            for (uint64_t k = 0; k < res->number_of_bands; ++k) {
                uint64_t const i = _JP2_Subband_Index(r, k);
                if (comp->quant_style == 1 && r >= 1) {
                    comp->exponents[i] = static_cast<int16_t>(comp->exponents[0] - static_cast<int64_t>(r) + 1);
                    comp->mantissas[i] = comp->mantissas[0];
                }
                float step = 1.0f;
                int64_t fixed = int64_t(1) << 26;
                int64_t planes = 0;
                if (comp->quant_style == 0) {
                    planes = comp->exponents[i] + comp->guard_bits - 1;
                } else {
                    int64_t const n = comp->exponents[i] + comp->guard_bits;
                    double x = 1.0 + static_cast<double>(comp->mantissas[i]) / 2048.0;
                    for (int64_t j = 0; j < n; ++j)
                        x /= 2;
                    for (int64_t j = n; j < 0; ++j)
                        x *= 2;
                    if (r >= 1)
                        x *= k == 2 ? 4 : 2;
                    step = static_cast<float>(x);
                    fixed = static_cast<int64_t>(x * 67108864.0);
                    planes = n - 1;
                }
                if (!res->precincts)
                    continue;
                for (uint64_t p = 0; p < res->precincts_across * res->precincts_down; ++p) {
                    JP2_Band* band = &res->precincts[p].bands[k];
                    band->bit_planes = planes;
                    band->step = step;
                    band->fixed_step = fixed;
                }
            }
        }
    }
    return 0;
}

int64_t JP2_Dequant_Block(JP2_Band const* pBand, uint64_t width, uint64_t height, void* block, bool quantised,
                          uint64_t roi_shift, bool fixed_point)
{
    // Coefficient words sit 8 bytes apart within a column of four, 32 bytes a column,
    // width + 2 columns a stripe, after one border stripe and one border column.
    auto* base = static_cast<unsigned char*>(block);
    uint64_t const stride = (width + 2) * 32;
    uint32_t const f = static_cast<uint32_t>(pBand->scaled_fixed_step);
    float const u = pBand->scaled_step * 65536.0f * 32768.0f;
    // A coefficient of the region of interest carries the shift above its planes: a
    // magnitude of 2^s or more (a word of 2^(s + 1) or more, the word holding twice the
    // magnitude) is shifted down. No word reaches that for a shift beyond the word.
    uint64_t const roi_limit = roi_shift == 0 || roi_shift > 30 ? 0 : uint64_t(1) << (roi_shift + 1);
    for (uint64_t y = 0; y < height; ++y) {
        unsigned char* row = base + stride * (y / 4 + 1) + 32 + 8 * (y % 4);
        for (uint64_t x = 0; x < width; ++x) {
            unsigned char* cell = row + 32 * x;
            uint32_t w;
            std::memcpy(&w, cell, 4);
            uint32_t m = w & 0x7FFFFFFFu;
            bool const negative = w >> 31;
            if (roi_limit != 0 && m >= roi_limit)
                m >>= roi_shift;
            if (!quantised) {
                int32_t const v = static_cast<int32_t>((m >> 1) & 0x3FFFFFFFu);
                int32_t const out = negative ? -v : v;
                std::memcpy(cell, &out, 4);
            } else if (fixed_point) {
                // In 32-bit two's-complement arithmetic, as the 16-bit lines expect.
                uint32_t const signed_m = negative ? 0u - m : m;
                int32_t const out = static_cast<int32_t>(signed_m * f) >> 16;
                std::memcpy(cell, &out, 4);
            } else {
                float const out = static_cast<float>(negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m)) * u;
                std::memcpy(cell, &out, 4);
            }
        }
    }
    return 0;
}
