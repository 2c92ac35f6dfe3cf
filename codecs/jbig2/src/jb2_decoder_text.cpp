// Text region decoding: strips of symbol instances, optionally refined, drawn into the region
// bitmap; the same decoder in aggregate mode builds the bitmap of an aggregate symbol.
#include "jb2_internal.h"

#include <cstring>

// Holds the state of one text region decode, run in two modes. In region mode it keeps a reference
// to the segment and owns the data buffer, the bitmap and its coders. In aggregate mode it borrows
// the coders, the dictionary and the target symbol's bitmap from the caller. Both modes feed the
// same run and strip functions, which read positions and ids and draw into pucBitmap. Cleanup goes
// by the owner flags and by null pointers, so a field that was not set must be zero.
struct JB2_Decoder_Text_Region {
    uint8_t ucAggregate;
    JB2_Segment* pSegment;
    JB2_Symbol_Dict* pSymbolDict;
    JB2_MQ_Decoder* pMQDecoder;
    JB2_Huffman_Decoder* pHuffmanDecoder;
    // Set only when this object created the coder itself; a coder handed in by the caller stays
    // with the flag at 0 and is not deleted here.
    uint8_t ucOwnMQ, ucOwnHuffman;
    unsigned char* pucBitmap;
    unsigned char* pucTempLine;
    // Bytes allocated for pucTempLine. It only grows, so a wide symbol makes the buffer big enough
    // for all narrower ones after it.
    JB2_ULong ulTempLineSize;
    uint8_t ucHuff, ucRefine, ucTransposed, ucRefCorner, ucCombOp, ucRTemplate, ucNominalRAT, ucDefPixel;
    signed char cRAtx[2], cRAty[2];
    // ulRowBytes is the distance between bitmap rows: packed width plus 4 spare bytes in region
    // mode, the symbol's own ulByteWidth in aggregate mode.
    JB2_ULong ulHeight, ulWidth, ulRowBytes;
    unsigned char* pucData;
    JB2_ULong ulDataSize;
    JB2_Huffman_Table *pTableDT, *pTableFS, *pTableDS, *pTableRDW, *pTableRDH, *pTableRDX, *pTableRDY, *pTableRSIZE,
        *pTableSymbolID;
    JB2_ULong ulIAIDBase;
    // Running coordinates. lStripT is the T of the current strip, lFirstS the S of its first
    // instance (carried from strip to strip), lCurS the S inside the strip, and lDSOffset a fixed
    // amount added to every step between two instances.
    JB2_Long lStripT, lFirstS, lCurS, lDSOffset;
    // ucStrips is 1 << ucLogStrips, so 1, 2, 4 or 8; region mode derives both from the flags.
    uint8_t ucStrips, ucLogStrips;
    // ulInstances counts over all strips of the region, not per strip, and is compared with
    // ulNumInstances to end decoding.
    JB2_ULong ulInstances, ulNumInstances, ulSymCodeLen, ulNumSymbols;
    // Non-null only while a caller has asked for a record of the placed instances; the strip
    // decoder skips recording otherwise.
    JB2_Symbol_Instance_Array* pInstances;
};

// The order matters twice: the values index the table of arithmetic contexts, and V_RDW to V_RDY
// must stay consecutive because the strip decoder reaches them as V_RDW + k.
enum Var { V_DT, V_FS, V_DS, V_IT, V_RI, V_RDW, V_RDH, V_RDX, V_RDY };

// Arithmetic data past its end feeds 1-bits forever; a loop over a count taken from the data
// stops once the coder has run this far beyond it.
static bool _JB2_MQ_Exhausted(const JB2_MQ_Decoder* mq) { return mq && mq->ulPastEnd > JB2_MQ_PAST_END_LIMIT; }

// A refined instance's size comes from deltas in the data, and its bitmap is decoded one MQ
// decision per pixel (a text region's refinement has no typical prediction) into rows of its
// whole width. A decision costs at least 1/32768 of a bit, so a coded byte holds at most 2^18
// pixels: a refinement asking for more than that per byte left, beyond an allowance of 2^24
// pixels, cannot be data and is refused before its rows are made.
static bool _JB2_Refinement_Fits_Data(const JB2_MQ_Decoder* mq, JB2_ULong ulWidth, JB2_ULong ulHeight)
{
    // Without a coder, or with one at its end, no bytes are left and only the fixed allowance
    // below can admit the refinement.
    JB2_ULong const left = mq && mq->pucBP < mq->pucEnd ? static_cast<JB2_ULong>(mq->pucEnd - mq->pucBP) : 0;
    JB2_ULong pixels, allowed;
    if (!_JB2_Mul(ulWidth, ulHeight, &pixels) || !_JB2_Mul(left, JB2_ULong{1} << 18, &allowed))
        return false;
    // A 4096 x 4096 refinement is exactly 2^24 pixels and passes even with no data left. One of
    // 4096 x 4097 is 16781312 pixels and needs at least 65 bytes, as 64 bytes cover only 16777216.
    return pixels <= allowed || pixels <= (JB2_ULong{1} << 24);
}

