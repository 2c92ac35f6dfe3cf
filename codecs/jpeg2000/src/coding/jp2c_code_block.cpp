#include "jpeg2000/coding/jp2c_code_block.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_code_cb.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2c_mq_coder.h"
#include "jpeg2000/coding/jp2c_rate.h"
#include "jpeg2000/coding/jp2c_rate_dist.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kMagnitude = 0x7FFFFFFFu;

struct _JP2_Passes {
    uint32_t* s;
    uint16_t* st;
    uint64_t w, h;
    uint64_t row;          // words per stripe row: (w + 2) × 4
    uint8_t const* zc;
    int32_t const* sc;
    JP2_Coder* coder;
    bool causal;

    // Index of the neighbours above and below element e at row j of its stripe.
    int64_t Up(uint64_t j) const { return j > 0 ? -1 : -static_cast<int64_t>(row) + 3; }
    int64_t Down(uint64_t j) const { return j < 3 ? 1 : static_cast<int64_t>(row) - 3; }

    void Mark(uint64_t e, uint64_t j, bool negative)
    {
        uint16_t const vs = negative ? JP2_State_V_Negative : JP2_State_V_Positive;
        uint16_t const hs = negative ? JP2_State_H_Negative : JP2_State_H_Positive;
        st[e] |= JP2_State_Significant;
        st[e - 4] |= JP2_State_E | hs;
        st[e + 4] |= JP2_State_W | hs;
        if (!(causal && j == 0)) {
            uint64_t const n = e + Up(j);
            st[n] |= JP2_State_S | vs;
            st[n - 4] |= JP2_State_SE;
            st[n + 4] |= JP2_State_SW;
        }
        uint64_t const d = e + Down(j);
        st[d] |= JP2_State_N | vs;
        st[d - 4] |= JP2_State_NE;
        st[d + 4] |= JP2_State_NW;
    }

    void Sign(uint64_t e, uint64_t j)
    {
        int32_t const word = sc[(st[e] >> JP2_State_Sign_Shift) & 15];
        int const context = word & 0x7FFFFFFF;
        int const x = static_cast<uint32_t>(word) >> 31;
        bool const negative = (s[e] & kSign) != 0;
        JP2_Coder_Encode(coder, context, (negative ? 1 : 0) ^ x);
        Mark(e, j, negative);
    }
};

uint64_t _JP2_Index7(uint32_t magnitude, uint64_t b)
{
    return (b >= 6 ? magnitude >> (b - 6) : magnitude << (6 - b)) & 127;
}

int64_t _JP2_Significance_Propagation(_JP2_Passes& p, uint64_t b, int64_t const* table)
{
    int64_t sum = 0;
    uint64_t const stripes = (p.h + 3) / 4;
    for (uint64_t k = 0; k < stripes; ++k) {
        for (uint64_t x = 0; x < p.w; ++x) {
            uint64_t const base = ((k + 1) * (p.w + 2) + x + 1) * 4;
            for (uint64_t j = 0; j < 4; ++j) {
                uint64_t const e = base + j;
                uint16_t const state = p.st[e];
                if (state & (JP2_State_Significant | JP2_State_Outside))
                    continue;
                if (!(state & JP2_State_Neighbours))
                    continue;
                uint32_t const m = p.s[e] & kMagnitude;
                int const bit = (m >> b) & 1;
                JP2_Coder_Encode(p.coder, p.zc[state & 0xFF], bit);
                p.st[e] |= JP2_State_Visited;
                if (bit) {
                    p.Sign(e, j);
                    sum += table[_JP2_Index7(m, b)];
                }
            }
        }
    }
    return sum;
}

int64_t _JP2_RefinementDistortion(_JP2_Passes& p, uint64_t b, uint32_t mask, int64_t const* table, bool roi)
{
    int64_t sum = 0;
    uint64_t const stripes = (p.h + 3) / 4;
    for (uint64_t k = 0; k < stripes; ++k) {
        for (uint64_t x = 0; x < p.w; ++x) {
            uint64_t const base = ((k + 1) * (p.w + 2) + x + 1) * 4;
            for (uint64_t j = 0; j < 4; ++j) {
                uint64_t const e = base + j;
                uint32_t const m = p.s[e] & kMagnitude;
                if (!(m & mask))
                    continue;
                int const bit = (m >> b) & 1;
                int context;
                if (b + 2 < 32 && (m >> (b + 2)) != 0)
                    context = 17;
                else
                    context = (p.st[e] & JP2_State_Neighbours) ? 16 : 15;
                JP2_Coder_Encode(p.coder, context, bit);
                if (!roi || bit)
                    sum += table[_JP2_Index7(m, b)];
            }
        }
    }
    return sum;
}

