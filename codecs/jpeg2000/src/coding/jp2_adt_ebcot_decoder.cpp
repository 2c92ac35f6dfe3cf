/*
 * Decodes one code-block: it gathers the block's bytes from all layers, runs the bit-plane coding
 * passes over them and hands the result to dequantisation. The passes share a work array in which
 * each sample has a state word followed by a coefficient word, grouped in columns of four rows,
 * with a border around the block. When a sample becomes significant, the pass updates its
 * neighbours' state words, so later context lookups need only the sample's own word. Each pass
 * copies the MQ decoder into local registers and must store them back for the next one. The order
 * of passes matters, because the visited flags set by significance steer refinement and are
 * cleared by cleanup.
 */
#include "jpeg2000/image/jp2_adt_ebcot_decoder.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_mq.h"
#include "jpeg2000/coding/jp2c_code_cb.h"
#include "jpeg2000/coding/jp2d_quant.h"

#include <cstring>

namespace {

// Samples the cleanup pass does not decode: those already handled in this plane, those already
// significant, and the padding outside the block.
constexpr uint32_t kSkipZero = JP2_State_Visited | JP2_State_Significant | JP2_State_Outside;

// The MQ registers of a pass, in locals.
struct _JP2_Registers {
    uint32_t A;
    uint32_t C;
    int64_t CT;
    unsigned char* cursor;
    int64_t marker;
    JP2_MQ_State const** contexts;