// Reads one value with whichever coder the region uses. The return code tells of a failed read,
// while *pulOOB tells of a successful read of the out-of-band mark; callers must test both,
// because only V_DS may legally end with that mark.
static JB2_Error _JB2_Decoder_Text_Region_Decode_Symbol_Variable(JB2_Decoder_Text_Region* d, Var v, JB2_Long* plValue,
                                                                 JB2_ULong* pulOOB)
{
    *plValue = 0;
    *pulOOB = 0;
    if (d->ucHuff) {
        JB2_Huffman_Table* t = nullptr;
        switch (v) {
        case V_DT: t = d->pTableDT; break;
        case V_FS: t = d->pTableFS; break;
        case V_DS: t = d->pTableDS; break;
        case V_RDW: t = d->pTableRDW; break;
        case V_RDH: t = d->pTableRDH; break;
        case V_RDX: t = d->pTableRDX; break;
        case V_RDY: t = d->pTableRDY; break;
        // With Huffman coding these two are plain bits and not table codes, so they return early
        // and cannot be out of band. With ucStrips 4, V_IT reads two bits and gives 0 to 3.
        case V_IT:
        case V_RI: {
            JB2_ULong bits;
            JB2_Error const r =
                JB2_Huffman_Decoder_Bits(d->pHuffmanDecoder, &bits, v == V_IT ? d->ucLogStrips : 1);
            *plValue = static_cast<JB2_Long>(bits);
            return r;
        }
        }
        return JB2_Huffman_Decoder_Integer(d->pHuffmanDecoder, t, plValue, pulOOB);
    }
    // Entries stand in the order of Var, which is used directly as the index; a new value must be
    // added at the same place in both.
    static constexpr JB2_ULong kBase[] = {JB2_IADT, JB2_IAFS, JB2_IADS, JB2_IAIT, JB2_IARI,
                                          JB2_IARDW, JB2_IARDH, JB2_IARDX, JB2_IARDY};
    return _JB2_MQ_Decoder_Value(d->pMQDecoder, kBase[v], plValue, pulOOB);
}

// Adds b into *a and returns false on overflow. The wrapped sum is stored even then, so a caller
// has to give up decoding rather than go on with *a.
static bool _Add(JB2_Long* a, JB2_Long b) { return !__builtin_add_overflow(*a, b, a); }

// Must run for a width before a row of that width is drawn, since drawing copies into the buffer
// without checking its size. The recorded size changes only after the growth succeeded.
static JB2_Error _JB2_Decoder_Text_Region_Grow_Temp(JB2_Decoder_Text_Region* d, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                                     JB2_Message* pMessage)
{
    JB2_ULong const need = _JB2_Row_Bytes(ulWidth) + 4;
    if (need <= d->ulTempLineSize)
        return cJB2_Error_OK;
    if (!_JB2_Memory_Grow(pMemory, &d->pucTempLine, d->ulTempLineSize, need)) {
        JB2_ERR(pMessage, "Unable to allocate temp line buffer for text region decoder!");
        return cJB2_Error_Out_Of_Memory;
    }
    d->ulTempLineSize = need;
    return cJB2_Error_OK;
}

// Combines one symbol row (w pixels) at (x, row y) of the region, clipped.
static void _JB2_Draw_Row(JB2_Decoder_Text_Region* d, const unsigned char* pucRow, JB2_ULong w, JB2_Long x, JB2_Long y)
{
    // A row above or below the region is skipped, so a symbol may hang over the edge and still
    // show its visible part.
    if (y < 0 || y >= static_cast<JB2_Long>(d->ulHeight))
        return;
    JB2_Long const rw = static_cast<JB2_Long>(d->ulWidth);
    // Clips to the region's columns. With a region 100 wide, a 10 pixel row at x 95 gives right
    // 100, left 95 and 5 pixels; at x -3 it gives right 7, left 0 and 7 pixels.
    JB2_Long const right = x + static_cast<JB2_Long>(w) < rw ? x + static_cast<JB2_Long>(w) : rw;
    JB2_Long const left = x > 0 ? x : 0;
    if (right <= left)
        return;
    // The row is copied so that the padding bits after its last pixel can be cleared without
    // changing the symbol's own bitmap. Zeroing the rest of the buffer removes what an earlier,
    // wider row left there.
    JB2_ULong const n = _JB2_Row_Bytes(w);
    std::memcpy(d->pucTempLine, pucRow, n);
    std::memset(d->pucTempLine + n, 0, d->ulTempLineSize - n);
    d->pucTempLine[n - 1] &= pucBitMaskClearUnused[w & 7];
    // The count is already clipped but x is passed as it is, possibly negative, so that the
    // combiner knows how many leading pixels to leave out.
    JB2_Render_Common_Combine_Lines(d->pucBitmap + static_cast<JB2_ULong>(y) * d->ulRowBytes, d->pucTempLine,
                                    static_cast<JB2_ULong>(right - left), x, d->ucCombOp);
}

