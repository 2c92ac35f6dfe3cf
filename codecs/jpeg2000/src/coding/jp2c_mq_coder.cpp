/*
 * Emits the bytes of an MQ arithmetic encoder and keeps its registers. A is the interval, C the
 * code register, CT the shifts left until a byte is due, and B the newest byte, held so that a
 * carry can still reach it. Renormalisation shifts A and C and calls the byte-out step whenever CT
 * runs out. JP2_Coder_Init must come first, a flush ends a run, and JP2_Coder_Restart begins
 * another in the same output.
 */
#include "jpeg2000/coding/jp2c_mq_coder.h"

// Packed from the state table; each offset is NLPS − s and NMPS − s.
#define JP2_AC_STATE(qe, sw, nmps, nlps, s) \
    (uint32_t(qe) | (uint32_t(sw) << 15) | (uint32_t(uint8_t(int8_t((nlps) - (s)))) << 16) | (uint32_t(uint8_t(int8_t((nmps) - (s)))) << 24))

// Bits 0 to 14 hold qe, bit 15 the switch, and the two top bytes are signed: entry 5 moves by 33
// to 38 or by 28 to 33. Entry 46 leads only to itself.
uint32_t const JP2_AC_Off_CONST[47] = {
    JP2_AC_STATE(0x5601, 1, 1, 1, 0),    JP2_AC_STATE(0x3401, 0, 2, 6, 1),    JP2_AC_STATE(0x1801, 0, 3, 9, 2),
    JP2_AC_STATE(0x0AC1, 0, 4, 12, 3),   JP2_AC_STATE(0x0521, 0, 5, 29, 4),   JP2_AC_STATE(0x0221, 0, 38, 33, 5),
    JP2_AC_STATE(0x5601, 1, 7, 6, 6),    JP2_AC_STATE(0x5401, 0, 8, 14, 7),   JP2_AC_STATE(0x4801, 0, 9, 14, 8),
    JP2_AC_STATE(0x3801, 0, 10, 14, 9),  JP2_AC_STATE(0x3001, 0, 11, 17, 10), JP2_AC_STATE(0x2401, 0, 12, 18, 11),
    JP2_AC_STATE(0x1C01, 0, 13, 20, 12), JP2_AC_STATE(0x1601, 0, 29, 21, 13), JP2_AC_STATE(0x5601, 1, 15, 14, 14),
    JP2_AC_STATE(0x5401, 0, 16, 14, 15), JP2_AC_STATE(0x5101, 0, 17, 15, 16), JP2_AC_STATE(0x4801, 0, 18, 16, 17),
    JP2_AC_STATE(0x3801, 0, 19, 17, 18), JP2_AC_STATE(0x3401, 0, 20, 18, 19), JP2_AC_STATE(0x3001, 0, 21, 19, 20),
    JP2_AC_STATE(0x2801, 0, 22, 19, 21), JP2_AC_STATE(0x2401, 0, 23, 20, 22), JP2_AC_STATE(0x2201, 0, 24, 21, 23),
    JP2_AC_STATE(0x1C01, 0, 25, 22, 24), JP2_AC_STATE(0x1801, 0, 26, 23, 25), JP2_AC_STATE(0x1601, 0, 27, 24, 26),
    JP2_AC_STATE(0x1401, 0, 28, 25, 27), JP2_AC_STATE(0x1201, 0, 29, 26, 28), JP2_AC_STATE(0x1101, 0, 30, 27, 29),
    JP2_AC_STATE(0x0AC1, 0, 31, 28, 30), JP2_AC_STATE(0x09C1, 0, 32, 29, 31), JP2_AC_STATE(0x08A1, 0, 33, 30, 32),
    JP2_AC_STATE(0x0521, 0, 34, 31, 33), JP2_AC_STATE(0x0441, 0, 35, 32, 34), JP2_AC_STATE(0x02A1, 0, 36, 33, 35),
    JP2_AC_STATE(0x0221, 0, 37, 34, 36), JP2_AC_STATE(0x0141, 0, 38, 35, 37), JP2_AC_STATE(0x0111, 0, 39, 36, 38),
    JP2_AC_STATE(0x0085, 0, 40, 37, 39), JP2_AC_STATE(0x0049, 0, 41, 38, 40), JP2_AC_STATE(0x0025, 0, 42, 39, 41),
    JP2_AC_STATE(0x0015, 0, 43, 40, 42), JP2_AC_STATE(0x0009, 0, 44, 41, 43), JP2_AC_STATE(0x0005, 0, 45, 42, 44),
    JP2_AC_STATE(0x0001, 0, 45, 43, 45), JP2_AC_STATE(0x5601, 0, 46, 46, 46)};

