/*
 * Prepares the MQ arithmetic decoder of JPEG 2000: the linked probability state table, the
 * per-context states, and the move from one codeword segment to the next.
 * Build_States_Look_Up_Table must run first, then Decoder_New or Start, then one of the Init or
 * Prepare calls before symbols are decoded. Segments are used in order: each step takes the next
 * entry of the length list and lowers the shared count of available bytes. The end of a segment is
 * marked inside the data buffer itself, so that buffer is modified during decoding.
 */
#include "jpeg2000/core/jp2_mq.h"

#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

// The four tables below are parallel and indexed by state number: the probability estimate, the
// next state after a more and after a less probable symbol, and whether the latter also swaps
// which symbol counts as more probable.
uint32_t const puiJP2_MQ_Qe[47] = {
    0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801, 0x3001, 0x2401,
    0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401, 0x3001, 0x2801, 0x2401, 0x2201,
    0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101, 0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1,
    0x0221, 0x0141, 0x0111, 0x0085, 0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
int32_t const piJP2_MQ_Nmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                   33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
int32_t const piJP2_MQ_Nlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14,
                                   15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                   30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
int32_t const piJP2_MQ_Switch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Starting state for each context; JP2_MQ_Contexts must not exceed the 19 entries. State 46 leads
// only to itself, so the last context does not adapt.
int32_t const AC_Init_I[19] = {3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 46};

// pTable needs 94 entries, two per state, at index 2 * state + mps. Entries point at each other,
// so a copied or moved table would still lead into the old one.
int64_t JP2_MQ_Build_States_Look_Up_Table(JP2_MQ_State* pTable)
{
    for (int s = 0; s < 47; ++s) {
        for (int mps = 0; mps < 2; ++mps) {
            JP2_MQ_State& entry = pTable[2 * s + mps];
            entry.mps = uint64_t(mps);
            // The shift lines the estimate up with the interval register, which starts at
            // 0x80000000.
            entry.qe = puiJP2_MQ_Qe[s] << 16;
            entry.next_mps = &pTable[2 * piJP2_MQ_Nmps[s] + mps];
            // From state 0 with mps 0, the less probable symbol leads to state 1 with the sense
            // swapped, which is entry 3.
            int const lps_sense = piJP2_MQ_Switch[s] ? 1 - mps : mps;
            entry.next_lps = &pTable[2 * piJP2_MQ_Nlps[s] + lps_sense];
        }
    }
    return 0;
}

void JP2_MQ_Decoder_Start(JP2_MQ_Decoder* pDecoder, JP2_MQ_State const** contexts, JP2_MQ_State const* pTable,
                          unsigned char* data)
{
    pDecoder->A = 0;
    pDecoder->C = 0;
    pDecoder->CT = 0;
    pDecoder->contexts = contexts;
    JP2_MQ_Decoder_Reset_States(pDecoder, pTable);
    pDecoder->marker = 0;
    pDecoder->truncated = 0;
    // The codeword bytes begin at data[1]; data[0] is a spare byte that the first segment
    // overwrites. An empty segment is set up here, with its two following bytes saved, so that the
    // first Prepare call can treat it like a finished one.
    pDecoder->cursor = data + 1;
    pDecoder->segment_end = data + 1;
    pDecoder->saved[0] = data[1];
    pDecoder->saved[1] = data[2];
}

int64_t JP2_MQ_Decoder_New(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory, JP2_MQ_State const* pTable,
                           unsigned char* data)
{
    *ppDecoder = nullptr;
    auto* pDecoder = static_cast<JP2_MQ_Decoder*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_MQ_Decoder)));
    if (!pDecoder)
        return JP2_Error_Failure_Malloc;
    auto** contexts = static_cast<JP2_MQ_State const**>(JP2_Memory_Alloc(pMemory, JP2_MQ_Contexts * sizeof(void*)));
    if (!contexts) {
        JP2_Memory_Free(pMemory, &pDecoder);
        return JP2_Error_Failure_Malloc;
    }
    JP2_MQ_Decoder_Start(pDecoder, contexts, pTable, data);
    *ppDecoder = pDecoder;
    return 0;
}

int64_t JP2_MQ_Decoder_Delete(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory)
{
    // The context array goes first because its pointer lives in the decoder. If releasing it
    // fails, the decoder is kept.
    int64_t const result = JP2_Memory_Free(pMemory, &(*ppDecoder)->contexts);
    if (result != 0)
        return result;
    return JP2_Memory_Free(pMemory, ppDecoder);
}

int64_t JP2_MQ_Decoder_Reset_States(JP2_MQ_Decoder* pDecoder, JP2_MQ_State const* pTable)
{
    // Only the context states are reset; the registers and the position in the data are left as
    // they are.
    for (int k = 0; k < JP2_MQ_Contexts; ++k)
        pDecoder->contexts[k] = &pTable[2 * AC_Init_I[k]];
    return 0;
}