// Looks the id up in the dictionary in aggregate mode and through the segment in region mode.
static JB2_Error _JB2_Decoder_Text_Region_Decode_Get_Symbol(JB2_Decoder_Text_Region* d, JB2_ULong ulID,
                                                           JB2_Symbol** ppSymbol, JB2_Message* pMessage)
{
    JB2_Error r;
    if (d->ucAggregate) {
        r = JB2_Symbol_Dict_Get_Available_Symbol(d->pSymbolDict, ulID, ppSymbol);
        if (r)
            JB2_ERR(pMessage, "Unable to access symbol in symbol dictionary!");
    } else {
        r = JB2_Segment_Text_Region_Get_Symbol(d->pSegment, ulID, ppSymbol, pMessage);
        if (r)
            JB2_ERR(pMessage, "Unable to access symbol in text region!");
    }
    // A symbol that was found but has no valid bitmap counts as bad data, so after success the
    // caller can use its size and pixels without testing again.
    if (!r && (!*ppSymbol || !(*ppSymbol)->ulBitmapValid))
        r = cJB2_Error_Invalid_Data;
    if (r)
        JB2_ERR(pMessage, "Unable to determine details of symbol instance in text region!");
    return r;
}

// Decodes one strip: its T, its first S, then instances until the out-of-band mark. On success at
// least one instance has been added, and *pbDone is set only when the instance count ran out
// before the mark came.
static JB2_Error _JB2_Decoder_Text_Region_Decode_Strip(JB2_Decoder_Text_Region* d, JB2_Memory* pMemory,
                                                      JB2_Message* pMessage, bool* pbDone)
{
    JB2_Long v;
    JB2_ULong oob;
    JB2_Error r = _JB2_Decoder_Text_Region_Decode_Symbol_Variable(d, V_DT, &v, &oob);
    // The delta counts whole strips, so it is scaled by the strip height: with ucStrips 4, a delta
    // of 3 moves lStripT by 12.
    if (r || oob || !_Add(&d->lStripT, v * d->ucStrips)) {
        JB2_ERR(pMessage, "Unable to decode strip delta T value of text region!");
        return r ? r : cJB2_Error_Invalid_Data;
    }
    // The delta is relative to the first instance of the previous strip, not to its last one,
    // which is why lFirstS is kept apart from lCurS.
    r = _JB2_Decoder_Text_Region_Decode_Symbol_Variable(d, V_FS, &v, &oob);
    if (r || oob || !_Add(&d->lFirstS, v)) {
        JB2_ERR(pMessage, "Unable to decode delta S coordinate of strip in text region!");
        return r ? r : cJB2_Error_Invalid_Data;
    }
    d->lCurS = d->lFirstS;
    for (;;) {
        // A delta S is read after the last instance too, where the end mark should come. If an
        // ordinary value comes instead, the loop returns here with the count used up, and what has
        // been drawn is kept with a warning.
        if (d->ulInstances >= d->ulNumInstances) {
            _JB2_Report2(pMessage, cJB2_Message_Warning,
                         "OOB signal at end of last symbol instance in text region is missing!",
                         "Attempting to continue decoding!");
            *pbDone = true;
            return cJB2_Error_OK;
        }
        if (!d->ucHuff && _JB2_MQ_Exhausted(d->pMQDecoder)) {
            JB2_ERR(pMessage, "Unable to decode symbol id of symbol in text region!");
            return cJB2_Error_Invalid_Data;
        }
        // With strips of height 1 no offset is coded and every instance sits at lStripT. Otherwise
        // the offset is added: strip T 12 and offset 2 place the instance at T 14.
        JB2_Long curt = 0;
        if (d->ucStrips > 1) {
            r = _JB2_Decoder_Text_Region_Decode_Symbol_Variable(d, V_IT, &curt, &oob);
            if (r || oob) {
                JB2_ERR(pMessage, "Unable to decode delta T coordinate of symbol in text region!");
                return r ? r : cJB2_Error_Invalid_Data;
            }
        }
        JB2_Long t = d->lStripT;
        if (!_Add(&t, curt))
            return cJB2_Error_Invalid_Data;
        // With a code length of 0 nothing is read and the id stays 0. Otherwise there are three
        // codings: fixed-length bits for a Huffman aggregate, the symbol id table for a Huffman
        // region, and the IAID contexts for arithmetic data.
        JB2_ULong id = 0;
        if (d->ulSymCodeLen > 0) {
            if (d->ucHuff && d->ucAggregate)
                r = JB2_Huffman_Decoder_Bits(d->pHuffmanDecoder, &id, d->ulSymCodeLen);
            else if (d->ucHuff)
                r = JB2_Huffman_Decoder_Index(d->pHuffmanDecoder, d->pTableSymbolID, &id);
            else
                r = JB2_MQ_Decoder_Integer_IAID(d->pMQDecoder, &id, d->ulSymCodeLen);
            if (r) {
                JB2_ERR(pMessage, "Unable to decode symbol id of symbol in text region!");
                return r;
            }
        }
        JB2_Long ri = 0;
        if (d->ucRefine) {
            r = _JB2_Decoder_Text_Region_Decode_Symbol_Variable(d, V_RI, &ri, &oob);
            // The arithmetic coder can return any integer here, so values other than 0 and 1 are
            // rejected before ri is used as a flag.
            if (!r && (oob || ri < 0 || ri > 1))
                r = cJB2_Error_Invalid_Data;
            if (r) {
                JB2_ERR(pMessage, "Unable to decode refine bit of symbol in text region!");
                return r;
            }
        }
        JB2_Symbol* sym;
        if ((r = _JB2_Decoder_Text_Region_Decode_Get_Symbol(d, id, &sym, pMessage)) != 0)
            return r;
        // W and H become the size of the instance as drawn; sym keeps the size of the reference,
        // and both are needed for refinement.
        JB2_ULong W = sym->ulWidth, H = sym->ulHeight;
        // These stay 0 without refinement. The reference offset later adds half the size delta,
        // rounded down, to the coded offset: rdw -3 and rdx 1 give -2 + 1 = -1.
        JB2_Long rdw = 0, rdh = 0, rdx = 0, rdy = 0;
        if (ri) {
            static constexpr const char* kMsg[4] = {"Unable to decode delta width for symbol in text region!",
                                                    "Unable to decode delta height for symbol in text region!",
                                                    "Unable to decode x offset for symbol in text region!",
                                                    "Unable to decode y offset for symbol in text region!"};
            JB2_Long* out[4] = {&rdw, &rdh, &rdx, &rdy};
            for (int k = 0; k < 4; ++k) {
                r = _JB2_Decoder_Text_Region_Decode_Symbol_Variable(d, static_cast<Var>(V_RDW + k), out[k], &oob);
                if (r || oob) {
                    JB2_ERR(pMessage, "%s", kMsg[k]);
                    return r ? r : cJB2_Error_Invalid_Data;
                }
            }
            // The signed delta is added to an unsigned size by wrapping, so the range has to be
            // checked first. Width 20 with delta -3 then gives 17, while delta -21 would wrap to a
            // huge width.
            if (JB2_Common_Check_For_Over_Under_Flow(W, rdw)) {
                JB2_ERR(pMessage, "Invalid delta width for symbol in text region!");
                return cJB2_Error_Invalid_Data;
            }
            if (JB2_Common_Check_For_Over_Under_Flow(H, rdh)) {
                JB2_ERR(pMessage, "Invalid delta height for symbol in text region!");
                return cJB2_Error_Invalid_Data;
            }
            W += static_cast<JB2_ULong>(rdw);
            H += static_cast<JB2_ULong>(rdh);
        }
        // A size of 0 would turn the W - 1 and H - 1 steps below into steps backwards.
        if (W == 0 || H == 0 || W > (1ull << 40) || H > (1ull << 40)) {
            JB2_ERR(pMessage, "Failure pre-updating the current S variable in text region!");
            return cJB2_Error_Internal;
        }
        // Corner codes as used here: 0 bottom left, 1 top left, 2 bottom right, 3 top right. When
        // the reference corner lies on the far side along S, lCurS moves across the symbol before
        // placing. With corner 3, S 10 and W 8, lCurS becomes 17 and x comes back to 10.
        bool ok = true;
        if (!d->ucTransposed && (d->ucRefCorner == 2 || d->ucRefCorner == 3))
            ok = _Add(&d->lCurS, static_cast<JB2_Long>(W) - 1);
        else if (d->ucTransposed && (d->ucRefCorner == 0 || d->ucRefCorner == 2))
            ok = _Add(&d->lCurS, static_cast<JB2_Long>(H) - 1);
        if (!ok)
            return cJB2_Error_Invalid_Data;
        // Taken after the step above, so it is the S of the reference corner; this is the value
        // recorded for the instance.
        JB2_Long const S = d->lCurS;
        JB2_Long x = d->ucTransposed ? t : S, y = d->ucTransposed ? S : t;
        // Turns the reference corner into the top left pixel. With a bottom corner at T 20 and H
        // 6, y becomes 15 and the last row lands on 20.
        if (d->ucRefCorner == 0 || d->ucRefCorner == 2)
            y -= static_cast<JB2_Long>(H) - 1;
        if (d->ucRefCorner == 2 || d->ucRefCorner == 3)
            x -= static_cast<JB2_Long>(W) - 1;
        // Only for plain instances. A refined one grows the line further down, after its size has
        // been checked against the data, so that a refused width allocates nothing.
        if (!ri && (r = _JB2_Decoder_Text_Region_Grow_Temp(d, pMemory, W, pMessage)) != 0)
            return r;
        if (!ri) {
            for (JB2_ULong row = 0; row < H; ++row)
                _JB2_Draw_Row(d, JB2_Symbol_Get_Line(sym, row), W, x, y + static_cast<JB2_Long>(row));
        } else {
            // In Huffman data each refinement bitmap is a separate run of arithmetic-coded bytes.
            // The first one creates the MQ coder if there is none yet, and later ones only point
            // it at their own bytes.
            if (d->ucHuff) {
                const unsigned char* bytes;
                JB2_ULong size;
                r = JB2_Huffman_Decoder_Get_Refinement_Buffer(d->pHuffmanDecoder, d->pTableRSIZE, &bytes, &size, pMessage);
                if (!r) {
                    if (d->pMQDecoder)
                        r = JB2_MQ_Decoder_Set_Buffer(d->pMQDecoder, bytes, size);
                    else if ((r = JB2_MQ_Decoder_New(&d->pMQDecoder, pMemory, JB2_MQ_CONTEXTS, JB2_MQ_IAID_BASE, bytes,
                                                     size, pMessage)) == 0)
                        d->ucOwnMQ = 1;
                }
                if (r) {
                    JB2_ERR(pMessage, "Failure decoding refined symbol instance in text region decoder object!");
                    return r;
                }
            }
            // Has to come after the buffer switch above, because the bytes left are measured on
            // the coder that will decode this bitmap.
            if (!_JB2_Refinement_Fits_Data(d->pMQDecoder, W, H)) {
                JB2_ERR(pMessage, "Refined symbol instance of %ld x %ld pixels is larger than its data can code!",
                        static_cast<long>(W), static_cast<long>(H));
                return cJB2_Error_Invalid_Data;
            }
            if ((r = _JB2_Decoder_Text_Region_Grow_Temp(d, pMemory, W, pMessage)) != 0)
                return r;
            // The offsets are kept wide: an offset outside -128..127 places the reference as
            // far away as it says.
            JB2_Long const dx = (rdw >> 1) + rdx, dy = (rdh >> 1) + rdy;
            JB2_Context_Ref_Decoder* rd;
            // The dictionary symbol's bitmap serves as the reference and is not changed. The
            // existing MQ coder is passed in, so arithmetic data goes on from the point where the
            // instance's values ended.
            r = JB2_Context_Ref_Decoder_New_Using_Existing_MQ(&rd, pMemory, W, H, d->ucRTemplate, d->ucNominalRAT,
                                                              d->cRAtx, d->cRAty, sym->ulWidth, sym->ulHeight,
                                                              sym->ulByteWidth, dx, dy, sym->pucBitmap, d->pMQDecoder,
                                                              pMessage);
            for (JB2_ULong row = 0; !r && row < H; ++row) {
                unsigned char* line;
                r = JB2_Context_Ref_Decoder_Get_Line(rd, &line);
                if (!r)
                    _JB2_Draw_Row(d, line, W, x, y + static_cast<JB2_Long>(row));
            }
            if (rd)
                JB2_Context_Ref_Decoder_Delete(&rd, pMemory);
            // The coder also keeps an error of its own. It is looked at once after the rows, so a
            // failing instance may already have been drawn in part.
            if (!r && d->pMQDecoder->lError)
                r = d->pMQDecoder->lError;
            if (r) {
                JB2_ERR(pMessage, "Failure decoding refined symbol instance in text region decoder object!");
                return r;
            }
        }
        if (d->pInstances) {
            JB2_Symbol_Instance_Array* a = d->pInstances;
            // The capacity goes 0, 8, 16, 32 and is updated only after the growth succeeded, so a
            // failed allocation leaves the array consistent.
            if (a->ulNumberOfInstances == a->ulCapacity) {
                JB2_ULong const cap = a->ulCapacity ? a->ulCapacity * 2 : 8;
                if (!_JB2_Memory_Grow(pMemory, &a->pInstances, a->ulCapacity * sizeof(JB2_Symbol_Instance),
                                      cap * sizeof(JB2_Symbol_Instance)))
                    return cJB2_Error_Out_Of_Memory;
                a->ulCapacity = cap;
            }
            // The entry points to the dictionary symbol, not to the refined pixels; ucRefine tells
            // that what was drawn differs from it.
            JB2_Symbol_Instance& in = a->pInstances[a->ulNumberOfInstances++];
            in.lS = S;
            in.lT = t;
            in.ucRefine = static_cast<uint8_t>(ri);
            in.pSymbol = sym;
        }
        // The counterpart of the step before placing: for each corner and orientation exactly one
        // of the two applies. With corner 1, S 10 and W 8, x is 10 and lCurS then ends at 17, the
        // same as with corner 3.
        ok = true;
        if (!d->ucTransposed && (d->ucRefCorner == 0 || d->ucRefCorner == 1))
            ok = _Add(&d->lCurS, static_cast<JB2_Long>(W) - 1);
        else if (d->ucTransposed && (d->ucRefCorner == 1 || d->ucRefCorner == 3))
            ok = _Add(&d->lCurS, static_cast<JB2_Long>(H) - 1);
        if (!ok)
            return cJB2_Error_Invalid_Data;
        ++d->ulInstances;
        r = _JB2_Decoder_Text_Region_Decode_Symbol_Variable(d, V_DS, &v, &oob);
        if (r) {
            JB2_ERR(pMessage, "Unable to decode delta S coordinate of symbol in text region!");
            return r;
        }
        if (oob)
            return cJB2_Error_OK;
        // Steps from the last pixel of this instance to the next one: lCurS 17, delta 2 and
        // lDSOffset 1 give 20.
        if (!_Add(&d->lCurS, v) || !_Add(&d->lCurS, d->lDSOffset))
            return cJB2_Error_Invalid_Data;
    }
}

