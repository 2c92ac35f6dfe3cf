// The MQ arithmetic coder (T.88 Annex E) with the integer (A.2) and symbol ID (A.3) procedures.
#include "jb2_encoder.h"

#include <cstring>

namespace {

// One row of the probability table: qe is the estimate for the less probable symbol (LPS), nmps
// and nlps are the rows to move to after the more (MPS) or less probable symbol, and sw is 1 where
// an LPS also swaps which bit value counts as the MPS.
struct QeRow {
    uint32_t qe;
    uint8_t nmps, nlps, sw;
};

// Table E.1.
constexpr QeRow kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

// A function cannot return a plain array, so BuildStates hands the 94 records back inside this
// struct.
struct States {
    JB2_MQ_State s[94];
};

// Record 2i + m: index i, MPS m, both successors with the MPS switch folded in.
constexpr States BuildStates()
{
    States t{};
    for (int i = 0; i < 47; ++i) {
        for (int m = 0; m < 2; ++m) {
            JB2_MQ_State& r = t.s[2 * i + m];
            r.ulQe = kQe[i].qe;
            r.ucMPS = static_cast<uint8_t>(m);
            // Row numbers are doubled because the MPS sits in the low bit: record 0 (row 0, MPS 0)
            // moves to 2 * 1 + 0 = 2.
            r.ucNextMPS = static_cast<uint8_t>(2 * kQe[i].nmps + m);
            // Where sw is set the successor carries the other MPS: record 0 moves to 2 * 1 + 1 =
            // 3, while record 2 (row 1, sw 0) moves to 2 * 6 + 0 = 12.
            r.ucNextLPS = static_cast<uint8_t>(2 * kQe[i].nlps + (kQe[i].sw ? 1 - m : m));
        }
    }
    return t;
}

constexpr States kStates = BuildStates();

} // namespace

// A context byte indexes this table directly. It holds row and MPS together as 0 to 93, so one
// lookup gives the estimate, the MPS and both successors.
const JB2_MQ_State pJB2_MQ_States[94] = {
#define S(n) kStates.s[n]
    S(0),  S(1),  S(2),  S(3),  S(4),  S(5),  S(6),  S(7),  S(8),  S(9),  S(10), S(11), S(12), S(13), S(14), S(15),
    S(16), S(17), S(18), S(19), S(20), S(21), S(22), S(23), S(24), S(25), S(26), S(27), S(28), S(29), S(30), S(31),
    S(32), S(33), S(34), S(35), S(36), S(37), S(38), S(39), S(40), S(41), S(42), S(43), S(44), S(45), S(46), S(47),
    S(48), S(49), S(50), S(51), S(52), S(53), S(54), S(55), S(56), S(57), S(58), S(59), S(60), S(61), S(62), S(63),
    S(64), S(65), S(66), S(67), S(68), S(69), S(70), S(71), S(72), S(73), S(74), S(75), S(76), S(77), S(78), S(79),
    S(80), S(81), S(82), S(83), S(84), S(85), S(86), S(87), S(88), S(89), S(90), S(91), S(92), S(93),
#undef S
};

// ---- Decoder -------------------------------------------------------------------------------

uint8_t* _JB2_MQ_Decoder_Partition(JB2_MQ_Decoder* d, JB2_ULong ulPartition)
{
    if (ulPartition >= JB2_MQ_PARTITIONS)
        return nullptr;
    // Context memory is created on first use, one byte per context. A new context has to start at
    // record 0, so this depends on the allocator returning zeroed memory.
    if (!d->ppContexts[ulPartition]) {
        d->ppContexts[ulPartition] =
            static_cast<uint8_t*>(_JB2_Memory_Alloc_Array(d->pMemory, 1, 1u << JB2_MQ_PARTITION_BITS));
        // The first error is kept, since callers that receive only a bit find out about the
        // failure from lError later.
        if (!d->ppContexts[ulPartition] && !d->lError)
            d->lError = cJB2_Error_Out_Of_Memory;
    }
    return d->ppContexts[ulPartition];
}

