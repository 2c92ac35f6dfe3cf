// Decompression properties and the page driver: the current page is rendered into a page
// buffer by walking its segments, and the rows of a rectangle go to the output callback.
#include "jb2_internal.h"

#include <cstring>

// Renders the current page of a JBIG2 file into a one-bit page buffer and hands the rows of a
// requested rectangle to a callback. The page index selects the page, and the rendered result is
// kept, so further rectangles of the same page need no new decoding. ulRendered tells whether the
// buffers are valid: changing the page or the symbol context base clears it, and the next page
// request renders again. The buffer reaches down to the lowest region, and rows below it come from
// a single row of default pixels. The file is borrowed: deleting the properties frees the buffers
// but not the file.
JB2_Error JB2_Props_Decompress_New(JB2_Props_Decompress** ppProps, JB2_Memory* pMemory, JB2_File* pFile,
                                   JB2_Message* pMessage)
{
    if (!ppProps)
        return cJB2_Error_Internal;
    *ppProps = static_cast<JB2_Props_Decompress*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Props_Decompress)));
    if (!*ppProps) {
        JB2_ERR(pMessage, "Unable to allocate decompression properties object!");
        return cJB2_Error_Out_Of_Memory;
    }
    (*ppProps)->pFile = pFile;
    (*ppProps)->ucDefaultOperator = JB2_OP_FROM_REGION;
    return cJB2_Error_OK;
}

// The row count and the rendered mark are cleared together with the buffers. Otherwise the next
// page request would take the freed buffer for a finished page.
static void _JB2_Props_Free_Buffers(JB2_Props_Decompress* p, JB2_Memory* pMemory)
{
    if (p->pucPageBuffer)
        JB2_Memory_Free(pMemory, &p->pucPageBuffer);
    if (p->pucLineBuffer)
        JB2_Memory_Free(pMemory, &p->pucLineBuffer);
    if (p->pucDefaultRow)
        JB2_Memory_Free(pMemory, &p->pucDefaultRow);
    p->ulBufferRows = 0;
    p->ulRendered = 0;
}

JB2_Error JB2_Props_Decompress_Delete(JB2_Props_Decompress** ppProps, JB2_Memory* pMemory)
{
    if (!ppProps || !*ppProps)
        return cJB2_Error_Internal;
    _JB2_Props_Free_Buffers(*ppProps, pMemory);
    return JB2_Memory_Free(pMemory, ppProps);
}

// Choosing the current page again keeps its rendered buffers, while another index drops them. An
// index out of range changes nothing.
JB2_Error JB2_Props_Decompress_Set_Page_Index(JB2_Props_Decompress* p, JB2_Memory* pMemory, JB2_ULong ulIndex)
{
    if (!p || !p->pFile)
        return cJB2_Error_Internal;
    if (ulIndex >= JB2_File_Get_Number_Of_Pages(p->pFile))
        return cJB2_Error_Invalid_Page_Index;
    if (ulIndex == p->ulPageIndex)
        return cJB2_Error_OK;
    _JB2_Props_Free_Buffers(p, pMemory);
    p->ulPageIndex = ulIndex;
    return cJB2_Error_OK;
}

// Call this after the page has been inserted, since the count must already include it. With three
// pages and page 1 current, inserting at 1 gives a count of 4 and moves the current index to 2.
// Inserting at 2 leaves it at 1. The buffers are kept in both cases.
JB2_Error JB2_Props_Decompress_Adjust_Page_Index_After_Insert(JB2_Props_Decompress* p, JB2_ULong ulInserted)
{
    if (!p || !p->pFile)
        return cJB2_Error_Internal;
    JB2_ULong const n = JB2_File_Get_Number_Of_Pages(p->pFile);
    if (ulInserted >= n)
        return cJB2_Error_Invalid_Page_Index;
    // the rendered page stays the same page under its new index
    if (p->ulPageIndex >= ulInserted) {
        // The index plus one must still name an existing page. Failing here means that the index
        // did not fit the file before the insertion.
        if (p->ulPageIndex + 1 >= n)
            return cJB2_Error_Internal;
        ++p->ulPageIndex;
    }
    return cJB2_Error_OK;
}