// Drives both modes. Positions and the count are reset here, but not the bitmap or the coder's
// place in the data. The loop ends because each successful strip adds at least one instance.
static JB2_Error _JB2_Decoder_Text_Region_Run(JB2_Decoder_Text_Region* d, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    JB2_Long v;
    JB2_ULong oob;
    JB2_Error r = _JB2_Decoder_Text_Region_Decode_Symbol_Variable(d, V_DT, &v, &oob);
    if (r || oob) {
        JB2_ERR(pMessage, "Unable to decode strip delta T value of text region!");
        return r ? r : cJB2_Error_Invalid_Data;
    }
    // The initial T is coded with its sign reversed and in strip units. With ucStrips 4 a value of
    // 1 starts at -4, and a first strip delta of 1 then brings the strip to 0.
    d->lStripT = -static_cast<JB2_Long>(d->ucStrips) * v;
    d->lFirstS = 0;
    d->ulInstances = 0;
    bool done = false;
    while (!done && d->ulInstances < d->ulNumInstances) {
        r = _JB2_Decoder_Text_Region_Decode_Strip(d, pMemory, pMessage, &done);
        if (r)
            return r;
    }
    return cJB2_Error_OK;
}

// Splits the flag word into fields. For 0x14, bits 2 and 4 are set: ucLogStrips 1, thus ucStrips
// 2, and ucRefCorner 1, with all other fields 0. The S offset is not taken here but fetched from
// the segment when decoding starts.
static void _JB2_Unpack_Text_Flags(JB2_Decoder_Text_Region* d, JB2_ULong flags)
{
    d->ucHuff = flags & 1;
    d->ucRefine = (flags >> 1) & 1;
    d->ucLogStrips = (flags >> 2) & 3;
    d->ucStrips = static_cast<uint8_t>(1u << d->ucLogStrips);
    d->ucRefCorner = (flags >> 4) & 3;
    d->ucTransposed = (flags >> 6) & 1;
    d->ucCombOp = (flags >> 7) & 3;
    d->ucDefPixel = (flags >> 9) & 1;
    d->ucRTemplate = (flags >> 15) & 1;
}

