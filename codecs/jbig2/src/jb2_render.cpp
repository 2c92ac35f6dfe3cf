// Region rendering: each supported region is decoded and combined row by row onto the page
// at its location with its operator, clipped to the page.
#include "jb2_internal.h"

#include <cstring>

// Draws generic, text and halftone regions onto a page buffer that holds one bit per pixel. The
// three render functions share their helpers: one reads the placement, one allocates a scratch
// row, and a row loop pulls rows from a source callback and combines them onto the page. Generic
// rows are decoded while they are drawn, whereas text and halftone regions are decoded in full
// first. This struct lives on the caller's stack and carries placement and scratch pointer between
// the steps.
struct JB2_Render_Region {
    void* pDecoder;
    signed char cCombOp;
    JB2_ULong ulWidth, ulHeight, ulX, ulY;
    JB2_ULong ulRowBytes;
    unsigned char* pucLine;
};

// Region placement and operator (the region's own when the page lets regions choose).
static JB2_Error _JB2_Render_Placement(JB2_Render_Region* pRender, JB2_Segment* s, JB2_ULong ulOperator,
                                       JB2_Message* pMessage)
{
    JB2_Error r;
    if (ulOperator == JB2_OP_FROM_REGION) {
        JB2_ULong flags;
        if ((r = JB2_Segment_Region_Get_Flags(s, &flags)) != 0) {
            JB2_ERR(pMessage, "Error getting region segment flags!");
            return r;
        }
        // Only the low three bits select the operator, so flags of 0x0A give 2. The result still
        // has to pass the range check below.
        ulOperator = flags & 7;
    }
    // Applies to an operator passed in by the caller as well as to one read from the region, so
    // the row combiner is not handed a value it rejects.
    if (ulOperator > JB2_OP_REPLACE)
        return cJB2_Error_Invalid_Data;
    pRender->cCombOp = static_cast<signed char>(ulOperator);
    if ((r = JB2_Segment_Region_Get_X_Location(s, &pRender->ulX)) != 0) {
        JB2_ERR(pMessage, "Error getting region segment x location!");
        return r;
    }
    if ((r = JB2_Segment_Region_Get_Y_Location(s, &pRender->ulY)) != 0) {
        JB2_ERR(pMessage, "Error getting region segment y location!");
        return r;
    }
    if ((r = JB2_Segment_Region_Get_Height(s, &pRender->ulHeight)) != 0) {
        JB2_ERR(pMessage, "Error getting region segment height!");
        return r;
    }
    if ((r = JB2_Segment_Region_Get_Width(s, &pRender->ulWidth)) != 0) {
        JB2_ERR(pMessage, "Error getting region segment width!");
        return r;
    }
    return cJB2_Error_OK;
}

// Draws rows [0, visible height) of the region; rows come from the source one at a time.
template <typename Source>
static JB2_Error _JB2_Render_On_Page(JB2_Render_Region* pRender, unsigned char* pucPage, JB2_ULong ulPageWidth,
                                     JB2_ULong ulPageHeight, unsigned char* pucScratch, Source&& source)
{
    JB2_ULong const X = pRender->ulX, Y = pRender->ulY;
    // The span is clipped on the right: X 90 and width 20 on a page 100 wide give right 100 and 10
    // visible pixels. A zero width makes right no larger than X, and nothing is drawn.
    JB2_ULong const right = X + pRender->ulWidth < ulPageWidth ? X + pRender->ulWidth : ulPageWidth;
    if (X >= right || Y >= ulPageHeight)
        return cJB2_Error_OK;
    JB2_ULong const visible = right - X;
    // Y is below the page height here, so the subtraction cannot wrap. A height of 0 gives bottom
    // equal to Y and the loop does not run.
    JB2_ULong const bottom = pRender->ulHeight < ulPageHeight - Y ? Y + pRender->ulHeight : ulPageHeight;
    JB2_ULong const stride = _JB2_Row_Bytes(ulPageWidth);
    JB2_ULong const n = _JB2_Row_Bytes(visible);
    for (JB2_ULong y = Y; y < bottom; ++y) {
        unsigned char* row = nullptr;
        // Rows are requested once each, in ascending order from 0. The generic source depends on
        // this because it passes no row number to its decoder. An error stops the loop and leaves
        // the rows drawn so far on the page.
        JB2_Error const r = source(y - Y, &row);
        if (r)
            return r;
        if (!row)
            return cJB2_Error_Internal;
        // the combination shifts its source: give it a copy with spare bytes
        std::memcpy(pucScratch, row, n);
        // An X that is not a multiple of 8 shifts the row right and spills into the byte after it,
        // so that byte must belong to the scratch buffer.
        std::memset(pucScratch + n, 0, 4);
        JB2_Render_Common_Combine_Lines(pucPage + y * stride, pucScratch, visible, static_cast<JB2_Long>(X),
                                        static_cast<JB2_ULong>(pRender->cCombOp));
    }
    return cJB2_Error_OK;
}

