// MMR encoding of generic regions: the two-dimensional coding of T.6, every row against the
// one above, without EOL, EOFB or uncompressed mode.
#include "jb2_encoder.h"

#include <cstring>

namespace {

// The code is held right-aligned in value, and length keeps its leading zeros, which value alone
// would lose. run is the number of pixels the code stands for, and the encoder itself never reads
// it, because the position in the table already gives the run.
struct MMRCode {
    uint16_t length;
    uint16_t value;
    uint16_t run;
};

// Turns a code written as text into length and value at compile time, so the tables can be checked
// by eye. "00110101" gives length 8 and value 53.
constexpr MMRCode C(const char* bits, uint16_t run)
{
    uint16_t v = 0, n = 0;
    for (const char* p = bits; *p; ++p, ++n)
        v = static_cast<uint16_t>((v << 1) | (*p == '1'));
    return MMRCode{n, v, run};
}

// Terminating codes for runs 0 to 63, make-up codes for 64 to 2560 in steps of 64 (the extended
// ones from 1792 shared by both colours), then the EOL code and invalid codes, unused here.
#define JB2_MMR_EXTENDED                                                                                  \
    C("00000001000", 1792), C("00000001100", 1856), C("00000001101", 1920), C("000000010010", 1984),      \
        C("000000010011", 2048), C("000000010100", 2112), C("000000010101", 2176), C("000000010110", 2240), \
        C("000000010111", 2304), C("000000011100", 2368), C("000000011101", 2432), C("000000011110", 2496), \
        C("000000011111", 2560), C("000000000001", 0xFFFF), C("0", 0xFFFF), C("0", 0xFFFF), C("0", 0xFFFF), \
        C("0", 0xFFFF)

// The order of the entries is what makes lookup work: index n is the terminating code for n up to
// 63, and 63 + n is the make-up code for 64 x n. That puts 64 at index 64, 1728 at 90 and 2560 at
// 103. An entry added or moved would shift every later run length.
constexpr MMRCode JB2_MMR_White_Codes[109] = {
    C("00110101", 0),   C("000111", 1),     C("0111", 2),       C("1000", 3),       C("1011", 4),
    C("1100", 5),       C("1110", 6),       C("1111", 7),       C("10011", 8),      C("10100", 9),
    C("00111", 10),     C("01000", 11),     C("001000", 12),    C("000011", 13),    C("110100", 14),
    C("110101", 15),    C("101010", 16),    C("101011", 17),    C("0100111", 18),   C("0001100", 19),
    C("0001000", 20),   C("0010111", 21),   C("0000011", 22),   C("0000100", 23),   C("0101000", 24),
    C("0101011", 25),   C("0010011", 26),   C("0100100", 27),   C("0011000", 28),   C("00000010", 29),
    C("00000011", 30),  C("00011010", 31),  C("00011011", 32),  C("00010010", 33),  C("00010011", 34),
    C("00010100", 35),  C("00010101", 36),  C("00010110", 37),  C("00010111", 38),  C("00101000", 39),
    C("00101001", 40),  C("00101010", 41),  C("00101011", 42),  C("00101100", 43),  C("00101101", 44),
    C("00000100", 45),  C("00000101", 46),  C("00001010", 47),  C("00001011", 48),  C("01010010", 49),
    C("01010011", 50),  C("01010100", 51),  C("01010101", 52),  C("00100100", 53),  C("00100101", 54),
    C("01011000", 55),  C("01011001", 56),  C("01011010", 57),  C("01011011", 58),  C("01001010", 59),
    C("01001011", 60),  C("00110010", 61),  C("00110011", 62),  C("00110100", 63),  C("11011", 64),
    C("10010", 128),    C("010111", 192),   C("0110111", 256),  C("00110110", 320), C("00110111", 384),
    C("01100100", 448), C("01100101", 512), C("01101000", 576), C("01100111", 640), C("011001100", 704),
    C("011001101", 768), C("011010010", 832), C("011010011", 896), C("011010100", 960), C("011010101", 1024),
    C("011010110", 1088), C("011010111", 1152), C("011011000", 1216), C("011011001", 1280), C("011011010", 1344),
    C("011011011", 1408), C("010011000", 1472), C("010011001", 1536), C("010011010", 1600), C("011000", 1664),
    C("010011011", 1728), JB2_MMR_EXTENDED,
};

// Same index layout as the white table, so _JB2_MMR_Encoder_Put_Span can take either one without
// knowing the colour.
constexpr MMRCode JB2_MMR_Black_Codes[109] = {
    C("0000110111", 0),    C("010", 1),           C("11", 2),            C("10", 3),
    C("011", 4),           C("0011", 5),          C("0010", 6),          C("00011", 7),
    C("000101", 8),        C("000100", 9),        C("0000100", 10),      C("0000101", 11),
    C("0000111", 12),      C("00000100", 13),     C("00000111", 14),     C("000011000", 15),
    C("0000010111", 16),   C("0000011000", 17),   C("0000001000", 18),   C("00001100111", 19),
    C("00001101000", 20),  C("00001101100", 21),  C("00000110111", 22),  C("00000101000", 23),
    C("00000010111", 24),  C("00000011000", 25),  C("000011001010", 26), C("000011001011", 27),
    C("000011001100", 28), C("000011001101", 29), C("000001101000", 30), C("000001101001", 31),
    C("000001101010", 32), C("000001101011", 33), C("000011010010", 34), C("000011010011", 35),
    C("000011010100", 36), C("000011010101", 37), C("000011010110", 38), C("000011010111", 39),
    C("000001101100", 40), C("000001101101", 41), C("000011011010", 42), C("000011011011", 43),
    C("000001010100", 44), C("000001010101", 45), C("000001010110", 46), C("000001010111", 47),
    C("000001100100", 48), C("000001100101", 49), C("000001010010", 50), C("000001010011", 51),
    C("000000100100", 52), C("000000110111", 53), C("000000111000", 54), C("000000100111", 55),
    C("000000101000", 56), C("000001011000", 57), C("000001011001", 58), C("000000101011", 59),
    C("000000101100", 60), C("000001011010", 61), C("000001100110", 62), C("000001100111", 63),
    C("0000001111", 64),   C("000011001000", 128), C("000011001001", 192), C("000001011011", 256),
    C("000000110011", 320), C("000000110100", 384), C("000000110101", 448), C("0000001101100", 512),
    C("0000001101101", 576), C("0000001001010", 640), C("0000001001011", 704), C("0000001001100", 768),
    C("0000001001101", 832), C("0000001110010", 896), C("0000001110011", 960), C("0000001110100", 1024),
    C("0000001110101", 1088), C("0000001110110", 1152), C("0000001110111", 1216), C("0000001010010", 1280),
    C("0000001010011", 1344), C("0000001010100", 1408), C("0000001010101", 1472), C("0000001011010", 1536),
    C("0000001011011", 1600), C("0000001100100", 1664), C("0000001100101", 1728), JB2_MMR_EXTENDED,
};
#undef JB2_MMR_EXTENDED

// Indexed by b1 - a1 + 3: VR3, VR2, VR1, V0, VL1, VL2, VL3.
constexpr MMRCode JB2_MMR_Vert_Codes[7] = {{7, 3, 0}, {6, 3, 0}, {3, 3, 0}, {1, 1, 0},
                                           {3, 2, 0}, {6, 2, 0}, {7, 2, 0}};
// Written as 0001. It carries no run length: the decoder finds b2 from the reference row by
// itself.
constexpr MMRCode JB2_MMR_Pass_Code = {4, 1, 0};
// Written as 001, and must be followed by exactly two runs, the first in the current colour and
// the second in the opposite one.
constexpr MMRCode JB2_MMR_Horz_Code = {3, 1, 0};

struct RunLUT {
    uint8_t zeros[256];
    uint8_t ones[256];
};
constexpr RunLUT MakeRunLUT()
{
    RunLUT t{};
    for (unsigned b = 0; b < 256; ++b) {
        uint8_t z = 0, o = 0;
        // The test z < 8 comes first so that a byte of eight equal bits stops at 8. For 0x1F zeros
        // is 3 and ones is 0; for 0x00 zeros is 8.
        while (z < 8 && !(b & (0x80u >> z)))
            ++z;
        while (o < 8 && (b & (0x80u >> o)))
            ++o;
        t.zeros[b] = z;
        t.ones[b] = o;
    }
    return t;
}
// Leading 0 bits and leading 1 bits of each byte value.
constexpr RunLUT kRuns = MakeRunLUT();
constexpr const uint8_t* JB2_MMR_Zero_Runs_LUT = kRuns.zeros;
constexpr const uint8_t* JB2_MMR_One_Runs_LUT = kRuns.ones;
// Entry n has the lowest n bits set. Index 8 is needed as well, since a whole byte can be taken at
// once in _JB2_MMR_Encoder_Put_Bits.
constexpr uint8_t _JB2_MMR_Encoder_Msb_Mask[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// The number of pixels of one colour from start on, at most end - start. The row store is
// 8-byte aligned and padded, so whole words can be read up to the end of the row.
template <bool kOnes>
JB2_ULong _JB2_MMR_Encoder_Find_Span(const unsigned char* row, JB2_ULong start, JB2_ULong end)
{
    // Also covers a start at the end of the row, so callers may ask from there without a byte
    // being read.
    if (start >= end)
        return 0;
    const uint8_t* lut = kOnes ? JB2_MMR_One_Runs_LUT : JB2_MMR_Zero_Runs_LUT;
    unsigned char const full = kOnes ? 0xFF : 0x00;
    JB2_ULong span = 0;
    JB2_ULong pos = start;
    const unsigned char* bp = row + (pos >> 3);
    JB2_ULong const bit = pos & 7;
    // With start 3, the byte is shifted left by 3 and its three empty low bits become the other
    // colour, so the lookup can count no more than the 5 real pixels.
    if (bit) {
        // the partial first byte: shift out the bits before start and fill in the other colour
        unsigned const b = static_cast<unsigned>((bp[0] << bit) & 0xFF) |
                           (kOnes ? 0u : static_cast<unsigned>(_JB2_MMR_Encoder_Msb_Mask[bit]));
        JB2_ULong n = lut[b];
        if (n > 8 - bit)
            n = 8 - bit;
        span = n;
        // Either the run stopped inside this byte or it already reaches end. With start 3, end 6
        // and a zero byte, n is 5 and the result is cut to 3. Otherwise the run fills the byte and
        // pos moves on to a byte boundary.
        if (n < 8 - bit || pos + span >= end)
            return span < end - start ? span : end - start;
        pos += span;
        ++bp;
    }
    JB2_ULong left = end - pos;
    // Aligning takes at most 7 bytes, or 56 pixels, so from 128 at least 72 are left: left cannot
    // wrap below zero and at least one whole word can be tested.
    if (left >= 128) {
        while ((reinterpret_cast<uintptr_t>(bp) & 7) != 0) {
            if (*bp != full)
                break;
            span += 8;
            left -= 8;
            ++bp;
        }
        // bp is still unaligned if the loop above met a byte that ends the run. The word loop is
        // then skipped and the byte loop below finds the exact pixel.
        if ((reinterpret_cast<uintptr_t>(bp) & 7) == 0) {
            uint64_t const word = kOnes ? ~0ull : 0ull;
            while (left >= 64) {
                uint64_t w;
                std::memcpy(&w, bp, 8);
                // The comparison is with all zeros or all ones, so the byte order of the machine
                // does not matter. A differing word is not counted here; the byte loop goes
                // through it again from its first byte.
                if (w != word)
                    break;
                span += 64;
                left -= 64;
                bp += 8;
            }
        }
    }
    while (left >= 8) {
        if (*bp != full) {
            span += lut[*bp];
            return span < end - start ? span : end - start;
        }
        span += 8;
        left -= 8;
        ++bp;
    }
    // The last bits of a row that does not end on a byte boundary. The lookup sees the whole byte,
    // so its count is limited to the pixels before end.
    if (left > 0) {
        JB2_ULong n = lut[*bp];
        span += n < left ? n : left;
    }
    return span < end - start ? span : end - start;
}

// The leftmost pixel is the highest bit of a byte: x = 10 reads bit 5 of row[1].
inline bool _Pixel(const unsigned char* row, JB2_ULong x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The next changing element at or after start: the first pixel whose colour is not 'colour'.
inline JB2_ULong _Next(const unsigned char* row, JB2_ULong start, JB2_ULong width, bool colour)
{
    // If no pixel of the other colour follows, the result is width, which serves as the imaginary
    // changing element after the last pixel.
    return start + (colour ? _JB2_MMR_Encoder_Find_Span<true>(row, start, width)
                           : _JB2_MMR_Encoder_Find_Span<false>(row, start, width));
}

} // namespace

// The buffer is written out only when a further byte arrives and finds it full. After the last
// byte something is therefore still held back, and JB2_MMR_Encoder_Add_Line has to write it with
// the last row.
static void _JB2_MMR_Encoder_Put_Byte(JB2_MMR_Encoder* m, unsigned char b)
{
    // Once a write has failed, all later output is dropped, so callers can go on coding and look
    // at lError at the end.
    if (m->lError)
        return;
    if (m->ulBytes == m->ulCapacity) {
        JB2_ULong const n = JB2_Write_Data_Array(m->pWriteData, m->pucBuffer, m->ulPosition, m->ulBytes);
        if (n != m->ulBytes) {
            // the target refused bytes: keep the error, add nothing more
            m->lError = cJB2_Error_Write;
            return;
        }
        m->ulPosition += n;
        m->ulBytes = 0;
    }
    m->pucBuffer[m->ulBytes++] = b;
}

// Appends the lowest count bits of value, highest first. ulPartial holds the 8 - ulFreeBits bits
// collected so far. With 3 bits free, the code 11011 puts 110 into the current byte and 11 into
// the next, leaving 6 free.
static void _JB2_MMR_Encoder_Put_Bits(JB2_MMR_Encoder* m, JB2_ULong value, JB2_ULong count)
{
    while (count > 0) {
        JB2_ULong const take = count < m->ulFreeBits ? count : m->ulFreeBits;
        // The mask is needed on the second and later passes, where value still contains the bits
        // that were already written.
        m->ulPartial = (m->ulPartial << take) | ((value >> (count - take)) & _JB2_MMR_Encoder_Msb_Mask[take]);
        m->ulFreeBits -= take;
        count -= take;
        if (m->ulFreeBits == 0) {
            _JB2_MMR_Encoder_Put_Byte(m, static_cast<unsigned char>(m->ulPartial));
            m->ulPartial = 0;
            m->ulFreeBits = 8;
        }
    }
}

static inline void _JB2_MMR_Encoder_Put_Code(JB2_MMR_Encoder* m, const MMRCode& c)
{
    _JB2_MMR_Encoder_Put_Bits(m, c.value, c.length);
}

// A run as make-up codes (2560 while more than 2623 is left, then one of 64 x n) and a
// terminating code.
static void _JB2_MMR_Encoder_Put_Span(JB2_MMR_Encoder* m, JB2_ULong run, const MMRCode* table)
{
    // 2623 is 2560 + 63, the longest run that one make-up code and a terminating code can express.
    // A run of 2624 becomes 2560, 64 and 0.
    while (run > 2623) {
        _JB2_MMR_Encoder_Put_Code(m, table[103]);
        run -= 2560;
    }
    if (run >= 64) {
        _JB2_MMR_Encoder_Put_Code(m, table[63 + run / 64]);
        run %= 64;
    }
    // Written even when run is 0, because only a terminating code ends a run: 128 is the make-up
    // code for 128 followed by the code for 0. A run of 200 is 192 (index 66) and then 8.
    _JB2_MMR_Encoder_Put_Code(m, table[run]);
}

JB2_Error JB2_MMR_Encoder_New(JB2_MMR_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulWidth, JB2_ULong ulHeight,
                              JB2_ULong ulStartOffset, JB2_Write_Data* pWriteData, JB2_Message* pMessage)
{
    if (!ppEncoder)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    // The width limit keeps the row store near 2^38 bytes at most, so the size calculations below
    // stay far from overflow in 64 bits.
    if (!ulWidth || !ulHeight || !pWriteData || ulWidth > (1ull << 40))
        return cJB2_Error_Internal;
    // lError, ulLine, ulBytes and ulPartial are not set in this function, and neither are the
    // pixels of the first reference row, which has to be white. The encoder therefore depends on
    // this allocator returning zeroed memory.
    auto* m = static_cast<JB2_MMR_Encoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_MMR_Encoder)));
    if (!m) {
        JB2_ERR(pMessage, "Unable to allocate MMR encoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    m->ulWidth = ulWidth;
    m->ulHeight = ulHeight;
    m->ulLineBytes = _JB2_Row_Bytes(ulWidth);
    // each row rounded up to whole words plus one spare word, and 8 bytes to align the store
    m->ulRowStride = ((m->ulLineBytes + 7) & ~7ull) + 8;
    // Holds both rows. A width of 100 gives 13 bytes per line, a stride of 24 and 56 bytes in all.
    m->pucRows = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 2 * m->ulRowStride + 8, 1));
    m->pucBuffer = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, JB2_WRITE_BUFFER_SIZE));
    if (!m->pucRows || !m->pucBuffer) {
        if (m->pucRows)
            JB2_Memory_Free(pMemory, &m->pucRows);
        if (m->pucBuffer)
            JB2_Memory_Free(pMemory, &m->pucBuffer);
        JB2_Memory_Free(pMemory, &m);
        return cJB2_Error_Out_Of_Memory;
    }
    // Moves up to the next multiple of 8, by 0 to 7 bytes. The stride is a multiple of 8 too, so
    // both rows are aligned. pucRows keeps the original address, which is the one to free.
    unsigned char* aligned = m->pucRows + ((8 - (reinterpret_cast<uintptr_t>(m->pucRows) & 7)) & 7);
    m->pucCurrent = aligned;
    m->pucReference = aligned + m->ulRowStride;
    m->ulCapacity = JB2_WRITE_BUFFER_SIZE;
    m->ulPosition = ulStartOffset;
    m->ulFreeBits = 8;
    // The reference is taken after the last step that can fail, so the error paths above have none
    // to give back. JB2_MMR_Encoder_Delete releases it.
    JB2_Write_Data_Add_Ref(pWriteData);
    m->pWriteData = pWriteData;
    *ppEncoder = m;
    return cJB2_Error_OK;
}

