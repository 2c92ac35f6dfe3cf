// The symbol dictionary encoder (height classes, bitmaps, refinements and aggregates, export
// runs) and the text region encoder (strips of symbol instances, refined or not), both over
// one MQ coder per segment.
#include "jb2_encoder.h"

#include <cstring>

// A signed value of an integer procedure.
static inline JB2_Error _JB2_Int(JB2_MQ_Encoder* mq, JB2_ULong ulBase, JB2_Long lValue)
{
    // The coder takes magnitude and sign apart, so -5 goes out as (5, 1) and 5 as (5, 0). Zero is
    // passed with sign 0, which keeps the pair (0, 1) free for the out-of-band mark below.
    return JB2_MQ_Encoder_Integer(mq, ulBase, lValue < 0 ? static_cast<JB2_ULong>(-lValue) : static_cast<JB2_ULong>(lValue),
                                  lValue < 0 ? 1 : 0);
}
// Out-of-band is coded as a negative zero, a pair that _JB2_Int cannot produce. It ends a height
// class on JB2_IADW and a strip on JB2_IADS.
static inline JB2_Error _JB2_OOB(JB2_MQ_Encoder* mq, JB2_ULong ulBase) { return JB2_MQ_Encoder_Integer(mq, ulBase, 0, 1); }

// Writes a symbol ID with a fixed number of bits. The code length has to be the one the reader
// derives for the same dictionary or region, since it is not written with the ID.
static inline JB2_Error _JB2_ID(JB2_MQ_Encoder* mq, JB2_ULong ulID, JB2_ULong ulCodeLength)
{
    if (ulID >= 0xFFFFFFFFull)
        return cJB2_Error_Internal;
    // With a code length of 0 there is a single possible symbol, so ID 0 is implied and costs
    // nothing. Another ID could not be told apart from it and is refused.
    if (ulCodeLength == 0)
        return ulID == 0 ? cJB2_Error_OK : cJB2_Error_Internal;
    return JB2_MQ_Encoder_Integer_IAID(mq, ulID, ulCodeLength);
}

// ---- Coding one instance of a text region -------------------------------------------------

namespace {

// The state that a text region, or the embedded region of an aggregate symbol, codes with.
struct TextState {
    // Borrowed from the caller. All values and refinement bitmaps of the segment go through this
    // one coder, so the order of calls is the order in the stream.
    JB2_MQ_Encoder* mq;
    uint8_t ucRefine, ucTransposed, ucRefCorner, ucRTemplate;
    // Height of a strip in T units. Instances share a strip when their lT lies in lStripT to
    // lStripT + ulStrips - 1.
    JB2_ULong ulStrips;
    // Minus the strip size. ANDed with a T value it gives the start of the strip that holds it.
    JB2_Long lMask;
    // Running positions that the next deltas are taken from: T of the current strip, S of the
    // first instance in the latest strip, and S where the last instance ended. lDSOffset is
    // constant for the region. The first three change as instances are coded, so a TextState
    // serves one region from start to end.
    JB2_Long lStripT, lFirstS, lCurS, lDSOffset;
    JB2_ULong ulSymCodeLen;
};

// One instance as it is coded: its place, size, rows and symbol.
struct Placed {
    JB2_Symbol* pSymbol;
    JB2_ULong ulID;
    JB2_Long lS, lT;
    // Size of the instance as drawn, which differs from the symbol's size only when it is refined.
    // ulByteWidth is the stride of pucRows, not of the symbol's bitmap.
    JB2_ULong ulWidth, ulHeight, ulByteWidth;
    // Offset between the instance and its reference bitmap. Used only for refined instances.
    JB2_Long lDx, lDy;
    uint8_t ucRefine;
    // Borrowed rows of the drawn shape. They are read only when ucRefine is set; an unrefined
    // instance is described fully by its symbol ID.
    const unsigned char* pucRows;
};

} // namespace