// Rows from the top of the current page down to the lowest bottom of its regions (at most
// the page height): every row below holds the page's default pixel.
static JB2_ULong _JB2_Props_Region_Rows(JB2_Props_Decompress* p, JB2_ULong ulPageHeight)
{
    JB2_ULong const page = p->ulPageIndex + 1;
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(p->pFile);
    JB2_ULong rows = 0;
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_Segment* s;
        // Segments that cannot be read are passed over in this count; the rendering walk meets
        // them again and reports the error.
        if (JB2_File_Get_Segment(p->pFile, i, &s) != 0 || s->ulPageAssociation != page)
            continue;
        // Type 49 is the end-of-page segment, and the rendering loop stops there too. Both walks
        // must cover the same regions, or the buffer would not fit what is drawn.
        if (s->ucType == 49)
            break;
        JB2_ULong y, h, bottom;
        if (!JB2_Segment_Type_Is_Region(s->ucType) || JB2_Segment_Region_Get_Y_Location(s, &y) != 0 ||
            JB2_Segment_Region_Get_Height(s, &h) != 0)
            continue;
        // A sum that overflows counts as reaching the page bottom. On a page of 100 rows, a region
        // at 10 with height 20 ends at 30, and one at 90 with height 50 is cut from 140 to 100.
        if (!_JB2_Add(y, h, &bottom) || bottom > ulPageHeight)
            bottom = ulPageHeight;
        // A region that starts at or below the page bottom adds no rows. With no regions at all
        // the result stays 0.
        if (y < ulPageHeight && bottom > rows)
            rows = bottom;
    }
    return rows;
}

// The output is set to 0 first, so the early failures leave a defined value.
JB2_Error JB2_Props_Decompress_Get(JB2_Props_Decompress* p, JB2_ULong ulKey, JB2_ULong* pulValue, JB2_Message* pMessage)
{
    if (!pulValue)
        return cJB2_Error_Internal;
    *pulValue = 0;
    // The page index must be valid for every key, even for the page count, so a file without pages
    // gives an error and not a count of 0.
    if (!p || !p->pFile || p->ulPageIndex >= JB2_File_Get_Number_Of_Pages(p->pFile))
        return cJB2_Error_Internal;
    switch (ulKey) {
    case cJB2_Prop_Number_Of_Pages:
        *pulValue = JB2_File_Get_Number_Of_Pages(p->pFile);
        return cJB2_Error_OK;
    case cJB2_Prop_Width:
        return JB2_File_Get_Page_Width(p->pFile, p->ulPageIndex, pulValue, pMessage);
    case cJB2_Prop_Height:
        return JB2_File_Get_Page_Height(p->pFile, p->ulPageIndex, pulValue, pMessage);
    case cJB2_Prop_X_Resolution:
        return JB2_File_Get_Page_X_Resolution(p->pFile, p->ulPageIndex, pulValue, pMessage);
    case cJB2_Prop_Y_Resolution:
        return JB2_File_Get_Page_Y_Resolution(p->pFile, p->ulPageIndex, pulValue, pMessage);
    // Worked out from the region headers alone, so a caller can ask for it before anything is
    // rendered.
    case cJB2_Prop_Region_Rows: {
        JB2_ULong height;
        JB2_Error const r = JB2_File_Get_Page_Height(p->pFile, p->ulPageIndex, &height, pMessage);
        if (r == cJB2_Error_OK)
            *pulValue = _JB2_Props_Region_Rows(p, height);
        return r;
    }
    case cJB2_Prop_All_Regions_Supported:
        // This asks about the file as a whole, not just the current page.
        return JB2_File_Check_All_Regions_Supported(p->pFile, pulValue, pMessage);
    case cJB2_Prop_Low_IAID_Context_Base:
        *pulValue = p->ulLowIAIDContextBase;
        return cJB2_Error_OK;
    default:
        return cJB2_Error_Invalid_Property_Key;
    }
}