// Prepares everything that depends on the segment alone: flags, size, cleared bitmap, data and
// coders. Referred symbol dictionaries are left to the decode call. On failure *ppDecoder stays
// null and the partly built object is released.
JB2_Error JB2_Decoder_Text_Region_New(JB2_Decoder_Text_Region** ppDecoder, JB2_Memory* pMemory, JB2_Segment* s,
                                      JB2_ULong ulIAIDBase, JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    if (!s || !JB2_Segment_Type_Is_Text_Region(s->ucType))
        return cJB2_Error_Internal;
    auto* d = static_cast<JB2_Decoder_Text_Region*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Decoder_Text_Region)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate text region decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // Taken before the first possible failure, since the delete function gives the reference back
    // whenever pSegment is set.
    JB2_Segment_Add_Ref(s);
    d->pSegment = s;
    d->ulIAIDBase = ulIAIDBase;
    // Common way out after allocation. A null text adds no message; it is used after calls that
    // were given pMessage themselves.
    auto fail = [&](JB2_Error e, const char* text) {
        if (text)
            JB2_ERR(pMessage, "%s", text);
        JB2_Decoder_Text_Region_Delete(&d, pMemory);
        return e;
    };
    JB2_ULong flags;
    JB2_Error r = JB2_Segment_Text_Region_Get_Flags(s, &flags);
    if (r)
        return fail(r, "Unable to get text region flags for decoder object!");
    _JB2_Unpack_Text_Flags(d, flags);
    if ((r = JB2_Segment_Region_Get_Width(s, &d->ulWidth)) != 0)
        return fail(r, "Unable to get text region width for decoder object!");
    if (d->ulWidth == 0)
        return fail(cJB2_Error_Invalid_Data, "Invalid text region width of 0 for decoder object!");
    if ((r = JB2_Segment_Region_Get_Height(s, &d->ulHeight)) != 0)
        return fail(r, "Unable to get text region height for decoder object!");
    if (d->ulHeight == 0)
        return fail(cJB2_Error_Invalid_Data, "Invalid text region height of 0 for decoder object!");
    JB2_ULong nominal = 1;
    if ((r = JB2_Segment_Text_Region_Check_Nominal_AT_Positions(s, &nominal)) != 0)
        return fail(cJB2_Error_Invalid_Data, "Unable to get text region nominal flag for decoder object!");
    d->ucNominalRAT = static_cast<uint8_t>(nominal);
    // Gives the positions a defined value first, as the result of the call that fills them is not
    // examined.
    d->cRAtx[0] = d->cRAtx[1] = d->cRAty[0] = d->cRAty[1] = -1;
    JB2_Segment_Text_Region_Get_AT_Positions(s, d->cRAtx, d->cRAty);
    d->ulRowBytes = _JB2_Row_Bytes(d->ulWidth) + 4;
    JB2_ULong ulSize;
    // The size is multiplied with an overflow check, and the allocation is reached only if the
    // product fits.
    if (!_JB2_Mul(d->ulHeight, d->ulRowBytes, &ulSize) ||
        !(d->pucBitmap = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, ulSize))))
        return fail(cJB2_Error_Out_Of_Memory, "Unable to allocate text region decoder bitmap buffer object!");
    // The default pixel fills whole bytes, so with a default of 1 the padding bits and spare bytes
    // of each row are set too.
    std::memset(d->pucBitmap, d->ucDefPixel ? 0xFF : 0, ulSize);
    JB2_ULong const off = JB2_Segment_Text_Region_Get_Data_Offset(s);
    d->ulDataSize = JB2_Segment_Text_Region_Get_Data_Length(s);
    if (d->ulDataSize == 0)
        return fail(cJB2_Error_Read, "Unable to read text region encoded data!");
    r = _JB2_Segment_Read_Into_Buffer(s, pMemory, off, d->ulDataSize, 4, &d->pucData);
    if (r)
        return fail(r, r == cJB2_Error_Out_Of_Memory ? "Unable to allocate text region decoder data buffer!"
                                                     : "Unable to read text region encoded data!");
    if (d->ucHuff) {
        if ((r = JB2_Huffman_Decoder_New(&d->pHuffmanDecoder, pMemory, d->pucData, d->ulDataSize, pMessage)) != 0)
            return fail(r, nullptr);
        d->ucOwnHuffman = 1;
        // The symbol id table is built from the region's own data through the decoder, so it has
        // to be done before any strip value is read.
        JB2_ULong nsym = 0;
        JB2_Segment_Text_Region_Get_Number_Of_Dictionary_Symbols(s, &nsym);
        if (nsym > 0 &&
            (r = JB2_Huffman_Decoder_Symbol_Table(d->pHuffmanDecoder, pMemory, &d->pTableSymbolID, nsym, pMessage)) != 0)
            return fail(r, nullptr);
        JB2_Huffman_Table** tables[8] = {&d->pTableDT,  &d->pTableFS,  &d->pTableDS,  &d->pTableRDW,
                                         &d->pTableRDH, &d->pTableRDX, &d->pTableRDY, &d->pTableRSIZE};
        // k is both the table's number for the segment call and its place in the array, so the
        // order is fixed. Without refinement the last five stay null, which is fine because they
        // are used only for refined instances.
        for (JB2_ULong k = 0; k < (d->ucRefine ? 8u : 3u); ++k)
            if ((r = JB2_Segment_Text_Region_Create_Huffman_Table(s, pMemory, k, tables[k], pMessage)) != 0)
                return fail(r, nullptr);
    } else {
        if ((r = JB2_MQ_Decoder_New(&d->pMQDecoder, pMemory, JB2_MQ_CONTEXTS, ulIAIDBase, d->pucData, d->ulDataSize,
                                    pMessage)) != 0)
            return fail(r, nullptr);
        d->ucOwnMQ = 1;
    }
    *ppDecoder = d;
    return cJB2_Error_OK;
}

