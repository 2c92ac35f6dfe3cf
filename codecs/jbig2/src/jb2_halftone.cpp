// Pattern dictionaries (one collective bitmap cut into patterns on demand) and halftone
// regions (a Gray-coded gray-scale image, each value drawing one pattern on the grid).
#include "jb2_internal.h"

#include <cstring>

// Cuts halftone patterns out of one shared bitmap and paints a halftone region with them. Decoding
// a region first decodes its pattern dictionary into a collective bitmap that holds the patterns
// side by side. It then decodes a gray value for each grid cell, plane by plane, and combines the
// pattern of that number into the region bitmap. A region is made by its New call, filled by
// Decode and read row by row through Get_Line. It keeps a counted reference on the dictionary's
// segment, through which it reaches the patterns.
JB2_Error JB2_Pattern_Dict_New(JB2_Pattern_Dict** ppDict, JB2_Memory* pMemory, JB2_Segment* pSegment,
                               JB2_Message* pMessage)
{
    // The segment pointer is stored below without taking a reference, so the segment has to
    // outlive the dictionary.
    if (!ppDict || !pSegment || pSegment->ucType != 16)
        return cJB2_Error_Internal;
    *ppDict = static_cast<JB2_Pattern_Dict*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Pattern_Dict)));
    if (!*ppDict) {
        JB2_ERR(pMessage, "Unable to allocate pattern dictionary object!");
        return cJB2_Error_Out_Of_Memory;
    }
    (*ppDict)->pSegment = pSegment;
    return cJB2_Error_OK;
}

JB2_Error JB2_Pattern_Dict_Delete(JB2_Pattern_Dict** ppDict, JB2_Memory* pMemory)
{
    if (!ppDict || !*ppDict)
        return cJB2_Error_Internal;
    if ((*ppDict)->pucCollective)
        JB2_Memory_Free(pMemory, &(*ppDict)->pucCollective);
    return JB2_Memory_Free(pMemory, ppDict);
}

