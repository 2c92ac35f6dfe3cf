/*
 * Chooses the quantiser of each band in a tile and the weight its errors carry. For each
 * component, resolution and band, JP2_Quant_Comp_Init fetches the gain, norm and visual weight,
 * then derives an exponent and mantissa in one of three ways set by quant_style. The pair goes
 * into the component's arrays, while the step, bit-plane count and distortion weight go into the
 * band of each precinct. Components, resolutions and precincts must therefore exist, with
 * transform, NL, guard_bits and quant_style set, before it runs.
 */
#include "jpeg2000/coding/jp2c_quant.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"

#include <cmath>

namespace {

// Lengths of the columns of the inverse component transform, that is, how far an error in one
// component spreads over the three colours. The first is √3 = 1.7321; for the second reversible
// one, (−1/4, −1/4, 3/4) gives 0.8292.
float const pfJP2_9_7_Relative_Gain[3] = {1.7321f, 1.8051f, 1.5734f};
float const pfJP2_5_3_Relative_Gain[3] = {1.7321f, 0.8292f, 0.8292f};

// The norms by decomposition depth 0 to 10; deeper ones double.
float const kNorm97LL[11] = {1.0f, 1.965907f, 4.12241f, 8.416744f, 16.93557f, 33.92492f,
                             67.87716f, 135.768f, 271.5429f, 543.0892f, 1086.18f};
float const kNorm97HL[11] = {2.022573f, 3.993625f, 8.366735f, 17.06823f, 34.33345f, 68.77039f,
                             137.5933f, 275.213f, 550.4391f, 1100.885f, 2201.773f};
float const kNorm97HH[11] = {2.080872f, 3.868863f, 8.317023f, 17.20193f, 34.7469f, 69.67539f,
                             139.4431f, 278.9326f, 557.8885f, 1115.789f, 2231.583f};
float const kNorm53LL[11] = {1.0f, 1.5f, 2.75f, 5.375f, 10.6875f, 21.34375f,
                             42.67188f, 85.33594f, 170.668f, 341.334f, 682.667f};
float const kNorm53HL[11] = {1.038328f, 1.592217f, 2.91966f, 5.702783f, 11.33671f, 22.63892f,
                             45.26059f, 90.51255f, 181.0208f, 362.0394f, 724.0777f};
float const kNorm53HH[11] = {0.71875f, 0.921875f, 1.585937f, 3.042969f, 6.021484f, 12.01074f,
                             24.00537f, 48.00269f, 96.00134f, 192.0007f, 384.0003f};

float _JP2_Norm(float const (&table)[11], uint64_t d)
{
    if (d <= 10)
        return table[d];
    // Depth 12 gives table[10] × 4, so no depth reads past the table.
    return std::ldexp(table[10], static_cast<int>(d - 10));
}

// Visual weights: row 0 for HL and LH, row 1 for HH; columns for the five finest
// resolutions, the finest last.
struct _JP2_Visual_Table {
    float rows[2][5];
};

// A weight of 0 makes the distortion weight of the band 0 as well.
_JP2_Visual_Table const kVisualY[5] = {
    {{{1, 1, 1, 0.998276f, 0.756353f}, {1, 1, 1, 0.996555f, 0.573057f}}},
    {{{1, 1, 1, 0.861593f, 0.307191f}, {1, 1, 1, 0.742342f, 0.10892f}}},
    {{{1, 1, 0.921045f, 0.410628f, 0.038487f}, {1, 1, 0.848324f, 0.18276f, 0.003075f}}},
    {{{1, 0.951229f, 0.501542f, 0.070128f, 0.000043f}, {1, 0.900781f, 0.237027f, 0.008359f, 0}}},
    {{{0.970446f, 0.55429f, 0.094663f, 0.000143f, 0}, {0.928214f, 0.269933f, 0.013781f, 0.000001f, 0}}},
};
_JP2_Visual_Table const kVisualCb[5] = {
    {{{0.883196f, 0.793487f, 0.650482f, 0.450739f, 0.230503f}, {0.833582f, 0.712295f, 0.5317f, 0.309177f, 0.113786f}}},
    {{{0.818766f, 0.689404f, 0.501652f, 0.280068f, 0.097816f}, {0.745875f, 0.57922f, 0.362279f, 0.15229f, 0.031179f}}},
    {{{0.717086f, 0.539437f, 0.319773f, 0.124021f, 0.023308f}, {0.613777f, 0.403353f, 0.185609f, 0.044771f, 0.003413f}}},
    {{{0.567095f, 0.346406f, 0.144092f, 0.031463f, 0.000749f}, {0.432599f, 0.211377f, 0.05741f, 0.005092f, 0.000018f}}},
    {{{0.371523f, 0.159246f, 0.037293f, 0.001064f, 0.000001f}, {0.228982f, 0.066701f, 0.006873f, 0.000032f, 0}}},
};
_JP2_Visual_Table const kVisualCr[5] = {
    {{{0.910877f, 0.841032f, 0.725657f, 0.552901f, 0.336166f}, {0.872378f, 0.77618f, 0.625103f, 0.418938f, 0.200507f}}},
    {{{0.860885f, 0.757626f, 0.598537f, 0.388492f, 0.177435f}, {0.803172f, 0.665591f, 0.470893f, 0.248566f, 0.07713f}}},
    {{{0.780091f, 0.631632f, 0.428659f, 0.211871f, 0.060277f}, {0.695128f, 0.509729f, 0.287593f, 0.100658f, 0.014977f}}},
    {{{0.657409f, 0.45974f, 0.24371f, 0.077397f, 0.004577f}, {0.535863f, 0.317839f, 0.12051f, 0.020833f, 0.000306f}}},
    {{{0.483312f, 0.264008f, 0.090826f, 0.006178f, 0.000026f}, {0.337494f, 0.135874f, 0.025959f, 0.000456f, 0}}},
};
_JP2_Visual_Table const kVisualGrey[5] = {
    {{{1, 1, 1, 1, 0.560805f}, {1, 1, 1, 0.727172f, 0.284173f}}},
    {{{1, 1, 1, 0.560841f, 0.178494f}, {1, 1, 0.727293f, 0.284193f, 0.043631f}}},
    {{{1, 1, 0.564344f, 0.179609f, 0.014774f}, {1, 0.731668f, 0.285968f, 0.043903f, 0.000573f}}},
    {{{1, 0.575745f, 0.183237f, 0.015072f, 0.000033f}, {0.746449f, 0.291745f, 0.04479f, 0.000585f, 0}}},
    {{{0.593279f, 0.188818f, 0.015531f, 0.000034f, 0}, {0.30063f, 0.046154f, 0.000602f, 0, 0}}},
};

// x brought into [1, 2) as 2^-e × (1 + μ / 2048).
void _JP2_Normalise(float x, int64_t* pExponent, int64_t* pMantissa)
{
    int64_t e = 0;
    // Zero, negative and infinite values would keep one of the loops below running for ever, and
    // NaN has no valid integer form.
    if (!(x > 0) || !std::isfinite(x)) {
        *pExponent = 0;
        *pMantissa = 0;
        return;
    }
    while (x >= 2) {
        x /= 2;
        --e;
    }
    while (x < 1) {
        x *= 2;
        ++e;
    }
    auto mu = static_cast<int64_t>(std::floor((double(x) - 1.0) * 2048.0 + 0.5));
    // Rounding can reach 2048, which is outside the mantissa's 0 to 2047, so it becomes the next
    // power of two: 1.9999 gives e = −1, μ = 0. In the usual case 0.3 becomes 1.2 × 2^-2, so e = 2
    // and μ = 410.
    if (mu == 2048) {
        mu = 0;
        --e;
    }
    *pExponent = e;
    *pMantissa = mu;
}

// (1 + μ 2^-11) 2^(s − ε), s by the band: the decoder's step times 2^32.
float _JP2_Quantiser_Factor(int64_t exponent, int64_t mantissa, uint64_t guard_bits, uint64_t r, uint64_t k)
{
    // The base rises by one for HL and LH and by two for HH, the log2 gains of these bands. With r
    // = 0, 2 guard bits, exponent 8 and mantissa 1024, s is 30 and the result 1.5 × 2^22. At most
    // one of the two loops runs.
    int64_t const s = (r == 0 ? 32 : k == 2 ? 34 : 33) - static_cast<int64_t>(guard_bits);
    float x = 1.0f + static_cast<float>(mantissa) / 2048.0f;
    for (int64_t i = 0; i < s - exponent; ++i)
        x *= 2;
    for (int64_t i = 0; i < exponent - s; ++i)
        x /= 2;
    return x;
}

template <class Visit>
void _JP2_For_Each_Band(JP2_Resolution* res, uint64_t k, Visit visit)
{
    if (!res->precincts)
        return;
    // Each precinct holds its own band records, so a value for the band has to be set in all of
    // them.
    for (uint64_t p = 0; p < res->precincts_across * res->precincts_down; ++p)
        if (res->precincts[p].bands)
            visit(&res->precincts[p].bands[k]);
}

} // namespace

