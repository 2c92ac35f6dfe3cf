/*
 * Writes and reads packet headers, the bit-packed records that say which code-blocks of a precinct
 * contribute to a layer, with how many coding passes and how many bytes. Both directions keep
 * state between layers: two tag trees per band and the LBlock of each block. This state is set up
 * at layer 0, so the layers of a precinct must be handled in rising order from 0. The pass
 * codewords and the LBlock rule are coded once for writing and once for reading, so a change on
 * one side needs its match on the other.
 */
#include "jpeg2000/core/jp2_packet.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_buffer.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_read_bits.h"
#include "jpeg2000/core/jp2_tag_tree.h"

namespace {

// Rounds down, and gives 0 for 0 as well as for 1; 5 gives 2.
uint64_t _JP2_Floor_Log2(uint64_t v)
{
    uint64_t n = 0;
    while (v >>= 1)
        ++n;
    return n;
}

uint64_t _JP2_Bit_Length(uint64_t v)
{
    return v == 0 ? 0 : _JP2_Floor_Log2(v) + 1;
}

void _JP2_Packet_Free_Trees(JP2_Precinct* pPrecinct, uint64_t bands, JP2_Memory* pMemory)
{
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Tag_Free_Tree(&pPrecinct->bands[k].inclusion_tree, pMemory);
        JP2_Tag_Free_Tree(&pPrecinct->bands[k].zero_tree, pMemory);
    }
}

int64_t _JP2_Read_Bits_N(JP2_Read_Bits* pReader, uint64_t n, uint64_t* pValue)
{
    uint64_t v = 0;
    for (uint64_t i = 0; i < n; ++i) {
        int64_t const bit = JP2_Read_Bits_Get_Next_Bit(pReader);
        if (bit < 0)
            return JP2_Error_Failure_Read_Byte;
        v = v << 1 | uint64_t(bit);
    }
    *pValue = v;
    return 0;
}

// The codeword for the number of coding passes (Table B.4).
int64_t _JP2_Read_Passes(JP2_Read_Bits* pReader, uint64_t* pPasses)
{
    // A field of all ones moves on to the next longer one: 0 is 1 pass, 10 is 2, 1101 is 4,
    // 111100100 is 10, and the longest form reaches 37 + 127 = 164.
    uint64_t v = 0;
    int64_t result = _JP2_Read_Bits_N(pReader, 1, &v);
    if (result != 0 || v == 0) {
        *pPasses = 1;
        return result;
    }
    if ((result = _JP2_Read_Bits_N(pReader, 1, &v)) != 0 || v == 0) {
        *pPasses = 2;
        return result;
    }
    if ((result = _JP2_Read_Bits_N(pReader, 2, &v)) != 0 || v < 3) {
        *pPasses = 3 + v;
        return result;
    }
    if ((result = _JP2_Read_Bits_N(pReader, 5, &v)) != 0 || v < 31) {
        *pPasses = 6 + v;
        return result;
    }
    result = _JP2_Read_Bits_N(pReader, 7, &v);
    *pPasses = 37 + v;
    return result;
}

int64_t _JP2_Packet_End(JP2_Precinct* pPrecinct, JP2_Memory* pMemory, uint64_t bands, uint64_t layer, uint64_t layers,
                        bool eph, JP2_Read_Bits* pReader)
{
    // The trees carry state from layer to layer, so they go only after the last one.
    if (layer + 1 == layers)
        _JP2_Packet_Free_Trees(pPrecinct, bands, pMemory);
    int64_t result = JP2_Read_Bits_Byte_Align(pReader);
    if (result == 0 && eph)
        result = JP2_Read_Bits_Skip_EPH_Marker(pReader);
    return result;
}

