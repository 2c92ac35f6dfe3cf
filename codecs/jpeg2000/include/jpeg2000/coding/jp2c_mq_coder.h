// The encoder half of the MQ arithmetic coder.
#pragma once

#include "jpeg2000/core/jp2_mq.h"

#include <cstdint>

// Per state: Qe in bits 0 to 14, SWITCH in bit 15, the signed offsets to the NLPS entry in
// bits 16 to 23 and to the NMPS entry in bits 24 to 31.
extern uint32_t const JP2_AC_Off_CONST[47];

struct JP2_Coder {
    uint32_t A;
    int32_t CT;
    int32_t B;   // the byte produced last, stored one step late
    uint32_t C;
    int32_t MPS[JP2_MQ_Contexts];
    uint32_t const* contexts[JP2_MQ_Contexts];
    uint64_t byte_out_count;
    int64_t bytes_written;
    unsigned char* output;
};

void _JP2_Coder_Func_Byte_Out(JP2_Coder* pCoder);
void _JP2_Coder_Func_Enc_Renorm(JP2_Coder* pCoder);
void _JP2_Coder_Func_AC_Enc_Flush(JP2_Coder* pCoder);

// Contexts to their initial states, all MPS 0.
void JP2_Coder_Reset_Contexts(JP2_Coder* pCoder);
// A fresh coder writing at the output, with the contexts reset.
void JP2_Coder_Init(JP2_Coder* pCoder, unsigned char* output);
// The registers of a new codeword segment; output position and bytes written stay.
void JP2_Coder_Restart(JP2_Coder* pCoder);

// One decision (C.2.4, C.2.5 with the conditional exchange).
inline void JP2_Coder_Encode(JP2_Coder* pCoder, int context, int decision)
{
    uint32_t const* entry = pCoder->contexts[context];
    uint32_t const e = *entry;
    uint32_t const qe = e & 0x7FFF;
    pCoder->A -= qe;
    if (decision == pCoder->MPS[context]) {
        if (pCoder->A & 0x8000) {
            pCoder->C += qe;
            return;
        }
        if (pCoder->A < qe)
            pCoder->A = qe;
        else
            pCoder->C += qe;
        pCoder->contexts[context] = entry + static_cast<int8_t>(e >> 24);
    } else {
        if (pCoder->A < qe)
            pCoder->C += qe;
        else
            pCoder->A = qe;
        if (e & 0x8000)
            pCoder->MPS[context] = 1 - pCoder->MPS[context];
        pCoder->contexts[context] = entry + static_cast<int8_t>(e >> 16);
    }
    _JP2_Coder_Func_Enc_Renorm(pCoder);
}