// Performs INITDEC on new data. Contexts, lError and the reference count are left alone, so
// learned statistics survive a change of buffer. The data is used in place, not copied, and must
// stay valid while decoding goes on.
static void _JB2_MQ_Init_Dec(JB2_MQ_Decoder* d, const unsigned char* pucData, JB2_ULong ulSize)
{
    d->pucBP = pucData;
    d->pucEnd = pucData + ulSize;
    d->ulPastEnd = 0;
    // Empty input acts as if its first byte were 0xFF, so pucData[0] is not read.
    d->ulC = ulSize ? static_cast<uint32_t>(pucData[0]) << 16 : 0xFF0000u;
    _JB2_MQ_Byte_In(d);
    // The first byte-in has just set the bit count; seven of those bits are used up here to align
    // the code register with the starting interval 0x8000.
    d->ulC <<= 7;
    d->ulCT -= 7;
    d->ulA = 0x8000;
}

JB2_Error JB2_MQ_Decoder_New(JB2_MQ_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulContextCount,
                             JB2_ULong ulIAIDBase, const unsigned char* pucData, JB2_ULong ulSize,
                             JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    // A size below 2 has to fail here, because the marker test that follows subtracts 2 from it.
    if (ulIAIDBase >= ulContextCount || ulContextCount > JB2_MQ_CONTEXTS || ulSize < 2 || !pucData)
        return cJB2_Error_Internal;
    if (pucData[ulSize - 2] != 0xFF || pucData[ulSize - 1] != 0xAC)
        _JB2_Report2(pMessage, cJB2_Message_Warning, "MQ stream should end with 0xff 0xac!",
                     "Attempting to decode anyway!");
    // ppContexts and lError are not assigned below yet are later tested against zero, so this
    // memory has to come back zeroed.
    auto* d = static_cast<JB2_MQ_Decoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_MQ_Decoder)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate MQ decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    d->ulContextCount = ulContextCount;
    d->ulReferenceCount = 1;
    d->ulIAIDBase = ulIAIDBase;
    // Kept because the context partitions are allocated later, in the middle of decoding.
    d->pMemory = pMemory;
    _JB2_MQ_Init_Dec(d, pucData, ulSize);
    *ppDecoder = d;
    return cJB2_Error_OK;
}

// Goes on with another buffer and the same contexts. Unlike JB2_MQ_Decoder_New it accepts empty
// input, even with a null pointer, and does not look for the end marker.
JB2_Error JB2_MQ_Decoder_Set_Buffer(JB2_MQ_Decoder* pDecoder, const unsigned char* pucData, JB2_ULong ulSize)
{
    if (!pDecoder || (!pucData && ulSize))
        return cJB2_Error_Internal;
    _JB2_MQ_Init_Dec(pDecoder, pucData, ulSize);
    return cJB2_Error_OK;
}

JB2_Error JB2_MQ_Decoder_Add_Ref(JB2_MQ_Decoder* pDecoder)
{
    if (!pDecoder)
        return cJB2_Error_Internal;
    ++pDecoder->ulReferenceCount;
    return cJB2_Error_OK;
}

// Drops one reference and clears the caller's pointer even if other holders remain. The last
// holder frees the partitions first, as their addresses are stored in the decoder itself.
JB2_Error JB2_MQ_Decoder_Delete(JB2_MQ_Decoder** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_MQ_Decoder* d = *ppDecoder;
    *ppDecoder = nullptr;
    if (--d->ulReferenceCount > 0)
        return cJB2_Error_OK;
    for (auto& p : d->ppContexts)
        if (p)
            JB2_Memory_Free(pMemory, &p);
    return JB2_Memory_Free(pMemory, &d);
}

// Decodes one bit. A context out of range or a failed allocation yields 0 without consuming data;
// the allocation failure can be told from a real 0 by lError.
int JB2_MQ_Decoder_Get_Bit(JB2_MQ_Decoder* pDecoder, JB2_ULong ulContext)
{
    if (!pDecoder || ulContext >= pDecoder->ulContextCount)
        return 0;
    // The high bits of the context number choose the partition, the low bits the byte inside it.
    uint8_t* part = _JB2_MQ_Decoder_Partition(pDecoder, ulContext >> JB2_MQ_PARTITION_BITS);
    if (!part)
        return 0;
    return _JB2_MQ_Decode(pDecoder, part + (ulContext & ((1u << JB2_MQ_PARTITION_BITS) - 1)));
}