// What one code-block contributes: the passes, the length indicator and one length per
// codeword segment, split by the code-block style.
int64_t _JP2_Read_Contribution(JP2_Block_Array* pBlocks, uint64_t i, uint64_t layer, bool termination, bool bypass,
                               int64_t planes, JP2_Read_Bits* pReader)
{
    uint64_t n = 0;
    int64_t result = _JP2_Read_Passes(pReader, &n);
    if (result != 0)
        return result;
    // A run of 1 bits raises LBlock by one each, and a 0 ends the run; the raised value stays for
    // later layers.
    for (;;) {
        int64_t const bit = JP2_Read_Bits_Get_Next_Bit(pReader);
        if (bit < 0)
            return JP2_Error_Failure_Read_Byte;
        if (bit == 0)
            break;
        // Lengths of more than 32 bits are refused; no codeword segment needs them.
        if (JP2_Block_Array_Get_LBlock(pBlocks, i) >= 32)
            return JP2_Error_Failure_Read_Byte;
        JP2_Block_Array_Increment_LBlock(pBlocks, i);
    }
    // At most 3 × P − 2 passes for P coded bit-planes, and no more planes than a
    // coefficient word of the decoder holds.
    if (planes > JP2_Block_Max_Planes)
        planes = JP2_Block_Max_Planes;
    // The first plane has a cleanup pass alone and the others have three passes, so 8 planes allow
    // 22. Passes from earlier layers count against the limit.
    uint64_t const max_passes = planes < 1 ? 0 : 3 * static_cast<uint64_t>(planes) - 2;
    uint64_t t = JP2_Block_Array_Get_Passes_Read(pBlocks, i);
    if (t + n > max_passes)
        return JP2_Error_Failure_Read_Byte;
    JP2_Block_Array_Set_Code_Passes(pBlocks, i, layer, n);
    uint64_t const lblock = JP2_Block_Array_Get_LBlock(pBlocks, i);
    for (uint64_t remaining = n; remaining > 0;) {
        uint64_t segment = 0;
        uint64_t p = remaining;
        // Each pass ends its own segment, so the pass number is the segment number.
        if (termination) {
            segment = t;
            p = 1;
        } else if (bypass) {
            // The first 10 passes form segment 0; after them, segments of two passes and of one
            // alternate. Reading 6 passes from t = 8 gives 2 in segment 0, 2 in segment 1, 1 in
            // segment 2 and 1 in segment 3, which the next layer continues.
            if (t < 10) {
                p = remaining < 10 - t ? remaining : 10 - t;
            } else {
                uint64_t const u = t - 10;
                segment = 1 + 2 * (u / 3) + (u % 3 == 2 ? 1 : 0);
                p = u % 3 == 0 && remaining >= 2 ? 2 : 1;
            }
        }
        if (segment >= pBlocks->slots)
            return JP2_Error_Failure_Read_Byte;
        // The width grows with the passes covered: LBlock = 3 with 5 passes gives 3 + 2 = 5 bits.
        uint64_t const bits = lblock + _JP2_Floor_Log2(p);
        if (bits > 32)
            return JP2_Error_Failure_Read_Byte;
        uint64_t length = 0;
        if ((result = _JP2_Read_Bits_N(pReader, bits, &length)) != 0)
            return result;
        // Lengths are added up, because a segment may continue over several layers.
        JP2_Block_Array_Add_Segment_Length(pBlocks, i, segment, length);
        JP2_Block_Array_Add_Code_Length(pBlocks, i, layer, length);
        JP2_Block_Array_Add_Passes_Read(pBlocks, i, p);
        t += p;
        remaining -= p;
    }
    return 0;
}

} // namespace

// The counterpart of _JP2_Read_Passes: 4 passes go out as 1101, and 40 as nine 1 bits followed by
// 3 in seven bits. More than 164 passes would not fit the last field.
int64_t _JP2_Packet_AddNumCodingPassesBits(uint64_t passes, JP2_Buffer* pWriter)
{
    if (passes <= 1)
        return JP2_Buffer_Put_Bit(pWriter, 0);
    if (passes == 2)
        return JP2_Buffer_Copy_Bits(pWriter, 2, 2);
    if (passes <= 5)
        return JP2_Buffer_Copy_Bits(pWriter, (3u << 2) | (passes - 3), 4);
    if (passes <= 36)
        return JP2_Buffer_Copy_Bits(pWriter, (15u << 5) | (passes - 6), 9);
    return JP2_Buffer_Copy_Bits(pWriter, (511u << 7) | (passes - 37), 16);
}