static JB2_Error _JB2_Render_Scratch(JB2_Render_Region* pRender, JB2_Memory* pMemory, JB2_ULong ulPageWidth,
                                     const char* pcMessage, JB2_Message* pMessage)
{
    // Capping at the page width keeps a huge declared region width from sizing the buffer, and no
    // drawn row is wider than this. A width of 20 on a page 100 wide takes 3 bytes plus 8 spare.
    JB2_ULong w = pRender->ulWidth < ulPageWidth ? pRender->ulWidth : ulPageWidth;
    pRender->ulRowBytes = _JB2_Row_Bytes(w);
    pRender->pucLine = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, pRender->ulRowBytes + 8));
    if (!pRender->pucLine) {
        JB2_ERR(pMessage, "%s", pcMessage);
        return cJB2_Error_Out_Of_Memory;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Generic_Region_Render(JB2_Segment* s, JB2_Memory* pMemory, unsigned char* pucPage,
                                            JB2_ULong ulPageWidth, JB2_ULong ulPageHeight, JB2_ULong ulOperator,
                                            JB2_Message* pMessage)
{
    JB2_ULong ok = 0;
    JB2_Error r = JB2_Segment_Region_Check_Supported(s, &ok, pMessage);
    if (r)
        return r;
    if (!ok)
        return cJB2_Error_Unsupported;
    JB2_Render_Region render{};
    if ((r = _JB2_Render_Placement(&render, s, ulOperator, pMessage)) != 0)
        return r;
    // A region right of or below the page is never decoded.
    if (render.ulX >= ulPageWidth || render.ulY >= ulPageHeight)
        return cJB2_Error_OK;
    JB2_Decoder_Generic_Region* d;
    if ((r = JB2_Decoder_Generic_Region_New(&d, pMemory, s, pMessage)) != 0)
        return r;
    // A failed allocation falls through to the decoder delete below, so the decoder is released on
    // both outcomes.
    if ((r = _JB2_Render_Scratch(&render, pMemory, ulPageWidth, "Unable to allocate line buffer of generic region rendering!",
                                 pMessage)) == 0) {
        JB2_ULong row = 0;
        r = _JB2_Render_On_Page(&render, pucPage, ulPageWidth, ulPageHeight, render.pucLine,
                                [&](JB2_ULong y, unsigned char** ppRow) {
                                    // Remembers the last row asked for, which the message after
                                    // the loop reports.
                                    row = y;
                                    return JB2_Decoder_Generic_Region_Get_Line(d, ppRow);
                                });
        JB2_Memory_Free(pMemory, &render.pucLine);
        // The decoder's own counter is read here, so this check has to come before the delete. It
        // only adds a message; the error code is returned unchanged.
        if (r == cJB2_Error_Invalid_Data && d->pContextDecoder &&
            d->pContextDecoder->pMQDecoder->ulPastEnd > JB2_MQ_PAST_END_LIMIT)
            JB2_ERR(pMessage, "Generic region data ended before row %ld!", static_cast<long>(row));
    }
    JB2_Decoder_Generic_Region_Delete(&d, pMemory);
    return r;
}

JB2_Error JB2_Segment_Text_Region_Render(JB2_Segment* s, JB2_Memory* pMemory, unsigned char* pucPage,
                                         JB2_ULong ulPageWidth, JB2_ULong ulPageHeight, JB2_ULong ulOperator,
                                         JB2_ULong ulIAIDBase, JB2_Message* pMessage)
{
    JB2_ULong instances = 0;
    JB2_Error r = JB2_Segment_Text_Region_Get_Number_Of_Instances(s, &instances);
    if (r)
        return r;
    // A region without instances succeeds before the support check, so even an unsupported one is
    // accepted when it has nothing to place.
    if (instances == 0)
        return cJB2_Error_OK;
    JB2_ULong ok = 0;
    if ((r = JB2_Segment_Text_Region_Check_Supported(s, &ok, pMessage)) != 0)
        return r;
    if (!ok)
        return cJB2_Error_Unsupported;
    JB2_Render_Region render{};
    JB2_Decoder_Text_Region* d;
    if ((r = JB2_Decoder_Text_Region_New(&d, pMemory, s, ulIAIDBase, pMessage)) != 0)
        return r;
    // The chain stops at the first failure and r keeps its code. The scratch row exists only when
    // all three steps succeed, so it is freed inside the block, while the decoder is freed after
    // it.
    if ((r = JB2_Decoder_Text_Region_Decode(d, pMemory, nullptr, pMessage)) == 0 &&
        (r = _JB2_Render_Placement(&render, s, ulOperator, pMessage)) == 0 &&
        (r = _JB2_Render_Scratch(&render, pMemory, ulPageWidth, "Unable to allocate render text region object!", pMessage)) ==
            0) {
        r = _JB2_Render_On_Page(&render, pucPage, ulPageWidth, ulPageHeight, render.pucLine,
                                [&](JB2_ULong row, unsigned char** ppRow) {
                                    *ppRow = JB2_Decoder_Text_Region_Get_Line(d, row);
                                    return *ppRow ? cJB2_Error_OK : cJB2_Error_Internal;
                                });
        JB2_Memory_Free(pMemory, &render.pucLine);
    }
    JB2_Decoder_Text_Region_Delete(&d, pMemory);
    return r;
}

JB2_Error JB2_Segment_Halftone_Region_Render(JB2_Segment* s, JB2_Memory* pMemory, unsigned char* pucPage,
                                             JB2_ULong ulPageWidth, JB2_ULong ulPageHeight, JB2_ULong ulOperator,
                                             JB2_Message* pMessage)
{
    JB2_ULong ok = 0;
    JB2_Error r = JB2_Segment_Halftone_Region_Check_Supported(s, &ok, pMessage);
    if (r)
        return r;
    if (!ok)
        return cJB2_Error_Unsupported;
    JB2_Render_Region render{};
    JB2_Decoder_Halftone_Region* d;
    if ((r = JB2_Decoder_Halftone_Region_New(&d, pMemory, s, pMessage)) != 0)
        return r;
    if ((r = JB2_Decoder_Halftone_Region_Decode(d, pMemory, pMessage)) == 0 &&
        (r = _JB2_Render_Placement(&render, s, ulOperator, pMessage)) == 0 &&
        (r = _JB2_Render_Scratch(&render, pMemory, ulPageWidth, "Unable to allocate halftone text region object!",
                                 pMessage)) == 0) {
        r = _JB2_Render_On_Page(&render, pucPage, ulPageWidth, ulPageHeight, render.pucLine,
                                [&](JB2_ULong row, unsigned char** ppRow) {
                                    *ppRow = JB2_Decoder_Halftone_Region_Get_Line(d, row);
                                    return *ppRow ? cJB2_Error_OK : cJB2_Error_Internal;
                                });
        JB2_Memory_Free(pMemory, &render.pucLine);
        // Reports failures while drawing only; a failed decode, placement or allocation skips this
        // block.
        if (r)
            JB2_ERR(pMessage, "Failure rendering halftone regions to page buffer!");
    }
    JB2_Decoder_Halftone_Region_Delete(&d, pMemory);
    return r;
}
