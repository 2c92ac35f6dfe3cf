// Generic region decoding (arithmetic with typical prediction, skipping and AT pixels, and
// MMR), generic refinement decoding, and the decoder bound to an immediate generic region.
#include "jb2_internal.h"

#include <cstring>

// ---- Arithmetic generic decoding ----------------------------------------------------------

static JB2_Error _JB2_Context_Decoder_Make(JB2_Context_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                          JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_ULong ulNominal,
                                          const signed char* pcAtx, const signed char* pcAty, JB2_MQ_Decoder* pMQ,
                                          JB2_Message* pMessage)
{
    auto* d = static_cast<JB2_Context_Decoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Context_Decoder)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate MQ context decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Error const r =
        JB2_Context_Buffer_New(&d->pContextBuffer, pMemory, ulWidth, ulHeight, ulTemplate, ulNominal, pcAtx, pcAty, pMessage);
    if (r) {
        JB2_Memory_Free(pMemory, &d);
        return r;
    }
    d->pMQDecoder = pMQ;
    d->ulWidth = ulWidth;
    d->ulHeight = ulHeight;
    *ppDecoder = d;
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Decoder_New(JB2_Context_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                  JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_ULong ulNominal, const signed char* pcAtx,
                                  const signed char* pcAty, const unsigned char* pucData, JB2_ULong ulSize,
                                  JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    if (!pucData || ulSize == 0 || ulWidth == 0 || ulHeight == 0 || ulTemplate > 3)
        return cJB2_Error_Internal;
    JB2_MQ_Decoder* mq;
    JB2_Error r = JB2_MQ_Decoder_New(&mq, pMemory, JB2_MQ_CONTEXTS, JB2_MQ_IAID_BASE, pucData, ulSize, pMessage);
    if (r)
        return r;
    r = _JB2_Context_Decoder_Make(ppDecoder, pMemory, ulWidth, ulHeight, ulTemplate, ulNominal, pcAtx, pcAty, mq, pMessage);
    if (r)
        JB2_MQ_Decoder_Delete(&mq, pMemory);
    return r;
}

JB2_Error JB2_Context_Decoder_New_Using_Existing_MQ(JB2_Context_Decoder** ppDecoder, JB2_Memory* pMemory,
                                                    JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulTemplate,
                                                    JB2_ULong ulNominal, const signed char* pcAtx,
                                                    const signed char* pcAty, JB2_MQ_Decoder* pMQ,
                                                    JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    if (!pMQ || ulTemplate > 3 || ulWidth == 0 || ulHeight == 0)
        return cJB2_Error_Internal;
    JB2_Error const r =
        _JB2_Context_Decoder_Make(ppDecoder, pMemory, ulWidth, ulHeight, ulTemplate, ulNominal, pcAtx, pcAty, pMQ, pMessage);
    if (!r)
        JB2_MQ_Decoder_Add_Ref(pMQ);
    return r;
}

JB2_Error JB2_Context_Decoder_Delete(JB2_Context_Decoder** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_Context_Decoder* d = *ppDecoder;
    if (d->pMQDecoder)
        JB2_MQ_Decoder_Delete(&d->pMQDecoder, pMemory);
    if (d->pContextBuffer)
        JB2_Context_Buffer_Delete(&d->pContextBuffer, pMemory);
    return JB2_Memory_Free(pMemory, ppDecoder);
}