    explicit _JP2_Registers(JP2_MQ_Decoder const* d)
        : A(d->A), C(d->C), CT(d->CT), cursor(d->cursor), marker(d->marker), contexts(d->contexts)
    {
    }
    // Must run at the end of a pass. Without it the next pass would resume from the old position
    // and reread bits.
    void Store(JP2_MQ_Decoder* d) const
    {
        d->A = A;
        d->C = C;
        d->CT = CT;
        d->cursor = cursor;
        d->marker = marker;
    }
    int Decode(int context)
    {
        int bit = 0;
        JP2_MQ_DECODE(bit, &contexts[context], A, C, CT, cursor, marker);
        return bit;
    }
    // Reads a bit without arithmetic decoding. A and C are not involved, only the bit count, the
    // cursor and the marker.
    int Raw()
    {
        int bit = 0;
        JP2_MQ_RAW_BIT(bit, CT, cursor, marker);
        return bit;
    }
};

// Marks the eight neighbours of a sample that became significant, and the sign codes of
// the four direct ones. In the vertically causal mode the first row of a stripe leaves
// the stripe above alone.
inline void _JP2_Mark(uint32_t* st, uint64_t S, unsigned row, uint32_t negative, uint64_t causal)
{
    uint32_t const v = negative ? JP2_State_V_Negative : JP2_State_V_Positive;
    uint32_t const h = negative ? JP2_State_H_Negative : JP2_State_H_Positive;
    // Columns are eight words apart, so -8 and +8 are the left and right neighbours. Each is told
    // on which side the significant sample lies: the left one gets the east flag.
    st[-8] |= JP2_State_E | h;
    st[8] |= JP2_State_W | h;
    if (row != 0 || !causal) {
        // Rows are two words apart within a column, but the row above row 0 is row 3 of the
        // previous stripe: one stride back, then six words on. The border stripes and columns make
        // these writes valid at the block's edges too.
        uint32_t* up = row == 0 ? st - S + 6 : st - 2;
        up[0] |= JP2_State_S | v;
        up[-8] |= JP2_State_SE;
        up[8] |= JP2_State_SW;
    }
    // Mirror case: below row 3 comes row 0 of the next stripe, one stride forward and six words
    // back.
    uint32_t* down = row == 3 ? st + S - 6 : st + 2;
    down[0] |= JP2_State_N | v;
    down[-8] |= JP2_State_NE;
    down[8] |= JP2_State_NW;
}

// True once a truncated stream has run into its end marker. Further symbols would not come from
// real data, so decoding ends there.
inline bool _JP2_Stopped(JP2_MQ_Decoder const* d, _JP2_Registers const& r)
{
    return d->truncated && r.marker;
}

// A new significant sample: its sign in the sign context, its coefficient, its neighbours.
inline void _JP2_Significant(JP2_EBCOT_Pass_Context const* c, _JP2_Registers& r, uint32_t* st, unsigned row)
{
    // The four sign bits describe the direct neighbours. The table entry holds the context in its
    // low 31 bits and, in its top bit, whether the decoded bit has to be inverted.
    int32_t const entry = c->sign_table[(*st >> JP2_State_Sign_Shift) & 15];
    uint32_t const sign = uint32_t(r.Decode(entry & 0x7FFFFFFF)) ^ (uint32_t(entry) >> 31);
    // The sign goes in bit 31 and the magnitude starts in the middle of its interval: at plane
    // value 8 the word gets 8 + 4 = 12.
    st[1] = (sign << 31) | c->one_half;
    *st |= JP2_State_Significant;
    _JP2_Mark(st, c->stride, row, sign, c->causal);
}

// The columns of four of every stripe: visit(column state words, rows in the stripe).
template <class Visit>
void _JP2_Columns(JP2_EBCOT_Pass_Context const* c, JP2_MQ_Decoder const* d, _JP2_Registers const& r, Visit visit)
{
    // Skips the border stripe above the block and the border column to its left.
    uint32_t* stripe = c->first + c->stride + 8;
    for (uint64_t s = 0; s < c->stripes; ++s, stripe += c->stride) {
        // The last stripe can be shorter: a height of 6 gives 4 rows and then 2.
        unsigned const rows = c->height - 4 * s >= 4 ? 4 : static_cast<unsigned>(c->height - 4 * s);
        uint32_t* column = stripe;
        for (uint64_t x = 0; x < c->width; ++x, column += 8) {
            // Checked once per column, so a column that has been started is finished before the
            // pass stops.
            if (_JP2_Stopped(d, r))
                return;
            visit(column, rows);
        }
    }
}

// The significance propagation pass: MQ-coded, or raw bits in a bypass segment (the sign
// then being the bit itself).
template <bool Raw>
void _JP2_Significance(JP2_EBCOT_Pass_Context* c, JP2_MQ_Decoder* d)
{
    _JP2_Registers r(d);
    _JP2_Columns(c, d, r, [&](uint32_t* column, unsigned rows) {
        for (unsigned j = 0; j < rows; ++j) {
            uint32_t* st = column + 2 * j;
            uint32_t const w = *st;
            // Only insignificant samples with at least one significant neighbour belong to this
            // pass. The state is read afresh for each sample, so one that became significant a
            // moment ago can pull in the next.
            if ((w & (JP2_State_Significant | JP2_State_Outside)) || !(w & JP2_State_Neighbours))
                continue;
            *st = w | JP2_State_Visited;
            if constexpr (Raw) {
                if (r.Raw()) {
                    uint32_t const sign = static_cast<uint32_t>(r.Raw());
                    // In raw mode the sign bit is taken as it is, with no context and no
                    // inversion.
                    st[1] = (sign << 31) | c->one_half;
                    *st |= JP2_State_Significant;
                    _JP2_Mark(st, c->stride, j, sign, c->causal);
                }
            } else if (r.Decode(c->zero_table[w & 0xFF])) {
                _JP2_Significant(c, r, st, j);
            }
        }
    });
    r.Store(d);
}

// Adds one magnitude bit to samples that were significant before this plane. Those found by the
// significance pass of the same plane carry the visited flag and are left out, as their bit for
// this plane is already known.
template <bool Raw>
void _JP2_Refinement(JP2_EBCOT_Pass_Context* c, JP2_MQ_Decoder* d, uint32_t one)
{
    _JP2_Registers r(d);
    uint32_t const half = one >> 1;
    _JP2_Columns(c, d, r, [&](uint32_t* column, unsigned rows) {
        for (unsigned j = 0; j < rows; ++j) {
            uint32_t* st = column + 2 * j;
            uint32_t const w = *st;
            if ((w & (JP2_State_Significant | JP2_State_Visited)) != JP2_State_Significant)
                continue;
            int bit;
            if constexpr (Raw) {
                bit = r.Raw();
            } else {
                // The first refinement of a sample uses context 15 or 16, depending on its
                // neighbours; later ones use 17.
                int const context = (w & JP2_State_Refined) ? 17 : ((w & JP2_State_Neighbours) ? 16 : 15);
                bit = r.Decode(context);
            }
            *st = w | JP2_State_Refined;
            // The bit at this plane is already set as the midpoint of the previous step, so a 1
            // keeps it and a 0 clears it before the new midpoint is added. From 12, refining with
            // one = 4 gives 12 + 2 = 14 for a 1 and 8 + 2 = 10 for a 0.
            st[1] = (bit ? st[1] : st[1] & ~one) | half;
        }
    });
    r.Store(d);
}

} // namespace