namespace {

// Moves the decoder to the next codeword segment and plants the end marker where the
// available bytes of that segment end.
void _JP2_MQ_Prepare_Segment(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t* pAvailable)
{
    uint64_t const L = **ppLengths;
    // If L is 10 but 4 bytes are available, M is 4, the count falls to 0 and the decoder is
    // flagged as truncated. Later segments then get no bytes and start on the end marker.
    uint64_t const M = L < *pAvailable ? L : *pAvailable;
    *pAvailable -= M;
    unsigned char* cursor = pDecoder->segment_end;
    // The two bytes hidden by the previous marker must return before the new marker is placed,
    // since in a segment of 0 or 1 bytes the two positions overlap. The buffer therefore needs two
    // writable bytes beyond the last segment.
    cursor[0] = pDecoder->saved[0];
    cursor[1] = pDecoder->saved[1];
    // The buffer holds only the bytes that arrived: when the segment is cut short, the
    // next one starts where this one's bytes end, on the end marker.
    unsigned char* end = cursor + M;
    pDecoder->segment_end = end;
    pDecoder->saved[0] = end[0];
    pDecoder->saved[1] = end[1];
    end[0] = 0xFF;
    end[1] = 0xFF;
    if (L > M)
        pDecoder->truncated = 1;
    // A 0xFF that ended the preceding segment must not be seen as the byte before this one. The
    // overwritten byte belongs to a segment already consumed, which therefore cannot be decoded
    // again.
    cursor[-1] = 0;
    pDecoder->cursor = cursor;
    ++*ppLengths;
}

void _JP2_MQ_Init_Registers(JP2_MQ_Decoder* pDecoder, bool complement)
{
    unsigned char* cursor = pDecoder->cursor;
    // Only the first byte is inverted here; the next one is fetched by the same macro in both
    // variants.
    uint32_t C = uint32_t(complement ? cursor[0] ^ 0xFF : cursor[0]) << 16;
    ++cursor;
    int64_t CT = 0;
    int64_t marker = pDecoder->marker;
    JP2_MQ_BYTE_IN(C, CT, cursor, marker);
    C <<= 7;
    CT -= 7;
    pDecoder->C = C;
    pDecoder->CT = CT;
    pDecoder->cursor = cursor;
    pDecoder->marker = marker;
    pDecoder->A = 0x80000000u;
}

void _JP2_MQ_Start_Raw(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t* pAvailable)
{
    _JP2_MQ_Prepare_Segment(pDecoder, ppLengths, pAvailable);
    pDecoder->CT = 8;
}

} // namespace

int64_t JP2_MQ_Decoder_Init_C(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t* pAvailable)
{
    _JP2_MQ_Prepare_Segment(pDecoder, ppLengths, pAvailable);
    _JP2_MQ_Init_Registers(pDecoder, false);
    return 0;
}

int64_t JP2_MQ_Decoder_Init_J(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t* pAvailable)
{
    _JP2_MQ_Prepare_Segment(pDecoder, ppLengths, pAvailable);
    _JP2_MQ_Init_Registers(pDecoder, true);
    return 0;
}

int64_t JP2_MQ_Decoder_Prepare_Bypass(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t pass,
                                      uint64_t* pAvailable)
{
    // Passes 0 to 9 share one arithmetic-coded segment, so only pass 0 opens it. After that, raw
    // and arithmetic-coded segments alternate. The result is 1 for a raw pass and 0 for an
    // arithmetic-coded one.
    if (pass == 0) {
        JP2_MQ_Decoder_Init_C(pDecoder, ppLengths, pAvailable);
        return 0;
    }
    if (pass < 10)
        return 0;
    // Passes 10, 13, 16 open a raw segment, and the pass after each (11, 14, 17) falls through to
    // the last return and reads on in it. Passes 12, 15, 18 open an arithmetic-coded segment.
    if ((pass - 10) % 3 == 0) {
        _JP2_MQ_Start_Raw(pDecoder, ppLengths, pAvailable);
        return 1;
    }
    if ((pass - 9) % 3 == 0) {
        JP2_MQ_Decoder_Init_C(pDecoder, ppLengths, pAvailable);
        return 0;
    }
    return 1;
}

int64_t JP2_MQ_Decoder_Prepare_All_Term_Bypass(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t pass,
                                               uint64_t* pAvailable)
{
    // Here each pass has a segment of its own, so each call takes one length. Raw coding is used
    // from pass 10 on, except for passes 12, 15, 18 and so on.
    if (pass <= 9 || (pass - 9) % 3 == 0) {
        JP2_MQ_Decoder_Init_C(pDecoder, ppLengths, pAvailable);
        return 0;
    }
    _JP2_MQ_Start_Raw(pDecoder, ppLengths, pAvailable);
    return 1;
}