static inline unsigned _Bit(const unsigned char* row, JB2_ULong x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// One row of pixels. The nominal neighbourhood is kept in three shift registers (current row,
// row above, row two above); AT pixels away from their nominal places are read from the ring.
template <int T>
static void _JB2_Decode_Row(JB2_Context_Decoder* d, uint8_t* cxs, const unsigned char* pucSkip, JB2_Long lA1Offset)
{
    JB2_Context_Buffer* b = d->pContextBuffer;
    JB2_MQ_Decoder* mq = d->pMQDecoder;
    JB2_ULong const w = d->ulWidth;
    unsigned char* c = b->pucCurrent + JB2_PAD_BYTES;
    const unsigned char* p1 = b->pucPrevious + JB2_PAD_BYTES;
    const unsigned char* p2 = b->pucPrevious2 + JB2_PAD_BYTES;
    bool const bAT = !b->ucNominalAT || lA1Offset != 0;
    JB2_ULong const nAT = pulAtNum[T];
    JB2_Long atMaskAll = 0;
    const unsigned char* atRow[4] = {};
    JB2_Long atDx[4] = {}, atMask[4] = {};
    bool atOne[4] = {};
    if (bAT) {
        for (JB2_ULong i = 0; i < nAT; ++i) {
            JB2_Long dx = b->pcAtx[i], dy = b->pcAty[i];
            if (i == 0 && lA1Offset) {
                dx = lA1Offset;
                dy = 0;
            }
            atMask[i] = plAtMask[T][i];
            atMaskAll |= atMask[i];
            atDx[i] = dx;
            if (dy > 0 || (dy == 0 && dx > 0))
                atOne[i] = true;
            else if (static_cast<JB2_Long>(b->ulLine) + dy < 0)
                atRow[i] = nullptr;
            else
                atRow[i] = b->pucRing + ((b->ulLine + JB2_RING_ROWS + dy) % JB2_RING_ROWS) * b->ulStride;
        }
    }
    uint32_t r0 = 0;
    uint32_t r1 = (_Bit(p1, 0) << 2) | (_Bit(p1, 1) << 1) | _Bit(p1, 2);
    uint32_t r2 = (_Bit(p2, 0) << 1) | _Bit(p2, 1);
    for (JB2_ULong x = 0; x < w; ++x) {
        r1 = (r1 << 1) | _Bit(p1, x + 3);
        r2 = (r2 << 1) | _Bit(p2, x + 2);
        if (pucSkip && _Bit(pucSkip, x)) {
            r0 <<= 1;
            continue;
        }
        uint32_t ctx;
        if (T == 0)
            ctx = (r0 & 0xF) | ((r1 & 0x7F) << 4) | ((r2 & 0x1F) << 11);
        else if (T == 1)
            ctx = (r0 & 0x7) | ((r1 & 0x3F) << 3) | ((r2 & 0xF) << 9);
        else if (T == 2)
            ctx = (r0 & 0x3) | (((r1 >> 1) & 0x1F) << 2) | (((r2 >> 1) & 0x7) << 7);
        else
            ctx = (r0 & 0xF) | (((r1 >> 1) & 0x3F) << 4);
        if (bAT) {
            ctx &= ~static_cast<uint32_t>(atMaskAll);
            for (JB2_ULong i = 0; i < nAT; ++i) {
                unsigned v;
                if (atOne[i])
                    v = 1;
                else if (!atRow[i])
                    v = 0;
                else {
                    JB2_ULong const bit = static_cast<JB2_ULong>(static_cast<JB2_Long>(x) + atDx[i] + 128);
                    v = (atRow[i][bit >> 3] >> (7 - (bit & 7))) & 1;
                }
                if (v)
                    ctx |= static_cast<uint32_t>(atMask[i]);
            }
        }
        int const bit = _JB2_MQ_Decode(mq, cxs + ctx);
        r0 = (r0 << 1) | static_cast<uint32_t>(bit);
        if (bit)
            c[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
}

static JB2_Error _JB2_Context_Decoder_Row(JB2_Context_Decoder* d, unsigned char** ppucRow, JB2_ULong ulTPGDON,
                                          const unsigned char* pucSkip, JB2_Long lA1Offset)
{
    if (!d || !ppucRow)
        return cJB2_Error_Internal;
    if (d->ulLine >= d->ulHeight)
        return cJB2_Error_Internal;
    if (d->pMQDecoder->ulPastEnd > JB2_MQ_PAST_END_LIMIT)
        return cJB2_Error_Invalid_Data;
    JB2_Context_Buffer* b = d->pContextBuffer;
    uint8_t* cxs = _JB2_MQ_Decoder_Partition(d->pMQDecoder, JB2_MQ_GENERIC_BASE >> JB2_MQ_PARTITION_BITS);
    if (!cxs)
        return d->pMQDecoder->lError ? d->pMQDecoder->lError : cJB2_Error_Out_Of_Memory;
    unsigned char* c = b->pucCurrent + JB2_PAD_BYTES;
    std::memset(c, 0, b->ulLineBytes);
    if (ulTPGDON) {
        int const sltp = _JB2_MQ_Decode(d->pMQDecoder, cxs + JB2_Context_Buffer_Get_SLTP_Ctx(b));
        d->ucLTP ^= static_cast<uint8_t>(sltp);
    }
    if (ulTPGDON && d->ucLTP) {
        // a copy of the row above (all white above the first row)
        std::memcpy(c, b->pucPrevious + JB2_PAD_BYTES, b->ulLineBytes);
    } else {
        switch (b->ucTemplate) {
        case 0:
            _JB2_Decode_Row<0>(d, cxs, pucSkip, lA1Offset);
            break;
        case 1:
            _JB2_Decode_Row<1>(d, cxs, pucSkip, lA1Offset);
            break;
        case 2:
            _JB2_Decode_Row<2>(d, cxs, pucSkip, lA1Offset);
            break;
        default:
            _JB2_Decode_Row<3>(d, cxs, pucSkip, lA1Offset);
            break;
        }
    }
    *ppucRow = c;
    if (++d->ulLine < d->ulHeight)
        JB2_Context_Buffer_Next_Line(b);
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Decoder_Get_Line(JB2_Context_Decoder* d, unsigned char** ppucRow, JB2_ULong ulTPGDON,
                                       const unsigned char* pucSkip)
{
    return _JB2_Context_Decoder_Row(d, ppucRow, ulTPGDON, pucSkip, 0);
}

JB2_Error JB2_Context_Decoder_Get_Pattern_Line(JB2_Context_Decoder* d, unsigned char** ppucRow, signed char cA1Offset)
{
    if (cA1Offset >= 0)
        return cJB2_Error_Internal;
    return _JB2_Context_Decoder_Row(d, ppucRow, 0, nullptr, cA1Offset);
}

// ---- Refinement decoding -------------------------------------------------------------------

JB2_Error JB2_Context_Ref_Decoder_New_Using_Existing_MQ(
    JB2_Context_Ref_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulWidth, JB2_ULong ulHeight,
    JB2_ULong ulTemplate, JB2_ULong ulNominal, const signed char* pcAtx, const signed char* pcAty, JB2_ULong ulRefWidth,
    JB2_ULong ulRefHeight, JB2_ULong ulRefRowBytes, JB2_Long lDx, JB2_Long lDy, const unsigned char* pucRef,
    JB2_MQ_Decoder* pMQ, JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    if (!pMQ || ulTemplate > 1 || (!ulNominal && (!pcAtx || !pcAty)))
        return cJB2_Error_Internal;
    auto* d = static_cast<JB2_Context_Ref_Decoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Context_Ref_Decoder)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate MQ context reference decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    signed char const ra2x = (ulTemplate == 0 && !ulNominal) ? pcAtx[1] : -1;
    signed char const ra2y = (ulTemplate == 0 && !ulNominal) ? pcAty[1] : -1;
    // The refinement has two AT pixels; the context buffer takes four entries per array.
    signed char const atx[4] = {pcAtx ? pcAtx[0] : static_cast<signed char>(-1), ra2x, 0, 0};
    signed char const aty[4] = {pcAty ? pcAty[0] : static_cast<signed char>(-1), ra2y, 0, 0};
    JB2_Error r = JB2_Context_Buffer_New(&d->pContextBuffer, pMemory, ulWidth, ulHeight, ulTemplate, ulNominal, atx,
                                         aty, pMessage);
    if (!r)
        r = JB2_Context_Ref_Buffer_New(&d->pRefBuffer, pMemory, ulWidth, ulHeight, ulTemplate, ra2x, ra2y, ulRefWidth,
                                       ulRefHeight, ulRefRowBytes, lDx, lDy, pucRef, pMessage);
    if (r) {
        if (d->pContextBuffer)
            JB2_Context_Buffer_Delete(&d->pContextBuffer, pMemory);
        JB2_Memory_Free(pMemory, &d);
        return r;
    }
    JB2_MQ_Decoder_Add_Ref(pMQ);
    d->pMQDecoder = pMQ;
    d->ulWidth = ulWidth;
    d->ulHeight = ulHeight;
    *ppDecoder = d;
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Ref_Decoder_Get_Line(JB2_Context_Ref_Decoder* d, unsigned char** ppucRow)
{
    if (!d || !ppucRow || d->ulLine >= d->ulHeight)
        return cJB2_Error_Internal;
    if (d->pMQDecoder->ulPastEnd > JB2_MQ_PAST_END_LIMIT)
        return cJB2_Error_Invalid_Data;
    JB2_Context_Buffer* b = d->pContextBuffer;
    uint8_t* cxs = _JB2_MQ_Decoder_Partition(d->pMQDecoder, JB2_MQ_REFINE_BASE >> JB2_MQ_PARTITION_BITS);
    if (!cxs)
        return d->pMQDecoder->lError ? d->pMQDecoder->lError : cJB2_Error_Out_Of_Memory;
    cxs += JB2_MQ_REFINE_BASE & ((1u << JB2_MQ_PARTITION_BITS) - 1);
    unsigned char* c = b->pucCurrent + JB2_PAD_BYTES;
    std::memset(c, 0, b->ulLineBytes);
    for (JB2_ULong x = 0; x < d->ulWidth; ++x) {
        JB2_Long const ctx = JB2_Context_Buffer_Get_Refined_Ctx(b, x) | JB2_Context_Ref_Buffer_Get_Ctx(d->pRefBuffer, x);
        if (_JB2_MQ_Decode(d->pMQDecoder, cxs + ctx))
            c[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
    *ppucRow = c;
    if (++d->ulLine < d->ulHeight) {
        JB2_Context_Buffer_Next_Line(b);
        JB2_Context_Ref_Buffer_Set_Line(d->pRefBuffer, d->ulLine);
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Ref_Decoder_Delete(JB2_Context_Ref_Decoder** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_Context_Ref_Decoder* d = *ppDecoder;
    if (d->pMQDecoder)
        JB2_MQ_Decoder_Delete(&d->pMQDecoder, pMemory);
    if (d->pContextBuffer)
        JB2_Context_Buffer_Delete(&d->pContextBuffer, pMemory);
    if (d->pRefBuffer)
        JB2_Context_Ref_Buffer_Delete(&d->pRefBuffer, pMemory);
    return JB2_Memory_Free(pMemory, ppDecoder);
}

// ---- MMR decoding ------------------------------------------------------------------------

namespace {

enum Kind : uint8_t {
    kNone = 0, kPass = 1, kHoriz = 2, kV0 = 3, kVR = 4, kVL = 5, kExt = 6, kWhiteTerm = 7, kBlackTerm = 8,
    kWhiteMakeUp = 9, kBlackMakeUp = 10, kExtMakeUp = 11, kZeros = 12
};

struct Code {
    uint16_t value;
    uint8_t length;
    uint8_t kind;
};

struct Src {
    const char* bits;
    uint16_t value;
    uint8_t kind;
};

template <unsigned N>
struct Table {
    Code e[1u << N];
};

template <unsigned N, unsigned M>
constexpr Table<N> Build(const Src (&codes)[M])
{
    Table<N> t{};
    for (unsigned i = 0; i < M; ++i) {
        unsigned len = 0, code = 0;
        for (const char* p = codes[i].bits; *p; ++p, ++len)
            code = (code << 1) | static_cast<unsigned>(*p - '0');
        unsigned const first = code << (N - len), count = 1u << (N - len);
        for (unsigned k = 0; k < count; ++k)
            t.e[first + k] = Code{codes[i].value, static_cast<uint8_t>(len), codes[i].kind};
    }
    return t;
}

constexpr Src kModes[] = {
    {"1", 0, kV0},        {"011", 1, kVR},      {"000011", 2, kVR}, {"0000011", 3, kVR}, {"010", 1, kVL},
    {"000010", 2, kVL},   {"0000010", 3, kVL},  {"001", 0, kHoriz}, {"0001", 0, kPass},  {"0000001", 0, kExt},
    {"0000000", 0, kZeros},
};

// Extended make-up codes, shared by both colours.
#define JB2_EXT_MAKEUP                                                                                              \
    {"00000001000", 1792, kExtMakeUp}, {"00000001100", 1856, kExtMakeUp}, {"00000001101", 1920, kExtMakeUp},      \
        {"000000010010", 1984, kExtMakeUp}, {"000000010011", 2048, kExtMakeUp}, {"000000010100", 2112, kExtMakeUp}, \
        {"000000010101", 2176, kExtMakeUp}, {"000000010110", 2240, kExtMakeUp}, {"000000010111", 2304, kExtMakeUp}, \
        {"000000011100", 2368, kExtMakeUp}, {"000000011101", 2432, kExtMakeUp}, {"000000011110", 2496, kExtMakeUp}, \
        {"000000011111", 2560, kExtMakeUp}, {"000000000", 0, kZeros}

constexpr Src kWhite[] = {
    {"00110101", 0, kWhiteTerm},   {"000111", 1, kWhiteTerm},     {"0111", 2, kWhiteTerm},       {"1000", 3, kWhiteTerm},
    {"1011", 4, kWhiteTerm},       {"1100", 5, kWhiteTerm},       {"1110", 6, kWhiteTerm},       {"1111", 7, kWhiteTerm},
    {"10011", 8, kWhiteTerm},      {"10100", 9, kWhiteTerm},      {"00111", 10, kWhiteTerm},     {"01000", 11, kWhiteTerm},
    {"001000", 12, kWhiteTerm},    {"000011", 13, kWhiteTerm},    {"110100", 14, kWhiteTerm},    {"110101", 15, kWhiteTerm},
    {"101010", 16, kWhiteTerm},    {"101011", 17, kWhiteTerm},    {"0100111", 18, kWhiteTerm},   {"0001100", 19, kWhiteTerm},
    {"0001000", 20, kWhiteTerm},   {"0010111", 21, kWhiteTerm},   {"0000011", 22, kWhiteTerm},   {"0000100", 23, kWhiteTerm},
    {"0101000", 24, kWhiteTerm},   {"0101011", 25, kWhiteTerm},   {"0010011", 26, kWhiteTerm},   {"0100100", 27, kWhiteTerm},
    {"0011000", 28, kWhiteTerm},   {"00000010", 29, kWhiteTerm},  {"00000011", 30, kWhiteTerm},  {"00011010", 31, kWhiteTerm},
    {"00011011", 32, kWhiteTerm},  {"00010010", 33, kWhiteTerm},  {"00010011", 34, kWhiteTerm},  {"00010100", 35, kWhiteTerm},
    {"00010101", 36, kWhiteTerm},  {"00010110", 37, kWhiteTerm},  {"00010111", 38, kWhiteTerm},  {"00101000", 39, kWhiteTerm},
    {"00101001", 40, kWhiteTerm},  {"00101010", 41, kWhiteTerm},  {"00101011", 42, kWhiteTerm},  {"00101100", 43, kWhiteTerm},
    {"00101101", 44, kWhiteTerm},  {"00000100", 45, kWhiteTerm},  {"00000101", 46, kWhiteTerm},  {"00001010", 47, kWhiteTerm},
    {"00001011", 48, kWhiteTerm},  {"01010010", 49, kWhiteTerm},  {"01010011", 50, kWhiteTerm},  {"01010100", 51, kWhiteTerm},
    {"01010101", 52, kWhiteTerm},  {"00100100", 53, kWhiteTerm},  {"00100101", 54, kWhiteTerm},  {"01011000", 55, kWhiteTerm},
    {"01011001", 56, kWhiteTerm},  {"01011010", 57, kWhiteTerm},  {"01011011", 58, kWhiteTerm},  {"01001010", 59, kWhiteTerm},
    {"01001011", 60, kWhiteTerm},  {"00110010", 61, kWhiteTerm},  {"00110011", 62, kWhiteTerm},  {"00110100", 63, kWhiteTerm},
    {"11011", 64, kWhiteMakeUp},      {"10010", 128, kWhiteMakeUp},     {"010111", 192, kWhiteMakeUp},
    {"0110111", 256, kWhiteMakeUp},   {"00110110", 320, kWhiteMakeUp},  {"00110111", 384, kWhiteMakeUp},
    {"01100100", 448, kWhiteMakeUp},  {"01100101", 512, kWhiteMakeUp},  {"01101000", 576, kWhiteMakeUp},
    {"01100111", 640, kWhiteMakeUp},  {"011001100", 704, kWhiteMakeUp}, {"011001101", 768, kWhiteMakeUp},
    {"011010010", 832, kWhiteMakeUp}, {"011010011", 896, kWhiteMakeUp}, {"011010100", 960, kWhiteMakeUp},
    {"011010101", 1024, kWhiteMakeUp}, {"011010110", 1088, kWhiteMakeUp}, {"011010111", 1152, kWhiteMakeUp},
    {"011011000", 1216, kWhiteMakeUp}, {"011011001", 1280, kWhiteMakeUp}, {"011011010", 1344, kWhiteMakeUp},
    {"011011011", 1408, kWhiteMakeUp}, {"010011000", 1472, kWhiteMakeUp}, {"010011001", 1536, kWhiteMakeUp},
    {"010011010", 1600, kWhiteMakeUp}, {"011000", 1664, kWhiteMakeUp},    {"010011011", 1728, kWhiteMakeUp},
    JB2_EXT_MAKEUP,
};

constexpr Src kBlack[] = {
    {"0000110111", 0, kBlackTerm},   {"010", 1, kBlackTerm},          {"11", 2, kBlackTerm},           {"10", 3, kBlackTerm},
    {"011", 4, kBlackTerm},          {"0011", 5, kBlackTerm},         {"0010", 6, kBlackTerm},         {"00011", 7, kBlackTerm},
    {"000101", 8, kBlackTerm},       {"000100", 9, kBlackTerm},       {"0000100", 10, kBlackTerm},     {"0000101", 11, kBlackTerm},
    {"0000111", 12, kBlackTerm},     {"00000100", 13, kBlackTerm},    {"00000111", 14, kBlackTerm},    {"000011000", 15, kBlackTerm},
    {"0000010111", 16, kBlackTerm},  {"0000011000", 17, kBlackTerm},  {"0000001000", 18, kBlackTerm},  {"00001100111", 19, kBlackTerm},
    {"00001101000", 20, kBlackTerm}, {"00001101100", 21, kBlackTerm}, {"00000110111", 22, kBlackTerm}, {"00000101000", 23, kBlackTerm},
    {"00000010111", 24, kBlackTerm}, {"00000011000", 25, kBlackTerm}, {"000011001010", 26, kBlackTerm}, {"000011001011", 27, kBlackTerm},
    {"000011001100", 28, kBlackTerm}, {"000011001101", 29, kBlackTerm}, {"000001101000", 30, kBlackTerm}, {"000001101001", 31, kBlackTerm},
    {"000001101010", 32, kBlackTerm}, {"000001101011", 33, kBlackTerm}, {"000011010010", 34, kBlackTerm}, {"000011010011", 35, kBlackTerm},
    {"000011010100", 36, kBlackTerm}, {"000011010101", 37, kBlackTerm}, {"000011010110", 38, kBlackTerm}, {"000011010111", 39, kBlackTerm},
    {"000001101100", 40, kBlackTerm}, {"000001101101", 41, kBlackTerm}, {"000011011010", 42, kBlackTerm}, {"000011011011", 43, kBlackTerm},
    {"000001010100", 44, kBlackTerm}, {"000001010101", 45, kBlackTerm}, {"000001010110", 46, kBlackTerm}, {"000001010111", 47, kBlackTerm},
    {"000001100100", 48, kBlackTerm}, {"000001100101", 49, kBlackTerm}, {"000001010010", 50, kBlackTerm}, {"000001010011", 51, kBlackTerm},
    {"000000100100", 52, kBlackTerm}, {"000000110111", 53, kBlackTerm}, {"000000111000", 54, kBlackTerm}, {"000000100111", 55, kBlackTerm},
    {"000000101000", 56, kBlackTerm}, {"000001011000", 57, kBlackTerm}, {"000001011001", 58, kBlackTerm}, {"000000101011", 59, kBlackTerm},
    {"000000101100", 60, kBlackTerm}, {"000001011010", 61, kBlackTerm}, {"000001100110", 62, kBlackTerm}, {"000001100111", 63, kBlackTerm},
    {"0000001111", 64, kBlackMakeUp},     {"000011001000", 128, kBlackMakeUp},  {"000011001001", 192, kBlackMakeUp},
    {"000001011011", 256, kBlackMakeUp},  {"000000110011", 320, kBlackMakeUp},  {"000000110100", 384, kBlackMakeUp},
    {"000000110101", 448, kBlackMakeUp},  {"0000001101100", 512, kBlackMakeUp}, {"0000001101101", 576, kBlackMakeUp},
    {"0000001001010", 640, kBlackMakeUp}, {"0000001001011", 704, kBlackMakeUp}, {"0000001001100", 768, kBlackMakeUp},
    {"0000001001101", 832, kBlackMakeUp}, {"0000001110010", 896, kBlackMakeUp}, {"0000001110011", 960, kBlackMakeUp},
    {"0000001110100", 1024, kBlackMakeUp}, {"0000001110101", 1088, kBlackMakeUp}, {"0000001110110", 1152, kBlackMakeUp},
    {"0000001110111", 1216, kBlackMakeUp}, {"0000001010010", 1280, kBlackMakeUp}, {"0000001010011", 1344, kBlackMakeUp},
    {"0000001010100", 1408, kBlackMakeUp}, {"0000001010101", 1472, kBlackMakeUp}, {"0000001011010", 1536, kBlackMakeUp},
    {"0000001011011", 1600, kBlackMakeUp}, {"0000001100100", 1664, kBlackMakeUp}, {"0000001100101", 1728, kBlackMakeUp},
    JB2_EXT_MAKEUP,
};
#undef JB2_EXT_MAKEUP

constexpr Table<7> kMainTable = Build<7>(kModes);
constexpr Table<12> kWhiteTable = Build<12>(kWhite);
constexpr Table<13> kBlackTable = Build<13>(kBlack);

} // namespace

// The next 32 code bits, most significant first; bits past the data read as 0.
static inline uint32_t _JB2_MMR_Peek(const JB2_MMR_Decoder* m)
{
    JB2_ULong const byte = m->ulBitPosition >> 3;
    unsigned const sh = static_cast<unsigned>(m->ulBitPosition & 7);
    uint64_t v = 0;
    if (byte + 5 <= m->ulDataSize) {
        const unsigned char* p = m->pucData + byte;
        v = (uint64_t(p[0]) << 32) | (uint64_t(p[1]) << 24) | (uint64_t(p[2]) << 16) | (uint64_t(p[3]) << 8) | p[4];
    } else {
        for (JB2_ULong k = 0; k < 5; ++k)
            v = (v << 8) | (byte + k < m->ulDataSize ? m->pucData[byte + k] : 0);
    }
    return static_cast<uint32_t>(v >> (8 - sh));
}

JB2_Error JB2_MMR_Decoder_New(JB2_MMR_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulWidth, JB2_ULong ulHeight,
                              const unsigned char* pucData, JB2_ULong ulSize, JB2_ULong ulBufferSize,
                              JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    if (!ulWidth || !ulHeight || !pucData || !ulSize || ulBufferSize < ((ulSize + 7) & ~3ull) ||
        ulWidth > (1ull << 40))
        return cJB2_Error_Internal;
    auto* m = static_cast<JB2_MMR_Decoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_MMR_Decoder)));
    if (!m) {
        JB2_ERR(pMessage, "Unable to allocate MMR decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    m->ulWidth = ulWidth;
    m->ulHeight = ulHeight;
    m->pucData = pucData;
    m->ulDataSize = ulSize;
    // Change lists: at most one change per pixel plus the closing entries.
    m->ulRunsPerLine = ulWidth + 5;
    m->plRuns = static_cast<JB2_Long*>(_JB2_Memory_Alloc_Array(pMemory, 2 * m->ulRunsPerLine, sizeof(JB2_Long)));
    m->pucRow = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, _JB2_Row_Bytes(ulWidth) + 4));
    if (!m->plRuns || !m->pucRow) {
        if (m->plRuns)
            JB2_Memory_Free(pMemory, &m->plRuns);
        if (m->pucRow)
            JB2_Memory_Free(pMemory, &m->pucRow);
        JB2_Memory_Free(pMemory, &m);
        JB2_ERR(pMessage, "Unable to initialise MMR decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    m->plReference = m->plRuns;
    m->plCurrent = m->plRuns + m->ulRunsPerLine;
    JB2_MMR_Decoder_Reset_Image(m);
    m->ulBitPosition = 0;
    *ppDecoder = m;
    return cJB2_Error_OK;
}

JB2_Error JB2_MMR_Decoder_Delete(JB2_MMR_Decoder** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_Memory_Free(pMemory, &(*ppDecoder)->plRuns);
    JB2_Memory_Free(pMemory, &(*ppDecoder)->pucRow);
    return JB2_Memory_Free(pMemory, ppDecoder);
}

JB2_Error JB2_MMR_Decoder_Reset_Image(JB2_MMR_Decoder* m)
{
    if (!m)
        return cJB2_Error_Internal;
    // The imaginary white reference row: no changes, then the closing entries.
    JB2_Long const w = static_cast<JB2_Long>(m->ulWidth);
    m->plReference[0] = m->plReference[1] = m->plReference[2] = w;
    m->ulLine = 0;
    // skip the EOFB that ends the bitmap and continue at the next byte
    m->ulBitPosition = (m->ulBitPosition + 24 + 7) & ~7ull;
    return cJB2_Error_OK;
}

static JB2_Error _JB2_MMR_Run(JB2_MMR_Decoder* m, int iBlack, JB2_Long* plRun)
{
    JB2_Long run = 0;
    for (;;) {
        uint32_t const bits = _JB2_MMR_Peek(m);
        Code const c = iBlack ? kBlackTable.e[bits >> 19] : kWhiteTable.e[bits >> 20];
        if (c.kind == kExtMakeUp || c.kind == (iBlack ? kBlackMakeUp : kWhiteMakeUp)) {
            run += c.value;
            m->ulBitPosition += c.length;
        } else if (c.kind == (iBlack ? kBlackTerm : kWhiteTerm)) {
            run += c.value;
            m->ulBitPosition += c.length;
            *plRun = run;
            return cJB2_Error_OK;
        } else {
            return cJB2_Error_Internal;
        }
        if (run > static_cast<JB2_Long>(m->ulWidth) + 2560)
            return cJB2_Error_Internal;
    }
}

JB2_Error JB2_MMR_Decode_Get_Line(JB2_MMR_Decoder* m, unsigned char** ppucRow)
{
    if (!m || !ppucRow || m->ulLine >= m->ulHeight)
        return cJB2_Error_Internal;
    JB2_Long const w = static_cast<JB2_Long>(m->ulWidth);
    JB2_Long* ref = m->plReference;
    JB2_Long* cur = m->plCurrent;
    // A row may hold at most this many changes; crafted data that makes more is refused.
    JB2_ULong const cap = m->ulRunsPerLine - 3;
    JB2_ULong n = 0, ri = 0;
    JB2_Long a0 = -1;
    int color = 0;
    auto push = [&](JB2_Long a) {
        if (n >= cap)
            return false;
        cur[n++] = a;
        return true;
    };
    while (a0 < w) {
        // b1: first change on the reference row right of a0 to the colour opposite of a0's;
        // the cursor steps back one entry because a vertical mode may move a0 left of b1.
        JB2_ULong i = ri > 0 ? ri - 1 : 0;
        while (ref[i] <= a0 || static_cast<int>(i & 1) != color)
            ++i;
        ri = i;
        JB2_Long const b1 = ref[i], b2 = ref[i + 1];
        uint32_t const bits = _JB2_MMR_Peek(m);
        Code const c = kMainTable.e[bits >> 25];
        m->ulBitPosition += c.length;
        switch (c.kind) {
        case kPass:
            a0 = b2;
            // a pass to the row end is closed by a V0 code
            if (a0 >= w) {
                if (!(_JB2_MMR_Peek(m) >> 31))
                    return cJB2_Error_Internal;
                m->ulBitPosition += 1;
            }
            break;
        case kHoriz: {
            JB2_Long r1, r2;
            if (_JB2_MMR_Run(m, color, &r1) || _JB2_MMR_Run(m, !color, &r2))
                return cJB2_Error_Internal;
            JB2_Long a1 = (a0 < 0 ? 0 : a0) + r1;
            JB2_Long a2 = a1 + r2;
            if (a1 > w)
                a1 = w;
            if (a2 > w)
                a2 = w;
            if (!push(a1) || !push(a2))
                return cJB2_Error_Internal;
            a0 = a2;
            break;
        }
        case kV0:
        case kVR:
        case kVL: {
            JB2_Long a1 = c.kind == kV0 ? b1 : c.kind == kVR ? b1 + c.value : b1 - c.value;
            // a1 left of a0 (or of the row start) would store changes out of order
            if (a1 < 0 || a1 < a0)
                return cJB2_Error_Internal;
            if (a1 > w)
                a1 = w;
            if (!push(a1))
                return cJB2_Error_Internal;
            a0 = a1;
            color = !color;
            break;
        }
        case kExt:
            // the rest of the row in the current colour
            a0 = w;
            break;
        default:
            return cJB2_Error_Internal;
        }
    }
    // Draw the row: black from each even change to the next.
    unsigned char* row = m->pucRow;
    std::memset(row, 0, _JB2_Row_Bytes(m->ulWidth));
    for (JB2_ULong k = 0; k < n; k += 2) {
        JB2_Long const s = cur[k], e = k + 1 < n ? cur[k + 1] : w;
        if (e > s)
            JB2_Render_Common_Single_Black_Run(row, static_cast<JB2_ULong>(s), static_cast<JB2_ULong>(e - s));
    }
    cur[n] = cur[n + 1] = cur[n + 2] = w;
    m->plReference = cur;
    m->plCurrent = ref;
    ++m->ulLine;
    *ppucRow = row;
    return cJB2_Error_OK;
}

// ---- Generic region of a segment ----------------------------------------------------------

JB2_Error JB2_Decoder_Generic_Region_New(JB2_Decoder_Generic_Region** ppDecoder, JB2_Memory* pMemory,
                                         JB2_Segment* pSegment, JB2_Message* pMessage)
{
    if (!ppDecoder || !pSegment)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    JB2_ULong ulSupported = 0;
    if (JB2_Segment_Generic_Region_Check_Supported(pSegment, &ulSupported, nullptr) || !ulSupported)
        return cJB2_Error_Internal;
    JB2_ULong flags, width, height, header;
    JB2_Error r;
    if ((r = JB2_Segment_Generic_Region_Get_Flags(pSegment, &flags)) != 0) {
        JB2_ERR(pMessage, "Error getting generic region segment flags!");
        return r;
    }
    if ((r = JB2_Segment_Region_Get_Width(pSegment, &width)) != 0) {
        JB2_ERR(pMessage, "Error getting region width!");
        return r;
    }
    if ((r = JB2_Segment_Region_Get_Height(pSegment, &height)) != 0) {
        JB2_ERR(pMessage, "Error getting region height!");
        return r;
    }
    JB2_ULong const ulLength = JB2_Segment_Get_Data_Length(pSegment);
    JB2_Segment_Generic_Region_Get_Data_Header_Length(pSegment, &header);
    if (ulLength == 0) {
        JB2_ERR(pMessage, "Error getting segment data length!");
        return cJB2_Error_Invalid_Data;
    }
    if (ulLength <= header) {
        JB2_ERR(pMessage, "Invalid segment data length!");
        return cJB2_Error_Invalid_Data;
    }
    if (width == 0 || height == 0) {
        JB2_ERR(pMessage, "Invalid segment data length!");
        return cJB2_Error_Invalid_Data;
    }
    auto* d = static_cast<JB2_Decoder_Generic_Region*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Decoder_Generic_Region)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate generic region decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    d->ulDataSize = ulLength - header;
    d->ulBufferSize = d->ulDataSize + 7;
    r = _JB2_Segment_Read_Into_Buffer(pSegment, pMemory, header, d->ulDataSize, 7, &d->pucData);
    if (r) {
        JB2_ERR(pMessage, r == cJB2_Error_Out_Of_Memory ? "Unable to allocate generic region decoder buffer!"
                                                        : "Unable to read generic region segment data!");
        JB2_Memory_Free(pMemory, &d);
        return r;
    }
    bool const bFound = pSegment->ulUnknownLengthRows != 0;
    if (flags & 1) {
        if (bFound && d->ulDataSize >= 6 && d->pucData[d->ulDataSize - 6] == 0 && d->pucData[d->ulDataSize - 5] == 0)
            d->ulDataSize -= 6;
        r = d->ulDataSize ? JB2_MMR_Decoder_New(&d->pMMRDecoder, pMemory, width, height, d->pucData, d->ulDataSize,
                                                d->ulBufferSize, pMessage)
                          : cJB2_Error_Invalid_Data;
    } else {
        d->ucTPGDON = (flags >> 3) & 1;
        JB2_ULong nominal = 0;
        signed char atx[4], aty[4];
        if ((r = JB2_Segment_Generic_Region_Check_Nominal_AT_Positions(pSegment, &nominal)) != 0)
            JB2_ERR(pMessage, "Error checking nominal AT positions!");
        else if ((r = JB2_Segment_Generic_Region_Get_AT_Positions(pSegment, atx, aty)) != 0)
            JB2_ERR(pMessage, "Error getting AT positions!");
        if (!r) {
            if (bFound && d->ulDataSize >= 6 && d->pucData[d->ulDataSize - 6] == 0xFF &&
                d->pucData[d->ulDataSize - 5] == 0xAC)
                d->ulDataSize -= 4;
            r = d->ulDataSize >= 2
                    ? JB2_Context_Decoder_New(&d->pContextDecoder, pMemory, width, height, (flags >> 1) & 3, nominal,
                                              atx, aty, d->pucData, d->ulDataSize, pMessage)
                    : cJB2_Error_Invalid_Data;
        }
    }
    if (r) {
        JB2_Decoder_Generic_Region_Delete(&d, pMemory);
        return r;
    }
    *ppDecoder = d;
    return cJB2_Error_OK;
}

JB2_Error JB2_Decoder_Generic_Region_Get_Line(JB2_Decoder_Generic_Region* d, unsigned char** ppucRow)
{
    if (!d)
        return cJB2_Error_Internal;
    if (d->pMMRDecoder)
        return JB2_MMR_Decode_Get_Line(d->pMMRDecoder, ppucRow);
    return JB2_Context_Decoder_Get_Line(d->pContextDecoder, ppucRow, d->ucTPGDON, nullptr);
}

JB2_Error JB2_Decoder_Generic_Region_Delete(JB2_Decoder_Generic_Region** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_Decoder_Generic_Region* d = *ppDecoder;
    if (d->pContextDecoder)
        JB2_Context_Decoder_Delete(&d->pContextDecoder, pMemory);
    if (d->pMMRDecoder)
        JB2_MMR_Decoder_Delete(&d->pMMRDecoder, pMemory);
    if (d->pucData)
        JB2_Memory_Free(pMemory, &d->pucData);
    return JB2_Memory_Free(pMemory, ppDecoder);
}
