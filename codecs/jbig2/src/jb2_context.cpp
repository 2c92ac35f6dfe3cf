// Context buffers of arithmetically coded bitmaps: the last rows of a bitmap with 128 zero
// pixels on each side, the generic, refinement, pattern and typical-prediction contexts,
// and the shifted reference bitmap of a refinement.
#include "jb2_internal.h"

#include <cstring>

const signed char ppcAtx[4][4] = {{3, -3, 2, -2}, {3, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}};
const signed char ppcAty[4][4] = {{-1, -1, -2, -2}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}};
const JB2_ULong pulAtNum[4] = {4, 1, 1, 1};
const JB2_Long plAtMask[4][4] = {{0x10, 0x400, 0x800, 0x8000}, {0x8, 0, 0, 0}, {0x4, 0, 0, 0}, {0x10, 0, 0, 0}};

static inline unsigned _Pix(const unsigned char* slot, JB2_Long x)
{
    JB2_ULong const b = static_cast<JB2_ULong>(x + 128);
    return (slot[b >> 3] >> (7 - (b & 7))) & 1;
}

JB2_Error JB2_Context_Buffer_New(JB2_Context_Buffer** ppBuffer, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                 JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_ULong ulNominal, const signed char* pcAtx,
                                 const signed char* pcAty, JB2_Message* pMessage)
{
    if (!ppBuffer)
        return cJB2_Error_Internal;
    *ppBuffer = nullptr;
    if (ulTemplate > 3 || ulWidth == 0 || ulHeight == 0 || (!ulNominal && (!pcAtx || !pcAty)))
        return cJB2_Error_Internal;
    JB2_ULong const ulLineBytes = _JB2_Row_Bytes(ulWidth);
    JB2_ULong ulRing;
    if (!_JB2_Mul(ulLineBytes + 2 * JB2_PAD_BYTES, JB2_RING_ROWS, &ulRing))
        return cJB2_Error_Out_Of_Memory;
    auto* b = static_cast<JB2_Context_Buffer*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Context_Buffer)));
    if (b)
        b->pucRing = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, ulRing));
    if (!b || !b->pucRing) {
        if (b)
            JB2_Memory_Free(pMemory, &b);
        JB2_ERR(pMessage, "Unable to allocate context buffer object!");
        return cJB2_Error_Out_Of_Memory;
    }
    b->ulWidth = ulWidth;
    b->ulHeight = ulHeight;
    b->ulLineBytes = ulLineBytes;
    b->ulRingRows = JB2_RING_ROWS;
    b->ulStride = ulLineBytes + 2 * JB2_PAD_BYTES;
    b->pucCurrent = b->pucRing;
    b->pucPrevious = b->pucRing + 128 * b->ulStride;
    b->pucPrevious2 = b->pucRing + 127 * b->ulStride;
    b->ucTemplate = static_cast<uint8_t>(ulTemplate);
    b->ucNominalAT = ulNominal ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        b->pcAtx[i] = ppcAtx[ulTemplate][i];
        b->pcAty[i] = ppcAty[ulTemplate][i];
    }
    if (!ulNominal)
        for (JB2_ULong i = 0; i < pulAtNum[ulTemplate] && i < 4; ++i) {
            b->pcAtx[i] = pcAtx[i];
            b->pcAty[i] = pcAty[i];
        }
    *ppBuffer = b;
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Buffer_Delete(JB2_Context_Buffer** ppBuffer, JB2_Memory* pMemory)
{
    if (!ppBuffer || !*ppBuffer)
        return cJB2_Error_Internal;
    JB2_Memory_Free(pMemory, &(*ppBuffer)->pucRing);
    return JB2_Memory_Free(pMemory, ppBuffer);
}