void _JP2_Quant_Comp_Get_Gain_and_Norms(bool mct, JP2_Component const* pComponents, uint64_t c, uint64_t r,
                                        uint64_t k, float* pGain, float* pNorm, float* pWeighted)
{
    JP2_Component const* comp = &pComponents[c];
    bool const reversible = comp->transform == 1;
    uint64_t const NL = comp->NL;
    // The irreversible gain exceeds 1 only by a multiple of 2^-22, too little to change the
    // exponent found from it, because that search stops at 1.1 and not at 1.
    if (reversible)
        *pGain = r == 0 ? 1.0f : k == 2 ? 4.0f : 2.0f;
    else
        *pGain = static_cast<float>(1.0 + double(r == 0 ? NL : NL + 1 - r) * std::ldexp(1.0, -22));
    // The LL band has been through all NL levels, but the finest bands, at r = NL, use entry 0.
    // With NL = 5, r = 1 reads entry 4. LH shares the HL table.
    if (r == 0)
        *pNorm = _JP2_Norm(reversible ? kNorm53LL : kNorm97LL, NL);
    else if (k == 2)
        *pNorm = _JP2_Norm(reversible ? kNorm53HH : kNorm97HH, NL - r);
    else
        *pNorm = _JP2_Norm(reversible ? kNorm53HL : kNorm97HL, NL - r);
    *pWeighted = *pNorm;
    // The component transform covers only the first three components; pNorm stays without its
    // gain, so that the caller can choose between the two.
    if (mct && c <= 2)
        *pWeighted = *pNorm * (reversible ? pfJP2_5_3_Relative_Gain[c] : pfJP2_9_7_Relative_Gain[c]);
}