// Writes one instance in the fixed order S, T within the strip, symbol ID, refinement flag, then
// sizes, offsets and bitmap if refined, and moves the running S in t for the next call. The caller
// must already have coded the strip's T and set t.lStripT. After an error the values coded so far
// remain in the coder, so callers abandon the whole segment.
static JB2_Error _JB2_Encoder_Text_Region_Encode_Symbol(TextState& t, const Placed& p, bool bFirst,
                                                        JB2_Memory* pMemory, JB2_Message* pMessage)
{
    JB2_MQ_Encoder* mq = t.mq;
    // corners that place the symbol by its right or bottom edge move CURS first
    JB2_Long pre = 0;
    if (!t.ucTransposed && (t.ucRefCorner == 2 || t.ucRefCorner == 3))
        pre = static_cast<JB2_Long>(p.ulWidth) - 1;
    else if (t.ucTransposed && (t.ucRefCorner == 0 || t.ucRefCorner == 2))
        pre = static_cast<JB2_Long>(p.ulHeight) - 1;
    JB2_Long const s = p.lS + pre;
    JB2_Error r;
    // The first instance of a strip is measured from the first instance of the strip before, not
    // from where that strip ended. lFirstS starts at 0, so the first strip codes its S as it is.
    if (bFirst) {
        r = _JB2_Int(mq, JB2_IAFS, s - t.lFirstS);
        t.lFirstS = s;
    } else {
        // Later instances code the gap from the end of the previous one. The offset is taken off
        // because the reader adds it back. With top-left placement, an instance at S 100 and 10
        // wide leaves lCurS at 109; the next at 112 with offset 0 codes 3.
        r = _JB2_Int(mq, JB2_IADS, s - t.lCurS - t.lDSOffset);
    }
    if (r) {
        JB2_ERR(pMessage, "Unable to encode delta S coordinate of symbol in text region!");
        return r;
    }
    if (t.ulStrips == 0)
        return cJB2_Error_Internal;
    // A strip of height 1 leaves no choice of T, so nothing is written. An instance that is not
    // exactly on the strip would be lost silently and is refused instead.
    if (t.ulStrips == 1) {
        if (p.lT != t.lStripT)
            return cJB2_Error_Internal;
    } else {
        // Position inside the strip: with strips of 4, lStripT 12 and lT 14 this codes 2. Values
        // outside 0 to ulStrips - 1 mean the caller put the instance in the wrong strip.
        JB2_Long const curt = p.lT - t.lStripT;
        if (curt < 0 || curt >= static_cast<JB2_Long>(t.ulStrips))
            return cJB2_Error_Internal;
        if ((r = _JB2_Int(mq, JB2_IAIT, curt)) != 0) {
            JB2_ERR(pMessage, "Unable to encode delta T coordinate of symbol in text region!");
            return r;
        }
    }
    if ((r = _JB2_ID(mq, p.ulID, t.ulSymCodeLen)) != 0) {
        JB2_ERR(pMessage, "Unable to encode symbol id of symbol in text region!");
        return r;
    }
    if (!p.ulWidth || !p.ulHeight || !p.pSymbol) {
        JB2_ERR(pMessage, "Unable to encode symbol instance details in text region!");
        return cJB2_Error_Internal;
    }
    // The flag is present only in regions that allow refinement, and then for each instance,
    // refined or not. In other regions the reader expects no flag, so a refined instance cannot be
    // expressed.
    if (t.ucRefine) {
        if ((r = _JB2_Int(mq, JB2_IARI, p.ucRefine)) != 0) {
            _JB2_Report2(pMessage, cJB2_Message_Error, "Unable to encode refine bit of symbol in text region!",
                         "Unable to encode symbol instance details in text region!");
            return r;
        }
    } else if (p.ucRefine) {
        return cJB2_Error_Internal;
    }
    // Without refinement the reader draws the symbol at its own size, so a different instance size
    // has no way into the stream.
    if (!p.ucRefine) {
        if (p.ulWidth != p.pSymbol->ulWidth || p.ulHeight != p.pSymbol->ulHeight) {
            JB2_ERR(pMessage, "Unable to encode symbol instance details in text region!");
            return cJB2_Error_Internal;
        }
    } else {
        // Differences of the refined size from the symbol's size; both may be negative.
        JB2_Long const rdw = static_cast<JB2_Long>(p.ulWidth) - static_cast<JB2_Long>(p.pSymbol->ulWidth);
        JB2_Long const rdh = static_cast<JB2_Long>(p.ulHeight) - static_cast<JB2_Long>(p.pSymbol->ulHeight);
        // floor(RDW / 2) by arithmetic shift
        JB2_Long const rdx = p.lDx - (rdw >> 1), rdy = p.lDy - (rdh >> 1);
        static const char* const kText[4] = {"Unable to encode delta width for symbol in text region!",
                                             "Unable to encode delta height for symbol in text region!",
                                             "Unable to encode x offset for symbol in text region!",
                                             "Unable to encode y offset for symbol in text region!"};
        // The order width, height, x, y is part of the format; kText and values are indexed in
        // step with it.
        JB2_ULong const bases[4] = {JB2_IARDW, JB2_IARDH, JB2_IARDX, JB2_IARDY};
        JB2_Long const values[4] = {rdw, rdh, rdx, rdy};
        for (int k = 0; k < 4; ++k)
            if ((r = _JB2_Int(mq, bases[k], values[k])) != 0) {
                _JB2_Report2(pMessage, cJB2_Message_Error, kText[k],
                             "Unable to encode symbol instance details in text region!");
                return r;
            }
        // Refinement codes the new rows against the symbol's bitmap, so both must exist by now.
        if (!p.pSymbol->ulBitmapValid || !p.pucRows)
            return cJB2_Error_Internal;
        // re is tested below even when the constructor fails, so that call must leave it set, null
        // included.
        JB2_Context_Ref_Encoder* re;
        r = JB2_Context_Ref_Encoder_New_Using_Existing_MQ(&re, pMemory, p.ulWidth, p.ulHeight, t.ucRTemplate,
                                                          p.pSymbol->ulWidth, p.pSymbol->ulHeight,
                                                          p.pSymbol->ulByteWidth, p.lDx, p.lDy, p.pSymbol->pucBitmap,
                                                          mq, pMessage);
        // Rows go in from top to bottom. They use the same MQ coder as the integers, so the bitmap
        // follows straight after its offsets in the stream.
        for (JB2_ULong y = 0; !r && y < p.ulHeight; ++y)
            r = JB2_Context_Ref_Encoder_Add_Line(re, p.pucRows + y * p.ulByteWidth);
        if (re) {
            // Deleting the line encoder can fail too. Its error counts only if no earlier one is
            // pending, so that the first cause is reported.
            JB2_Error const d = JB2_Context_Ref_Encoder_Delete(&re, pMemory);
            if (!r)
                r = d;
        }
        if (r) {
            _JB2_Report2(pMessage, cJB2_Message_Error,
                         "Failure encoding refined symbol instance in text region encoder object!",
                         "Unable to encode refined symbol instance in text region!");
            return r;
        }
    }
    // CURS after the instance
    if (pre)
        t.lCurS = s;
    else
        t.lCurS = s + static_cast<JB2_Long>(t.ucTransposed ? p.ulHeight : p.ulWidth) - 1;
    return cJB2_Error_OK;
}

// ---- Symbol dictionary encoder ------------------------------------------------------------------