void _JP2_Coder_Func_Byte_Out(JP2_Coder* pCoder)
{
    bool const stored = pCoder->byte_out_count != 0;
    // At the first call after a restart B is only a placeholder, so nothing is stored.
    if (stored) {
        *pCoder->output++ = static_cast<unsigned char>(pCoder->B);
        ++pCoder->bytes_written;
    }
    ++pCoder->byte_out_count;
    if (pCoder->B == 0xFF) {
        // After 0xFF only 7 fresh bits are taken, which leaves the top bit of the next byte free
        // for a carry.
        pCoder->B = static_cast<int32_t>(pCoder->C >> 20);
        pCoder->C &= 0xFFFFF;
        pCoder->CT = 7;
    } else if (pCoder->C < 0x8000000) {
        pCoder->B = static_cast<int32_t>(pCoder->C >> 19);
        pCoder->C &= 0x7FFFF;
        pCoder->CT = 8;
    } else {
        // A carry into the byte held back, and so into its stored copy.
        ++pCoder->B;
        if (stored)
            ++pCoder->output[-1];
        if (pCoder->B == 0xFF) {
            // The carry has already gone into the stored byte, so it must be masked off bit 7
            // here. The other branch leaves it in bit 8 of B, where the cast drops it on storing.
            pCoder->B = static_cast<int32_t>((pCoder->C >> 20) & 0x7F);
            pCoder->C &= 0xFFFFF;
            pCoder->CT = 7;
        } else {
            pCoder->B = static_cast<int32_t>(pCoder->C >> 19);
            pCoder->C &= 0x7FFFF;
            pCoder->CT = 8;
        }
    }
}

void _JP2_Coder_Func_Enc_Renorm(JP2_Coder* pCoder)
{
    // A must be non-zero and below 0x8000, as the shift comes before the test. 0x1801 takes three
    // shifts, to 0xC008.
    do {
        pCoder->A <<= 1;
        pCoder->C <<= 1;
        if (--pCoder->CT == 0)
            _JP2_Coder_Func_Byte_Out(pCoder);
    } while (!(pCoder->A & 0x8000));
}

void _JP2_Coder_Func_AC_Enc_Flush(JP2_Coder* pCoder)
{
    uint32_t const T = pCoder->C + pCoder->A;
    pCoder->C |= 0xFFFF;
    // Keeps C inside the interval while ending in 1-bits: with C = 0x12000 and A = 0x9000, 0x1FFFF
    // is too high and 0x17FFF is used.
    if (pCoder->C >= T)
        pCoder->C -= 0x8000;
    // Each call stores the byte formed by the one before, so the third is needed to store the
    // second's.
    for (int i = 0; i < 3; ++i) {
        pCoder->C <<= pCoder->CT;
        _JP2_Coder_Func_Byte_Out(pCoder);
    }
    // A decoder recreates trailing 0xFF and 0xFF 0x7F bytes from the 1-bits it feeds itself.
    for (;;) {
        if (pCoder->bytes_written >= 1 && pCoder->output[-1] == 0xFF) {
            --pCoder->output;
            --pCoder->bytes_written;
        } else if (pCoder->bytes_written >= 2 && pCoder->output[-1] == 0x7F && pCoder->output[-2] == 0xFF) {
            pCoder->output -= 2;
            pCoder->bytes_written -= 2;
        } else {
            break;
        }
    }
}

void JP2_Coder_Reset_Contexts(JP2_Coder* pCoder)
{
    for (int k = 0; k < JP2_MQ_Contexts; ++k) {
        pCoder->MPS[k] = 0;
        pCoder->contexts[k] = &JP2_AC_Off_CONST[AC_Init_I[k]];
    }
}

void JP2_Coder_Restart(JP2_Coder* pCoder)
{
    // The output position, bytes_written and the contexts are left alone, so the next run appends
    // and keeps the adapted states.
    pCoder->A = 0x8000;
    pCoder->CT = 12;
    pCoder->C = 0;
    pCoder->B = 0;
    pCoder->byte_out_count = 0;
}

void JP2_Coder_Init(JP2_Coder* pCoder, unsigned char* output)
{
    JP2_Coder_Restart(pCoder);
    pCoder->bytes_written = 0;
    pCoder->output = output;
    JP2_Coder_Reset_Contexts(pCoder);
}