float JP2_Quant_Visual_Weight(uint64_t mode, bool mct, uint64_t c, uint64_t NL, uint64_t r, uint64_t k)
{
    uint64_t distance = 0;
    bool inverse = false;
    switch (mode) {
    case 1: case 2: case 3: case 4: case 5: distance = mode - 1; break;
    case 8: distance = 0; inverse = true; break;
    case 9: distance = 1; inverse = true; break;
    default: return 1.0f;
    }
    if (r == 0)
        return 1.0f;
    // Above five levels only the five finest resolutions have a column: with NL = 7, r = 7 gives
    // 5, r = 3 gives 1, and r = 2 falls to 0 and gets weight 1. Up to five levels, r itself is the
    // column.
    int64_t const v = NL <= 5 ? static_cast<int64_t>(r) : static_cast<int64_t>(r) - static_cast<int64_t>(NL) + 5;
    if (v < 1)
        return 1.0f;
    _JP2_Visual_Table const* table = &kVisualGrey[distance];
    if (mct && c <= 2)
        table = c == 0 ? &kVisualY[distance] : c == 1 ? &kVisualCb[distance] : &kVisualCr[distance];
    float const* row = table->rows[k == 2 ? 1 : 0];
    // The inverse tables hold each row in reverse order.
    return inverse ? row[5 - v] : row[v - 1];
}