int64_t _JP2_Cleanup(_JP2_Passes& p, uint64_t b, int64_t const* table)
{
    int64_t sum = 0;
    uint64_t const stripes = (p.h + 3) / 4;
    for (uint64_t k = 0; k < stripes; ++k) {
        bool const full = 4 * k + 4 <= p.h;
        for (uint64_t x = 0; x < p.w; ++x) {
            uint64_t const base = ((k + 1) * (p.w + 2) + x + 1) * 4;
            uint64_t j = 0;
            if (full && !((p.st[base] | p.st[base + 1] | p.st[base + 2] | p.st[base + 3]) &
                          (JP2_State_Neighbours | JP2_State_Significant | JP2_State_Visited))) {
                uint64_t first = 4;
                for (uint64_t i = 0; i < 4; ++i)
                    if (((p.s[base + i] & kMagnitude) >> b) & 1) {
                        first = i;
                        break;
                    }
                JP2_Coder_Encode(p.coder, JP2_MQ_Context_Run_Length, first < 4);
                if (first == 4)
                    continue;
                JP2_Coder_Encode(p.coder, JP2_MQ_Context_Uniform, static_cast<int>(first >> 1));
                JP2_Coder_Encode(p.coder, JP2_MQ_Context_Uniform, static_cast<int>(first & 1));
                p.Sign(base + first, first);
                sum += table[_JP2_Index7(p.s[base + first] & kMagnitude, b)];
                j = first + 1;
            }
            for (; j < 4; ++j) {
                uint64_t const e = base + j;
                uint16_t const state = p.st[e];
                if (state & (JP2_State_Visited | JP2_State_Significant | JP2_State_Outside))
                    continue;
                uint32_t const m = p.s[e] & kMagnitude;
                int const bit = (m >> b) & 1;
                JP2_Coder_Encode(p.coder, p.zc[state & 0xFF], bit);
                if (bit) {
                    p.Sign(e, j);
                    sum += table[_JP2_Index7(m, b)];
                }
            }
        }
    }
    return sum;
}

uint64_t _JP2_Bit_Length32(uint32_t v)
{
    uint64_t n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

} // namespace

uint64_t JP2_CB_Words(uint64_t w, uint64_t h)
{
    return ((h + 3) / 4 + 2) * (w + 2) * 4;
}

int64_t JP2_CB_Work_New(JP2_CB_Work** ppWork, JP2_Comp_Handle* pHandle)
{
    *ppWork = nullptr;
    auto* w = static_cast<JP2_CB_Work*>(JP2_Memory_Alloc_Cleared(pHandle->memory, 1, sizeof(JP2_CB_Work)));
    if (!w)
        return JP2_Error_Failure_Malloc;
    // The largest code-block has 2^12 samples; the widest (1024 × 4) needs the most words.
    w->capacity = JP2_CB_Words(1024, 4) > JP2_CB_Words(4, 1024) ? JP2_CB_Words(1024, 4) : JP2_CB_Words(4, 1024);
    uint64_t const square = JP2_CB_Words(64, 64);
    if (square > w->capacity)
        w->capacity = square;
    w->samples = static_cast<uint32_t*>(JP2_Memory_Alloc_Cleared(pHandle->memory, w->capacity, 4));
    w->states = static_cast<uint16_t*>(JP2_Memory_Alloc_Cleared(pHandle->memory, w->capacity, 2));
    w->output = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pHandle->memory, JP2_Block_Output_Size, 1));
    *ppWork = w;
    if (!w->samples || !w->states || !w->output)
        return JP2_Error_Failure_Malloc;
    return 0;
}

int64_t JP2_CB_Work_Delete(JP2_CB_Work** ppWork, JP2_Comp_Handle* pHandle)
{
    JP2_CB_Work* w = *ppWork;
    if (!w)
        return 0;
    if (w->samples)
        JP2_Memory_Free(pHandle->memory, &w->samples);
    if (w->states)
        JP2_Memory_Free(pHandle->memory, &w->states);
    if (w->output)
        JP2_Memory_Free(pHandle->memory, &w->output);
    return JP2_Memory_Free(pHandle->memory, ppWork);
}

