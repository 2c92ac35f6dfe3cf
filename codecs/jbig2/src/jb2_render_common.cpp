// Bit-row primitives shared by the decoders and renderers, and the codec's bit-mask tables.
#include "jb2_internal.h"

#include <cstring>

// Combines, shifts and fills rows of one-bit pixels, with the leftmost pixel in the highest bit of
// each byte. Combining moves the source row in place to the destination's bit position, applies
// the operator to whole bytes and then restores the pixels outside the span. Callers supply the
// buffers, and a source row needs spare room after its last pixel because shifting can touch the
// next byte.
const unsigned char pucBitMask[8] = {128, 64, 32, 16, 8, 4, 2, 1};
// Indexed by width & 7, where 0 means the last byte is full: 3 keeps the three leftmost pixels
// (0xE0), 0 keeps all eight.
const unsigned char pucBitMaskClearUnused[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
const unsigned char pucBitMaskSetUnused[8] = {0x00, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const unsigned char pucBitMaskClear[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
// Indexed by a pixel count from 0 to 8, so 0 is empty here, unlike in pucBitMaskClearUnused.
const unsigned char pucRenderCommonFillMasks[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

// Shifts bytes [0, n) right by s bits in place; the bits pushed out land in byte n.
static void _JB2_Shift_Right(unsigned char* p, JB2_ULong n, unsigned s)
{
    // Taken first, since the lines below change p[n - 1]. The loop then runs from the end because
    // each byte needs its left neighbour's old value.
    p[n] = static_cast<unsigned char>(p[n - 1] << (8 - s));
    for (JB2_ULong i = n; i-- > 1;)
        p[i] = static_cast<unsigned char>((p[i] >> s) | (p[i - 1] << (8 - s)));
    p[0] = static_cast<unsigned char>(p[0] >> s);
}

JB2_Error JB2_Render_Common_Combine_Lines(unsigned char* pucDest, unsigned char* pucSource, JB2_ULong ulWidth,
                                          JB2_Long lX, JB2_ULong ulOperator)
{
    if (!pucDest || !pucSource || ulWidth == 0 || ulOperator > JB2_OP_REPLACE)
        return cJB2_Error_Internal;
    unsigned char* dst;
    unsigned char* src = pucSource;
    JB2_ULong w = ulWidth;
    unsigned lead = 0;
    if (lX >= 0) {
        dst = pucDest + (static_cast<JB2_ULong>(lX) >> 3);
        // With X 13 and width 10, drawing starts in byte 1 with lead 5, w becomes 15 and n is 2;
        // the edge masks are then 0x07 and 0xFE.
        lead = static_cast<unsigned>(lX & 7);
        if (lead) {
            _JB2_Shift_Right(src, _JB2_Row_Bytes(w), lead);
            w += lead;
        }
    } else {
        // A negative X skips that many source pixels, and ulWidth counts only the pixels left to
        // draw.
        JB2_ULong const skip = static_cast<JB2_ULong>(-lX);
        dst = pucDest;
        src += skip >> 3;
        if (skip & 7)
            JB2_Render_Common_Shift_Line_Left(src, w + 8, static_cast<JB2_ULong>(skip & 7));
    }
    JB2_ULong const n = _JB2_Row_Bytes(w);
    unsigned char const firstMask = static_cast<unsigned char>(0xFF >> lead);             // bits inside the span
    unsigned char const lastMask = pucBitMaskClearUnused[w & 7];                       // bits inside in the last byte
    // Zero bits shifted in beside the span would clear neighbours under AND and flip them under
    // XNOR, so the edge bytes are saved before the operator runs.
    unsigned char const saveFirst = dst[0], saveLast = dst[n - 1];
    switch (ulOperator) {
    case JB2_OP_OR:
        for (JB2_ULong i = 0; i < n; ++i)
            dst[i] |= src[i];
        break;
    case JB2_OP_AND:
        for (JB2_ULong i = 0; i < n; ++i)
            dst[i] &= src[i];
        break;
    case JB2_OP_XOR:
        for (JB2_ULong i = 0; i < n; ++i)
            dst[i] ^= src[i];
        break;
    case JB2_OP_XNOR:
        for (JB2_ULong i = 0; i < n; ++i)
            dst[i] = static_cast<unsigned char>(~(dst[i] ^ src[i]));
        break;
    default:
        std::memcpy(dst, src, n);
        break;
    }
    // Pixels outside the span keep their old values.
    if (n == 1) {
        // With X 2 and width 3 the span stays in one byte and both masks meet: 0x3F & 0xF8 is
        // 0x38.
        unsigned char const m = firstMask & lastMask;
        dst[0] = static_cast<unsigned char>((dst[0] & m) | (saveFirst & ~m));
    } else {
        dst[0] = static_cast<unsigned char>((dst[0] & firstMask) | (saveFirst & ~firstMask));
        dst[n - 1] = static_cast<unsigned char>((dst[n - 1] & lastMask) | (saveLast & ~lastMask));
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Render_Common_Shift_Line_Left(unsigned char* pucRow, JB2_ULong ulPixels, JB2_ULong ulShift)
{
    if (!pucRow || ulShift < 1 || ulShift > 7 || ulPixels == 0)
        return cJB2_Error_Internal;
    JB2_ULong const n = _JB2_Row_Bytes(ulPixels);
    // Runs left to right, as each byte takes bits from a neighbour not yet shifted: 0x12 0x34 by 3
    // becomes 0x91 0xA0.
    for (JB2_ULong i = 0; i + 1 < n; ++i)
        pucRow[i] = static_cast<unsigned char>((pucRow[i] << ulShift) | (pucRow[i + 1] >> (8 - ulShift)));
    pucRow[n - 1] = static_cast<unsigned char>(pucRow[n - 1] << ulShift);
    return cJB2_Error_OK;
}

JB2_Error JB2_Render_Common_Single_Black_Run(unsigned char* pucRow, JB2_ULong ulStart, JB2_ULong ulLength)
{
    if (!pucRow)
        return cJB2_Error_Internal;
    if (ulLength == 0)
        return cJB2_Error_OK;
    unsigned char* p = pucRow + (ulStart >> 3);
    unsigned const s = static_cast<unsigned>(ulStart & 7);
    if (s + ulLength <= 8) {
        *p |= static_cast<unsigned char>(pucRenderCommonFillMasks[ulLength] >> s);
        return cJB2_Error_OK;
    }
    *p++ |= static_cast<unsigned char>(0xFF >> s);
    // A run of 14 from pixel 5 sets 3 pixels in the first byte, leaving 11: one full byte and 3
    // more through 0xE0.
    JB2_ULong left = ulLength - (8 - s);
    std::memset(p, 0xFF, left >> 3);
    p += left >> 3;
    // A run ending on a byte edge must not touch the next byte, which may lie past the row.
    if (left & 7)
        *p |= pucRenderCommonFillMasks[left & 7];
    return cJB2_Error_OK;
}