struct JB2_Encoder_Symbol_Dict {
    // A counted reference, taken in New and given back in Delete. The coder's output callback also
    // gets this dictionary.
    JB2_Symbol_Dict* pDict;
    uint8_t ucHuff;
    JB2_MQ_Encoder* pMQEncoder;
    // Huffman dictionaries are refused in New, so this and the tables stay null in the code here;
    // Delete still releases them if they are set.
    JB2_Huffman_Encoder* pHuffmanEncoder;
    JB2_Huffman_Table *pTableDH, *pTableDW, *pTableBMSize, *pTableAggInst;
};

// Builds an encoder whose MQ output is delivered to pDict through a store callback. On failure
// *ppEncoder is null and no reference to pDict is kept. The caller then runs Encode and finally
// Delete, and needs to check both results.
JB2_Error JB2_Encoder_Symbol_Dict_New(JB2_Encoder_Symbol_Dict** ppEncoder, JB2_Memory* pMemory, JB2_Symbol_Dict* pDict,
                                      JB2_Message* pMessage)
{
    if (!ppEncoder)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    if (!pDict)
        return cJB2_Error_Internal;
    if (pDict->ucHuff) {
        // the Huffman coding of dictionaries writes no bitmaps: refused rather than written
        JB2_ERR(pMessage, "Huffman coding of symbol dictionaries is not supported when encoding!");
        return cJB2_Error_Unsupported;
    }
    // The Huffman fields are not assigned below but are tested for null in Delete, which relies on
    // this block coming back zeroed.
    auto* e = static_cast<JB2_Encoder_Symbol_Dict*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Encoder_Symbol_Dict)));
    if (!e) {
        JB2_ERR(pMessage, "Unable to allocate symbol dictionary encoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Write_Data* w;
    JB2_Error r = JB2_Write_Data_New(&w, pMemory, JB2_Symbol_Dict_Store_Data_Callback, pDict, pMessage);
    if (!r) {
        r = JB2_MQ_Encoder_New(&e->pMQEncoder, pMemory, JB2_MQ_CONTEXTS, 0, w, pMessage);
        // w is needed only to construct the coder. It is deleted whether or not that succeeded,
        // and the encoder keeps no pointer to it.
        JB2_Write_Data_Delete(&w, pMemory);
    }
    if (r) {
        JB2_Memory_Free(pMemory, &e);
        return r;
    }
    // The reference is taken after the last step that can fail, so the error paths above have
    // nothing to give back.
    JB2_Symbol_Dict_Add_Ref(pDict);
    e->pDict = pDict;
    *ppEncoder = e;
    return cJB2_Error_OK;
}

JB2_Error JB2_Encoder_Symbol_Dict_Delete(JB2_Encoder_Symbol_Dict** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_Encoder_Symbol_Dict* e = *ppEncoder;
    JB2_Error r = cJB2_Error_OK;
    // The coder goes before the dictionary, because its output callback was set up with that
    // dictionary as target. A failure here is returned, but the rest is still released.
    if (e->pMQEncoder)
        r = JB2_MQ_Encoder_Delete(&e->pMQEncoder, pMemory);
    if (e->pHuffmanEncoder) {
        JB2_Error const h = JB2_Huffman_Encoder_Delete(&e->pHuffmanEncoder, pMemory);
        if (!r)
            r = h;
    }
    for (JB2_Huffman_Table** t : {&e->pTableDH, &e->pTableDW, &e->pTableBMSize, &e->pTableAggInst})
        if (*t)
            JB2_Huffman_Table_Delete(t, pMemory);
    if (e->pDict)
        JB2_Symbol_Dict_Delete(&e->pDict, pMemory);
    JB2_Memory_Free(pMemory, ppEncoder);
    return r;
}

// Codes the content of one symbol after its height class and width are written. The dictionary's
// ucRefAgg picks the method for all its symbols: off means a plain bitmap, on means each symbol is
// built from one reference or from several.
static JB2_Error _JB2_Encoder_Symbol_Dict_Bitmap(JB2_Encoder_Symbol_Dict* e, JB2_Symbol* s, JB2_Memory* pMemory,
                                                 JB2_Message* pMessage)
{
    JB2_Symbol_Dict* d = e->pDict;
    JB2_MQ_Encoder* mq = e->pMQEncoder;
    JB2_Error r;
    if (!d->ucRefAgg) {
        if (!s->ulBitmapValid)
            return cJB2_Error_Internal;
        JB2_Context_Encoder* ce;
        r = JB2_Context_Encoder_New_Using_Existing_MQ(&ce, pMemory, s->ulWidth, s->ulHeight, d->ucTemplate, mq, pMessage);
        for (JB2_ULong y = 0; !r && y < s->ulHeight; ++y)
            r = JB2_Context_Encoder_Add_Line(ce, s->pucBitmap + y * s->ulByteWidth);
        if (ce) {
            JB2_Error const del = JB2_Context_Encoder_Delete(&ce, pMemory);
            if (!r)
                r = del;
        }
        return r;
    }
    // A single reference is coded in short form: count 1, ID, offsets and the refinement bitmap,
    // with no text region around it. No size differences are needed, because the symbol's size is
    // already known from its height class and width.
    if (s->ulRefAggNum == 1) {
        signed char dx = 0, dy = 0;
        JB2_Symbol* ref = JB2_Symbol_Get_Refine_Symbol(s, &dx, &dy);
        if (!ref || !ref->ulBitmapValid || !s->ulBitmapValid)
            return cJB2_Error_Internal;
        // The chain stops at the first failure with its code in r. The referenced symbol must
        // already have its ulEncIndex, which is the number the reader knows it by.
        if ((r = _JB2_Int(mq, JB2_IAAI, 1)) != 0 ||
            (r = _JB2_ID(mq, ref->ulEncIndex, JB2_Symbol_Dict_Get_Length_Symbol_Codes(d))) != 0 ||
            (r = _JB2_Int(mq, JB2_IARDX, dx)) != 0 || (r = _JB2_Int(mq, JB2_IARDY, dy)) != 0)
            return r;
        JB2_Context_Ref_Encoder* re;
        r = JB2_Context_Ref_Encoder_New_Using_Existing_MQ(&re, pMemory, s->ulWidth, s->ulHeight, d->ucRTemplate,
                                                          ref->ulWidth, ref->ulHeight, ref->ulByteWidth, dx, dy,
                                                          ref->pucBitmap, mq, pMessage);
        for (JB2_ULong y = 0; !r && y < s->ulHeight; ++y)
            r = JB2_Context_Ref_Encoder_Add_Line(re, s->pucBitmap + y * s->ulByteWidth);
        if (re) {
            JB2_Error const del = JB2_Context_Ref_Encoder_Delete(&re, pMemory);
            if (!r)
                r = del;
        }
        return r;
    }
    // Two or more parts are coded as a small text region. The count goes first, since the region
    // itself does not carry it.
    if (s->ulRefAggNum >= 2) {
        if ((r = _JB2_Int(mq, JB2_IAAI, static_cast<JB2_Long>(s->ulRefAggNum))) != 0)
            return r;
        return JB2_Encoder_Text_Region_Encode_Aggregation(d, s, pMemory, mq, nullptr, 0, pMessage);
    }
    // A symbol without references cannot be written in a dictionary that uses refinement or
    // aggregation.
    return cJB2_Error_Internal;
}

// Writes the new symbols grouped into height classes, then the export flags. The symbols are coded
// in array order and not sorted here, so equal heights should be neighbours: every change of
// height opens a new class. Heights 10, 10, 12 give two classes with height deltas 10 and 2.
JB2_Error JB2_Encoder_Symbol_Dict_Encode(JB2_Encoder_Symbol_Dict* e, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!e || !e->pDict || !e->pMQEncoder)
        return cJB2_Error_Internal;
    JB2_Symbol_Dict* d = e->pDict;
    JB2_MQ_Encoder* mq = e->pMQEncoder;
    // A dictionary without new symbols skips the classes but still writes its export flags.
    JB2_ULong const n = d->pNewSymbols ? d->pNewSymbols->ulNumberOfSymbols : 0;
    JB2_Long hcHeight = 0;
    JB2_ULong i = 0;
    JB2_Error r;
    while (i < n) {
        JB2_Symbol* first = d->pNewSymbols->ppSymbols[i];
        if (first->ulHeight == 0) {
            JB2_ERR(pMessage, "Invalid height of 0 for dictionary symbol!");
            return cJB2_Error_Invalid_Data;
        }
        JB2_Long const h = static_cast<JB2_Long>(first->ulHeight);
        if ((r = _JB2_Int(mq, JB2_IADH, h - hcHeight)) != 0) {
            JB2_ERR(pMessage, "Unable to encode height class delta height for dictionary symbol!");
            return r;
        }
        hcHeight = h;
        // Width deltas start again from 0 in each class. Widths 5 and 8 code as 5 and 3.
        JB2_Long symWidth = 0;
        // The class runs on while the height stays equal. Its first symbol always matches itself,
        // so the outer loop moves on with each pass.
        for (; i < n && d->pNewSymbols->ppSymbols[i]->ulHeight == first->ulHeight; ++i) {
            JB2_Symbol* s = d->pNewSymbols->ppSymbols[i];
            if (s->ulWidth == 0) {
                JB2_ERR(pMessage, "Invalid width of 0 for dictionary symbol!");
                return cJB2_Error_Invalid_Data;
            }
            if ((r = _JB2_Int(mq, JB2_IADW, static_cast<JB2_Long>(s->ulWidth) - symWidth)) != 0) {
                JB2_ERR(pMessage, "Unable to encode delta width for dictionary symbol!");
                return r;
            }
            symWidth = static_cast<JB2_Long>(s->ulWidth);
            if ((r = _JB2_Encoder_Symbol_Dict_Bitmap(e, s, pMemory, pMessage)) != 0)
                return r;
        }
        // The reader is not told how many symbols a class has; this mark in place of a width delta
        // ends it.
        if ((r = _JB2_OOB(mq, JB2_IADW)) != 0) {
            JB2_ERR(pMessage, "Unable to encode height class OOB for dictionary symbol!");
            return r;
        }
    }
    // Export flags: runs of not exported and exported available symbols, the first not exported.
    JB2_ULong const avail = JB2_Symbol_Dict_Get_Number_Of_Available_Symbols(d);
    // A count of exported symbols needs the map that names them. Without exports the map may be
    // null.
    if (d->ulExported && !d->pulExportedMap)
        return cJB2_Error_Internal;
    // k is the next entry of the export map and pos the number of symbols covered so far. With 6
    // available symbols and map 2, 3, 5 the runs are 2, 2, 1, 1. The map has to be strictly
    // ascending, since pos only moves forward to meet the next entry.
    JB2_ULong k = 0, pos = 0;
    bool exported = false;
    do {
        JB2_ULong run = 0;
        if (exported) {
            while (k < d->ulExported && d->pulExportedMap[k] == pos + run) {
                ++k;
                ++run;
            }
        } else {
            // Once the map is used up, the last run reaches to the end of the available symbols.
            JB2_ULong const next = k < d->ulExported ? d->pulExportedMap[k] : avail;
            run = next > pos ? next - pos : 0;
        }
        // Runs of 0 are written too. The reader flips the flag after each run, so if symbol 0 is
        // exported the list must open with an empty run.
        if ((r = _JB2_Int(mq, JB2_IAEX, static_cast<JB2_Long>(run))) != 0) {
            JB2_ERR(pMessage, "Unable to encode exported symbol bits for dictionary symbol!");
            return r;
        }
        pos += run;
        exported = !exported;
    } while (pos < avail);
    return cJB2_Error_OK;
}