JB2_Error JB2_Context_Buffer_Set_Line(JB2_Context_Buffer* b, const unsigned char* pucRow)
{
    if (!b || !pucRow)
        return cJB2_Error_Internal;
    unsigned char* cur = b->pucCurrent + JB2_PAD_BYTES;
    std::memcpy(cur, pucRow, b->ulLineBytes);
    cur[b->ulLineBytes - 1] &= pucBitMaskClearUnused[b->ulWidth & 7];
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Buffer_Next_Line(JB2_Context_Buffer* b)
{
    if (!b || b->ulLine + 1 >= b->ulHeight)
        return cJB2_Error_Internal;
    ++b->ulLine;
    b->pucPrevious2 = b->pucPrevious;
    b->pucPrevious = b->pucCurrent;
    b->pucCurrent = b->pucRing + (b->ulLine % JB2_RING_ROWS) * b->ulStride;
    return cJB2_Error_OK;
}

unsigned char* JB2_Context_Buffer_Get_Current_Image_Line(JB2_Context_Buffer* b)
{
    return b ? b->pucCurrent + JB2_PAD_BYTES : nullptr;
}

unsigned char* JB2_Context_Buffer_Get_Previous_Image_Line(JB2_Context_Buffer* b)
{
    return b && b->ulLine > 0 ? b->pucPrevious + JB2_PAD_BYTES : nullptr;
}

// Pixel (x + dx, y + dy) of the bitmap; the ring holds every row an AT pixel can reach.
static inline unsigned _JB2_Ring_Pix(const JB2_Context_Buffer* b, JB2_ULong x, JB2_Long dx, JB2_Long dy)
{
    if (dy < -128 || (JB2_Long)b->ulLine + dy < 0)
        return 0;
    const unsigned char* slot = b->pucRing + ((b->ulLine + JB2_RING_ROWS + dy) % JB2_RING_ROWS) * b->ulStride;
    return _Pix(slot, static_cast<JB2_Long>(x) + dx);
}

static JB2_Long _JB2_Nominal_Ctx(const JB2_Context_Buffer* b, JB2_Long x)
{
    const unsigned char* c = b->pucCurrent;
    const unsigned char* p1 = b->pucPrevious;
    const unsigned char* p2 = b->pucPrevious2;
    auto P = [](const unsigned char* r, JB2_Long xx) { return static_cast<JB2_Long>(_Pix(r, xx)); };
    switch (b->ucTemplate) {
    case 0:
        return P(c, x - 1) | P(c, x - 2) << 1 | P(c, x - 3) << 2 | P(c, x - 4) << 3 | P(p1, x + 3) << 4 |
               P(p1, x + 2) << 5 | P(p1, x + 1) << 6 | P(p1, x) << 7 | P(p1, x - 1) << 8 | P(p1, x - 2) << 9 |
               P(p1, x - 3) << 10 | P(p2, x + 2) << 11 | P(p2, x + 1) << 12 | P(p2, x) << 13 | P(p2, x - 1) << 14 |
               P(p2, x - 2) << 15;
    case 1:
        return P(c, x - 1) | P(c, x - 2) << 1 | P(c, x - 3) << 2 | P(p1, x + 3) << 3 | P(p1, x + 2) << 4 |
               P(p1, x + 1) << 5 | P(p1, x) << 6 | P(p1, x - 1) << 7 | P(p1, x - 2) << 8 | P(p2, x + 2) << 9 |
               P(p2, x + 1) << 10 | P(p2, x) << 11 | P(p2, x - 1) << 12;
    case 2:
        return P(c, x - 1) | P(c, x - 2) << 1 | P(p1, x + 2) << 2 | P(p1, x + 1) << 3 | P(p1, x) << 4 |
               P(p1, x - 1) << 5 | P(p1, x - 2) << 6 | P(p2, x + 1) << 7 | P(p2, x) << 8 | P(p2, x - 1) << 9;
    default:
        return P(c, x - 1) | P(c, x - 2) << 1 | P(c, x - 3) << 2 | P(c, x - 4) << 3 | P(p1, x + 2) << 4 |
               P(p1, x + 1) << 5 | P(p1, x) << 6 | P(p1, x - 1) << 7 | P(p1, x - 2) << 8 | P(p1, x - 3) << 9;
    }
}

// An AT pixel outside the causal neighbourhood contributes 1.
static inline unsigned _JB2_AT_Pix(const JB2_Context_Buffer* b, JB2_ULong x, signed char dx, signed char dy)
{
    if (dy > 0 || (dy == 0 && dx > 0))
        return 1;
    return _JB2_Ring_Pix(b, x, dx, dy);
}

JB2_Long JB2_Context_Buffer_Get_Ctx(const JB2_Context_Buffer* b, JB2_ULong ulX)
{
    if (!b || ulX >= b->ulWidth || b->ucTemplate > 3)
        return cJB2_Error_Internal;
    JB2_Long ctx = _JB2_Nominal_Ctx(b, static_cast<JB2_Long>(ulX));
    if (!b->ucNominalAT)
        for (JB2_ULong i = 0; i < pulAtNum[b->ucTemplate]; ++i) {
            JB2_Long const m = plAtMask[b->ucTemplate][i];
            ctx = (ctx & ~m) | (_JB2_AT_Pix(b, ulX, b->pcAtx[i], b->pcAty[i]) ? m : 0);
        }
    return ctx;
}

JB2_Long JB2_Context_Buffer_Get_Pattern_Ctx(const JB2_Context_Buffer* b, JB2_ULong ulX, signed char cOffset)
{
    if (!b || cOffset >= 0)
        return cJB2_Error_Internal;
    JB2_Long ctx = JB2_Context_Buffer_Get_Ctx(b, ulX);
    if (ctx < 0)
        return ctx;
    JB2_Long const m = plAtMask[b->ucTemplate][0];
    return (ctx & ~m) | (_Pix(b->pucCurrent, static_cast<JB2_Long>(ulX) + cOffset) ? m : 0);
}

JB2_ULong JB2_Context_Buffer_Get_SLTP_Ctx(const JB2_Context_Buffer* b)
{
    static constexpr JB2_ULong kSLTP[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
    return b ? kSLTP[b->ucTemplate & 3] : 0;
}

JB2_Long JB2_Context_Buffer_Get_Refined_Ctx(const JB2_Context_Buffer* b, JB2_ULong ulX)
{
    if (!b || b->ucTemplate > 1 || ulX >= b->ulWidth)
        return static_cast<uint16_t>(cJB2_Error_Internal);
    JB2_Long const x = static_cast<JB2_Long>(ulX);
    JB2_Long ctx = _Pix(b->pucCurrent, x - 1) | _Pix(b->pucPrevious, x + 1) << 1 | _Pix(b->pucPrevious, x) << 2;
    if (b->ucTemplate == 1 || b->ucNominalAT)
        ctx |= static_cast<JB2_Long>(_Pix(b->pucPrevious, x - 1)) << 3;
    else
        ctx |= static_cast<JB2_Long>(_JB2_AT_Pix(b, ulX, b->pcAtx[0], b->pcAty[0])) << 3;
    return ctx;
}

// ---- Reference buffer -------------------------------------------------------------------

JB2_Error JB2_Context_Ref_Buffer_New(JB2_Context_Ref_Buffer** ppBuffer, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                     JB2_ULong ulHeight, JB2_ULong ulTemplate, signed char cRA2x, signed char cRA2y,
                                     JB2_ULong ulRefWidth, JB2_ULong ulRefHeight, JB2_ULong ulRefRowBytes, JB2_Long lDx,
                                     JB2_Long lDy, const unsigned char* pucRef, JB2_Message* pMessage)
{
    if (!ppBuffer)
        return cJB2_Error_Internal;
    *ppBuffer = nullptr;
    if (ulWidth == 0 || ulHeight == 0 || ulTemplate > 1 || ulRefRowBytes < _JB2_Row_Bytes(ulRefWidth) ||
        (ulRefWidth && ulRefHeight && !pucRef))
        return cJB2_Error_Internal;
    JB2_ULong const ulStride = _JB2_Row_Bytes(ulWidth) + 2 * JB2_PAD_BYTES;
    JB2_ULong ulSize;
    if (!_JB2_Mul(ulStride, ulHeight + 2, &ulSize))
        return cJB2_Error_Out_Of_Memory;
    auto* b = static_cast<JB2_Context_Ref_Buffer*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Context_Ref_Buffer)));
    unsigned char* scratch = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, ulRefRowBytes + 4));
    if (b)
        b->pucRows = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, ulSize));
    if (!b || !b->pucRows || !scratch) {
        if (b && b->pucRows)
            JB2_Memory_Free(pMemory, &b->pucRows);
        if (b)
            JB2_Memory_Free(pMemory, &b);
        if (scratch)
            JB2_Memory_Free(pMemory, &scratch);
        JB2_ERR(pMessage, "Unable to allocate context reference buffer object!");
        return cJB2_Error_Out_Of_Memory;
    }
    b->ulWidth = ulWidth;
    b->ulHeight = ulHeight;
    b->ulStride = ulStride;
    b->ucTemplate = static_cast<uint8_t>(ulTemplate);
    b->ucNominalAT = ulTemplate == 1 || (cRA2x == -1 && cRA2y == -1);
    b->cAtx = cRA2x;
    b->cAty = cRA2y;
    b->pucRef = pucRef;
    b->ulRefWidth = ulRefWidth;
    b->ulRefHeight = ulRefHeight;
    b->ulRefRowBytes = ulRefRowBytes;
    b->lDx = lDx;
    b->lDy = lDy;
    // Reference pixel X goes to bit X + 128 + dx of buffer row R + dy + 1; everything that
    // falls outside the buffer is dropped, so offsets of any size are safe.
    JB2_Long const lBits = static_cast<JB2_Long>(ulStride * 8);
    JB2_Long const x0 = 128 + lDx;
    JB2_Long lVisible = 0;
    if (ulRefWidth && ulRefHeight && lDx > -(1ll << 40) && lDx < (1ll << 40)) {
        if (x0 >= 0)
            lVisible = x0 >= lBits ? 0 : (static_cast<JB2_Long>(ulRefWidth) < lBits - x0 ? ulRefWidth : lBits - x0);
        else
            lVisible = static_cast<JB2_Long>(ulRefWidth) + x0 > lBits ? lBits : static_cast<JB2_Long>(ulRefWidth) + x0;
    }
    for (JB2_ULong r = 0; lVisible > 0 && r < ulRefHeight; ++r) {
        if (lDy < -(1ll << 40) || lDy > (1ll << 40))
            break;
        JB2_Long const row = static_cast<JB2_Long>(r) + lDy + 1;
        if (row < 0 || row > static_cast<JB2_Long>(ulHeight + 1))
            continue;
        std::memcpy(scratch, pucRef + r * ulRefRowBytes, ulRefRowBytes);
        scratch[ulRefRowBytes] = scratch[ulRefRowBytes + 1] = scratch[ulRefRowBytes + 2] = scratch[ulRefRowBytes + 3] = 0;
        JB2_ULong const n = _JB2_Row_Bytes(ulRefWidth);
        scratch[n - 1] &= pucBitMaskClearUnused[ulRefWidth & 7];
        JB2_Render_Common_Combine_Lines(b->pucRows + static_cast<JB2_ULong>(row) * ulStride, scratch,
                                        static_cast<JB2_ULong>(lVisible), x0, JB2_OP_REPLACE);
    }
    JB2_Memory_Free(pMemory, &scratch);
    JB2_Context_Ref_Buffer_Set_Line(b, 0);
    *ppBuffer = b;
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Ref_Buffer_Delete(JB2_Context_Ref_Buffer** ppBuffer, JB2_Memory* pMemory)
{
    if (!ppBuffer || !*ppBuffer)
        return cJB2_Error_Internal;
    JB2_Memory_Free(pMemory, &(*ppBuffer)->pucRows);
    return JB2_Memory_Free(pMemory, ppBuffer);
}