// Decodes a sign and a magnitude as separate values. Each integer procedure owns 512 contexts, so
// ulBase must be one of the 13 multiples of 512 from 0 to 6144.
JB2_Error JB2_MQ_Decoder_Integer(JB2_MQ_Decoder* pDecoder, JB2_ULong ulBase, JB2_ULong* pulMagnitude,
                                 JB2_ULong* pulSign)
{
    if (!pDecoder || !pulMagnitude || !pulSign || (ulBase % 512) != 0 || ulBase > 6655)
        return cJB2_Error_Internal;
    uint8_t* cx = _JB2_MQ_Decoder_Partition(pDecoder, ulBase >> JB2_MQ_PARTITION_BITS);
    if (!cx)
        return pDecoder->lError ? pDecoder->lError : cJB2_Error_Internal;
    cx += ulBase & ((1u << JB2_MQ_PARTITION_BITS) - 1);
    // prev is the history of decoded bits behind a leading 1, and it selects the context of the
    // next bit.
    JB2_ULong prev = 1;
    auto bit = [&]() {
        int const d = _JB2_MQ_Decode(pDecoder, cx + prev);
        // From 256 on, the history keeps its last eight bits with bit 8 forced on, so it stays
        // within 511: 300 followed by a 1 gives 601, masked to 89, then 345.
        prev = prev < 256 ? ((prev << 1) | d) : ((((prev << 1) | d) & 511) | 256);
        return d;
    };
    JB2_ULong const s = bit();
    JB2_ULong nBits, offset;
    // The prefix is a run of up to five ones that selects the width and the offset. Each offset is
    // the first value the shorter ranges cannot reach: 2 bits cover 0 to 3, then 4 bits from 4
    // cover 4 to 19.
    if (!bit()) {
        nBits = 2, offset = 0;
    } else if (!bit()) {
        nBits = 4, offset = 4;
    } else if (!bit()) {
        nBits = 6, offset = 20;
    } else if (!bit()) {
        nBits = 8, offset = 84;
    } else if (!bit()) {
        nBits = 12, offset = 340;
    } else {
        nBits = 32, offset = 4436;
    }
    JB2_ULong v = 0;
    for (JB2_ULong i = 0; i < nBits; ++i)
        v = (v << 1) | static_cast<JB2_ULong>(bit());
    *pulMagnitude = v + offset;
    *pulSign = s;
    return cJB2_Error_OK;
}

// Turns sign and magnitude into a signed value or the out-of-band signal. Both outputs are 0 if
// decoding fails.
JB2_Error _JB2_MQ_Decoder_Value(JB2_MQ_Decoder* pDecoder, JB2_ULong ulBase, JB2_Long* plValue, JB2_ULong* pulOOB)
{
    *plValue = 0;
    *pulOOB = 0;
    JB2_ULong mag, sign;
    JB2_Error const r = JB2_MQ_Decoder_Integer(pDecoder, ulBase, &mag, &sign);
    if (r)
        return r;
    // An error left by an earlier decoding step is reported here, as JB2_MQ_Decoder_Integer itself
    // does not fail on it.
    if (pDecoder->lError)
        return pDecoder->lError;
    // Minus zero is not needed as a number, so that combination means out-of-band.
    if (sign && mag == 0)
        *pulOOB = 1;
    else
        *plValue = sign ? -static_cast<JB2_Long>(mag) : static_cast<JB2_Long>(mag);
    return cJB2_Error_OK;
}

// Decodes a symbol ID of fixed length. The leading 1 in prev keeps contexts for different depths
// apart, and is subtracted at the end: bits 1, 0, 1 take prev through 3, 6 and 13, and 13 - 8 = 5.
JB2_Error JB2_MQ_Decoder_Integer_IAID(JB2_MQ_Decoder* pDecoder, JB2_ULong* pulValue, JB2_ULong ulCodeLength)
{
    if (!pDecoder || !pulValue || ulCodeLength < 1 || ulCodeLength > 19)
        return cJB2_Error_Internal;
    JB2_ULong prev = 1;
    for (JB2_ULong i = 0; i < ulCodeLength; ++i)
        prev = (prev << 1) | static_cast<JB2_ULong>(JB2_MQ_Decoder_Get_Bit(pDecoder, pDecoder->ulIAIDBase + prev));
    // Checked once after the loop, because JB2_MQ_Decoder_Get_Bit can only answer 0 when it fails.
    if (pDecoder->lError)
        return pDecoder->lError;
    *pulValue = prev - (1ull << ulCodeLength);
    return cJB2_Error_OK;
}