// Meant to be called once per decoder of a region; an aggregate decoder is refused. ppInstances
// may be null when the caller wants only the bitmap.
JB2_Error JB2_Decoder_Text_Region_Decode(JB2_Decoder_Text_Region* d, JB2_Memory* pMemory,
                                         JB2_Symbol_Instance_Array** ppInstances, JB2_Message* pMessage)
{
    if (!d || d->ucAggregate)
        return cJB2_Error_Internal;
    JB2_Segment* s = d->pSegment;
    // Comes first because the instances are looked up in these dictionaries while strips are
    // decoded.
    JB2_Error r = JB2_Segment_Decode_Referred_To_Symbol_Dicts(s, pMemory, d->ulIAIDBase, pMessage);
    if (r)
        return r;
    if ((r = JB2_Segment_Text_Region_Get_Number_Of_Instances(s, &d->ulNumInstances)) != 0) {
        JB2_ERR(pMessage, "Unable to access \"Number of Instances\" field of text region!");
        return r;
    }
    if ((r = JB2_Segment_Text_Region_Get_Length_Symbol_Codes(s, &d->ulSymCodeLen)) != 0) {
        JB2_ERR(pMessage, "Unable to get length of symbol codes for text region!");
        return r;
    }
    if ((r = JB2_Segment_Text_Region_Get_Offset_S(s, &d->lDSOffset)) != 0) {
        JB2_ERR(pMessage, "Unable to access offset S field of text region!");
        return r;
    }
    if (d->ulSymCodeLen > 20 || ((1ull << d->ulSymCodeLen) > 1048576 && d->ulIAIDBase != JB2_MQ_IAID_BASE_LOW))
        JB2_ERR(pMessage, "Maximum number of symbols exceeded for text region (implementation limit)!");
    if (ppInstances) {
        if ((r = JB2_Symbol_Instance_Array_New(&d->pInstances, pMemory, 0, pMessage)) != 0)
            return r;
    }
    r = _JB2_Decoder_Text_Region_Run(d, pMemory, pMessage);
    // The array passes to the caller even if the run failed, holding the instances placed until
    // then. Clearing pInstances keeps the delete function from freeing it as well. After the
    // earlier returns *ppInstances is left untouched.
    if (ppInstances) {
        *ppInstances = d->pInstances;
        d->pInstances = nullptr;
    }
    return r;
}