// Fills the collective bitmap, (GRAYMAX + 1) * width columns by one pattern height: GRAYMAX 15
// with 8 x 8 patterns gives 128 x 8 pixels. The size fields are set early, but ucDecoded only at
// the end, and JB2_Pattern_Dict_Get_Line serves no rows until then.
JB2_Error JB2_Pattern_Dict_Decode(JB2_Pattern_Dict* p, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!p)
        return cJB2_Error_Internal;
    if (p->ucDecoded)
        return cJB2_Error_OK;
    JB2_Segment* s = p->pSegment;
    JB2_ULong flags, hdpw, hdph, graymax;
    JB2_Error r;
    if ((r = JB2_Segment_Pattern_Dict_Get_Flags(s, &flags)) != 0) {
        JB2_ERR(pMessage, "Error getting pattern dictionary segment flags!");
        return r;
    }
    if ((r = JB2_Segment_Pattern_Dict_Get_Width(s, &hdpw)) != 0 || (r = JB2_Segment_Pattern_Dict_Get_Height(s, &hdph)) != 0 ||
        (r = JB2_Segment_Pattern_Dict_Get_Gray_Max(s, &graymax)) != 0) {
        JB2_ERR(pMessage, "Unable to set pattern dictionary dimensions!");
        return r;
    }
    JB2_ULong cols;
    if (!_JB2_Mul(graymax + 1, hdpw, &cols) || hdph == 0 || hdpw == 0) {
        JB2_ERR(pMessage, "Unable to allocate pattern dictionary buffer!");
        return cJB2_Error_Internal;
    }
    // The width is later negated and passed as a signed char, whose lowest value is -128, so 128
    // is the widest pattern that survives the cast.
    if (hdpw > 128) {
        JB2_ERR(pMessage, "Invalid pattern width of %ld in pattern dictionary!", static_cast<long>(hdpw));
        JB2_ERR(pMessage, "Unable to decode pattern dictionary!");
        return cJB2_Error_Internal;
    }
    p->ucPatternWidth = static_cast<uint8_t>(hdpw);
    p->ucPatternHeight = static_cast<uint8_t>(hdph);
    p->ucPatternLineBytes = static_cast<uint8_t>((hdpw + 7) / 8 + 2);
    p->ulNumPatterns = graymax + 1;
    // The spare bytes let JB2_Pattern_Dict_Get_Line copy ucPatternLineBytes for the last pattern
    // without leaving the row. Three patterns of width 6 make 18 columns and 3 + 4 = 7 bytes;
    // pattern 2 starts at bit 12, in byte 1, and its 3-byte copy ends inside them.
    p->ulCollectiveRowBytes = (cols + 7) / 8 + 4;
    JB2_ULong const len = JB2_Segment_Get_Data_Length(s);
    // Seven header bytes come first: flags, width, height and four for GRAYMAX. At least one coded
    // byte must follow, and len - 7 would wrap for shorter data.
    if (len == 0 || len < 8) {
        JB2_ERR(pMessage, len == 0 ? "Error getting segment data length!" : "Invalid segment data length!");
        return cJB2_Error_Invalid_Data;
    }
    // Arithmetic-coded patterns have no typical prediction: each pixel is one MQ decision, and a
    // coded byte holds at most 2^18 of them (as for a refined text instance). Patterns asking for
    // more than that, beyond an allowance of 2^24 pixels, cannot be data and are refused before
    // their collective bitmap is made.
    JB2_ULong pixels, allowed;
    // Flag bit 0 selects MMR, which this limit does not cover. The allowance of 2^24 equals 64
    // coded bytes at 2^18 pixels each, so the data length starts to matter at 65 bytes, which
    // permit 17,039,360 pixels.
    if (!(flags & 1) && (!_JB2_Mul(cols, hdph, &pixels) || !_JB2_Mul(len - 7, JB2_ULong{1} << 18, &allowed) ||
                         (pixels > allowed && pixels > (JB2_ULong{1} << 24)))) {
        JB2_ERR(pMessage, "Pattern dictionary of %ld patterns of %ld x %ld pixels is larger than its data can code!",
                static_cast<long>(graymax) + 1, static_cast<long>(hdpw), static_cast<long>(hdph));
        return cJB2_Error_Invalid_Data;
    }
    unsigned char* data;
    r = _JB2_Segment_Read_Into_Buffer(s, pMemory, 7, len - 7, 8, &data);
    if (r) {
        JB2_ERR(pMessage, r == cJB2_Error_Out_Of_Memory ? "Unable to allocate pattern dictionary decoder buffer!"
                                                        : "Unable to read pattern dictionary segment data!");
        return r;
    }
    JB2_ULong total;
    if (!_JB2_Mul(p->ulCollectiveRowBytes, hdph, &total) ||
        !(p->pucCollective = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, total)))) {
        JB2_Memory_Free(pMemory, &data);
        JB2_ERR(pMessage, "Unable to allocate pattern dictionary buffer!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Context_Decoder* cd = nullptr;
    JB2_MMR_Decoder* mmr = nullptr;
    if (flags & 1)
        r = JB2_MMR_Decoder_New(&mmr, pMemory, cols, hdph, data, len - 7, len - 7 + 8, pMessage);
    else
        r = JB2_Context_Decoder_New(&cd, pMemory, cols, hdph, (flags >> 1) & 3, 1, nullptr, nullptr, data, len - 7,
                                    pMessage);
    JB2_ULong const n = _JB2_Row_Bytes(cols);
    // The line pointer comes from the decoder, which is deleted before this method returns, so
    // every row is copied into the dictionary's own bitmap.
    for (JB2_ULong row = 0; !r && row < hdph; ++row) {
        unsigned char* line;
        r = mmr ? JB2_MMR_Decode_Get_Line(mmr, &line)
                : JB2_Context_Decoder_Get_Pattern_Line(cd, &line, static_cast<signed char>(-static_cast<JB2_Long>(hdpw)));
        if (!r)
            std::memcpy(p->pucCollective + row * p->ulCollectiveRowBytes, line, n);
    }
    // An error recorded in the MQ decoder fails the dictionary too. It has to be read here, as the
    // context decoder is deleted next.
    if (!r && cd && cd->pMQDecoder->lError)
        r = cd->pMQDecoder->lError;
    if (cd)
        JB2_Context_Decoder_Delete(&cd, pMemory);
    if (mmr)
        JB2_MMR_Decoder_Delete(&mmr, pMemory);
    JB2_Memory_Free(pMemory, &data);
    if (r) {
        JB2_Memory_Free(pMemory, &p->pucCollective);
        JB2_ERR(pMessage, "Unable to decode pattern dictionary!");
        return r;
    }
    p->ucDecoded = 1;
    return cJB2_Error_OK;
}

// Copies one row of one pattern to the start of pucRow, which must have room for
// ucPatternLineBytes bytes. Pattern 3 of width 6 begins at bit 18: the copy starts at byte 2 and
// is shifted left by 2 bits. Bits after the pattern width belong to what follows it, so the caller
// has to limit how many it uses.
JB2_Error JB2_Pattern_Dict_Get_Line(JB2_Pattern_Dict* p, JB2_ULong ulPattern, JB2_ULong ulRow, unsigned char* pucRow)
{
    if (!p || !pucRow || !p->ucDecoded || ulPattern >= p->ulNumPatterns || ulRow >= p->ucPatternHeight)
        return cJB2_Error_Internal;
    JB2_ULong const bit = ulPattern * p->ucPatternWidth;
    std::memcpy(pucRow, p->pucCollective + ulRow * p->ulCollectiveRowBytes + bit / 8, p->ucPatternLineBytes);
    if (bit & 7)
        JB2_Render_Common_Shift_Line_Left(pucRow, static_cast<JB2_ULong>(p->ucPatternLineBytes) * 8, bit & 7);
    return cJB2_Error_OK;
}

// ---- Halftone regions --------------------------------------------------------------------

struct JB2_Decoder_Halftone_Region {
    JB2_ULong ulWidth, ulHeight, ulRowBytes;
    JB2_ULong ulGrayWidth, ulGrayHeight;
    // One value per grid cell, row by row. It must start at zero, because the bit planes are ORed
    // into it.
    JB2_ULong* pulGrayValues;
    // One bit per cell, set where the pattern falls wholly outside the region; null unless
    // skipping is enabled, and freed once the gray image is decoded.
    unsigned char* pucSkip;
    JB2_ULong ulSkipRowBytes;
    uint8_t ucPatternWidth, ucPatternHeight;
    unsigned char* pucLine;
    uint8_t ucDefPixel, ucCombOp, ucEnableSkip, ucTemplate, ucMMR;
    JB2_ULong ulBitsPerPixel, ulGrayMax;
    unsigned char* pucBitmap;
    uint8_t ucDecoded;
    // Both segments are held by counted references; pPatternDict is reached through pDictSegment
    // and is not freed with the region.
    JB2_Segment* pSegment;
    JB2_Segment* pDictSegment;
    JB2_Pattern_Dict* pPatternDict;
    // Grid origin and grid vector, in units of 1/256 pixel.
    JB2_Long lX, lY;
    JB2_ULong ulRX, ulRY;
};

// Also works on a half-built decoder, since New calls it on failure: a member is released only if
// it was set, which depends on the object starting out zeroed.
JB2_Error JB2_Decoder_Halftone_Region_Delete(JB2_Decoder_Halftone_Region** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_Decoder_Halftone_Region* d = *ppDecoder;
    unsigned char** blocks[4] = {&d->pucSkip, &d->pucLine, &d->pucBitmap, nullptr};
    for (int i = 0; blocks[i]; ++i)
        if (*blocks[i])
            JB2_Memory_Free(pMemory, blocks[i]);
    if (d->pulGrayValues)
        JB2_Memory_Free(pMemory, &d->pulGrayValues);
    if (d->pSegment)
        JB2_Segment_Delete(&d->pSegment);
    if (d->pDictSegment)
        JB2_Segment_Delete(&d->pDictSegment);
    return JB2_Memory_Free(pMemory, ppDecoder);
}

// The grid position of cell (mg, ng), in region pixels.
static inline void _JB2_Cell(const JB2_Decoder_Halftone_Region* d, JB2_ULong mg, JB2_ULong ng, JB2_Long* x, JB2_Long* y)
{
    // Cells step along the vector (rx, ry) within a row and along its perpendicular from row to
    // row. With rx = 2048, ry = 0 and no offset, cell (2, 3) lies at x = 6144 >> 8 = 24 and y =
    // 4096 >> 8 = 16. The types are signed because positions may be negative.
    JB2_Long const m = static_cast<JB2_Long>(mg), n = static_cast<JB2_Long>(ng);
    JB2_Long const rx = static_cast<JB2_Long>(d->ulRX), ry = static_cast<JB2_Long>(d->ulRY);
    *x = (d->lX + m * ry + n * rx) >> 8;
    *y = (d->lY + m * rx - n * ry) >> 8;
}

JB2_Error JB2_Decoder_Halftone_Region_New(JB2_Decoder_Halftone_Region** ppDecoder, JB2_Memory* pMemory,
                                          JB2_Segment* s, JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    JB2_ULong ok = 0;
    if (!s || !JB2_Segment_Type_Is_Halftone_Region(s->ucType) || JB2_Segment_Halftone_Region_Check_Supported(s, &ok, nullptr) ||
        !ok)
        return cJB2_Error_Internal;
    JB2_Segment* ds = JB2_Segment_Halftone_Region_Get_Pattern_Dict_Segment(s);
    if (!ds) {
        JB2_ERR(pMessage, "Unable to find pattern dictionary for halftone region!");
        return cJB2_Error_Invalid_Data;
    }
    auto* d = static_cast<JB2_Decoder_Halftone_Region*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Decoder_Halftone_Region)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate halftone region decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // The references are taken before the fail helper can run, because it deletes the decoder and
    // that gives both of them back.
    JB2_Segment_Add_Ref(s);
    JB2_Segment_Add_Ref(ds);
    d->pSegment = s;
    d->pDictSegment = ds;
    auto fail = [&](JB2_Error e, const char* text) {
        if (text)
            JB2_ERR(pMessage, "%s", text);
        JB2_Decoder_Halftone_Region_Delete(&d, pMemory);
        return e;
    };
    d->pPatternDict = JB2_Segment_Pattern_Dict_Get_Dictionary(ds);
    if (!d->pPatternDict)
        return fail(cJB2_Error_Internal, "Unable to get pattern dictionary for decoder object!");
    JB2_ULong flags, v;
    JB2_Error r;
    if ((r = JB2_Segment_Halftone_Region_Get_Flags(s, &flags)) != 0)
        return fail(r, "Unable to get halftone region flags for decoder object!");
    // MMR is bit 0, the template bits 1 and 2, skipping bit 3, the operator bits 4 to 6 and the
    // default pixel bit 7. So 0x92 means arithmetic coding, template 1, no skipping, operator 1
    // and default pixel 1. MMR drops skipping, as its line decoder takes no mask.
    d->ucMMR = flags & 1;
    d->ucTemplate = (flags >> 1) & 3;
    d->ucEnableSkip = d->ucMMR ? 0 : (flags >> 3) & 1;
    d->ucCombOp = (flags >> 4) & 7;
    d->ucDefPixel = (flags >> 7) & 1;
    if (d->ucCombOp > JB2_OP_REPLACE)
        return fail(cJB2_Error_Invalid_Data, "Unable to get halftone region flags for decoder object!");
    if ((r = JB2_Segment_Region_Get_Width(s, &d->ulWidth)) != 0)
        return fail(r, "Unable to get halftone region width for decoder object!");
    if (!d->ulWidth)
        return fail(cJB2_Error_Invalid_Data, "Invalid halftone region width of 0 for decoder object!");
    if ((r = JB2_Segment_Region_Get_Height(s, &d->ulHeight)) != 0)
        return fail(r, "Unable to get halftone region height for decoder object!");
    if (!d->ulHeight)
        return fail(cJB2_Error_Invalid_Data, "Invalid halftone region height of 0 for decoder object!");
    if ((r = JB2_Segment_Pattern_Dict_Get_Width(ds, &v)) != 0)
        return fail(r, "Unable to get width for pattern dictionary!");
    if (!v)
        return fail(cJB2_Error_Invalid_Data, "Invalid pattern width of 0 for pattern dictionary!");
    d->ucPatternWidth = static_cast<uint8_t>(v);
    if ((r = JB2_Segment_Pattern_Dict_Get_Height(ds, &v)) != 0)
        return fail(r, "Unable to get height for pattern dictionary!");
    if (!v)
        return fail(cJB2_Error_Invalid_Data, "Invalid pattern height of 0 for pattern dictionary!");
    d->ucPatternHeight = static_cast<uint8_t>(v);
    if ((r = JB2_Segment_Pattern_Dict_Get_Gray_Max(ds, &d->ulGrayMax)) != 0)
        return fail(r, "Unable to get max gray for pattern dictionary!");
    // Counts the bits needed for ulGrayMax: 15 gives 4, 16 gives 5, and 0 gives 0, in which case
    // no plane is decoded and each cell draws pattern 0. The count relies on the field starting at
    // zero.
    while (d->ulBitsPerPixel < 64 && (d->ulGrayMax >> d->ulBitsPerPixel))
        ++d->ulBitsPerPixel;
    if ((r = JB2_Segment_Halftone_Region_Get_Width(s, &d->ulGrayWidth)) != 0)
        return fail(r, "Error getting halftone gray width!");
    if (!d->ulGrayWidth)
        return fail(cJB2_Error_Invalid_Data, "Invalid halftone gray width of 0 for decoder object!");
    if ((r = JB2_Segment_Halftone_Region_Get_Height(s, &d->ulGrayHeight)) != 0)
        return fail(r, "Error getting halftone gray height!");
    if (!d->ulGrayHeight)
        return fail(cJB2_Error_Invalid_Data, "Invalid halftone gray height of 0 for decoder object!");
    if ((r = JB2_Segment_Halftone_Region_Get_Offset_X(s, &d->lX)) != 0 ||
        (r = JB2_Segment_Halftone_Region_Get_Offset_Y(s, &d->lY)) != 0 ||
        (r = JB2_Segment_Halftone_Region_Get_Vector_X(s, &d->ulRX)) != 0 ||
        (r = JB2_Segment_Halftone_Region_Get_Vector_Y(s, &d->ulRY)) != 0)
        return fail(r, nullptr);
    d->ulRowBytes = _JB2_Row_Bytes(d->ulWidth) + 4;
    JB2_ULong size, cells, bytes;
    if (!_JB2_Mul(d->ulRowBytes, d->ulHeight, &size) ||
        !(d->pucBitmap = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, size))))
        return fail(cJB2_Error_Out_Of_Memory, "Unable to allocate halftone region decoder bitmap buffer!");
    // Cells are later combined on top of this fill, and pixels that no pattern covers keep it.
    std::memset(d->pucBitmap, d->ucDefPixel ? 0xFF : 0, size);
    // HGW x HGH x 8 in 64 bits, refused when it wraps
    if (!_JB2_Mul(d->ulGrayWidth, d->ulGrayHeight, &cells) || !_JB2_Mul(cells, sizeof(JB2_ULong), &bytes) ||
        !(d->pulGrayValues = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, 1, bytes))))
        return fail(cJB2_Error_Out_Of_Memory, "Unable to allocate halftone region decoder gray image buffer!");
    // The scratch row must hold what JB2_Pattern_Dict_Get_Line writes, (width + 7) / 8 + 2 bytes.
    // The width fits one byte, so that is at most 34, under the floor of 36.
    JB2_ULong const lineBytes = _JB2_Row_Bytes(d->ulGrayWidth) + 4 > 36 ? _JB2_Row_Bytes(d->ulGrayWidth) + 4 : 36;
    JB2_ULong const patBytes = static_cast<JB2_ULong>(d->ucPatternWidth + 7) / 8 + 4;
    if (!(d->pucLine = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, lineBytes > patBytes ? lineBytes : patBytes))))
        return fail(cJB2_Error_Out_Of_Memory, "Unable to allocate halftone region decoder gray image line buffer!");
    // The mask has to mark the same cells the encoder left out: skipped pixels are absent from the
    // arithmetic-coded data, and one cell judged differently would put the decoder out of step.
    if (d->ucEnableSkip) {
        d->ulSkipRowBytes = _JB2_Row_Bytes(d->ulGrayWidth);
        if (!_JB2_Mul(d->ulSkipRowBytes, d->ulGrayHeight, &size) ||
            !(d->pucSkip = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, size))))
            return fail(cJB2_Error_Out_Of_Memory, "Unable to allocate halftone region decoder skip image buffer!");
        for (JB2_ULong mg = 0; mg < d->ulGrayHeight; ++mg)
            for (JB2_ULong ng = 0; ng < d->ulGrayWidth; ++ng) {
                JB2_Long x, y;
                _JB2_Cell(d, mg, ng, &x, &y);
                // Only cells wholly outside are marked. A pattern of width 8 at x = -8 ends just
                // before column 0 and is skipped; at x = -7 one column still shows.
                if (x + d->ucPatternWidth <= 0 || x >= static_cast<JB2_Long>(d->ulWidth) || y + d->ucPatternHeight <= 0 ||
                    y >= static_cast<JB2_Long>(d->ulHeight))
                    d->pucSkip[mg * d->ulSkipRowBytes + ng / 8] |= pucBitMask[ng & 7];
            }
    }
    *ppDecoder = d;
    return cJB2_Error_OK;
}