// ---- Encoder -------------------------------------------------------------------------------

JB2_Error JB2_MQ_Encoder_New(JB2_MQ_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulContextCount,
                             JB2_ULong ulStartOffset, JB2_Write_Data* pWriteData, JB2_Message* pMessage)
{
    if (!ppEncoder || ulContextCount == 0 || !pWriteData || ulContextCount > JB2_MQ_CONTEXTS)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    // ulBufferIndex, ulDecisions, lError and ppContexts are used without being assigned here, so
    // they depend on zeroed memory.
    auto* e = static_cast<JB2_MQ_Encoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_MQ_Encoder)));
    if (!e) {
        JB2_ERR(pMessage, "Unable to allocate MQ encoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    e->pucBuffer = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, 1024));
    if (!e->pucBuffer) {
        JB2_ERR(pMessage, "Unable to create MQ buffer!");
        JB2_Memory_Free(pMemory, &e);
        return cJB2_Error_Out_Of_Memory;
    }
    // The reference is taken after both allocations succeed, so the failure paths above have none
    // to give back.
    JB2_Write_Data_Add_Ref(pWriteData);
    e->pWriteData = pWriteData;
    e->ulA = 0x8000;
    e->ulC = 0;
    e->ulCT = 12;
    e->ulB = 0;
    e->ulContextCount = ulContextCount;
    e->ulBufferSize = 1024;
    e->ulOutputOffset = ulStartOffset;
    e->ulReferenceCount = 1;
    e->pMemory = pMemory;
    *ppEncoder = e;
    return cJB2_Error_OK;
}

// The byte being formed (index ulBufferIndex - 1) is final once the next one starts.
static void _JB2_MQ_Emit(JB2_MQ_Encoder* e)
{
    // On the first call the index is 0 and ulB is just the initial placeholder, so nothing is
    // stored.
    if (e->ulBufferIndex > 0) {
        JB2_ULong const slot = e->ulBufferIndex - 1;
        // The buffer is written when a byte no longer fits. With index 1025 the slot is 1024, so
        // 1024 bytes go out and the new byte lands in slot 0. A failed write is remembered and
        // coding continues.
        if (slot >= e->ulBufferSize) {
            if (JB2_Write_Data_Array(e->pWriteData, e->pucBuffer, e->ulOutputOffset, e->ulBufferSize) !=
                e->ulBufferSize)
                e->lError = cJB2_Error_Write;
            e->ulOutputOffset += e->ulBufferSize;
            e->ulBufferIndex = 1;
        }
        e->pucBuffer[e->ulBufferIndex - 1] = static_cast<unsigned char>(e->ulB);
    }
    ++e->ulBufferIndex;
}

// Moves the top bits of the code register into ulB. The old ulB must be emitted before it is
// replaced, and a carry must be added before that.
static void _JB2_MQ_Byte_Out(JB2_MQ_Encoder* e)
{
    // After 0xFF the next byte takes one bit fewer from the register, leaving room for a carry.
    // Therefore a carry never has to travel through a 0xFF byte.
    if (e->ulB == 0xFF) {
        _JB2_MQ_Emit(e);
        e->ulB = e->ulC >> 20;
        e->ulC &= 0xFFFFF;
        e->ulCT = 7;
    } else if (e->ulC < 0x8000000) {
        _JB2_MQ_Emit(e);
        e->ulB = e->ulC >> 19;
        e->ulC &= 0x7FFFF;
        e->ulCT = 8;
    } else {
        // the carry goes into the byte being formed
        ++e->ulB;
        // The carry bit is cleared once added; otherwise it would show up again in the next byte
        // as a value above 255.
        e->ulC &= 0x7FFFFFF;
        // The carry may have turned 0xFE into 0xFF, which then needs the short byte too.
        if (e->ulB == 0xFF) {
            _JB2_MQ_Emit(e);
            e->ulB = e->ulC >> 20;
            e->ulC &= 0xFFFFF;
            e->ulCT = 7;
        } else {
            _JB2_MQ_Emit(e);
            e->ulB = e->ulC >> 19;
            e->ulC &= 0x7FFFF;
            e->ulCT = 8;
        }
    }
}

// Doubles the interval until bit 15 is set again. Both callers arrive with ulA below 0x8000, so at
// least one shift is due.
static void _JB2_MQ_Renorm_E(JB2_MQ_Encoder* e)
{
    do {
        e->ulA <<= 1;
        e->ulC <<= 1;
        if (--e->ulCT == 0)
            _JB2_MQ_Byte_Out(e);
    } while ((e->ulA & 0x8000) == 0);
}

uint8_t* _JB2_MQ_Encoder_Partition(JB2_MQ_Encoder* e, JB2_ULong ulPartition)
{
    if (ulPartition >= JB2_MQ_PARTITIONS)
        return nullptr;
    if (!e->ppContexts[ulPartition]) {
        e->ppContexts[ulPartition] =
            static_cast<uint8_t*>(_JB2_Memory_Alloc_Array(e->pMemory, 1, 1u << JB2_MQ_PARTITION_BITS));
        if (!e->ppContexts[ulPartition])
            e->lError = cJB2_Error_Out_Of_Memory;
    }
    return e->ppContexts[ulPartition];
}

// ENCODE of T.88 Annex E on one context.
void _JB2_MQ_Encoder_Code(JB2_MQ_Encoder* e, uint8_t* cx, int iBit)
{
    const JB2_MQ_State* s = &pJB2_MQ_States[*cx];
    uint32_t const qe = s->ulQe;
    // The count tells JB2_MQ_Encoder_Delete whether there is anything to flush.
    ++e->ulDecisions;
    if ((iBit ? 1 : 0) == s->ucMPS) {
        // CODEMPS
        e->ulA -= qe;
        // The context adapts on an MPS only when the interval needs renormalizing.
        if ((e->ulA & 0x8000) == 0) {
            // The larger part goes to the MPS. With ulA 0x8000 and qe 0x5601, 0x29FF remains, so
            // the MPS takes 0x5601 instead and one shift makes it 0xAC02.
            if (e->ulA < qe)
                e->ulA = qe;
            else
                e->ulC += qe;
            *cx = s->ucNextMPS;
            _JB2_MQ_Renorm_E(e);
        } else {
            e->ulC += qe;
        }
    } else {
        // CODELPS
        e->ulA -= qe;
        // The mirror of the exchange above: the LPS gets whichever part is smaller.
        if (e->ulA < qe)
            e->ulC += qe;
        else
            e->ulA = qe;
        *cx = s->ucNextLPS;
        _JB2_MQ_Renorm_E(e);
    }
}

// A context out of range codes nothing and still returns OK; JB2_MQ_Decoder_Get_Bit matches this
// by returning 0 without consuming data.
JB2_Error JB2_MQ_Encoder_Store_Bit(JB2_MQ_Encoder* e, JB2_ULong ulContext, int iBit)
{
    if (!e)
        return cJB2_Error_Internal;
    if (ulContext >= e->ulContextCount)
        return cJB2_Error_OK;
    uint8_t* part = _JB2_MQ_Encoder_Partition(e, ulContext >> JB2_MQ_PARTITION_BITS);
    if (!part)
        return cJB2_Error_Out_Of_Memory;
    _JB2_MQ_Encoder_Code(e, part + (ulContext & ((1u << JB2_MQ_PARTITION_BITS) - 1)), iBit);
    return cJB2_Error_OK;
}

// Writes what JB2_MQ_Decoder_Integer reads. Sign 1 with magnitude 0 encodes out-of-band. As an
// example, 25 becomes sign 0, prefix 110 and 25 - 20 = 5 in six bits.
JB2_Error JB2_MQ_Encoder_Integer(JB2_MQ_Encoder* e, JB2_ULong ulBase, JB2_ULong ulMagnitude, JB2_ULong ulSign)
{
    if (!e || (ulBase % 512) != 0 || ulBase > 6655 || ulSign > 1)
        return cJB2_Error_Internal;
    JB2_ULong prev = 1;
    JB2_Error r = cJB2_Error_OK;
    auto bit = [&](int d) {
        // After the first failure the remaining bits are skipped and that error is returned.
        if (!r)
            r = JB2_MQ_Encoder_Store_Bit(e, ulBase + prev, d);
        prev = prev < 256 ? ((prev << 1) | d) : ((((prev << 1) | d) & 511) | 256);
    };
    bit(static_cast<int>(ulSign));
    struct Range {
        JB2_ULong low, bits, prefix, prefixLen;
    };
    static constexpr Range kRanges[6] = {{0, 2, 0, 1},   {4, 4, 2, 2},    {20, 6, 6, 3},
                                         {84, 8, 14, 4}, {340, 12, 30, 5}, {4436, 32, 31, 5}};
    // The search runs down from the widest range and ends at range 0, whose low bound is 0.
    int k = 5;
    while (k > 0 && ulMagnitude < kRanges[k].low)
        --k;
    Range const& rg = kRanges[k];
    for (JB2_ULong i = rg.prefixLen; i-- > 0;)
        bit(static_cast<int>((rg.prefix >> i) & 1));
    JB2_ULong const v = ulMagnitude - rg.low;
    for (JB2_ULong i = rg.bits; i-- > 0;)
        bit(static_cast<int>((v >> i) & 1));
    return r;
}

// Codes the bits from the top down along the same context path as the decoder. The base is fixed
// here, so a decoder must be created with ulIAIDBase equal to JB2_MQ_IAID_BASE to read the result.
JB2_Error JB2_MQ_Encoder_Integer_IAID(JB2_MQ_Encoder* e, JB2_ULong ulValue, JB2_ULong ulCodeLength)
{
    if (!e || ulCodeLength < 1 || ulCodeLength > 19 || ulValue >= (1ull << ulCodeLength))
        return cJB2_Error_Internal;
    JB2_ULong prev = 1;
    for (JB2_ULong i = ulCodeLength; i-- > 0;) {
        int const d = static_cast<int>((ulValue >> i) & 1);
        JB2_Error const r = JB2_MQ_Encoder_Store_Bit(e, JB2_MQ_IAID_BASE + prev, d);
        if (r)
            return r;
        prev = (prev << 1) | static_cast<JB2_ULong>(d);
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_MQ_Encoder_Add_Ref(JB2_MQ_Encoder* pEncoder)
{
    if (!pEncoder)
        return cJB2_Error_Internal;
    ++pEncoder->ulReferenceCount;
    return cJB2_Error_OK;
}

// Drops one reference; the last one ends the stream, writes what is still buffered and releases
// everything. Errors remembered during coding come out here, so the result matters.
JB2_Error JB2_MQ_Encoder_Delete(JB2_MQ_Encoder** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_MQ_Encoder* e = *ppEncoder;
    *ppEncoder = nullptr;
    if (--e->ulReferenceCount > 0)
        return cJB2_Error_OK;
    JB2_Error r = e->lError;
    if (e->ulDecisions > 0) {
        // FLUSH: SETBITS, two byte-outs, then the 0xFF 0xAC marker.
        uint32_t const tempc = e->ulC + e->ulA;
        // Picks a value inside the final interval that ends in one bits. With ulC 0 and ulA 0x8000
        // the limit is 0x8000, so 0xFFFF is too large and becomes 0x7FFF.
        e->ulC |= 0xFFFF;
        if (e->ulC >= tempc)
            e->ulC -= 0x8000;
        e->ulC <<= e->ulCT;
        _JB2_MQ_Byte_Out(e);
        e->ulC <<= e->ulCT;
        _JB2_MQ_Byte_Out(e);
        // If the last byte is already 0xFF it doubles as the first byte of the marker.
        if (e->ulB != 0xFF) {
            _JB2_MQ_Emit(e);
            e->ulB = 0xFF;
        }
        _JB2_MQ_Emit(e);
        e->ulB = 0xAC;
        _JB2_MQ_Emit(e);
        // The index counts the formed bytes plus the one being formed; the initial byte
        // (index 0) is never written.
        JB2_ULong const n = e->ulBufferIndex - 1;
        // The write is attempted even after an earlier error, but that earlier error is the one
        // returned.
        if (n > 0 && JB2_Write_Data_Array(e->pWriteData, e->pucBuffer, e->ulOutputOffset, n) != n && !r)
            r = cJB2_Error_Write;
    }
    JB2_Write_Data_Delete(&e->pWriteData, pMemory);
    JB2_Memory_Free(pMemory, &e->pucBuffer);
    for (auto& p : e->ppContexts)
        if (p)
            JB2_Memory_Free(pMemory, &p);
    JB2_Memory_Free(pMemory, &e);
    return r;
}