// Returns a pointer into the decoder's bitmap, not a copy, so it is valid only until the decoder
// is deleted. A row past the height gives null.
unsigned char* JB2_Decoder_Text_Region_Get_Line(JB2_Decoder_Text_Region* d, JB2_ULong ulRow)
{
    if (!d || ulRow >= d->ulHeight)
        return nullptr;
    return d->pucBitmap + ulRow * d->ulRowBytes;
}

// Also used on partly built decoders, hence the test of every pointer before its release.
JB2_Error JB2_Decoder_Text_Region_Delete(JB2_Decoder_Text_Region** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_Decoder_Text_Region* d = *ppDecoder;
    JB2_Huffman_Table** tables[9] = {&d->pTableDT,  &d->pTableFS,  &d->pTableDS,    &d->pTableRDW,     &d->pTableRDH,
                                     &d->pTableRDX, &d->pTableRDY, &d->pTableRSIZE, &d->pTableSymbolID};
    for (auto* t : tables)
        if (*t)
            JB2_Huffman_Table_Delete(t, pMemory);
    if (d->ucOwnMQ && d->pMQDecoder)
        JB2_MQ_Decoder_Delete(&d->pMQDecoder, pMemory);
    if (d->ucOwnHuffman && d->pHuffmanDecoder)
        JB2_Huffman_Decoder_Delete(&d->pHuffmanDecoder, pMemory);
    // An aggregate decoder draws straight into the symbol's bitmap, which must outlive it.
    if (!d->ucAggregate && d->pucBitmap)
        JB2_Memory_Free(pMemory, &d->pucBitmap);
    if (d->pucData)
        JB2_Memory_Free(pMemory, &d->pucData);
    if (d->pucTempLine)
        JB2_Memory_Free(pMemory, &d->pucTempLine);
    if (d->pInstances)
        JB2_Symbol_Instance_Array_Delete(&d->pInstances, pMemory);
    if (d->pSegment)
        JB2_Segment_Delete(&d->pSegment);
    return JB2_Memory_Free(pMemory, ppDecoder);
}