// Call once per row, from top to bottom, exactly ulHeight times; a further call is refused. Output
// is buffered, so a write error may show up many rows after the one that produced the bytes, and
// every later call then returns it again.
JB2_Error JB2_MMR_Encoder_Add_Line(JB2_MMR_Encoder* m, const unsigned char* pucRow)
{
    if (!m || !pucRow || m->ulLine >= m->ulHeight)
        return cJB2_Error_Internal;
    if (m->lError)
        return m->lError;
    unsigned char* cur = m->pucCurrent;
    const unsigned char* ref = m->pucReference;
    // Coding works on a private copy, because the row is changed below and is needed again as the
    // reference of the next row.
    std::memcpy(cur, pucRow, m->ulLineBytes);
    // pixels past the width are white: they never make a changing element
    cur[m->ulLineBytes - 1] &= pucBitMaskClearUnused[m->ulWidth & 7];
    JB2_ULong const w = m->ulWidth;
    JB2_ULong a0 = 0;
    bool colour = false; // white before the first pixel
    // The row start is handled apart from the loop: a black first pixel is a change at position 0,
    // whereas the search at the end of the loop only finds a b1 beyond a0.
    JB2_ULong a1 = _Pixel(cur, 0) ? 0 : _Next(cur, 0, w, false);
    JB2_ULong b1 = _Pixel(ref, 0) ? 0 : _Next(ref, 0, w, false);
    for (;;) {
        JB2_ULong const b2 = b1 < w ? _Next(ref, b1, w, _Pixel(ref, b1)) : w;
        // Pass mode: the reference run from b1 to b2 lies wholly before a1. The comparison is
        // strict, so b2 equal to a1 is not a pass. The colour stays as it is, because the current
        // row has not changed yet.
        if (b2 < a1) {
            _JB2_MMR_Encoder_Put_Code(m, JB2_MMR_Pass_Code);
            a0 = b2;
        } else {
            JB2_Long const d = static_cast<JB2_Long>(b1) - static_cast<JB2_Long>(a1);
            // Vertical mode: a1 is given by its distance from b1. With b1 = 10 and a1 = 12, d is
            // -2 and index 1 is VR2. On a blank row below a blank row both are w, so the single
            // bit of V0 codes the whole row.
            if (d >= -3 && d <= 3) {
                _JB2_MMR_Encoder_Put_Code(m, JB2_MMR_Vert_Codes[d + 3]);
                a0 = a1;
                colour = !colour;
            } else {
                // Horizontal mode codes two runs, so the colour after a2 is the same as before.
                // With a0 = 0, a1 = 5, a2 = 9 and b1 = 20 it writes white 5 and black 4. If a1 is
                // already w, the second run is 0.
                JB2_ULong const a2 = a1 < w ? _Next(cur, a1, w, !colour) : w;
                _JB2_MMR_Encoder_Put_Code(m, JB2_MMR_Horz_Code);
                _JB2_MMR_Encoder_Put_Span(m, a1 - a0, colour ? JB2_MMR_Black_Codes : JB2_MMR_White_Codes);
                _JB2_MMR_Encoder_Put_Span(m, a2 - a1, colour ? JB2_MMR_White_Codes : JB2_MMR_Black_Codes);
                a0 = a2;
            }
        }
        if (a0 >= w)
            break;
        a1 = _Next(cur, a0, w, colour);
        // b1: the first change on the reference row after a0 towards the opposite colour
        b1 = _Next(ref, a0, w, !colour);
        // The search above stopped at the first reference pixel of the current colour; from there
        // the next change is b1. With colour white, a0 = 5 and a reference that is black from 3 to
        // 8 and again from 12, it stops at 9 and b1 becomes 12.
        b1 = b1 < w ? _Next(ref, b1, w, colour) : w;
    }
    // the current row is the next row's reference
    m->pucReference = cur;
    // The two rows only swap roles, so nothing is copied. The old reference lies in the encoder's
    // own store and is overwritten by the next row.
    m->pucCurrent = const_cast<unsigned char*>(ref);
    if (++m->ulLine == m->ulHeight) {
        // Fills the last byte with zero bits so that it is passed on. When ulFreeBits is 8 no bits
        // are pending, and padding would add an empty byte.
        if (m->ulFreeBits < 8)
            _JB2_MMR_Encoder_Put_Bits(m, 0, m->ulFreeBits);
        if (!m->lError && m->ulBytes) {
            JB2_ULong const n = JB2_Write_Data_Array(m->pWriteData, m->pucBuffer, m->ulPosition, m->ulBytes);
            if (n != m->ulBytes)
                m->lError = cJB2_Error_Write;
            m->ulPosition += n;
            m->ulBytes = 0;
        }
    }
    return m->lError;
}

// Does not flush: bytes still in the buffer reach the target only if all rows were added before.
JB2_Error JB2_MMR_Encoder_Delete(JB2_MMR_Encoder** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_MMR_Encoder* m = *ppEncoder;
    // a write that failed before stays the answer
    JB2_Error const r = m->lError;
    JB2_Write_Data_Delete(&m->pWriteData, pMemory);
    JB2_Memory_Free(pMemory, &m->pucRows);
    JB2_Memory_Free(pMemory, &m->pucBuffer);
    // Frees the object through the caller's own pointer, and last, because the calls above still
    // need its fields.
    JB2_Error const f = JB2_Memory_Free(pMemory, ppEncoder);
    return r ? r : f;
}
