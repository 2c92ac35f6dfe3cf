// Tier-1 decoding: the coding passes of one code-block into its coefficients.
#pragma once

#include <cstdint>

struct JP2_Image;
struct JP2_Component;
struct JP2_Band;
struct JP2_Memory;
struct JP2_Cache;
struct JP2_MQ_Decoder;

// What the passes of one code-block share; kept on the decoder's stack.
struct JP2_EBCOT_Pass_Context {
    uint64_t width;
    uint64_t height;
    uint8_t const* zero_table;
    int32_t const* sign_table;
    uint32_t* first;       // the state word of the first pair of the work area
    uint32_t one;          // bit m of the plane being decoded
    uint32_t one_half;     // m together with m − 1, the word of a new significant sample
    uint64_t stride;       // 32-bit words per stripe
    uint64_t stripes;
    uint64_t causal;
};

// 0, -1 when the data buffer cannot be allocated, the cache's code when reading fails,
// -19 for a code-block with more bit-planes than a coefficient word holds, -100 when the
// work buffer is missing or too small for the code-block.
int64_t JP2_EBCOT_Decode_Block(JP2_Image* pImage, JP2_Component const* pComponent, JP2_Band* pBand, uint64_t block,
                               uint8_t const* zero_table, uint64_t layers, JP2_Memory* pMemory, JP2_Cache* pCache);
void JP2_EBCOT_Decoder_Cleanup_C_Unrolled(JP2_EBCOT_Pass_Context* pContext, JP2_MQ_Decoder* pDecoder, uint64_t causal);
void JP2_EBCOT_Decoder_Refinement_C_Unrolled(JP2_EBCOT_Pass_Context* pContext, JP2_MQ_Decoder* pDecoder, uint32_t one);