// Builds a symbol from ulInstances refined or plain instances of dictionary symbols. pSymbol must
// already have its size and bitmap; the pixels are written there in place, so after a failure it
// may hold a partial picture.
JB2_Error JB2_Decode_Aggregate_Symbol(JB2_Symbol* pSymbol, JB2_Memory* pMemory, JB2_ULong ulInstances,
                                      JB2_Symbol_Dict* pDict, JB2_MQ_Decoder* pMQ, JB2_Huffman_Decoder* pHuffman,
                                      JB2_Message* pMessage)
{
    if (!pSymbol || !pDict || !pSymbol->ulBitmapValid)
        return cJB2_Error_Internal;
    auto* d = static_cast<JB2_Decoder_Text_Region*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Decoder_Text_Region)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to initialise aggregate decoder!");
        return cJB2_Error_Out_Of_Memory;
    }
    d->ucAggregate = 1;
    d->pSymbolDict = pDict;
    d->pMQDecoder = pMQ;
    d->pHuffmanDecoder = pHuffman;
    d->ulNumInstances = ulInstances;
    d->ulSymCodeLen = JB2_Symbol_Dict_Get_Length_Symbol_Codes(pDict);
    d->ucHuff = pDict->ucHuff;
    d->ucRTemplate = pDict->ucRTemplate;
    JB2_ULong nominal = 1;
    JB2_Symbol_Dict_Check_Nominal_Ref_AT_Positions(pDict, &nominal);
    d->ucNominalRAT = static_cast<uint8_t>(nominal);
    d->cRAtx[0] = d->cRAtx[1] = d->cRAty[0] = d->cRAty[1] = -1;
    JB2_Symbol_Dict_Get_Ref_AT_Positions(pDict, d->cRAtx, d->cRAty);
    // Fixed settings of an aggregate: one-row strips, so no T offset is read, a refine bit for
    // each instance, and the top left corner as reference. Transposition and lDSOffset keep their
    // zero value.
    d->ucStrips = 1;
    d->ucRefine = 1;
    d->ucRefCorner = 1;
    d->ucCombOp = JB2_OP_OR;
    d->pucBitmap = pSymbol->pucBitmap;
    d->ulWidth = pSymbol->ulWidth;
    d->ulHeight = pSymbol->ulHeight;
    d->ulRowBytes = pSymbol->ulByteWidth;
    // The instances are combined with OR, so the bitmap has to start blank.
    std::memset(d->pucBitmap, 0, d->ulRowBytes * d->ulHeight);
    JB2_Error r = cJB2_Error_OK;
    if (d->ucHuff) {
        // Standard table numbers in the same order as the array of tables below; the two lists
        // must be changed together.
        static constexpr JB2_ULong kStd[8] = {10, 5, 7, 14, 14, 14, 14, 0};
        JB2_Huffman_Table** tables[8] = {&d->pTableDT,  &d->pTableFS,  &d->pTableDS,  &d->pTableRDW,
                                         &d->pTableRDH, &d->pTableRDX, &d->pTableRDY, &d->pTableRSIZE};
        for (int k = 0; !r && k < 8; ++k)
            r = JB2_Huffman_Table_New_Standard(tables[k], pMemory, kStd[k], pMessage);
    }
    // Each mode needs its own coder from the caller. For Huffman data pMQ may be null, as the
    // first refined instance then creates one.
    if (r || (!d->ucHuff && !pMQ) || (d->ucHuff && !pHuffman)) {
        JB2_ERR(pMessage, "Unable to initialise aggregate decoder!");
        JB2_Decoder_Text_Region_Delete(&d, pMemory);
        return r ? r : cJB2_Error_Internal;
    }
    r = _JB2_Decoder_Text_Region_Run(d, pMemory, pMessage);
    if (r)
        JB2_ERR(pMessage, "Failure decoding aggregate symbol!");
    // a refinement coder made for Huffman data is the dictionary's from now on
    JB2_Decoder_Text_Region_Delete(&d, pMemory);
    return r;
}