JB2_Error JB2_Context_Ref_Buffer_Set_Line(JB2_Context_Ref_Buffer* b, JB2_ULong ulY)
{
    if (!b || ulY >= b->ulHeight)
        return cJB2_Error_Internal;
    b->ulLine = ulY;
    b->pucAbove = b->pucRows + ulY * b->ulStride;
    b->pucSame = b->pucAbove + b->ulStride;
    b->pucBelow = b->pucSame + b->ulStride;
    return cJB2_Error_OK;
}

JB2_Long JB2_Context_Ref_Buffer_Get_Ctx(const JB2_Context_Ref_Buffer* b, JB2_ULong ulX)
{
    if (!b)
        return cJB2_Error_Internal;
    JB2_Long const x = static_cast<JB2_Long>(ulX);
    const unsigned char *a = b->pucAbove, *s = b->pucSame, *w = b->pucBelow;
    if (b->ucTemplate == 1)
        return static_cast<JB2_Long>(_Pix(w, x + 1) << 4 | _Pix(w, x) << 5 | _Pix(s, x + 1) << 6 | _Pix(s, x) << 7 |
                                     _Pix(s, x - 1) << 8 | _Pix(a, x) << 9);
    JB2_Long ctx = _Pix(w, x + 1) << 4 | _Pix(w, x) << 5 | _Pix(w, x - 1) << 6 | _Pix(s, x + 1) << 7 |
                   _Pix(s, x) << 8 | _Pix(s, x - 1) << 9 | _Pix(a, x + 1) << 10 | _Pix(a, x) << 11;
    if (b->ucNominalAT) {
        ctx |= static_cast<JB2_Long>(_Pix(a, x - 1)) << 12;
    } else if (b->pucRef) {
        // the reference pixel aligned with (x + RA2x, y + RA2y), read from the reference
        JB2_Long const rx = x + b->cAtx - b->lDx, ry = static_cast<JB2_Long>(b->ulLine) + b->cAty - b->lDy;
        if (rx >= 0 && ry >= 0 && rx < static_cast<JB2_Long>(b->ulRefWidth) && ry < static_cast<JB2_Long>(b->ulRefHeight)) {
            const unsigned char* row = b->pucRef + static_cast<JB2_ULong>(ry) * b->ulRefRowBytes;
            ctx |= static_cast<JB2_Long>((row[rx >> 3] >> (7 - (rx & 7))) & 1) << 12;
        }
    }
    return ctx;
}
