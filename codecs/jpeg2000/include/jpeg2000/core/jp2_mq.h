// The probability model of the MQ arithmetic coder and its decoder half.
#pragma once

#include <cstdint>

struct JP2_Memory;

enum : int {
    JP2_MQ_Context_Run_Length = 0,
    JP2_MQ_Context_Zero_First = 1,     // 1 to 9
    JP2_MQ_Context_Sign_First = 10,    // 10 to 14
    JP2_MQ_Context_Refine_First = 15,  // 15 to 17
    JP2_MQ_Context_Uniform = 18,
    JP2_MQ_Contexts = 19,
};

// The 47 states of the probability estimation: Qe, NMPS, NLPS and SWITCH.
extern uint32_t const puiJP2_MQ_Qe[47];
extern int32_t const piJP2_MQ_Nmps[47];
extern int32_t const piJP2_MQ_Nlps[47];
extern int32_t const piJP2_MQ_Switch[47];
// Initial state of each of the 19 contexts (all with MPS 0).
extern int32_t const AC_Init_I[19];

// Decoder form of one state and MPS sense: entry 2s for MPS 0, 2s + 1 for MPS 1.
struct JP2_MQ_State {
    uint64_t mps;
    uint32_t qe;  // Qe << 16
    JP2_MQ_State const* next_mps;
    JP2_MQ_State const* next_lps;
};

enum : uint64_t { JP2_MQ_States = 94 };

int64_t JP2_MQ_Build_States_Look_Up_Table(JP2_MQ_State* pTable);

struct JP2_MQ_Decoder {
    uint32_t A;  // the 16-bit interval in bits 16 to 31
    uint32_t C;
    int64_t CT;
    unsigned char* cursor;
    int64_t marker;     // a byte-in met 0xFF followed by a byte above 0x8F
    int64_t truncated;  // a segment has fewer bytes available than its declared length
    unsigned char* segment_end;
    unsigned char saved[2];
    JP2_MQ_State const** contexts;
};

// The data buffer holds a guard byte 0, the codeword bytes and 0xFF 0xFF.
int64_t JP2_MQ_Decoder_New(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory, JP2_MQ_State const* pTable,
                           unsigned char* data);
int64_t JP2_MQ_Decoder_Delete(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory);
// Starts a decoder whose record and 19 context entries the caller holds.
void JP2_MQ_Decoder_Start(JP2_MQ_Decoder* pDecoder, JP2_MQ_State const** contexts, JP2_MQ_State const* pTable,
                          unsigned char* data);
int64_t JP2_MQ_Decoder_Reset_States(JP2_MQ_Decoder* pDecoder, JP2_MQ_State const* pTable);
int64_t JP2_MQ_Decoder_Init_C(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t* pAvailable);
int64_t JP2_MQ_Decoder_Init_J(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t* pAvailable);
// 1 when the pass is raw (bypassed), 0 when it is MQ-coded.
int64_t JP2_MQ_Decoder_Prepare_Bypass(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t pass,
                                      uint64_t* pAvailable);
int64_t JP2_MQ_Decoder_Prepare_All_Term_Bypass(JP2_MQ_Decoder* pDecoder, uint64_t const** ppLengths, uint64_t pass,
                                               uint64_t* pAvailable);

// Byte-in of the decoder (ISO/IEC 15444-1 C.3.4) on the registers C and CT.
#define JP2_MQ_BYTE_IN(C, CT, cursor, marker)                 \
    do {                                                      \
        if ((cursor)[-1] != 0xFF) {                           \
            (C) += uint32_t((cursor)[0]) << 8;                \
            (CT) = 8;                                         \
            ++(cursor);                                       \
        } else if ((cursor)[0] <= 0x8F) {                     \
            (C) += uint32_t((cursor)[0]) << 9;                \
            (CT) = 7;                                         \
            ++(cursor);                                       \
        } else {                                              \
            (marker) = 1;                                     \
            (C) += 0xFF00;                                    \
            (CT) = 8;                                         \
        }                                                     \
    } while (0)