// ---- Aggregate symbols ---------------------------------------------------------------------------

JB2_Error JB2_Encoder_Text_Region_Encode_Aggregation(JB2_Symbol_Dict* d, JB2_Symbol* pSymbol, JB2_Memory* pMemory,
                                                     JB2_MQ_Encoder* pMQ, JB2_Huffman_Encoder* pHuffman,
                                                     JB2_ULong ulHuff, JB2_Message* pMessage)
{
    (void)pHuffman;
    // One reference has its own short form in the dictionary encoder, so this path requires at
    // least two.
    if (!d || !pSymbol || pSymbol->ulRefAggNum < 2)
        return cJB2_Error_Internal;
    if (ulHuff || !pMQ) {
        JB2_ERR(pMessage, "Huffman coding of aggregate symbols is not supported when encoding!");
        return cJB2_Error_Unsupported;
    }
    // An aggregate uses fixed region settings: strips of height 1, top-left corner, not transposed
    // and no S offset. Fields not set here start at 0.
    TextState t{};
    t.mq = pMQ;
    // Refinement is allowed, so each part carries a flag. The parts below leave Placed::ucRefine
    // at 0, so the flag is written as 0 and the symbols are used unchanged.
    t.ucRefine = 1;
    t.ucRefCorner = 1;
    t.ucRTemplate = d->ucRTemplate;
    t.ulStrips = 1;
    t.lMask = -1;
    t.ulSymCodeLen = JB2_Symbol_Dict_Get_Length_Symbol_Codes(d);
    JB2_Error r = _JB2_Int(pMQ, JB2_IADT, 0);
    for (JB2_ULong i = 0; !r && i < pSymbol->ulRefAggNum; ++i) {
        signed char x = 0, y = 0;
        // Position of the part inside the aggregate. The signed char type limits it to -128 to
        // 127.
        JB2_Symbol* s = JB2_Symbol_Get_Aggregated_Symbol(pSymbol, i, &x, &y);
        if (!s)
            return cJB2_Error_Internal;
        bool first = false;
        if (i == 0) {
            r = _JB2_Int(pMQ, JB2_IADT, 0);
            t.lStripT = y;
            first = true;
        } else if (y != t.lStripT) {
            // Parts with the same y share a strip. When y changes, the open strip is ended and the
            // new one is given as a difference: from y 2 to y 5 it codes the mark and then 3.
            r = _JB2_OOB(pMQ, JB2_IADS);
            if (!r)
                r = _JB2_Int(pMQ, JB2_IADT, y - t.lStripT);
            t.lStripT = y;
            first = true;
        }
        if (r) {
            JB2_ERR(pMessage, "Unable to encode strip delta T value of text region!");
            return r;
        }
        Placed p{};
        p.pSymbol = s;
        p.ulID = s->ulEncIndex;
        p.lS = x;
        p.lT = y;
        p.ulWidth = s->ulWidth;
        p.ulHeight = s->ulHeight;
        p.ulByteWidth = s->ulByteWidth;
        p.pucRows = s->pucBitmap;
        // An error ends the loop through its condition and is returned below; the callee has
        // already reported it.
        r = _JB2_Encoder_Text_Region_Encode_Symbol(t, p, first, pMemory, pMessage);
    }
    // Ends the last strip. It is skipped after an error, when the stream is abandoned anyway.
    if (!r && (r = _JB2_OOB(pMQ, JB2_IADS)) != 0)
        JB2_ERR(pMessage, "Unable to encode OOB at end of strip in text region!");
    return r;
}