// Returns the byte count of the packet's body for this layer, while the header's own length goes
// to *pHeaderLength. An empty precinct yields 0 for both and does not advance the packet sequence.
// The buffer must hold JP2_Packet_Header_Capacity bytes.
int64_t JP2_Packet_Make_Header(JP2_Image* pImage, JP2_Memory* pMemory, uint64_t tile, uint64_t component,
                               uint64_t resolution, uint64_t precinct, uint64_t layer, uint64_t* pHeaderLength,
                               unsigned char* buffer)
{
    *pHeaderLength = 0;
    JP2_Tile* pTile = &pImage->tiles[tile];
    JP2_Component const* pComponent = &pTile->components[component];
    JP2_Resolution const* pResolution = &pComponent->resolutions[resolution];
    JP2_Precinct* pPrecinct = &pResolution->precincts[precinct];
    if (pPrecinct->empty)
        return 0;
    uint64_t const bands = pResolution->number_of_bands;
    uint64_t offset = 0;
    if (pTile->sop) {
        buffer[0] = 0xFF;
        buffer[1] = 0x91;
        buffer[2] = 0x00;
        buffer[3] = 0x04;
        buffer[4] = static_cast<unsigned char>(pTile->packet_sequence >> 8);
        buffer[5] = static_cast<unsigned char>(pTile->packet_sequence);
        offset = 6;
    }
    // The number advances with or without SOP and wraps from 65535 to 0.
    pTile->packet_sequence = (pTile->packet_sequence + 1) & 0xFFFF;

    uint64_t body = 0;
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Block_Array const* pBlocks = pPrecinct->bands[k].blocks;
        if (!pBlocks)
            continue;
        for (uint64_t i = 0; i < pBlocks->count; ++i)
            body += JP2_Block_Array_Get_Code_Length(pBlocks, i, layer);
    }

    JP2_Buffer writer;
    JP2_Buffer_Init(&writer, buffer + offset, JP2_Packet_Header_Capacity - offset, 0);
    if (layer == 0) {
        for (uint64_t k = 0; k < bands; ++k) {
            JP2_Band* pBand = &pPrecinct->bands[k];
            JP2_Block_Array* pBlocks = pBand->blocks;
            if (!pBlocks)
                continue;
            for (uint64_t i = 0; i < pBlocks->count; ++i) {
                // The inclusion value is the first layer in which the block has bytes; a block
                // without bytes gets the layer count, a number past the last layer.
                uint64_t first = pTile->layers;
                for (uint64_t l = 0; l < pTile->layers; ++l) {
                    if (JP2_Block_Array_Get_Code_Length(pBlocks, i, l) != 0) {
                        first = l;
                        break;
                    }
                }
                pBand->inclusion[i] = static_cast<int64_t>(first);
                JP2_Block_Array_Reset_LBlock(pBlocks, i);
                // zero_bit_planes enters as the number of coded planes and leaves as the number of
                // missing ones. With 10 planes and 7 coded it becomes 3; the flag stops a second
                // run over layer 0 from turning the 3 back into 7.
                if (!pBand->converted) {
                    int64_t const missing = pBand->bit_planes + pComponent->roi_shift - pBand->zero_bit_planes[i];
                    pBand->zero_bit_planes[i] = missing > 0 ? missing : 0;
                }
            }
            pBand->converted = 1;
            JP2_Tag_Init_Tree(&pBand->inclusion_tree, pMemory, pBand->inclusion, pBand->blocks_across,
                              pBand->blocks_down, &writer, JP2_Tag_Mode_Write_Inclusion);
            JP2_Tag_Init_Tree(&pBand->zero_tree, pMemory, pBand->zero_bit_planes, pBand->blocks_across,
                              pBand->blocks_down, &writer, JP2_Tag_Mode_Write_Bit_Planes);
        }
    }
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Band* pBand = &pPrecinct->bands[k];
        if (!pBand->blocks)
            continue;
        // Trees without nodes cannot be walked; this also catches a layer above 0 whose trees were
        // not set up.
        if (!pBand->inclusion_tree.nodes || !pBand->zero_tree.nodes)
            return JP2_Error_Failure_Malloc;
        // The writer is local to this call, so trees kept from an earlier layer need the new one.
        pBand->inclusion_tree.writer = &writer;
        pBand->zero_tree.writer = &writer;
    }

    // The leading 1 marks a packet that is not empty. It is written even when no block
    // contributes, and the blocks are then coded as not included.
    JP2_Buffer_Put_Bit(&writer, 1);
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Band* pBand = &pPrecinct->bands[k];
        JP2_Block_Array* pBlocks = pBand->blocks;
        if (!pBlocks)
            continue;
        for (uint64_t i = 0; i < pBlocks->count; ++i) {
            uint64_t const L = JP2_Block_Array_Get_Code_Length(pBlocks, i, layer);
            uint64_t const x = i % pBand->blocks_across;
            uint64_t const y = i / pBand->blocks_across;
            // A leaf of -1 marks a block already included in an earlier layer, for which one bit
            // is enough.
            if (pBand->inclusion_tree.nodes[i] == -1) {
                JP2_Buffer_Put_Bit(&writer, L != 0);
                if (L == 0)
                    continue;
            } else {
                JP2_Tag_Rec_Build_Part_Tree(&pBand->inclusion_tree, 0, x, y, 0);
                if (pBand->inclusion_tree.nodes[i] != -1)
                    continue;
                // The missing planes are sent once, at first inclusion.
                JP2_Tag_Rec_Build_Tree(&pBand->zero_tree, 0, x, y, 0);
            }
            uint64_t const n = JP2_Block_Array_Get_Code_Passes(pBlocks, i, layer);
            _JP2_Packet_AddNumCodingPassesBits(n, &writer);
            if (pComponent->style_termination) {
                // Every pass ends a codeword segment: one length per pass, each in LBlock
                // bits, after the increase that makes the longest fit.
                uint64_t first = 0;
                for (uint64_t l = 0; l < layer; ++l)
                    first += JP2_Block_Array_Get_Code_Passes(pBlocks, i, l);
                uint64_t const* segments = JP2_Block_Array_Get_Segment_Length_Array(pBlocks, i);
                if (first + n > pBlocks->slots)
                    return JP2_Error_Fatal;
                uint64_t need = 0;
                for (uint64_t q = first; q < first + n; ++q)
                    need = _JP2_Bit_Length(segments[q]) > need ? _JP2_Bit_Length(segments[q]) : need;
                uint64_t b = JP2_Block_Array_Get_LBlock(pBlocks, i);
                // Segment lengths 3, 20 and 7 need 5 bits; from LBlock = 3 this writes two 1 bits,
                // and the three lengths follow in 5 bits each.
                while (b < need) {
                    JP2_Buffer_Put_Bit(&writer, 1);
                    JP2_Block_Array_Increment_LBlock(pBlocks, i);
                    ++b;
                }
                JP2_Buffer_Put_Bit(&writer, 0);
                for (uint64_t q = first; q < first + n; ++q)
                    JP2_Buffer_Copy_Bits(&writer, segments[q], b);
                continue;
            }
            uint64_t const k_bits = _JP2_Bit_Length(L);
            // One length covers the n passes. L = 300 needs 9 bits; LBlock = 3 with 4 passes
            // offers 5, so four 1 bits raise LBlock to 7, and the reader arrives at 7 + 2 = 9
            // again.
            uint64_t b = JP2_Block_Array_Get_LBlock(pBlocks, i) + _JP2_Floor_Log2(n ? n : 1);
            while (b < k_bits) {
                JP2_Buffer_Put_Bit(&writer, 1);
                JP2_Block_Array_Increment_LBlock(pBlocks, i);
                ++b;
            }
            JP2_Buffer_Put_Bit(&writer, 0);
            JP2_Buffer_Copy_Bits(&writer, L, b);
        }
    }
    // Completes the last partial byte, then tests for overflow once for the whole header. A header
    // that exactly fills the buffer is refused too.
    if (JP2_Buffer_Next_Byte(&writer) != 0 || writer.count >= writer.capacity)
        return JP2_Error_Header_Overflow;
    uint64_t length = writer.count + offset;
    if (pTile->eph && writer.count + 1 < writer.capacity) {
        buffer[length] = 0xFF;
        buffer[length + 1] = 0x92;
        length += 2;
    }
    *pHeaderLength = length;
    return static_cast<int64_t>(body);
}