// Renormalisation: A and C shifted until bit 31 of A is set, a byte-in whenever CT runs out.
#define JP2_MQ_RENORM(A, C, CT, cursor, marker)                                    \
    do {                                                                           \
        if ((CT) == 0)                                                             \
            JP2_MQ_BYTE_IN(C, CT, cursor, marker);                                 \
        (A) <<= 1;                                                                 \
        (C) <<= 1;                                                                 \
        --(CT);                                                                    \
    } while (!((A) & 0x80000000u))

// One decision in a context (C.3.2 with conditional exchange); the passes carry the same
// steps inline on local registers.
#define JP2_MQ_DECODE(bit, pContext, A, C, CT, cursor, marker)                     \
    do {                                                                           \
        JP2_MQ_State const* s_ = *(pContext);                                      \
        uint32_t const qe_ = s_->qe;                                               \
        (A) -= qe_;                                                                \
        if ((C) < qe_) {                                                           \
            if ((A) < qe_) {                                                       \
                (bit) = int(s_->mps);                                              \
                *(pContext) = s_->next_mps;                                        \
            } else {                                                               \
                (bit) = 1 - int(s_->mps);                                          \
                *(pContext) = s_->next_lps;                                        \
            }                                                                      \
            (A) = qe_;                                                             \
            JP2_MQ_RENORM(A, C, CT, cursor, marker);                               \
        } else {                                                                   \
            (C) -= qe_;                                                            \
            if (!((A) & 0x80000000u)) {                                            \
                if ((A) < qe_) {                                                   \
                    (bit) = 1 - int(s_->mps);                                      \
                    *(pContext) = s_->next_lps;                                    \
                } else {                                                           \
                    (bit) = int(s_->mps);                                          \
                    *(pContext) = s_->next_mps;                                    \
                }                                                                  \
                JP2_MQ_RENORM(A, C, CT, cursor, marker);                           \
            } else {                                                               \
                (bit) = int(s_->mps);                                              \
            }                                                                      \
        }                                                                          \
    } while (0)

// One raw bit of a bypass segment: CT counts the bits left in the byte at the cursor.
#define JP2_MQ_RAW_BIT(bit, CT, cursor, marker)                                    \
    do {                                                                           \
        if ((CT) == 0) {                                                           \
            if ((cursor)[0] == 0xFF) {                                             \
                if ((cursor)[1] > 0x8F) {                                          \
                    (marker) = 1;                                                  \
                    (CT) = 8;                                                      \
                } else {                                                           \
                    ++(cursor);                                                    \
                    (CT) = 7;                                                      \
                }                                                                  \
            } else {                                                               \
                ++(cursor);                                                        \
                (CT) = 8;                                                          \
            }                                                                      \
        }                                                                          \
        --(CT);                                                                    \
        (bit) = ((cursor)[0] >> (CT)) & 1;                                         \
    } while (0)

inline int JP2_MQ_Decode(JP2_MQ_Decoder* pDecoder, int context)
{
    int bit = 0;
    uint32_t A = pDecoder->A;
    uint32_t C = pDecoder->C;
    int64_t CT = pDecoder->CT;
    unsigned char* cursor = pDecoder->cursor;
    int64_t marker = pDecoder->marker;
    JP2_MQ_DECODE(bit, &pDecoder->contexts[context], A, C, CT, cursor, marker);
    pDecoder->A = A;
    pDecoder->C = C;
    pDecoder->CT = CT;
    pDecoder->cursor = cursor;
    pDecoder->marker = marker;
    return bit;
}

inline int JP2_MQ_Raw_Decode(JP2_MQ_Decoder* pDecoder)
{
    int bit = 0;
    JP2_MQ_RAW_BIT(bit, pDecoder->CT, pDecoder->cursor, pDecoder->marker);
    return bit;
}