// ---- Text region encoder ---------------------------------------------------------------------------

struct JB2_Encoder_Text_Region {
    JB2_Segment* pSegment;
    JB2_MQ_Encoder* pMQEncoder;
    JB2_Huffman_Encoder* pHuffmanEncoder;
    JB2_ULong ulFlags;
    uint8_t ucHuff, ucRefine, ucTransposed, ucRefCorner, ucRTemplate;
    JB2_ULong ulHeight, ulWidth, ulRowBytes;
    JB2_Huffman_Table* apTables[8];
    // ulInstance is the index of the next array entry to look at. ulMerged counts entries passed
    // over because an aggregate covers them, and lowers the instance count written at the end.
    JB2_ULong ulInstance, ulNumberOfInstances, ulMerged;
    // Scratch bitmap for refined aggregates, reused from one to the next and owned by the encoder.
    unsigned char* pucAggregateRows;
    JB2_ULong ulAggregateRowsSize;
};

JB2_Error JB2_Encoder_Text_Region_New(JB2_Encoder_Text_Region** ppEncoder, JB2_Memory* pMemory, JB2_Segment* pSegment,
                                      JB2_Message* pMessage)
{
    if (!ppEncoder)
        return cJB2_Error_Internal;
    *ppEncoder = nullptr;
    if (!pSegment || !JB2_Segment_Type_Is_Text_Region(pSegment->ucType))
        return cJB2_Error_Internal;
    JB2_ULong flags = 0, width = 0, height = 0;
    JB2_Error r = JB2_Segment_Text_Region_Get_Flags(pSegment, &flags);
    if (r) {
        JB2_ERR(pMessage, "Unable to get text region flags for encoder object!");
        return r;
    }
    if ((r = JB2_Segment_Region_Get_Width(pSegment, &width)) != 0) {
        JB2_ERR(pMessage, "Unable to get text region width for encoder object!");
        return r;
    }
    if (!width) {
        JB2_ERR(pMessage, "Invalid text region width of 0 for encoder object!");
        return cJB2_Error_Invalid_Data;
    }
    if ((r = JB2_Segment_Region_Get_Height(pSegment, &height)) != 0) {
        JB2_ERR(pMessage, "Unable to get text region height for encoder object!");
        return r;
    }
    if (!height) {
        JB2_ERR(pMessage, "Invalid text region height of 0 for encoder object!");
        return cJB2_Error_Invalid_Data;
    }
    if (flags & 1) {
        // the Huffman coding of text regions writes no symbol IDs: refused rather than written
        JB2_ERR(pMessage, "Huffman coding of text regions is not supported when encoding!");
        return cJB2_Error_Unsupported;
    }
    // Delete tests fields that are not assigned below, such as the tables and the scratch rows, so
    // the block must come back zeroed.
    auto* e = static_cast<JB2_Encoder_Text_Region*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Encoder_Text_Region)));
    if (!e) {
        JB2_ERR(pMessage, "Unable to allocate text region encoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Write_Data* w;
    r = JB2_Write_Data_New(&w, pMemory, JB2_Segment_Text_Region_Store_Data_Callback, pSegment, pMessage);
    if (!r) {
        r = JB2_MQ_Encoder_New(&e->pMQEncoder, pMemory, JB2_MQ_CONTEXTS, 0, w, pMessage);
        JB2_Write_Data_Delete(&w, pMemory);
    }
    if (r) {
        JB2_Memory_Free(pMemory, &e);
        return r;
    }
    // Taken last, so that no failure above has to give the reference back.
    JB2_Segment_Add_Ref(pSegment);
    e->pSegment = pSegment;
    e->ulFlags = flags;
    e->ucHuff = flags & 1;
    // The flag word packs refinement in bit 1, the reference corner in bits 4 and 5, transposition
    // in bit 6 and the refinement template in bit 15. For example 0x8012 means refined, corner 1,
    // not transposed, template 1.
    e->ucRefine = (flags >> 1) & 1;
    e->ucRefCorner = (flags >> 4) & 3;
    e->ucTransposed = (flags >> 6) & 1;
    e->ucRTemplate = (flags >> 15) & 1;
    e->ulWidth = width;
    e->ulHeight = height;
    e->ulRowBytes = _JB2_Row_Bytes(width);
    *ppEncoder = e;
    return cJB2_Error_OK;
}

JB2_Error JB2_Encoder_Text_Region_Delete(JB2_Encoder_Text_Region** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_Encoder_Text_Region* e = *ppEncoder;
    JB2_Error r = cJB2_Error_OK;
    // The coder's callback was set up with the segment, so the coder is deleted while the segment
    // is still held.
    if (e->pMQEncoder)
        r = JB2_MQ_Encoder_Delete(&e->pMQEncoder, pMemory);
    if (e->pHuffmanEncoder) {
        JB2_Error const h = JB2_Huffman_Encoder_Delete(&e->pHuffmanEncoder, pMemory);
        if (!r)
            r = h;
    }
    for (auto& t : e->apTables)
        if (t)
            JB2_Huffman_Table_Delete(&t, pMemory);
    if (e->pucAggregateRows)
        JB2_Memory_Free(pMemory, &e->pucAggregateRows);
    if (e->pSegment)
        JB2_Segment_Delete(&e->pSegment);
    JB2_Memory_Free(pMemory, ppEncoder);
    return r;
}

// Loads the next instance to code, from index i on; merged partners are passed over. False
// when none is left.
static JB2_Error _JB2_Encoder_Text_Region_Encode_Get_Next_Symbol(JB2_Encoder_Text_Region* e,
                                                                 JB2_Symbol_Instance_Array* a, JB2_Memory* pMemory,
                                                                 Placed* p, bool* pbFound, JB2_Message* pMessage)
{
    *pbFound = false;
    while (e->ulInstance < a->ulNumberOfInstances) {
        // The cursor moves on before any check, so an entry is looked at once per run, also when
        // it is skipped.
        JB2_ULong const i = e->ulInstance++;
        JB2_ULong const link = JB2_Symbol_Instance_Array_Get_Aggregated(a, i);
        JB2_Symbol_Instance const& in = a->pInstances[i];
        // An entry linked to itself closes a chain and is coded with the chain's head. Entry 0 is
        // excluded, because a link of 0 also means "not linked" and there the two look the same.
        if (link == i && i != 0 && a->pulAggregated) {
            ++e->ulMerged; // drawn as part of its partner's aggregate
            continue;
        }
        // The symbol must have been given its index before the region is coded; the limit is the
        // one _JB2_ID enforces.
        if (!in.pSymbol || in.pSymbol->ulEncIndex >= 0xFFFFFFFFull) {
            JB2_ERR(pMessage, "Unable to access symbol instance object of text region!");
            return cJB2_Error_Internal;
        }
        *p = Placed{};
        p->pSymbol = in.pSymbol;
        p->ulID = in.pSymbol->ulEncIndex;
        auto const* c = static_cast<const JB2_Component*>(in.pComponent);
        if (link == 0) {
            p->lS = in.lS;
            p->lT = in.lT;
            p->ucRefine = in.ucRefine;
            p->lDx = in.cXOffset;
            p->lDy = in.cYOffset;
            p->ulWidth = JB2_Symbol_Instance_Get_Width(&in);
            p->ulHeight = JB2_Symbol_Instance_Get_Height(&in);
            p->ulByteWidth = JB2_Symbol_Instance_Get_Byte_Width(&in);
            // A refined instance is coded from the shape found on the page, with the symbol as
            // reference. If it has no component the rows stay null and
            // _JB2_Encoder_Text_Region_Encode_Symbol refuses it.
            p->pucRows = in.ucRefine ? (c ? c->pucBitmap : nullptr) : in.pSymbol->pucBitmap;
            *pbFound = true;
            return cJB2_Error_OK;
        }
        // The head of an aggregate: the members follow the links up to one that links to itself.
        JB2_ULong left = 0, top = 0, right = 0, bottom = 0;
        const JB2_Component* leftmost = nullptr;
        const JB2_Component* topmost = nullptr;
        bool refined = false;
        // guard limits the walk to as many members as there are instances, so links that form a
        // circle end in an error instead of an endless loop.
        JB2_ULong m = i, guard = 0;
        for (;;) {
            JB2_Symbol_Instance const& mi = a->pInstances[m];
            auto const* mc = static_cast<const JB2_Component*>(mi.pComponent);
            if (!mc || ++guard > a->ulNumberOfInstances)
                return cJB2_Error_Internal;
            // Left and top edges are tracked apart, since the leftmost and the topmost member may
            // be different components. On a tie the earlier member stays.
            if (!leftmost || mc->ulLeft < left) {
                left = mc->ulLeft;
                leftmost = mc;
            }
            if (!topmost || mc->ulTop < top) {
                top = mc->ulTop;
                topmost = mc;
            }
            if (mc->ulRight > right)
                right = mc->ulRight;
            if (mc->ulBottom > bottom)
                bottom = mc->ulBottom;
            refined = refined || mi.ucRefine;
            JB2_ULong const next = JB2_Symbol_Instance_Array_Get_Aggregated(a, m);
            if (next == m || next >= a->ulNumberOfInstances)
                break;
            m = next;
        }
        // One refined member is enough to have the whole aggregate coded as refined.
        p->ucRefine = refined;
        if (refined) {
            // the union of the member components, coded as a refinement of the aggregate
            p->lS = static_cast<JB2_Long>(left);
            p->lT = static_cast<JB2_Long>(top);
            // right and bottom are the last covered column and row, hence the + 1: left 10 and
            // right 19 give a width of 10.
            p->ulWidth = right - left + 1;
            p->ulHeight = bottom - top + 1;
            // Whole bytes for the width plus two spare bytes per row, so a width of 10 takes 2 + 2
            // = 4 bytes.
            p->ulByteWidth = ((p->ulWidth + 7) >> 3) + 2;
            p->lDx = leftmost->cXShift;
            p->lDy = topmost->cYShift;
        } else {
            // placed so that its first part lands where the head instance lies
            signed char fx = 0, fy = 0;
            // Only the offsets of the first part are wanted. With the head at S 40 and that part
            // at x 3, the aggregate starts at 37.
            JB2_Symbol_Get_Aggregated_Symbol(in.pSymbol, 0, &fx, &fy);
            p->lS = in.lS - fx;
            p->lT = in.lT - fy;
            p->ulWidth = in.pSymbol->ulWidth;
            p->ulHeight = in.pSymbol->ulHeight;
            p->ulByteWidth = in.pSymbol->ulByteWidth;
            p->pucRows = in.pSymbol->pucBitmap;
        }
        if (refined) {
            JB2_ULong size;
            // The aggregate's own bitmap serves as the reference for refinement, so it must exist
            // before the instance is coded. The multiplication is checked, because size governs
            // both the allocation and the clearing.
            if (JB2_Symbol_Aggregation_Create_Bitmap(in.pSymbol, pMemory) ||
                !_JB2_Mul(p->ulByteWidth, p->ulHeight, &size)) {
                JB2_ERR(pMessage, "Unable to create aggregation bitmaps");
                return cJB2_Error_Internal;
            }
            if (size > e->ulAggregateRowsSize) {
                if (e->pucAggregateRows)
                    JB2_Memory_Free(pMemory, &e->pucAggregateRows);
                // The size is reset before allocating, so a failure leaves a null pointer with
                // size 0 and Delete finds a consistent state.
                e->ulAggregateRowsSize = 0;
                e->pucAggregateRows = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, size));
                if (!e->pucAggregateRows) {
                    JB2_ERR(pMessage, "Unable to create aggregation bitmaps");
                    return cJB2_Error_Out_Of_Memory;
                }
                e->ulAggregateRowsSize = size;
            }
            // The buffer may hold the previous aggregate, and the loop below only sets bits, so it
            // has to be cleared each time.
            std::memset(e->pucAggregateRows, 0, size);
            // Walks the same chain again and ORs each component into the union, so overlapping
            // pixels merge.
            for (JB2_ULong k = i, g = 0;; ++g) {
                auto const* mc = static_cast<const JB2_Component*>(a->pInstances[k].pComponent);
                for (JB2_ULong y = 0; y < mc->ulHeight; ++y)
                    for (JB2_ULong x = 0; x < mc->ulWidth; ++x)
                        if ((mc->pucBitmap[y * mc->ulByteWidth + (x >> 3)] >> (7 - (x & 7))) & 1) {
                            // Moves the pixel from component to union coordinates. Bits run from
                            // the high end of a byte: with the component at 13, left at 10 and x
                            // 2, px is 5 and the mask 0x04.
                            JB2_ULong const px = mc->ulLeft - left + x, py = mc->ulTop - top + y;
                            e->pucAggregateRows[py * p->ulByteWidth + (px >> 3)] |=
                                static_cast<unsigned char>(0x80 >> (px & 7));
                        }
                JB2_ULong const next = JB2_Symbol_Instance_Array_Get_Aggregated(a, k);
                if (next == k || next >= a->ulNumberOfInstances || g > a->ulNumberOfInstances)
                    break;
                k = next;
            }
            // These rows are overwritten when the next refined aggregate is loaded, so the caller
            // must code this instance before asking for another.
            p->pucRows = e->pucAggregateRows;
        }
        *pbFound = true;
        return cJB2_Error_OK;
    }
    return cJB2_Error_OK;
}