JB2_Error JB2_Props_Decompress_Set(JB2_Props_Decompress* p, JB2_ULong ulKey, JB2_ULong ulValue)
{
    if (!p)
        return cJB2_Error_Internal;
    if (ulKey != cJB2_Prop_Low_IAID_Context_Base)
        return cJB2_Error_Invalid_Property_Key;
    // Any nonzero value counts as 1, so going from 1 to 5 is no change and keeps the rendered
    // page.
    JB2_ULong const v = ulValue ? 1 : 0;
    if (v != p->ulLowIAIDContextBase)
        p->ulRendered = 0; // symbol contexts move: the page decodes anew
    p->ulLowIAIDContextBase = v;
    return cJB2_Error_OK;
}

static JB2_Error _JB2_Props_Render_Page(JB2_Props_Decompress* p, JB2_Memory* pMemory, JB2_ULong ulDefaultPixel,
                                        JB2_Message* pMessage)
{
    if (ulDefaultPixel > 1)
        return cJB2_Error_Internal;
    // Old buffers go first, which also clears the rendered mark. If a later step fails, the page
    // therefore does not count as rendered.
    _JB2_Props_Free_Buffers(p, pMemory);
    JB2_ULong const page = p->ulPageIndex + 1;
    JB2_ULong const iaid = p->ulLowIAIDContextBase ? JB2_MQ_IAID_BASE_LOW : JB2_MQ_IAID_BASE;
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(p->pFile);
    // Only the rows down to the lowest region's bottom are kept; the rows below hold the
    // default pixel and are delivered from one row, so a page declared far larger than its
    // regions costs no memory for them.
    JB2_ULong const rows = _JB2_Props_Region_Rows(p, p->ulPageHeight);
    // This is the height given to the region renderers in place of the page height, because the
    // buffer has no rows beyond it.
    p->ulBufferRows = rows;
    JB2_ULong size;
    p->ulStride = _JB2_Row_Bytes(p->ulPageWidth);
    // stride x rows in 64 bits, refused when it wraps or passes what any real page needs
    if (!_JB2_Mul(p->ulStride, rows, &size) || size > JB2_MAX_PAGE_BUFFER) {
        JB2_ERR(pMessage, "Page too large to decompress (regions of %ld x %ld pixels)!",
                static_cast<long>(p->ulPageWidth), static_cast<long>(rows));
        return cJB2_Error_Invalid_Data;
    }
    // A page without regions has size 0. Asking for one byte then keeps a null result meaning out
    // of memory and nothing else.
    if (!(p->pucPageBuffer = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, size ? size : 1)))) {
        JB2_ERR(pMessage, "Unable to allocate decompression buffer!");
        return cJB2_Error_Out_Of_Memory;
    }
    std::memset(p->pucPageBuffer, ulDefaultPixel ? 0xFF : 0, size);
    // The spare bytes matter for clipped rows: the copy can fill the whole stride, and a zero byte
    // is then written just after it.
    if (!(p->pucLineBuffer = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, p->ulStride + 2))) ||
        !(p->pucDefaultRow = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, p->ulStride + 2)))) {
        JB2_ERR(pMessage, "Unable to allocate decompression line buffer!");
        return cJB2_Error_Out_Of_Memory;
    }
    std::memset(p->pucDefaultRow, ulDefaultPixel ? 0xFF : 0, p->ulStride + 2);
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_Segment* s;
        JB2_Error r = JB2_File_Get_Segment(p->pFile, i, &s);
        if (r) {
            JB2_ERR(pMessage, "Error getting segment %ld during page rendering!", static_cast<long>(i));
            return r;
        }
        // Segments of other pages, and those tied to no page, are not drawn by this loop.
        if (s->ulPageAssociation != page)
            continue;
        JB2_ULong const t = s->ucType;
        if (t == 49)
            break;
        if (!JB2_Segment_Type_Is_Known(t)) {
            JB2_WARN(pMessage, "Ignoring unknown segment type (%ld)!", static_cast<long>(t));
            continue;
        }
        if (t == 51) {
            JB2_WARN(pMessage, "End of file segment found before end of page for page %ld!", static_cast<long>(p->ulPageIndex));
            continue;
        }
        // Other known segments, such as dictionaries, draw nothing themselves.
        if (!JB2_Segment_Type_Is_Region(t))
            continue;
        JB2_ULong ok = 0;
        if ((r = JB2_Segment_Region_Check_Supported(s, &ok, pMessage)) != 0)
            return r;
        // An unsupported region is left out and the rest of the page is still drawn, so success
        // does not mean that every region is visible. The all-regions-supported property answers
        // that question.
        if (!ok)
            continue;
        // Regions are combined into the buffer in file order, so the order matters where they
        // overlap. A region that is neither generic nor text goes to the halftone renderer; a
        // further supported kind would need its own branch.
        if (JB2_Segment_Type_Is_Generic_Region(t))
            r = JB2_Segment_Generic_Region_Render(s, pMemory, p->pucPageBuffer, p->ulPageWidth, p->ulBufferRows,
                                                  p->ucDefaultOperator, pMessage);
        else if (JB2_Segment_Type_Is_Text_Region(t))
            r = JB2_Segment_Text_Region_Render(s, pMemory, p->pucPageBuffer, p->ulPageWidth, p->ulBufferRows,
                                               p->ucDefaultOperator, iaid, pMessage);
        else
            r = JB2_Segment_Halftone_Region_Render(s, pMemory, p->pucPageBuffer, p->ulPageWidth, p->ulBufferRows,
                                                   p->ucDefaultOperator, pMessage);
        // A renderer may also find out late that it cannot handle a region. That is treated like
        // the check above, while other errors end the page.
        if (r && r != cJB2_Error_Unsupported)
            return r;
    }
    p->ulRendered = 1;
    return cJB2_Error_OK;
}