// Runs in a fixed order: dictionary, gray values, drawing, which needs both. A call after success
// returns at once; drawing again would combine the patterns twice, and with XOR that would undo
// them.
JB2_Error JB2_Decoder_Halftone_Region_Decode(JB2_Decoder_Halftone_Region* d, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!d)
        return cJB2_Error_Internal;
    if (d->ucDecoded)
        return cJB2_Error_OK;
    JB2_Error r = JB2_Pattern_Dict_Decode(d->pPatternDict, pMemory, pMessage);
    if (r) {
        JB2_ERR(pMessage, "Failure getting pattern dictionary used by halftone region!");
        return r;
    }
    JB2_ULong const len = JB2_Segment_Get_Data_Length(d->pSegment);
    // The coded data follows 38 header bytes: 17 of region information, 1 of flags, 16 for grid
    // size and offset, 4 for the vector.
    if (len < 39) {
        JB2_ERR(pMessage, len == 0 ? "Error getting segment data length!" : "Invalid segment data length!");
        return cJB2_Error_Invalid_Data;
    }
    unsigned char* data;
    if ((r = _JB2_Segment_Read_Into_Buffer(d->pSegment, pMemory, 38, len - 38, 8, &data)) != 0) {
        JB2_ERR(pMessage, r == cJB2_Error_Out_Of_Memory ? "Unable to allocate halftone region decoder buffer!"
                                                        : "Unable to read halftone region segment data!");
        return r;
    }
    JB2_ULong const size = len - 38;
    JB2_MQ_Decoder* mq = nullptr;
    JB2_MMR_Decoder* mmr = nullptr;
    if (d->ulBitsPerPixel > 0) {
        r = d->ucMMR ? JB2_MMR_Decoder_New(&mmr, pMemory, d->ulGrayWidth, d->ulGrayHeight, data, size, size + 8, pMessage)
                     : (size >= 2 ? JB2_MQ_Decoder_New(&mq, pMemory, JB2_MQ_CONTEXTS, JB2_MQ_IAID_BASE, data, size, pMessage)
                                  : cJB2_Error_Invalid_Data);
    }
    // Gray-scale image (Annex C.5): planes from the most significant; each decoded pixel
    // XOR the next higher bit turns the Gray code into binary.
    for (JB2_ULong j = d->ulBitsPerPixel; !r && j-- > 0;) {
        JB2_Context_Decoder* cd = nullptr;
        // All planes run through the same MQ decoder, so its position in the data and its adaptive
        // statistics carry over; only the row-level decoder is new for each plane.
        if (mq)
            r = JB2_Context_Decoder_New_Using_Existing_MQ(&cd, pMemory, d->ulGrayWidth, d->ulGrayHeight, d->ucTemplate, 1,
                                                          nullptr, nullptr, mq, pMessage);
        for (JB2_ULong mg = 0; !r && mg < d->ulGrayHeight; ++mg) {
            unsigned char* line;
            r = mmr ? JB2_MMR_Decode_Get_Line(mmr, &line)
                    : JB2_Context_Decoder_Get_Line(cd, &line, 0, d->pucSkip ? d->pucSkip + mg * d->ulSkipRowBytes : nullptr);
            if (r)
                break;
            JB2_ULong* g = d->pulGrayValues + mg * d->ulGrayWidth;
            for (JB2_ULong ng = 0; ng < d->ulGrayWidth; ++ng) {
                // Coded bits 1, 1, 0 in 3 planes: plane 2 gives 1, plane 1 gives 1 XOR 1 = 0,
                // plane 0 gives 0 XOR 0 = 0, so the value is 4. Each plane needs the finished bit
                // above it, hence the order from high to low.
                JB2_ULong const bit = ((line[ng >> 3] >> (7 - (ng & 7))) & 1) ^ ((g[ng] >> (j + 1)) & 1);
                g[ng] |= bit << j;
            }
        }
        if (cd)
            JB2_Context_Decoder_Delete(&cd, pMemory);
        if (!r && mq && mq->lError)
            r = mq->lError;
        if (!r && mmr)
            r = JB2_MMR_Decoder_Reset_Image(mmr);
    }
    if (mq)
        JB2_MQ_Decoder_Delete(&mq, pMemory);
    if (mmr)
        JB2_MMR_Decoder_Delete(&mmr, pMemory);
    JB2_Memory_Free(pMemory, &data);
    if (d->pucSkip)
        JB2_Memory_Free(pMemory, &d->pucSkip);
    if (r) {
        JB2_ERR(pMessage, "Failure decoding gray image for halftone region!");
        return r;
    }
    // The grid: cells in row-major order, each pattern combined with HCOMBOP, clipped.
    JB2_Pattern_Dict* p = d->pPatternDict;
    for (JB2_ULong mg = 0; !r && mg < d->ulGrayHeight; ++mg)
        for (JB2_ULong ng = 0; !r && ng < d->ulGrayWidth; ++ng) {
            JB2_Long x, y;
            _JB2_Cell(d, mg, ng, &x, &y);
            // Clips the cell to the region's columns. In a region 100 wide, a pattern of width 8
            // at x = 96 keeps 4 columns; at x = -3 it gets left = 0, right = 5 and keeps 5.
            JB2_Long const right = x + d->ucPatternWidth < static_cast<JB2_Long>(d->ulWidth) ? x + d->ucPatternWidth
                                                                                              : static_cast<JB2_Long>(d->ulWidth);
            JB2_Long const left = x > 0 ? x : 0;
            if (right <= left)
                continue;
            // a value above GRAYMAX names no pattern: it draws the last one
            JB2_ULong g = d->pulGrayValues[mg * d->ulGrayWidth + ng];
            // GRAYMAX 4 needs 3 planes, which can also code 5, 6 and 7. Without the cap
            // JB2_Pattern_Dict_Get_Line would refuse such a value and the region would fail.
            if (g > d->ulGrayMax)
                g = d->ulGrayMax;
            for (JB2_ULong k = 0; !r && k < d->ucPatternHeight; ++k) {
                JB2_Long const row = y + static_cast<JB2_Long>(k);
                if (row < 0 || row >= static_cast<JB2_Long>(d->ulHeight))
                    continue;
                r = JB2_Pattern_Dict_Get_Line(p, g, k, d->pucLine);
                // The pixel count is already clipped, but x is passed as it is and may be
                // negative.
                if (!r)
                    r = JB2_Render_Common_Combine_Lines(d->pucBitmap + static_cast<JB2_ULong>(row) * d->ulRowBytes,
                                                        d->pucLine, static_cast<JB2_ULong>(right - left), x, d->ucCombOp);
            }
        }
    if (r) {
        JB2_ERR(pMessage, "Failure rendering halftone region!");
        return r;
    }
    d->ucDecoded = 1;
    return cJB2_Error_OK;
}

// Returns a pointer into the region bitmap, not a copy, good until the decoder is deleted. Before
// Decode has run, the rows hold just the default pixel.
unsigned char* JB2_Decoder_Halftone_Region_Get_Line(JB2_Decoder_Halftone_Region* d, JB2_ULong ulRow)
{
    if (!d || ulRow >= d->ulHeight)
        return nullptr;
    return d->pucBitmap + ulRow * d->ulRowBytes;
}