// Loads one instance ahead and groups consecutive ones by strip: while the loaded instance lies in
// the current strip it is coded, otherwise the strip is closed and a new one opened. The array is
// not sorted here, so it should already be ordered by strip, and by S within a strip.
JB2_Error JB2_Encoder_Text_Region_Encode(JB2_Encoder_Text_Region* e, JB2_Memory* pMemory,
                                        JB2_Symbol_Instance_Array* pInstances, JB2_Message* pMessage)
{
    if (!e || !pInstances || !e->pMQEncoder)
        return cJB2_Error_Internal;
    JB2_Segment* s = e->pSegment;
    JB2_MQ_Encoder* mq = e->pMQEncoder;
    TextState t{};
    t.mq = mq;
    t.ucRefine = e->ucRefine;
    t.ucTransposed = e->ucTransposed;
    t.ucRefCorner = e->ucRefCorner;
    t.ucRTemplate = e->ucRTemplate;
    JB2_Error r = JB2_Segment_Text_Region_Get_Strip_Size(s, &t.ulStrips);
    if (r || t.ulStrips == 0) {
        JB2_ERR(pMessage, "Unable to access strip size field of text region!");
        return r ? r : cJB2_Error_Internal;
    }
    // An empty region consists of the initial strip value alone.
    if (pInstances->ulNumberOfInstances == 0)
        return _JB2_Int(mq, JB2_IADT, 0);
    if ((r = JB2_Segment_Text_Region_Get_Length_Symbol_Codes(s, &t.ulSymCodeLen)) != 0) {
        JB2_ERR(pMessage, "Unable to get length of symbol codes for text region!");
        return r;
    }
    if (t.ulSymCodeLen > 20)
        JB2_ERR(pMessage, "Maximum number of symbols exceeded for text region (implementation limit)!");
    if ((r = JB2_Segment_Text_Region_Get_Offset_S(s, &t.lDSOffset)) != 0) {
        JB2_ERR(pMessage, "Unable to access offset S field of text region!");
        return r;
    }
    // For a strip size that is a power of two this mask rounds T down to a multiple of it, also
    // below zero: with strips of 4, T 14 gives 12 and T -3 gives -4.
    t.lMask = -static_cast<JB2_Long>(t.ulStrips);
    JB2_Long const strips = static_cast<JB2_Long>(t.ulStrips);
    // The cursor and the merge count are reset here, before the first instance is loaded.
    e->ulInstance = 0;
    e->ulNumberOfInstances = pInstances->ulNumberOfInstances;
    e->ulMerged = 0;
    Placed p{};
    bool found = false;
    if ((r = _JB2_Encoder_Text_Region_Encode_Get_Next_Symbol(e, pInstances, pMemory, &p, &found, pMessage)) != 0) {
        JB2_ERR(pMessage, "Unable to get first instance details!");
        return r;
    }
    // The region starts at the strip of the first instance, so the first delta in the loop below
    // comes out as 0.
    t.lStripT = found ? (p.lT & t.lMask) : 0;
    t.lFirstS = 0;
    // The format stores the starting strip negated and in units of the strip size. For a start of
    // 12 and strips of 4 this writes -3. The division is exact, because lStripT is a multiple of
    // the strip size.
    if ((r = _JB2_Int(mq, JB2_IADT, -t.lStripT / strips)) != 0) {
        JB2_ERR(pMessage, "Unable to encode strip delta T value of text region!");
        return r;
    }
    while (found) {
        // Strip deltas are also in units of the strip size: from T 14 to T 21 with strips of 4 the
        // starts are 12 and 20, which codes 2.
        JB2_Long const stripT = p.lT & t.lMask;
        if ((r = _JB2_Int(mq, JB2_IADT, (stripT - t.lStripT) / strips)) != 0) {
            JB2_ERR(pMessage, "Unable to encode strip delta T value of text region!");
            return r;
        }
        t.lStripT = stripT;
        bool first = true;
        while (found && (p.lT & t.lMask) == t.lStripT) {
            if (!p.ulWidth || !p.ulHeight) {
                JB2_ERR(pMessage, "Failure pre-updating the current S variable in text region!");
                return cJB2_Error_Internal;
            }
            if ((r = _JB2_Encoder_Text_Region_Encode_Symbol(t, p, first, pMemory, pMessage)) != 0)
                return r;
            first = false;
            // Replaces p, so it may run only after the instance in p is coded. The inner loop's
            // condition then decides whether the strip goes on.
            if ((r = _JB2_Encoder_Text_Region_Encode_Get_Next_Symbol(e, pInstances, pMemory, &p, &found, pMessage)) != 0)
                return r;
        }
        // Strips carry no instance count; this mark in place of an S delta ends each one, the last
        // included.
        if ((r = _JB2_OOB(mq, JB2_IADS)) != 0) {
            JB2_ERR(pMessage, "Unable to encode OOB at end of strip in text region!");
            return r;
        }
    }
    // Set after coding, when the number of merged entries is known. Ten instances with two merged
    // into aggregates are announced as eight.
    if ((r = JB2_Segment_Text_Region_Set_Number_Of_Instances(s, pInstances->ulNumberOfInstances - e->ulMerged)) != 0) {
        JB2_ERR(pMessage, "Unable to set \"Number of Instances\" field of text region!");
        return r;
    }
    return cJB2_Error_OK;
}