// Codes what the other two passes left over and clears the visited flags for the next plane. In
// the first plane of a block it is the only pass, since no sample has a significant neighbour yet.
void JP2_EBCOT_Decoder_Cleanup_C_Unrolled(JP2_EBCOT_Pass_Context* c, JP2_MQ_Decoder* d, uint64_t)
{
    _JP2_Registers r(d);
    _JP2_Columns(c, d, r, [&](uint32_t* column, unsigned rows) {
        unsigned j = 0;
        // Four insignificant samples without significant neighbours: run-length mode.
        if (((column[0] | column[2] | column[4] | column[6]) & (JP2_State_Neighbours | JP2_State_Outside)) == 0) {
            // A 0 means that all four samples stay insignificant. None of them can be visited, so
            // there is no flag to clear.
            if (!r.Decode(JP2_MQ_Context_Run_Length))
                return;
            // Two uniform symbols, high bit first, give the row of the first significant sample: 1
            // then 0 means row 2. Rows before it are known to be zero, its own significance is
            // implied, and normal decoding goes on after it.
            j = static_cast<unsigned>(r.Decode(JP2_MQ_Context_Uniform)) << 1;
            j |= static_cast<unsigned>(r.Decode(JP2_MQ_Context_Uniform));
            _JP2_Significant(c, r, column + 2 * j, j);
            ++j;
        }
        for (; j < rows; ++j) {
            uint32_t* st = column + 2 * j;
            uint32_t const w = *st;
            if (w & kSkipZero) {
                *st = w & ~JP2_State_Visited;
                continue;
            }
            if (r.Decode(c->zero_table[w & 0xFF]))
                _JP2_Significant(c, r, st, j);
        }
    });
    r.Store(d);
}

void JP2_EBCOT_Decoder_Refinement_C_Unrolled(JP2_EBCOT_Pass_Context* c, JP2_MQ_Decoder* d, uint32_t one)
{
    _JP2_Refinement<false>(c, d, one);
}