int64_t JP2_Code_CB_Encode_Block(JP2_Comp_Handle* pHandle, JP2_Component* pComponent, JP2_Band* pBand, uint64_t block,
                                 uint8_t const* zero_table, uint64_t r)
{
    JP2_Block_Array* blocks = pBand->blocks;
    uint64_t x0 = 0, y0 = 0, w = 0, h = 0;
    JP2_Block_Array_Get_Position(blocks, block, &x0, &y0, &w, &h);
    if (w * h == 0)
        return 0;
    JP2_CB_Work* work = pHandle->cb_work;
    uint32_t* s = work->samples;
    uint64_t const words = JP2_CB_Words(w, h);
    uint64_t const row = (w + 2) * 4;
    // Sign-magnitude, with borders and the rows below the code-block at 0.
    uint32_t all = 0;
    bool const reversible = pComponent->transform == 1;
    float const delta = pBand->scaled_step;
    for (uint64_t e = 0; e < words; ++e) {
        uint64_t const k = e / row;
        uint64_t const col = (e % row) / 4;
        uint64_t const y = (k - 1) * 4 + (e & 3);
        if (k == 0 || col == 0 || col == w + 1 || k > (h + 3) / 4 || y >= h) {
            s[e] = 0;
            continue;
        }
        uint32_t v;
        if (reversible) {
            auto const x = static_cast<int32_t>(s[e]);
            v = x < 0 ? (static_cast<uint32_t>(-static_cast<int64_t>(x)) | kSign) : static_cast<uint32_t>(x);
        } else {
            float f;
            std::memcpy(&f, &s[e], 4);
            float const q = delta > 0 ? f / delta : 0.0f;
            double const m = std::fabs(static_cast<double>(q));
            uint32_t const mag = m >= 2147483647.0 ? kMagnitude : static_cast<uint32_t>(m);
            v = mag == 0 ? 0 : (mag | (q < 0 ? kSign : 0));
        }
        s[e] = v;
        all |= v & kMagnitude;
    }
    uint64_t const shift = pComponent->roi_shift;
    JP2_Comp_ROI const* rois = pHandle->rois;
    if (shift != 0 && pHandle->roi_count != 0) {
        uint64_t const d = r == 0 ? pComponent->NL : pComponent->NL - r + 1;
        all = 0;
        for (uint64_t y = 0; y < h; ++y) {
            for (uint64_t x = 0; x < w; ++x) {
                uint64_t const bx = x0 + x, by = y0 + y;
                bool inside = false;
                for (uint64_t i = 0; i < pHandle->roi_count && !inside; ++i) {
                    uint64_t const m = uint64_t(2) << d;
                    uint64_t const rx0 = (rois[i].x0 > m ? rois[i].x0 - m : 0) >> d;
                    uint64_t const ry0 = (rois[i].y0 > m ? rois[i].y0 - m : 0) >> d;
                    uint64_t const rx1 = (rois[i].x1 + m) >> d;
                    uint64_t const ry1 = (rois[i].y1 + m) >> d;
                    inside = bx >= rx0 && bx <= rx1 && by >= ry0 && by <= ry1;
                }
                uint64_t const e = JP2_CB_Index(x, y, w);
                if (inside && (s[e] & kMagnitude))
                    s[e] = (s[e] & kSign) | (((s[e] & kMagnitude) << shift) & kMagnitude);
                all |= s[e] & kMagnitude;
            }
        }
    }
    uint64_t const N = _JP2_Bit_Length32(all);
    pBand->zero_bit_planes[block] = static_cast<int64_t>(N);
    uint64_t const n = N == 0 ? 0 : 3 * N - 2;
    for (uint64_t i = 0; i <= n && i < JP2_CB_Max_Passes; ++i) {
        work->lengths[i] = 0;
        work->distortion[i] = 0;
    }
    uint16_t* st = work->states;
    std::memset(st, 0, words * 2);
    for (uint64_t y = h; y < (h + 3) / 4 * 4; ++y)
        for (uint64_t x = 0; x < w; ++x)
            st[JP2_CB_Index(x, y, w)] |= JP2_State_Outside;

    JP2_Coder coder;
    JP2_Coder_Init(&coder, work->output);
    _JP2_Passes p{s, st, w, h, row, zero_table, pHandle->image->sign_context, &coder, pComponent->style_causal != 0};
    JP2_MSE_Tables const* mse = pHandle->mse;
    int64_t const* sig_table = reversible ? mse->significance_last : mse->significance;
    int64_t const* ref_table = reversible ? mse->refinement_last : mse->refinement;
    uint64_t const e = pHandle->roi_enhance;
    float const weight = pBand->distortion_weight;
    float D = 0;
    uint64_t pass = 0;
    bool const terminate = pComponent->style_termination != 0;
    auto end_of_pass = [&](int64_t sum, uint64_t b) {
        if (terminate && (coder.A != 0x8000 || coder.C != 0 || coder.CT != 12)) {
            _JP2_Coder_Func_AC_Enc_Flush(&coder);
            JP2_Coder_Restart(&coder);
        }
        if (pComponent->style_reset)
            JP2_Coder_Reset_Contexts(&coder);
        uint64_t const bp = b >= shift ? b : b + (10 - e) * shift / 10;
        float const scale = std::ldexp(1.0f, static_cast<int>(2 * bp)) * weight;
        D += static_cast<float>(sum) * scale;
        uint64_t const slot = n - 1 - pass;
        work->distortion[slot] = D;
        uint64_t bytes = static_cast<uint64_t>(coder.bytes_written);
        if (!terminate) {
            bytes += 4;
            if (coder.CT < 4 || (coder.CT < 5 && (coder.B == 0xFE || coder.B == 0xFF)))
                ++bytes;
        }
        uint64_t const previous = pass == 0 ? 0 : work->lengths[slot + 1];
        work->lengths[slot] = bytes > previous ? bytes : previous;
        ++pass;
    };
    for (uint64_t b = N; b-- > 0;) {
        if (b != N - 1) {
            end_of_pass(_JP2_Significance_Propagation(p, b, sig_table), b);
            uint32_t const mask = b + 1 >= 32 ? 0 : (kMagnitude >> (b + 1)) << (b + 1);
            end_of_pass(_JP2_RefinementDistortion(p, b, mask, ref_table, shift != 0), b);
        }
        int64_t const sum = _JP2_Cleanup(p, b, sig_table);
        if (pComponent->style_segmentation) {
            JP2_Coder_Encode(&coder, JP2_MQ_Context_Uniform, 1);
            JP2_Coder_Encode(&coder, JP2_MQ_Context_Uniform, 0);
            JP2_Coder_Encode(&coder, JP2_MQ_Context_Uniform, 1);
            JP2_Coder_Encode(&coder, JP2_MQ_Context_Uniform, 0);
        }
        end_of_pass(sum, b);
    }
    if (!terminate && n != 0)
        _JP2_Coder_Func_AC_Enc_Flush(&coder);
    uint64_t const written = static_cast<uint64_t>(coder.bytes_written);
    unsigned char const* out = work->output;
    for (uint64_t i = 0; i < n; ++i)
        if (work->lengths[i] > written)
            work->lengths[i] = written;
    // A truncated codeword never needs a trailing 0xFF or 0xFF 0x7F.
    for (uint64_t i = 1; i < n; ++i) {
        uint64_t& L = work->lengths[i];
        for (;;) {
            if (L >= 1 && out[L - 1] == 0xFF)
                L -= 1;
            else if (L >= 2 && out[L - 2] == 0xFF && out[L - 1] == 0x7F)
                L -= 2;
            else
                break;
        }
    }
    for (uint64_t i = n; i-- > 1;)
        if (work->lengths[i - 1] < work->lengths[i])
            work->lengths[i - 1] = work->lengths[i];
    JP2_Cache* cache = pHandle->block_cache;
    uint64_t const position = JP2_Cache_Get_Size(cache);
    JP2_Block_Array_Set_Code_Position(blocks, block, 0, position);
    int64_t result = 0;
    if (written != 0) {
        uint64_t done = 0;
        if ((result = JP2_Cache_Write(cache, position, written, &done, out)) != 0)
            return result;
        if (done != written)
            return JP2_Error_Failure_Malloc;
    }
    if (terminate) {
        for (uint64_t i = 0; i < n && i < blocks->slots; ++i) {
            uint64_t const slot = n - 1 - i;
            uint64_t const before = i == 0 ? 0 : work->lengths[slot + 1];
            JP2_Block_Array_Add_Segment_Length(blocks, block, i, work->lengths[slot] - before);
        }
    }
    if (pHandle->rate_list) {
        JP2_Block_Array_Set_Code_Length(blocks, block, 0, 0);
        if (n == 0)
            return 0;
        JP2_Rate_Dist_Mark_Passes(work->lengths, work->distortion, n);
        uint64_t const lengths_at = JP2_Cache_Get_Size(cache);
        uint64_t done = 0;
        if ((result = JP2_Cache_Write(cache, lengths_at, 8 * (n + 1), &done,
                                      reinterpret_cast<unsigned char const*>(work->lengths))) != 0)
            return result;
        uint64_t const slopes_at = JP2_Cache_Get_Size(cache);
        if ((result = JP2_Cache_Write(cache, slopes_at, 4 * (n + 1), &done,
                                      reinterpret_cast<unsigned char const*>(work->distortion))) != 0)
            return result;
        JP2_Rate* rate = nullptr;
        if ((result = JP2_Rate_New(&rate, pHandle->memory, cache, block, blocks, n, lengths_at, slopes_at)) != 0)
            return result;
        rate->sequence = pHandle->block_sequence;
        return JP2_Rate_List_Append(pHandle->rate_list, rate);
    }
    JP2_Block_Array_Set_Code_Length(blocks, block, 0, written);
    JP2_Block_Array_Set_Code_Passes(blocks, block, 0, n);
    return 0;
}