void JP2_Quant_Comp_Init(JP2_Image* pImage, uint64_t tile, JP2_Quant_Settings const* pSettings, float base_step)
{
    JP2_Tile* pTile = &pImage->tiles[tile];
    JP2_Component* comps = pTile->components;
    bool const mct = pTile->mct != 0;
    uint64_t const mode = pImage->visual_weighting;
    bool const restrained = pImage->restrained_rate != 0;
    bool const roi = pImage->roi_count != 0;
    // The bytes of the tile's samples, for the target-size heuristics.
    uint64_t S = 0;
    // S stays 0 unless a target size is in force, and later tests use it as that flag; a non-zero
    // S therefore also means that target_size can be divided by. A 1024 × 768 component of 8 bits
    // adds 786432.
    if (pSettings->rate_mode == 2 && pSettings->target_size != 0)
        for (uint64_t c = 0; c < pImage->Csiz; ++c) {
            int64_t const p = pImage->precision[c];
            S += (comps[c].width * comps[c].height * static_cast<uint64_t>(p < 0 ? -p : p)) >> 3;
        }
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component* comp = &comps[c];
        int64_t const depth = pImage->precision[c];
        uint64_t const B = static_cast<uint64_t>(depth < 0 ? -depth : depth);
        uint64_t const G = comp->guard_bits;
        uint64_t const NL = comp->NL;
        // A shift by 64 or more is undefined for a 64-bit value, hence the 0.
        comp->range = B < 64 ? uint64_t(1) << B : 0;
        float const two_B = std::ldexp(1.0f, static_cast<int>(B));
        uint64_t i = 0;
        for (uint64_t r = 0; r <= NL; ++r) {
            JP2_Resolution* res = &comp->resolutions[r];
            uint64_t const bands = r == 0 ? 1 : 3;
            int64_t derived_e = 0, derived_mu = 0;
            if (comp->quant_style == 1) {
                float x = base_step;
                if (B > 7)
                    x /= two_B;
                _JP2_Normalise(x, &derived_e, &derived_mu);
            }
            for (uint64_t k = 0; k < bands; ++k) {
                float gain = 0, norm = 0, weighted = 0;
                _JP2_Quant_Comp_Get_Gain_and_Norms(mct, comps, c, r, k, &gain, &norm, &weighted);
                float const visual = JP2_Quant_Visual_Weight(mode, mct, c, NL, r, k);
                int64_t e = 0, mu = 0;
                float step = 1.0f;
                float relative = 0;
                float weight_norm = weighted;
                if (comp->quant_style == 0) {
                    // For the reversible transform this comes to the bit depth plus the log2 gain:
                    // at 8 bits, 8 for LL, 9 for HL and LH, and 10 for HH. The step stays 1 and
                    // the mantissa 0.
                    float x = gain * two_B;
                    while (x < 1) {
                        x *= 2;
                        --e;
                    }
                    while (x > 1.1f) {
                        x /= 2;
                        ++e;
                    }
                    relative = 1.0f / two_B;
                } else if (comp->quant_style == 1) {
                    // The exponent falls by one with each finer resolution after the first: with
                    // derived_e = 3 and NL = 5, r = 0 and r = 1 get 8, r = 2 gets 7 and r = 5 gets
                    // 4. This is the rule by which a decoder rebuilds all of them from the LL
                    // value.
                    e = derived_e + static_cast<int64_t>(NL) - (r == 0 ? 0 : static_cast<int64_t>(r) - 1);
                    mu = derived_mu;
                    step = _JP2_Quantiser_Factor(e, mu, G, r, k);
                    relative = (1.0f + static_cast<float>(mu) / 2048.0f) * std::ldexp(1.0f, static_cast<int>(-e));
                } else {
                    // Depths below 8 are scaled as if they were 8, by 1/256.
                    float const x = B > 7 ? base_step / two_B : base_step * std::ldexp(1.0f, -8);
                    float H = 1.0f;
                    if (S != 0 && !roi) {
                        // J is the compression ratio asked for, and H coarsens the step to suit
                        // it. Without the restrained rate, J = 20 gives H = 11 in the two finest
                        // resolutions and 1 in the coarser ones; the lowest resolution always
                        // keeps 1.
                        float const J = static_cast<float>(S) / static_cast<float>(pSettings->target_size);
                        bool computed = false;
                        if (restrained) {
                            if ((r == NL || r + 1 == NL) && J > 10) {
                                H = 0.05f * J;
                                computed = true;
                            }
                        } else if (r == NL || r + 1 == NL) {
                            H = J < 10 ? 0.367f * J + 0.5f : 0.55f * J;
                            computed = true;
                        } else if (r != 0) {
                            H = 0.05f * J;
                            computed = true;
                        }
                        if (computed) {
                            if (mode == 8 || mode == 9)
                                H /= 2;
                            // The limits come after the halving, so a target size never makes the
                            // step finer than the base one.
                            if (H < 1)
                                H = 1;
                            if (restrained && H > 32)
                                H = 32;
                        }
                    } else if (S == 0 && pSettings->quality != 0 && !roi && r != 0) {
                        // A lower quality gives a larger J and a coarser step: 100 gives about
                        // 0.26, and 20 gives 15.5. Quality 0 turns this off, as does any region of
                        // interest.
                        float const J = 500.0f / static_cast<float>(pSettings->quality + 5) - 4.5f;
                        uint64_t const code = pSettings->colour_space;
                        if (c <= 2) {
                            if (mct || code == 30)
                                H = 3 * J + 5;
                            else if (code == 40 || code == 50 || code == 60)
                                H = 2.5f * J + 2;
                            else
                                H = 2 * J + 1;
                        } else {
                            H = c == 3 && code == 50 ? 2.5f * J + 2 : 2 * J + 1;
                        }
                        // The factor is 1 at 9 bits and 16 at 12.
                        if (B > 8)
                            H *= static_cast<float>((B - 8) * (B - 8));
                    }
                    // With a target size the component transform's gain is left out of the step,
                    // though it still counts in the distortion weight below.
                    if (S != 0)
                        weight_norm = norm;
                    // Dividing by the norm gives bands whose errors spread further a finer step.
                    // At 8 bits, with base_step 1, H = 1 and the finest 9/7 HL norm 2.022573, this
                    // is 0.0019313, stored as e = 10 and μ = 2002.
                    relative = H * x / weight_norm;
                    _JP2_Normalise(relative, &e, &mu);
                    step = _JP2_Quantiser_Factor(e, mu, G, r, k);
                }
                // Bands are numbered through the whole component, LL first and then three for each
                // resolution, so r = 2, k = 1 is entry 5. The arrays need 3 × NL + 1 entries.
                comp->exponents[i + k] = e;
                comp->mantissas[i + k] = mu;
                // Squared because distortion is a squared error: a step twice as large weighs four
                // times as much. The visual weight is applied once, outside the square.
                float weight = relative * weighted;
                weight = weight * weight * 500000.0f * visual;
                _JP2_For_Each_Band(res, k, [&](JP2_Band* band) {
                    // An exponent of 8 with 2 guard bits allows 9 bit-planes.
                    band->bit_planes = e + static_cast<int64_t>(G) - 1;
                    band->step = step;
                    band->distortion_weight = weight;
                });
            }
            i += bands;
        }
    }
}