namespace {

// Reads the code-block's bytes of every layer back to back behind a guard byte; the buffer
// grows with what arrives, so lengths that the data does not back cost no memory.
int64_t _JP2_Assemble_Data(JP2_Band* pBand, uint64_t block, uint64_t layers, JP2_Memory* pMemory, JP2_Cache* pCache,
                           unsigned char** ppData, uint64_t* pCapacity, uint64_t* pAvailable)
{
    JP2_Block_Array* pBlocks = pBand->blocks;
    uint64_t total = 0;
    for (uint64_t l = 0; l < layers; ++l) {
        uint64_t const length = JP2_Block_Array_Get_Code_Length(pBlocks, block, l);
        // Saturates instead of wrapping, so absurd lengths cannot turn into a small total.
        total = length > UINT64_MAX - total ? UINT64_MAX : total + length;
    }
    uint64_t capacity = total < 65536 ? total : 65536;
    // The three extra bytes are the guard byte in front and the two 0xFF bytes behind the data.
    auto* data = static_cast<unsigned char*>(JP2_Memory_Alloc(pMemory, static_cast<int64_t>(capacity + 3)));
    if (!data)
        return JP2_Error_Failure_Malloc;
    data[0] = 0;
    uint64_t used = 0;
    for (uint64_t l = 0; l < layers; ++l) {
        uint64_t const length = JP2_Block_Array_Get_Code_Length(pBlocks, block, l);
        uint64_t position = JP2_Block_Array_Get_Code_Position(pBlocks, block, l);
        uint64_t remaining = length;
        while (remaining > 0) {
            if (used == capacity) {
                // Doubles up to the total: 200000 bytes are reached as 65536, 131072, 200000.
                uint64_t grown = capacity * 2 < total ? capacity * 2 : total;
                data = static_cast<unsigned char*>(JP2_Memory_Realloc(pMemory, data, capacity + 3, grown + 3));
                if (!data)
                    return JP2_Error_Failure_Malloc;
                capacity = grown;
            }
            uint64_t const chunk = remaining < capacity - used ? remaining : capacity - used;
            uint64_t got = 0;
            int64_t const result = JP2_Cache_Read(pCache, position, chunk, &got, data + 1 + used);
            if (result != 0) {
                JP2_Memory_Free(pMemory, &data);
                return result;
            }
            used += got;
            position += got;
            remaining -= got;
            if (got < chunk)
                break;
        }
        // The source ended early. The layer's length is cut to what was read, so a layer of 100
        // bytes with 60 present is recorded as 60.
        if (remaining > 0)
            JP2_Block_Array_Set_Code_Length(pBlocks, block, l, length - remaining);
    }
    // Two 0xFF bytes form an end marker for the MQ decoder, so it stops consuming input instead of
    // running past the buffer.
    data[1 + used] = 0xFF;
    data[2 + used] = 0xFF;
    *ppData = data;
    *pCapacity = capacity;
    *pAvailable = used;
    return 0;
}

} // namespace