// Reads the header of one layer and leaves passes, segment lengths and code lengths in the bands'
// block arrays. An empty precinct takes no bits from the reader.
int64_t JP2_Packet_Decode_Header(JP2_Precinct* pPrecinct, JP2_Memory* pMemory, uint64_t bands, uint64_t layer,
                                 bool termination, bool bypass, bool sop, bool eph, uint64_t layers,
                                 JP2_Read_Bits* pReader, uint64_t roi_shift)
{
    if (pPrecinct->empty)
        return 0;
    int64_t result = 0;
    if (sop && (result = JP2_Read_Bits_Skip_Optional_SOP_Marker(pReader)) != 0)
        return result;
    if (layer == 0) {
        for (uint64_t k = 0; k < bands; ++k) {
            JP2_Band* pBand = &pPrecinct->bands[k];
            if (pBand->blocks_across == 0 || pBand->blocks_down == 0)
                continue;
            if (!pBand->blocks)
                return JP2_Error_Failure_Malloc;
            JP2_Tag_Init_Tree(&pBand->inclusion_tree, pMemory, pBand->inclusion, pBand->blocks_across,
                              pBand->blocks_down, nullptr, JP2_Tag_Mode_Read_Inclusion);
            JP2_Tag_Init_Tree(&pBand->zero_tree, pMemory, pBand->zero_bit_planes, pBand->blocks_across,
                              pBand->blocks_down, nullptr, JP2_Tag_Mode_Read_Bit_Planes);
            JP2_Block_Array_Reset(pBand->blocks);
        }
    }
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Band const* pBand = &pPrecinct->bands[k];
        if (pBand->blocks && (!pBand->inclusion_tree.nodes || !pBand->zero_tree.nodes))
            return JP2_Error_Failure_Malloc;
    }
    int64_t const first = JP2_Read_Bits_Get_Next_Bit(pReader);
    if (first < 0)
        return JP2_Error_Failure_Read_Byte;
    if (first == 0)
        return _JP2_Packet_End(pPrecinct, pMemory, bands, layer, layers, eph, pReader);
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Band* pBand = &pPrecinct->bands[k];
        JP2_Block_Array* pBlocks = pBand->blocks;
        if (!pBlocks)
            continue;
        for (uint64_t i = 0; i < pBlocks->count; ++i) {
            uint64_t const x = i % pBand->blocks_across;
            uint64_t const y = i / pBand->blocks_across;
            bool contributes = false;
            if (pBand->inclusion_tree.nodes[i] == -1) {
                int64_t const bit = JP2_Read_Bits_Get_Next_Bit(pReader);
                if (bit < 0)
                    result = JP2_Error_Failure_Read_Byte;
                contributes = bit == 1;
            } else {
                // Reads tree bits to tell whether the block is included by this layer; a leaf that
                // turns to -1 is included now.
                result = JP2_Tag_Rec_Read_Part_Tree(&pBand->inclusion_tree, 0, x, y, 0, layer, pReader);
                if (result == 0 && pBand->inclusion_tree.nodes[i] == -1) {
                    pBand->inclusion[i] = static_cast<int64_t>(layer);
                    result = JP2_Tag_Rec_Read_Tree(&pBand->zero_tree, 0, x, y, 0, pReader);
                    if (result == 0) {
                        int64_t const missing = pBand->zero_bit_planes[i];
                        if (missing > pBand->bit_planes + static_cast<int64_t>(roi_shift))
                            result = JP2_Error_Failure_Read_Byte;
                        // Stored as the number of coded planes, which may be negative under a
                        // region-of-interest shift: 10 planes with 12 missing and a shift of 5
                        // give -2, and the call below passes -2 + 5 = 3.
                        pBand->zero_bit_planes[i] = pBand->bit_planes - missing;
                    }
                    contributes = true;
                }
            }
            if (result == 0 && contributes)
                result = _JP2_Read_Contribution(pBlocks, i, layer, termination, bypass,
                                                pBand->zero_bit_planes[i] + static_cast<int64_t>(roi_shift), pReader);
            // A partly read contribution must not be decoded, so the blocks of the failing band
            // are reset.
            if (result != 0) {
                JP2_Block_Array_Reset(pBlocks);
                return result;
            }
        }
    }
    return _JP2_Packet_End(pPrecinct, pMemory, bands, layer, layers, eph, pReader);
}
