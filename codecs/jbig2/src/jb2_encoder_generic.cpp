// Arithmetic coding of generic and refinement bitmaps row by row through the context
// buffers, and the encoder of an immediate generic region (MQ or MMR).
#include "jb2_encoder.h"

#include <cstring>

// ---- Generic bitmaps ------------------------------------------------------------------------

static JB2_Error _JB2_Context_Encoder_Make(JB2_Context_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                          JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_MQ_Encoder* pMQ,
                                          JB2_Message* pMessage)
{
    // Fields not assigned in this function, ulLine among them, have to start at zero, because the
    // add-line code compares ulLine with the height from the first row on.
    auto* e = static_cast<JB2_Context_Encoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Context_Encoder)));
    if (!e) {
        JB2_ERR(pMessage, "Unable to allocate MQ context encoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Error const r =
        JB2_Context_Buffer_New(&e->pContextBuffer, pMemory, ulWidth, ulHeight, ulTemplate, 1, nullptr, nullptr, pMessage);
    if (r) {
        JB2_Memory_Free(pMemory, &e);
        return r;
    }
    // The pointer is stored without taking a reference, so the caller settles ownership: one
    // constructor hands over the MQ encoder it has just created, the other adds a reference to a
    // shared one.
    e->pMQEncoder = pMQ;
    e->ulWidth = ulWidth;
    e->ulHeight = ulHeight;
    *ppEncoder = e;
    return cJB2_Error_OK;
}

// Builds a context encoder that owns a private MQ encoder writing to pWriteData from ulOffset. The
// output pointer is cleared before the other arguments are checked, so a caller with a valid
// ppEncoder finds null there after a failure.
JB2_Error JB2_Context_Encoder_New(JB2_Context_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                  JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_ULong ulOffset,
                                  JB2_Write_Data* pWriteData, JB2_Message* pMessage)
{
    if (!ppEncoder)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    if (!pWriteData || !ulWidth || !ulHeight || ulTemplate > 3)
        return cJB2_Error_Internal;
    JB2_MQ_Encoder* mq;
    JB2_Error r = JB2_MQ_Encoder_New(&mq, pMemory, JB2_MQ_CONTEXTS, ulOffset, pWriteData, pMessage);
    if (r)
        return r;
    r = _JB2_Context_Encoder_Make(ppEncoder, pMemory, ulWidth, ulHeight, ulTemplate, mq, pMessage);
    // The new MQ encoder has no other owner yet, so it must be released here when the wrapping
    // object could not be built.
    if (r)
        JB2_MQ_Encoder_Delete(&mq, pMemory);
    return r;
}

// Variant for several bitmaps coded into one MQ stream: the caller's encoder and its adaptive
// state are reused instead of a fresh one being started.
JB2_Error JB2_Context_Encoder_New_Using_Existing_MQ(JB2_Context_Encoder** ppEncoder, JB2_Memory* pMemory,
                                                    JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulTemplate,
                                                    JB2_MQ_Encoder* pMQ, JB2_Message* pMessage)
{
    if (!ppEncoder)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    if (!pMQ || !ulWidth || !ulHeight || ulTemplate > 3)
        return cJB2_Error_Internal;
    JB2_Error const r = _JB2_Context_Encoder_Make(ppEncoder, pMemory, ulWidth, ulHeight, ulTemplate, pMQ, pMessage);
    // The reference is taken only on success, which leaves the caller's count untouched after a
    // failure. It balances the JB2_MQ_Encoder_Delete in JB2_Context_Encoder_Delete.
    if (!r)
        JB2_MQ_Encoder_Add_Ref(pMQ);
    return r;
}

// Pixels are packed with the leftmost in the highest bit. For x = 10 this reads byte 1 and shifts
// right by 7 - 2 = 5.
static inline unsigned _Bit(const unsigned char* row, JB2_ULong x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// One row with the nominal template: the neighbourhood is kept in three shift registers (the
// row, the row above, the row two above) so that each pixel costs a few shifts.
template <int T>
static void _JB2_Encode_Row(JB2_Context_Encoder* e, uint8_t* cxs)
{
    JB2_Context_Buffer* b = e->pContextBuffer;
    JB2_MQ_Encoder* mq = e->pMQEncoder;
    JB2_ULong const w = e->ulWidth;
    const unsigned char* c = b->pucCurrent + JB2_PAD_BYTES;
    const unsigned char* p1 = b->pucPrevious + JB2_PAD_BYTES;
    const unsigned char* p2 = b->pucPrevious2 + JB2_PAD_BYTES;
    uint32_t r0 = 0;
    // The registers are preloaded one pixel short of what x = 0 needs, since the loop shifts
    // before it uses them. Positions left of the row count as 0 because the registers hold nothing
    // above the preloaded bits.
    uint32_t r1 = (_Bit(p1, 0) << 2) | (_Bit(p1, 1) << 1) | _Bit(p1, 2);
    uint32_t r2 = (_Bit(p2, 0) << 1) | _Bit(p2, 1);
    for (JB2_ULong x = 0; x < w; ++x) {
        // the pad bytes past the row read as 0
        r1 = (r1 << 1) | _Bit(p1, x + 3);
        // After this shift bit 0 of r1 is pixel x + 3 of the row above, and bit 0 of r2 is pixel x
        // + 2 of the row two above. Older pixels drift upwards and are masked off below.
        r2 = (r2 << 1) | _Bit(p2, x + 2);
        uint32_t ctx;
        // Joins the three registers into one index, 16 bits wide for T = 0, 13 for T = 1 and 10
        // for T = 2 and 3. With T = 0 and x = 0, a row above starting 1011 gives r1 = 11 and a row
        // two above starting 110 gives r2 = 6, so ctx = (11 << 4) + (6 << 11) = 12464. T = 2 and 3
        // reach one pixel less to the right, hence the extra shift by 1.
        if (T == 0)
            ctx = (r0 & 0xF) | ((r1 & 0x7F) << 4) | ((r2 & 0x1F) << 11);
        else if (T == 1)
            ctx = (r0 & 0x7) | ((r1 & 0x3F) << 3) | ((r2 & 0xF) << 9);
        else if (T == 2)
            ctx = (r0 & 0x3) | (((r1 >> 1) & 0x1F) << 2) | (((r2 >> 1) & 0x7) << 7);
        else
            ctx = (r0 & 0xF) | (((r1 >> 1) & 0x3F) << 4);
        unsigned const bit = _Bit(c, x);
        _JB2_MQ_Encoder_Code(mq, cxs + ctx, static_cast<int>(bit));
        // The pixel enters r0 only after it has been coded, because a decoder can build the
        // context from nothing but pixels it already knows.
        r0 = (r0 << 1) | bit;
    }
}

JB2_Error JB2_Context_Encoder_Add_Line(JB2_Context_Encoder* e, const unsigned char* pucRow)
{
    // Rows must arrive from top to bottom, and one beyond the declared height is refused.
    if (!e || !pucRow || e->ulLine >= e->ulHeight)
        return cJB2_Error_Internal;
    JB2_Context_Buffer* b = e->pContextBuffer;
    // The row has to be in the context buffer before coding starts, as the row coder reads its
    // pixels from pucCurrent and not from pucRow.
    JB2_Error r = JB2_Context_Buffer_Set_Line(b, pucRow);
    if (r)
        return r;
    // The row coder adds ctx straight to this pointer, so the generic contexts must begin exactly
    // at a partition start. A null result is reported as lack of memory.
    uint8_t* cxs = _JB2_MQ_Encoder_Partition(e->pMQEncoder, JB2_MQ_GENERIC_BASE >> JB2_MQ_PARTITION_BITS);
    if (!cxs)
        return cJB2_Error_Out_Of_Memory;
    // Turns the run-time template number into a template argument, so the choice of context layout
    // is a constant inside the pixel loop. The constructors reject numbers above 3, which leaves
    // only 3 for the default case.
    switch (b->ucTemplate) {
    case 0:
        _JB2_Encode_Row<0>(e, cxs);
        break;
    case 1:
        _JB2_Encode_Row<1>(e, cxs);
        break;
    case 2:
        _JB2_Encode_Row<2>(e, cxs);
        break;
    default:
        _JB2_Encode_Row<3>(e, cxs);
        break;
    }
    // The history advances only while another row is expected; after the last one ulLine equals
    // ulHeight and further calls fail.
    if (++e->ulLine < e->ulHeight)
        r = JB2_Context_Buffer_Next_Line(b);
    // Results of single pixels are not checked in the loop. An MQ failure is picked up from lError
    // once per row, and a context buffer error takes precedence over it.
    return r ? r : e->pMQEncoder->lError;
}

JB2_Error JB2_Context_Encoder_Delete(JB2_Context_Encoder** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_Context_Encoder* e = *ppEncoder;
    JB2_Error r = cJB2_Error_OK;
    // This gives up one reference, so an MQ encoder shared with other bitmaps lives on. Its result
    // becomes the return value, and the rest is freed even if it reports an error.
    if (e->pMQEncoder)
        r = JB2_MQ_Encoder_Delete(&e->pMQEncoder, pMemory);
    if (e->pContextBuffer)
        JB2_Context_Buffer_Delete(&e->pContextBuffer, pMemory);
    JB2_Memory_Free(pMemory, ppEncoder);
    return r;
}

// ---- Refinement bitmaps ------------------------------------------------------------------------

JB2_Error JB2_Context_Ref_Encoder_New_Using_Existing_MQ(JB2_Context_Ref_Encoder** ppEncoder, JB2_Memory* pMemory,
                                                        JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulTemplate,
                                                        JB2_ULong ulRefWidth, JB2_ULong ulRefHeight,
                                                        JB2_ULong ulRefRowBytes, JB2_Long lDx, JB2_Long lDy,
                                                        const unsigned char* pucRef, JB2_MQ_Encoder* pMQ,
                                                        JB2_Message* pMessage)
{
    if (!ppEncoder)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    // Refinement knows only templates 0 and 1, unlike the four of generic coding.
    if (!pMQ || !ulWidth || !ulHeight || ulTemplate > 1)
        return cJB2_Error_Internal;
    auto* e = static_cast<JB2_Context_Ref_Encoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Context_Ref_Encoder)));
    if (!e) {
        JB2_ERR(pMessage, "Unable to allocate MQ context reference encoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // Two buffers feed each context: this one holds the bitmap being coded, the next one the
    // reference bitmap shifted by lDx and lDy.
    JB2_Error r =
        JB2_Context_Buffer_New(&e->pContextBuffer, pMemory, ulWidth, ulHeight, ulTemplate, 1, nullptr, nullptr, pMessage);
    if (!r) {
        r = JB2_Context_Ref_Buffer_New(&e->pRefBuffer, pMemory, ulWidth, ulHeight, ulTemplate, -1, -1, ulRefWidth,
                                       ulRefHeight, ulRefRowBytes, lDx, lDy, pucRef, pMessage);
        if (r)
            JB2_ERR(pMessage, "Unable to initialise context reference buffer object!");
    }
    // No reference to pMQ has been taken at this point, so the cleanup leaves it alone. The
    // context buffer may be missing if its own creation was what failed.
    if (r) {
        if (e->pContextBuffer)
            JB2_Context_Buffer_Delete(&e->pContextBuffer, pMemory);
        JB2_Memory_Free(pMemory, &e);
        return r;
    }
    JB2_MQ_Encoder_Add_Ref(pMQ);
    e->pMQEncoder = pMQ;
    e->ulWidth = ulWidth;
    e->ulHeight = ulHeight;
    *ppEncoder = e;
    return cJB2_Error_OK;
}

JB2_Error JB2_Context_Ref_Encoder_Add_Line(JB2_Context_Ref_Encoder* e, const unsigned char* pucRow)
{
    if (!e || !pucRow || e->ulLine >= e->ulHeight)
        return cJB2_Error_Internal;
    JB2_Context_Buffer* b = e->pContextBuffer;
    JB2_Error r = JB2_Context_Buffer_Set_Line(b, pucRow);
    if (r)
        return r;
    uint8_t* cxs = _JB2_MQ_Encoder_Partition(e->pMQEncoder, 0);
    if (!cxs)
        return cJB2_Error_Out_Of_Memory;
    const unsigned char* c = b->pucCurrent + JB2_PAD_BYTES;
    for (JB2_ULong x = 0; x < e->ulWidth; ++x) {
        // Each buffer supplies its part of the context already in position, so the two parts must
        // use separate bits for the OR to join them without loss.
        JB2_Long const ctx = JB2_Context_Buffer_Get_Refined_Ctx(b, x) | JB2_Context_Ref_Buffer_Get_Ctx(e->pRefBuffer, x);
        // Refinement contexts are addressed from partition 0 plus their base, and the mask keeps
        // the index within 8192 entries.
        _JB2_MQ_Encoder_Code(e->pMQEncoder, cxs + JB2_MQ_REFINE_BASE + (ctx & 0x1FFF), static_cast<int>(_Bit(c, x)));
    }
    // Both buffers must move together or the contexts would mix different rows. ulLine is already
    // incremented here, so after row 0 the reference buffer is set to row 1; row 0 itself relies
    // on the state left by construction.
    if (++e->ulLine < e->ulHeight) {
        r = JB2_Context_Buffer_Next_Line(b);
        if (!r)
            r = JB2_Context_Ref_Buffer_Set_Line(e->pRefBuffer, e->ulLine);
    }
    return r ? r : e->pMQEncoder->lError;
}

JB2_Error JB2_Context_Ref_Encoder_Delete(JB2_Context_Ref_Encoder** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_Context_Ref_Encoder* e = *ppEncoder;
    JB2_Error r = cJB2_Error_OK;
    if (e->pMQEncoder)
        r = JB2_MQ_Encoder_Delete(&e->pMQEncoder, pMemory);
    if (e->pContextBuffer)
        JB2_Context_Buffer_Delete(&e->pContextBuffer, pMemory);
    if (e->pRefBuffer)
        JB2_Context_Ref_Buffer_Delete(&e->pRefBuffer, pMemory);
    JB2_Memory_Free(pMemory, ppEncoder);
    return r;
}

// ---- Immediate generic regions ---------------------------------------------------------------------

JB2_Error JB2_Encoder_Generic_Region_New(JB2_Encoder_Generic_Region** ppEncoder, JB2_Memory* pMemory,
                                         JB2_Segment* pSegment, JB2_Message* pMessage)
{
    if (!ppEncoder)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    JB2_ULong supported = 0;
    // The null test comes first because the later conditions use the segment. An error from the
    // support check and a clear supported flag are treated alike.
    if (!pSegment || !JB2_Segment_Type_Is_Generic_Region(pSegment->ucType) ||
        JB2_Segment_Generic_Region_Check_Supported(pSegment, &supported, pMessage) || !supported)
        return cJB2_Error_Internal;
    JB2_ULong flags = 0, width = 0, height = 0, header = 0;
    JB2_Error r = JB2_Segment_Region_Get_Width(pSegment, &width);
    if (r) {
        JB2_ERR(pMessage, "Error getting region width!");
        return r;
    }
    if ((r = JB2_Segment_Region_Get_Height(pSegment, &height)) != 0) {
        JB2_ERR(pMessage, "Error getting region height!");
        return r;
    }
    // The header length is passed on as the start offset of the coded data, so that the output
    // lands behind the region's header fields. The segment's size and flags must therefore be set
    // before this call.
    if ((r = JB2_Segment_Generic_Region_Get_Flags(pSegment, &flags)) != 0 ||
        (r = JB2_Segment_Generic_Region_Get_Data_Header_Length(pSegment, &header)) != 0) {
        JB2_ERR(pMessage, "Error getting generic region segment flags!");
        return r;
    }
    auto* e = static_cast<JB2_Encoder_Generic_Region*>(
        _JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Encoder_Generic_Region)));
    if (!e) {
        JB2_ERR(pMessage, "Unable to allocate generic region encoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Write_Data* w;
    r = JB2_Write_Data_New(&w, pMemory, JB2_Segment_Generic_Region_Write_Callback, pSegment, pMessage);
    if (!r) {
        // Bit 0 of the flags selects MMR, otherwise bits 1 and 2 give the template. Flags of 4
        // mean MQ with template 2, while 5 means MMR and the template bits are ignored.
        if (flags & 1)
            r = JB2_MMR_Encoder_New(&e->pMMREncoder, pMemory, width, height, header, w, pMessage);
        else
            r = JB2_Context_Encoder_New(&e->pContextEncoder, pMemory, width, height, (flags >> 1) & 3, header, w,
                                        pMessage);
        // Drops the local hold on the writer after success and failure alike, so the encoder just
        // created must keep its own reference to go on writing.
        JB2_Write_Data_Delete(&w, pMemory);
    }
    if (r) {
        JB2_Memory_Free(pMemory, &e);
        return r;
    }
    *ppEncoder = e;
    return cJB2_Error_OK;
}

JB2_Error JB2_Encoder_Generic_Region_Add_Line(JB2_Encoder_Generic_Region* e, const unsigned char* pucRow)
{
    if (!e)
        return cJB2_Error_Internal;
    // Exactly one of the two encoders exists after construction, and the MMR pointer alone decides
    // the route. Checking pucRow is left to the encoder called.
    if (e->pMMREncoder)
        return JB2_MMR_Encoder_Add_Line(e->pMMREncoder, pucRow);
    return JB2_Context_Encoder_Add_Line(e->pContextEncoder, pucRow);
}

JB2_Error JB2_Encoder_Generic_Region_Delete(JB2_Encoder_Generic_Region** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_Encoder_Generic_Region* e = *ppEncoder;
    // Since only one encoder is set, r carries the result of the one actually deleted, and the
    // region object is freed whatever that result is.
    JB2_Error r = cJB2_Error_OK;
    if (e->pMMREncoder)
        r = JB2_MMR_Encoder_Delete(&e->pMMREncoder, pMemory);
    if (e->pContextEncoder)
        r = JB2_Context_Encoder_Delete(&e->pContextEncoder, pMemory);
    JB2_Memory_Free(pMemory, ppEncoder);
    return r;
}