// Decodes into pImage->work_start, so blocks that share an image must be decoded one after
// another. The work buffer must be allocated beforehand. An empty block succeeds without touching
// it.
int64_t JP2_EBCOT_Decode_Block(JP2_Image* pImage, JP2_Component const* pComponent, JP2_Band* pBand, uint64_t block,
                               uint8_t const* zero_table, uint64_t layers, JP2_Memory* pMemory, JP2_Cache* pCache)
{
    JP2_Block_Array* pBlocks = pBand->blocks;
    uint64_t x0 = 0, y0 = 0, w = 0, h = 0;
    JP2_Block_Array_Get_Position(pBlocks, block, &x0, &y0, &w, &h);
    if (w == 0 || h == 0)
        return 0;
    uint64_t const stripes = (h + 3) / 4;
    // One border column on each side, eight words per column; the stripe count likewise gets one
    // more above and below. A 64 by 64 block has 16 stripes, a stride of 528 and 528 * 18 = 9504
    // words.
    uint64_t const stride = (w + 2) * 8;
    uint64_t const words = stride * (stripes + 2);
    if (!pImage->work_start || pImage->work_size < words * 4)
        return JP2_Error_Fatal;
    int64_t const N = pBand->zero_bit_planes[block];
    // A region-of-interest shift raises the coefficients by that many planes, so these are decoded
    // on top of the block's own.
    int64_t const P = N + pComponent->roi_shift;
    uint64_t const n = JP2_Block_Array_Get_Passes_Read(pBlocks, block);
    // Planes above word bit 30 do not fit a coefficient word beside its sign.
    if (n > 0 && P > JP2_Block_Max_Planes)
        return JP2_Error_Invalid_Stream;

    auto* first = reinterpret_cast<uint32_t*>(pImage->work_start);
    std::memset(first, 0, words * 4);
    for (uint64_t s = 0; s < stripes; ++s) {
        uint32_t* stripe = first + (s + 1) * stride;
        // The border columns are marked as outside. They collect neighbour flags from the edge
        // samples but are not coded.
        stripe[0] = stripe[2] = stripe[4] = stripe[6] = JP2_State_Outside;
        uint32_t* right = stripe + (w + 1) * 8;
        right[0] = right[2] = right[4] = right[6] = JP2_State_Outside;
    }
    // Rows that only fill up the last stripe are marked too: with a height of 6 these are its rows
    // 2 and 3.
    if (h % 4 != 0) {
        uint32_t* stripe = first + stripes * stride + 8;
        for (uint64_t x = 0; x < w; ++x)
            for (uint64_t j = h % 4; j < 4; ++j)
                stripe[8 * x + 2 * j] = JP2_State_Outside;
    }

    if (n > 0 && P > 0) {
        unsigned char* data = nullptr;
        uint64_t capacity = 0;
        uint64_t available = 0;
        int64_t result = _JP2_Assemble_Data(pBand, block, layers, pMemory, pCache, &data, &capacity, &available);
        if (result != 0)
            return result;
        if (available > 0) {
            JP2_MQ_Decoder decoder;
            JP2_MQ_State const* contexts[JP2_MQ_Contexts];
            JP2_MQ_Decoder_Start(&decoder, contexts, pImage->mq_states, data);
            uint64_t const* lengths = JP2_Block_Array_Get_Segment_Length_Array(pBlocks, block);
            bool const termination = pComponent->style_termination;
            bool const bypass = pComponent->style_bypass;
            // Without termination or bypass the passes form a single codeword segment, so the
            // decoder is initialised once. In the other modes this happens inside the loop, pass
            // by pass.
            if (!termination && !bypass)
                JP2_MQ_Decoder_Init_C(&decoder, &lengths, &available);
            JP2_EBCOT_Pass_Context context{w, h, zero_table, pImage->sign_context, first, 0, 0, stride, stripes,
                                           pComponent->style_causal};
            // The lowest plane sits at bit 1, which leaves bit 0 for its midpoint. P = 3 therefore
            // runs through 8, 4 and 2.
            uint32_t one = uint32_t(1) << P;
            for (uint64_t i = 0; i < n; ++i) {
                uint64_t const kind = i == 0 ? 2 : (i - 1) % 3;  // 0 significance, 1 refinement, 2 cleanup
                context.one = one;
                context.one_half = one | (one >> 1);
                int64_t raw = 0;
                if (termination && bypass)
                    raw = JP2_MQ_Decoder_Prepare_All_Term_Bypass(&decoder, &lengths, i, &available);
                else if (termination)
                    JP2_MQ_Decoder_Init_C(&decoder, &lengths, &available);
                else if (bypass)
                    raw = JP2_MQ_Decoder_Prepare_Bypass(&decoder, &lengths, i, &available);
                if (kind == 0) {
                    if (raw)
                        _JP2_Significance<true>(&context, &decoder);
                    else
                        _JP2_Significance<false>(&context, &decoder);
                } else if (kind == 1) {
                    if (raw)
                        _JP2_Refinement<true>(&context, &decoder, one);
                    else
                        JP2_EBCOT_Decoder_Refinement_C_Unrolled(&context, &decoder, one);
                } else {
                    JP2_EBCOT_Decoder_Cleanup_C_Unrolled(&context, &decoder, context.causal);
                    // The four symbols closing a cleanup pass have to be consumed, or the next
                    // pass would start in the wrong place.
                    if (pComponent->style_segmentation)
                        for (int k = 0; k < 4; ++k)
                            JP2_MQ_Decode(&decoder, JP2_MQ_Context_Uniform);
                }
                if (pComponent->style_reset)
                    JP2_MQ_Decoder_Reset_States(&decoder, pImage->mq_states);
                if (decoder.truncated && decoder.marker)
                    break;
                if (kind == 2) {
                    // The lowest plane is finished, so passes listed beyond it are ignored.
                    if (one == 2)
                        break;
                    one >>= 1;
                }
            }
        }
        JP2_Memory_Free(pMemory, &data);
    }
    // Also reached when there are no passes or no data; the coefficients are then still the zeros
    // set above.
    return JP2_Dequant_Block(pBand, w, h, pImage->work_decoder, !pComponent->transform, pComponent->roi_shift,
                             !pComponent->lines_32bit);
}