// Right and bottom are exclusive, and the callback receives one row per call from top to bottom.
// Rendering happens only when no valid page is at hand, so a page can be fetched in bands without
// decoding it again.
JB2_Error JB2_Props_Decompress_Page(JB2_Props_Decompress* p, JB2_Memory* pMemory, JB2_ULong ulScaleUp,
                                    JB2_ULong ulScaleDown, JB2_Callback_Output pfnOutput, void* pOutputParam,
                                    JB2_ULong ulLeft, JB2_ULong ulRight, JB2_ULong ulTop, JB2_ULong ulBottom,
                                    JB2_Message* pMessage)
{
    if (!p || !pfnOutput || !p->pFile || p->ulPageIndex >= JB2_File_Get_Number_Of_Pages(p->pFile))
        return cJB2_Error_Internal;
    p->pfnOutput = pfnOutput;
    p->pOutputParam = pOutputParam;
    JB2_ULong width, height, defPixel, op;
    JB2_Error r;
    if ((r = JB2_File_Get_Page_Width(p->pFile, p->ulPageIndex, &width, pMessage)) != 0 ||
        (r = JB2_File_Get_Page_Height(p->pFile, p->ulPageIndex, &height, pMessage)) != 0 ||
        (r = JB2_File_Get_Page_Default_Pixel_Value(p->pFile, p->ulPageIndex, &defPixel, pMessage)) != 0 ||
        (r = JB2_File_Get_Page_Default_Operator(p->pFile, p->ulPageIndex, &op, pMessage)) != 0)
        return r;
    if (ulScaleDown == 0) {
        JB2_ERR(pMessage, "Scaling down factor may not be set to 0!");
        return cJB2_Error_Unsupported;
    }
    if (ulScaleUp == 0) {
        JB2_ERR(pMessage, "Scaling up factor may not be set to 0!");
        return cJB2_Error_Unsupported;
    }
    // Equal factors mean no scaling: 2 and 2 are accepted and stored as 1 and 1.
    if (ulScaleUp != ulScaleDown) {
        JB2_ERR(pMessage, "Scaling is not currently supported during decompression!");
        return cJB2_Error_Unsupported;
    }
    p->ulScaleUp = p->ulScaleDown = 1;
    if (width == 0 || height == 0)
        return cJB2_Error_Internal;
    // Four zeros stand for the whole page. Any other rectangle must be non-empty and lie inside
    // the page.
    if (ulLeft == 0 && ulRight == 0 && ulTop == 0 && ulBottom == 0) {
        ulRight = width;
        ulBottom = height;
    } else if (!(ulLeft < ulRight && ulRight <= width && ulTop < ulBottom && ulBottom <= height)) {
        JB2_ERR(pMessage, "Invalid decompress region!");
        return cJB2_Error_Unsupported;
    }
    p->ulRegionLeft = ulLeft;
    p->ulRegionRight = ulRight;
    p->ulRegionTop = ulTop;
    p->ulRegionBottom = ulBottom;
    // The size is compared as well as the mark, since the stride and the buffer were made for the
    // old width and height.
    if (!p->ulRendered || p->ulPageWidth != width || p->ulPageHeight != height) {
        p->ulPageWidth = width;
        p->ulPageHeight = height;
        // The operator has to be stored before rendering, because the region renderers are given
        // it from the properties.
        p->ucDefaultOperator = static_cast<uint8_t>(op);
        if ((r = _JB2_Props_Render_Page(p, pMemory, defPixel, pMessage)) != 0) {
            p->ulRendered = 0;
            return r;
        }
    }
    JB2_ULong const w = ulRight - ulLeft;
    bool const bWhole = ulLeft == 0 && ulRight == width;
    // Pixels are packed eight to a byte. For left 19, first is 2 and shift is 3: the row starts in
    // byte 2, three pixels in.
    JB2_ULong const first = ulLeft / 8, shift = ulLeft % 8, n = _JB2_Row_Bytes(w);
    for (JB2_ULong y = ulTop; y < ulBottom; ++y) {
        unsigned char* row = p->pucPageBuffer + y * p->ulStride;
        // With 30 buffered rows on a page of 100, rows 30 to 99 are taken from the default row.
        if (y >= p->ulBufferRows)
            row = p->pucDefaultRow;
        if (!bWhole) {
            // Counts the bytes the rectangle touches, including partly used ones at both ends. For
            // left 3 and right 16 that is 2 bytes, for a width of 13 pixels.
            JB2_ULong const bytes = (ulRight + 7) / 8 - first;
            std::memcpy(p->pucLineBuffer, row + first, bytes);
            // The zero byte gives the left shift something defined to draw in behind the last
            // copied byte.
            p->pucLineBuffer[bytes] = 0;
            if (shift)
                JB2_Render_Common_Shift_Line_Left(p->pucLineBuffer, bytes * 8, shift);
            // The low three bits of the width tell how many pixels the last byte uses, with 0 for
            // a full byte. Masking clears what lies right of the rectangle, so the callback does
            // not see neighbouring pixels.
            p->pucLineBuffer[n - 1] &= pucBitMaskClearUnused[w & 7];
            row = p->pucLineBuffer;
        } else {
            // A full-width row is passed without copying, so the mask is applied in the kept
            // buffer itself. It touches just the padding past the page width, and repeating it on
            // a later call changes nothing.
            row[n - 1] &= pucBitMaskClearUnused[w & 7];
        }
        // Row numbers count from the top of the rectangle, not of the page. The row memory is
        // reused or kept here, so the callback must copy what it wants to hold on to.
        JB2_Error const cb = pfnOutput(row, y - ulTop, w, 1, pOutputParam);
        // A nonzero result stops the delivery and is returned to the caller unchanged. The page
        // stays rendered, so a new request can start at once.
        if (cb) {
            JB2_ERR(pMessage, "Error code %ld returned by output callback function!", static_cast<long>(cb));
            return cb;
        }
    }
    return cJB2_Error_OK;
}
