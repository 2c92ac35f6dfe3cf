// Symbol dictionary decoding: height classes of new symbols (generic, refined, aggregate or
// collective bitmaps) and the export flags.
#include "jb2_internal.h"

#include <cstring>

// Decodes the new symbols of a JBIG2 symbol dictionary and the map saying which symbols it
// exports, all written into the JB2_Symbol_Dict itself. Run builds a decoder, decodes once and
// deletes it. Decode walks height classes, reading deltas through one value reader that hides
// whether the data is Huffman or arithmetic coded. Bitmaps then come from generic, refinement or
// aggregate decoding symbol by symbol, or, for Huffman data without refinement, from one
// collective bitmap cut up when the class ends. All steps share the decoder's bit position, so
// values must be read in exactly the coded order.
struct JB2_Decoder_Symbol_Dict {
    JB2_Symbol_Dict* pSymbolDict;
    unsigned char* pucData;
    JB2_ULong ulDataSize;
    uint8_t ucHuff;
    // Set for arithmetic data and also for Huffman data with refinement, where only the refinement
    // bitmaps are arithmetic coded. It stays null for plain Huffman dictionaries.
    JB2_MQ_Decoder* pMQDecoder;
    JB2_Huffman_Decoder* pHuffmanDecoder;
    // Used for Huffman data only. pTableRefSize has two jobs: sizes of refinement data, and the
    // export runs at the end of the dictionary.
    JB2_Huffman_Table *pTableDH, *pTableDW, *pTableBMSIZE, *pTableAGGINST, *pTableRefDelta, *pTableRefSize;
};

// One height class drawn as a single wide bitmap, with its symbols side by side from left to
// right. It keeps its own copy of the coded bytes and a scratch row that is shifted as symbols are
// cut off it.
struct JB2_Decoder_Collective_Bitmap {
    uint8_t ucCompressed;
    JB2_MMR_Decoder* pMMRDecoder;
    unsigned char* pucData;
    unsigned char* pucLine;
    // The range is half open: ulEndSymbol is one past the last symbol of the class. Both count new
    // symbols only, not the input symbols.
    JB2_ULong ulFirstSymbol, ulEndSymbol;
    JB2_ULong ulWidth, ulHeight, ulRowBytes;
};

// Null members are skipped, so New can call this on a decoder that is only partly built.
JB2_Error JB2_Decoder_Symbol_Dict_Delete(JB2_Decoder_Symbol_Dict** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    JB2_Decoder_Symbol_Dict* d = *ppDecoder;
    JB2_Huffman_Table** tables[6] = {&d->pTableDH, &d->pTableDW, &d->pTableBMSIZE, &d->pTableAGGINST, &d->pTableRefDelta,
                                     &d->pTableRefSize};
    for (auto* t : tables)
        if (*t)
            JB2_Huffman_Table_Delete(t, pMemory);
    // The coders were set up over pucData, so they go before that buffer is freed.
    if (d->pMQDecoder)
        JB2_MQ_Decoder_Delete(&d->pMQDecoder, pMemory);
    if (d->pHuffmanDecoder)
        JB2_Huffman_Decoder_Delete(&d->pHuffmanDecoder, pMemory);
    if (d->pucData)
        JB2_Memory_Free(pMemory, &d->pucData);
    // Gives back the reference taken in New. The dictionary and its decoded symbols live on for as
    // long as another holder keeps a reference.
    if (d->pSymbolDict)
        JB2_Symbol_Dict_Delete(&d->pSymbolDict, pMemory);
    return JB2_Memory_Free(pMemory, ppDecoder);
}

JB2_Error JB2_Decoder_Symbol_Dict_New(JB2_Decoder_Symbol_Dict** ppDecoder, JB2_Memory* pMemory, JB2_Symbol_Dict* pDict,
                                      JB2_ULong ulIAIDBase, JB2_Message* pMessage)
{
    if (!ppDecoder || !pMemory || !pDict)
        return cJB2_Error_Internal;
    *ppDecoder = nullptr;
    auto* d = static_cast<JB2_Decoder_Symbol_Dict*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Decoder_Symbol_Dict)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate symbol dictionary decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // The reference is taken before any later step can fail, because the failure path runs Delete,
    // which gives one back.
    JB2_Symbol_Dict_Add_Ref(pDict);
    d->pSymbolDict = pDict;
    d->ucHuff = pDict->ucHuff;
    d->ulDataSize = JB2_Symbol_Dict_Get_Data_Length(pDict);
    // From here on the first error in r makes the remaining steps skip themselves, and one cleanup
    // at the end handles them all.
    JB2_Error r = cJB2_Error_OK;
    if (d->ulDataSize) {
        // Reading starts behind the segment's header, at ulHeaderLength, so offset 0 of pucData is
        // the first coded byte.
        r = _JB2_Segment_Read_Into_Buffer(pDict->pSegment, pMemory, pDict->ulHeaderLength, d->ulDataSize, 4, &d->pucData);
        if (r)
            JB2_ERR(pMessage, r == cJB2_Error_Out_Of_Memory ? "Unable to allocate symbol dictionary decoder buffer!"
                                                            : "Unable to read symbol dictionary encoded data!");
    }
    // A dictionary whose data is empty may still define nothing; give the coders a valid buffer.
    static const unsigned char kEmpty[2] = {0xFF, 0xAC};
    const unsigned char* data = d->pucData ? d->pucData : kEmpty;
    JB2_ULong const size = d->pucData ? d->ulDataSize : 2;
    if (!r && d->ucHuff) {
        r = JB2_Huffman_Decoder_New(&d->pHuffmanDecoder, pMemory, d->pucData, d->pucData ? d->ulDataSize : 0, pMessage);
        if (!r)
            r = JB2_Symbol_Dict_Create_Huffman_Table(pDict, pMemory, JB2_SD_HUFF_DH, &d->pTableDH, pMessage);
        if (!r)
            r = JB2_Symbol_Dict_Create_Huffman_Table(pDict, pMemory, JB2_SD_HUFF_DW, &d->pTableDW, pMessage);
        if (!r)
            r = JB2_Symbol_Dict_Create_Huffman_Table(pDict, pMemory, JB2_SD_HUFF_BMSIZE, &d->pTableBMSIZE, pMessage);
        if (!r && pDict->ucRefAgg) {
            r = JB2_Symbol_Dict_Create_Huffman_Table(pDict, pMemory, JB2_SD_HUFF_AGGINST, &d->pTableAGGINST, pMessage);
            if (!r)
                r = JB2_Symbol_Dict_Create_Huffman_Table(pDict, pMemory, JB2_SD_HUFF_REFINE_DELTA, &d->pTableRefDelta,
                                                         pMessage);
            if (!r)
                r = JB2_Symbol_Dict_Create_Huffman_Table(pDict, pMemory, JB2_SD_HUFF_REFINE_SIZE, &d->pTableRefSize,
                                                         pMessage);
            // The bitmap of a refined Huffman symbol has its own run of arithmetic coded bytes,
            // whose place is known only once its size is read. The decoder therefore starts on the
            // two placeholder bytes and is pointed at the real ones for each symbol. Symbol ids
            // are plain bits here, so the caller's ulIAIDBase is not used.
            if (!r)
                r = JB2_MQ_Decoder_New(&d->pMQDecoder, pMemory, JB2_MQ_CONTEXTS, JB2_MQ_IAID_BASE, kEmpty, 2, nullptr);
        }
        // the export runs are coded with Table B.1
        if (!r && !d->pTableRefSize)
            r = JB2_Huffman_Table_New_Standard(&d->pTableRefSize, pMemory, 0, pMessage);
    } else if (!r) {
        // Arithmetic data has one decoder for everything: deltas, ids, bitmaps and export runs.
        // Its statistics and position carry over from one symbol to the next.
        r = JB2_MQ_Decoder_New(&d->pMQDecoder, pMemory, JB2_MQ_CONTEXTS, ulIAIDBase, data, size, pMessage);
    }
    if (r) {
        JB2_Decoder_Symbol_Dict_Delete(&d, pMemory);
        return r;
    }
    *ppDecoder = d;
    return cJB2_Error_OK;
}

// One value with the dictionary's coder: the arithmetic base, or the Huffman table.
static JB2_Error _JB2_SD_Value(JB2_Decoder_Symbol_Dict* d, JB2_ULong ulBase, JB2_Huffman_Table* pTable, JB2_Long* plValue,
                               JB2_ULong* pulOOB)
{
    // An out-of-band result is not an error at this level. The caller decides: it ends a height
    // class when read as a delta width, but is invalid data as a delta height, a refinement offset
    // or an instance count.
    if (d->ucHuff)
        return JB2_Huffman_Decoder_Integer(d->pHuffmanDecoder, pTable, plValue, pulOOB);
    return _JB2_MQ_Decoder_Value(d->pMQDecoder, ulBase, plValue, pulOOB);
}

// Used for arithmetic data without refinement. The bitmap is decoded row by row from the
// dictionary's shared MQ decoder, which is left standing at the next symbol's delta width.
static JB2_Error _JB2_SD_Generic_Bitmap(JB2_Decoder_Symbol_Dict* d, JB2_Symbol* sym, JB2_Memory* pMemory,
                                        JB2_Message* pMessage)
{
    JB2_Symbol_Dict* dict = d->pSymbolDict;
    JB2_ULong nominal;
    signed char atx[4], aty[4];
    JB2_Error r = JB2_Symbol_Dict_Check_Nominal_AT_Positions(dict, &nominal);
    if (!r)
        r = JB2_Symbol_Dict_Get_AT_Positions(dict, atx, aty);
    if (r) {
        JB2_ERR(pMessage, "Error getting AT positions!");
        return r;
    }
    if ((r = JB2_Symbol_Allocate_Bitmap(sym, pMemory)) != 0)
        return r;
    JB2_Context_Decoder* cd;
    // The context decoder borrows d->pMQDecoder rather than starting its own, since the pixels
    // follow the deltas in the same coded stream.
    r = JB2_Context_Decoder_New_Using_Existing_MQ(&cd, pMemory, sym->ulWidth, sym->ulHeight, dict->ucTemplate, nominal,
                                                  atx, aty, d->pMQDecoder, pMessage);
    JB2_ULong const n = _JB2_Row_Bytes(sym->ulWidth);
    for (JB2_ULong row = 0; !r && row < sym->ulHeight; ++row) {
        unsigned char* line;
        r = JB2_Context_Decoder_Get_Line(cd, &line, 0, nullptr);
        if (!r) {
            unsigned char* dst = JB2_Symbol_Get_Line(sym, row);
            std::memcpy(dst, line, n);
            // Two zero bytes follow the pixels of each row, so a symbol's rows must be at least n
            // + 2 bytes apart.
            dst[n] = dst[n + 1] = 0;
        }
    }
    if (cd)
        JB2_Context_Decoder_Delete(&cd, pMemory);
    // The MQ decoder also notes trouble in lError, so it is looked at once after the rows. Without
    // this a damaged bitmap could pass as decoded.
    if (!r && d->pMQDecoder->lError)
        r = d->pMQDecoder->lError;
    return r;
}

// Handles an aggregate of exactly one instance, which is coded as a symbol id, an x and y offset
// and a refinement of that symbol. The order of reads is fixed: id, rdx, rdy, and for Huffman data
// the size of the refinement bytes.
static JB2_Error _JB2_SD_Refined_Bitmap(JB2_Decoder_Symbol_Dict* d, JB2_Symbol* sym, JB2_Memory* pMemory,
                                        JB2_Message* pMessage)
{
    JB2_Symbol_Dict* dict = d->pSymbolDict;
    JB2_ULong const codeLen = JB2_Symbol_Dict_Get_Length_Symbol_Codes(dict);
    JB2_ULong id = 0;
    JB2_Long rdx, rdy;
    JB2_ULong oob;
    JB2_Error r = cJB2_Error_OK;
    // A code length of 0 means that no id is stored. Nothing is read and id stays 0, the first
    // available symbol.
    if (codeLen > 0)
        r = d->ucHuff ? JB2_Huffman_Decoder_Bits(d->pHuffmanDecoder, &id, codeLen)
                      : JB2_MQ_Decoder_Integer_IAID(d->pMQDecoder, &id, codeLen);
    if (!r)
        r = _JB2_SD_Value(d, JB2_IARDX, d->pTableRefDelta, &rdx, &oob);
    if (!r && oob)
        r = cJB2_Error_Invalid_Data;
    if (!r)
        r = _JB2_SD_Value(d, JB2_IARDY, d->pTableRefDelta, &rdy, &oob);
    if (!r && oob)
        r = cJB2_Error_Invalid_Data;
    if (r)
        return r;
    if (d->ucHuff) {
        const unsigned char* bytes;
        JB2_ULong size;
        // Reads the size and takes that many bytes out of the Huffman stream, so that stream goes
        // on behind the refinement data while the MQ decoder works inside it.
        if ((r = JB2_Huffman_Decoder_Get_Refinement_Buffer(d->pHuffmanDecoder, d->pTableRefSize, &bytes, &size,
                                                           pMessage)) != 0)
            return r;
        if ((r = JB2_MQ_Decoder_Set_Buffer(d->pMQDecoder, bytes, size)) != 0)
            return r;
    }
    JB2_Symbol* ref;
    // The id comes from the data, so the lookup may fail or may find a symbol whose bitmap is not
    // ready. Either one ends decoding, as the refinement reads its reference pixels straight from
    // ref->pucBitmap.
    if ((r = JB2_Symbol_Dict_Get_Available_Symbol(dict, id, &ref)) != 0 || !ref->ulBitmapValid)
        return r ? r : cJB2_Error_Invalid_Data;
    JB2_ULong nominal;
    signed char rax[2] = {-1, -1}, ray[2] = {-1, -1};
    JB2_Symbol_Dict_Check_Nominal_Ref_AT_Positions(dict, &nominal);
    JB2_Symbol_Dict_Get_Ref_AT_Positions(dict, rax, ray);
    if ((r = JB2_Symbol_Allocate_Bitmap(sym, pMemory)) != 0)
        return r;
    JB2_Context_Ref_Decoder* rd;
    // rdx and rdy shift the reference against the new symbol. The two may differ in size, which is
    // why both sets of dimensions are passed.
    r = JB2_Context_Ref_Decoder_New_Using_Existing_MQ(&rd, pMemory, sym->ulWidth, sym->ulHeight, dict->ucRTemplate, nominal,
                                                      rax, ray, ref->ulWidth, ref->ulHeight, ref->ulByteWidth, rdx, rdy,
                                                      ref->pucBitmap, d->pMQDecoder, pMessage);
    JB2_ULong const n = _JB2_Row_Bytes(sym->ulWidth);
    for (JB2_ULong row = 0; !r && row < sym->ulHeight; ++row) {
        unsigned char* line;
        r = JB2_Context_Ref_Decoder_Get_Line(rd, &line);
        if (!r) {
            unsigned char* dst = JB2_Symbol_Get_Line(sym, row);
            std::memcpy(dst, line, n);
            dst[n] = dst[n + 1] = 0;
        }
    }
    if (rd)
        JB2_Context_Ref_Decoder_Delete(&rd, pMemory);
    if (!r && d->pMQDecoder->lError)
        r = d->pMQDecoder->lError;
    return r;
}

JB2_Error JB2_Decoder_Collective_Bitmap_New(JB2_Decoder_Collective_Bitmap** ppBitmap, JB2_Memory* pMemory,
                                           JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulFirstSymbol,
                                           JB2_ULong ulEndSymbol, const unsigned char* pucData, JB2_ULong ulSize,
                                           JB2_ULong ulCompressed, JB2_Message* pMessage)
{
    // An empty buffer is refused here, so the caller has to deal with empty classes before it
    // builds this object.
    if (!ppBitmap || !pMemory || !pucData || !ulSize)
        return cJB2_Error_Internal;
    *ppBitmap = nullptr;
    auto* cb = static_cast<JB2_Decoder_Collective_Bitmap*>(
        _JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Decoder_Collective_Bitmap)));
    if (!cb) {
        JB2_WARN(pMessage, "Unable to allocate height class collective bitmap decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    cb->ucCompressed = ulCompressed ? 1 : 0;
    cb->ulFirstSymbol = ulFirstSymbol;
    cb->ulEndSymbol = ulEndSymbol;
    cb->ulWidth = ulWidth;
    cb->ulHeight = ulHeight;
    cb->ulRowBytes = _JB2_Row_Bytes(ulWidth);
    // Room for two bytes after the row: the shifts read one byte past the pixels they keep.
    cb->pucLine = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, cb->ulRowBytes + 2));
    if (!cb->pucLine) {
        JB2_Decoder_Collective_Bitmap_Delete(&cb, pMemory);
        JB2_WARN(pMessage, "Unable to allocate height class collective bitmap line buffer!");
        return cJB2_Error_Out_Of_Memory;
    }
    // A stored bitmap is all there (the Huffman reader took its bytes); the room after a coded
    // one lets the MMR reader fetch whole words.
    JB2_ULong ulRoom;
    // The extra 7 bytes are added with an overflow check: 10 coded bytes get a buffer of 17. If
    // the sum does not fit, the pointer stays null and the case is reported like a failed
    // allocation.
    cb->pucData = _JB2_Add(ulSize, 7, &ulRoom)
                      ? static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, 1, ulRoom))
                      : nullptr;
    if (!cb->pucData) {
        JB2_Decoder_Collective_Bitmap_Delete(&cb, pMemory);
        JB2_WARN(pMessage, "Unable to allocate height class collective bitmap data buffer!");
        return cJB2_Error_Out_Of_Memory;
    }
    std::memcpy(cb->pucData, pucData, ulSize);
    if (cb->ucCompressed) {
        // The MMR reader gets both lengths: ulSize is the real data, while ulRoom also counts the
        // spare bytes it may touch when fetching whole words.
        JB2_Error const r =
            JB2_MMR_Decoder_New(&cb->pMMRDecoder, pMemory, ulWidth, ulHeight, cb->pucData, ulSize, ulRoom, pMessage);
        if (r) {
            JB2_Decoder_Collective_Bitmap_Delete(&cb, pMemory);
            return r;
        }
    }
    *ppBitmap = cb;
    return cJB2_Error_OK;
}

// Cuts one row of the class into the same row of each symbol. Rows of a compressed bitmap must be
// asked for once each and in order from 0, because the MMR decoder just hands out its next line
// and never sees ulRow.
JB2_Error JB2_Decoder_Collective_Bitmap_Line_To_Symbols(JB2_Decoder_Collective_Bitmap* cb, JB2_Symbol_Dict* pDict,
                                                        JB2_ULong ulRow)
{
    if (!cb || !pDict || ulRow >= cb->ulHeight)
        return cJB2_Error_Internal;
    if (cb->ucCompressed) {
        unsigned char* line;
        JB2_Error const r = JB2_MMR_Decode_Get_Line(cb->pMMRDecoder, &line);
        if (r)
            return r;
        std::memcpy(cb->pucLine, line, cb->ulRowBytes);
    } else {
        std::memcpy(cb->pucLine, cb->pucData + ulRow * cb->ulRowBytes, cb->ulRowBytes);
    }
    cb->pucLine[cb->ulRowBytes] = cb->pucLine[cb->ulRowBytes + 1] = 0;
    // Hand each symbol its w pixels from the front of the row, then drop them.
    unsigned char* p = cb->pucLine;
    JB2_ULong left = cb->ulWidth;
    for (JB2_ULong k = cb->ulFirstSymbol; k < cb->ulEndSymbol; ++k) {
        JB2_Symbol* sym;
        JB2_Error const r = JB2_Symbol_Dict_Get_New_Symbol(pDict, k, &sym);
        if (r)
            return r;
        JB2_ULong const w = sym->ulWidth;
        // The widths in the class must add up to no more than the bitmap's width, and each symbol
        // must already have its bitmap allocated with this row in it.
        if (w > left || ulRow >= sym->ulHeight || !sym->pucBitmap)
            return cJB2_Error_Internal;
        unsigned char* dst = JB2_Symbol_Get_Line(sym, ulRow);
        JB2_ULong const n = _JB2_Row_Bytes(w);
        std::memcpy(dst, p, n);
        // The last byte copied may hold pixels of the next symbol, so they are cleared. With w =
        // 5, one byte is copied and its first 5 bits are kept. Decode refuses symbols of width 0,
        // so n - 1 is a valid index.
        dst[n - 1] &= pucBitMaskClearUnused[w & 7];
        dst[n] = dst[n + 1] = 0;
        left -= w;
        // Whole bytes are skipped by moving p, and the odd bits by shifting. For widths 10 and 6,
        // the first symbol copies 2 bytes, p moves by 1 and the rest shifts left by 2, which puts
        // the second symbol's first pixel at the top bit of *p. The 8 added to left covers the
        // partly used byte that p still points at.
        p += w / 8;
        if ((w & 7) && left)
            JB2_Render_Common_Shift_Line_Left(p, left + 8, w & 7);
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Decoder_Collective_Bitmap_Delete(JB2_Decoder_Collective_Bitmap** ppBitmap, JB2_Memory* pMemory)
{
    if (!ppBitmap || !*ppBitmap)
        return cJB2_Error_Internal;
    JB2_Decoder_Collective_Bitmap* cb = *ppBitmap;
    if (cb->pMMRDecoder)
        JB2_MMR_Decoder_Delete(&cb->pMMRDecoder, pMemory);
    if (cb->pucData)
        JB2_Memory_Free(pMemory, &cb->pucData);
    if (cb->pucLine)
        JB2_Memory_Free(pMemory, &cb->pucLine);
    return JB2_Memory_Free(pMemory, ppBitmap);
}

// The end of a Huffman height class without refinement: its collective bitmap, cut into the
// class's symbols row by row.
static JB2_Error _JB2_Decoder_Symbol_Dict_Collective_Class(JB2_Decoder_Symbol_Dict* d, JB2_ULong ulFirst,
                                                           JB2_ULong ulEnd, JB2_ULong ulTotalWidth, JB2_ULong ulHeight,
                                                           JB2_Memory* pMemory, JB2_Message* pMessage)
{
    const unsigned char* bytes;
    JB2_ULong size, compressed;
    JB2_Error r = JB2_Huffman_Decoder_Get_Collective_Buffer(d->pHuffmanDecoder, d->pTableBMSIZE, ulTotalWidth, ulHeight,
                                                            &bytes, &size, &compressed, pMessage);
    if (r) {
        JB2_WARN(pMessage, "Error getting collective bitmap buffer!");
        return r;
    }
    // an empty class still carries its collective bitmap size
    if (ulFirst == ulEnd || ulTotalWidth == 0 || ulHeight == 0)
        return cJB2_Error_OK;
    // Uncompressed, every byte of the bitmap was there to take. Coded, each row costs at least
    // one bit, so a class taller than its data has bits cannot be real: refuse it before its
    // symbols are given memory.
    if (compressed && (ulHeight - 1) / 8 >= size) {
        JB2_ERR(pMessage, "Height class collective bitmap is taller than its data can code!");
        return cJB2_Error_Invalid_Data;
    }
    // The bitmaps are allocated only now, after the size checks, and every symbol needs one before
    // the first row is cut. They start blank.
    for (JB2_ULong k = ulFirst; k < ulEnd; ++k) {
        JB2_Symbol* sym;
        if ((r = JB2_Symbol_Dict_Get_New_Symbol(d->pSymbolDict, k, &sym)) != 0 ||
            (r = JB2_Symbol_Allocate_Bitmap(sym, pMemory)) != 0)
            return r;
        std::memset(sym->pucBitmap, 0, sym->ulHeight * sym->ulByteWidth);
    }
    JB2_Decoder_Collective_Bitmap* cb;
    // The object copies the coded bytes, so it does not depend on the Huffman decoder's buffer
    // while the rows are cut.
    if ((r = JB2_Decoder_Collective_Bitmap_New(&cb, pMemory, ulTotalWidth, ulHeight, ulFirst, ulEnd, bytes, size,
                                               compressed, pMessage)) != 0)
        return r;
    for (JB2_ULong row = 0; !r && row < ulHeight; ++row)
        r = JB2_Decoder_Collective_Bitmap_Line_To_Symbols(cb, d->pSymbolDict, row);
    JB2_Decoder_Collective_Bitmap_Delete(&cb, pMemory);
    if (r)
        JB2_WARN(pMessage, "Error rendering collective bitmap buffer!");
    return r;
}

// Height classes come first, then the export runs. Any error returns at once, leaving the
// dictionary not marked as decoded.
JB2_Error JB2_Decoder_Symbol_Dict_Decode(JB2_Decoder_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!d || !pMemory)
        return cJB2_Error_Internal;
    JB2_Symbol_Dict* dict = d->pSymbolDict;
    // A dictionary that is already decoded is left alone, so calling this again is harmless.
    if (dict->ucDone)
        return cJB2_Error_OK;
    JB2_ULong const nIn = JB2_Symbol_Dict_Get_Number_Of_Input_Symbols(dict);
    JB2_ULong const nNew = dict->ulNew;
    JB2_ULong nAvail;
    if (!_JB2_Add(nIn, nNew, &nAvail) || dict->ulExported > nAvail) {
        // more exported symbols than there are symbols: nothing could name them
        JB2_ERR(pMessage, "Unable to decode exported symbol bits for dictionary symbol!");
        return cJB2_Error_Invalid_Data;
    }
    JB2_Error r = _JB2_Symbol_Dict_Prepare_New_Symbols(dict, pMemory, pMessage);
    if (r)
        return r;
    JB2_ULong hcHeight = 0, decoded = 0;
    while (!r && decoded < nNew) {
        // An arithmetic decoder goes on giving values after its data has ended. A class may hold
        // no symbols and so not advance decoded, and this limit is what ends a run of such classes
        // on data that has been cut short.
        if (!d->ucHuff && d->pMQDecoder->ulPastEnd > JB2_MQ_PAST_END_LIMIT) {
            JB2_ERR(pMessage, "Unable to decode height class delta height for dictionary symbol!");
            return cJB2_Error_Invalid_Data;
        }
        JB2_Long v;
        JB2_ULong oob;
        if ((r = _JB2_SD_Value(d, JB2_IADH, d->pTableDH, &v, &oob)) != 0 || oob) {
            JB2_ERR(pMessage, "Unable to decode height class delta height for dictionary symbol!");
            return r ? r : cJB2_Error_Invalid_Data;
        }
        // The height carries over between classes and the delta is signed. From height 12, a delta
        // of -3 gives 9, while -13 would go below zero and is refused.
        if (JB2_Common_Check_For_Over_Under_Flow(hcHeight, v)) {
            JB2_ERR(pMessage, "Invalid height class delta height for dictionary symbol!");
            return cJB2_Error_Invalid_Data;
        }
        hcHeight += static_cast<JB2_ULong>(v);
        // The width starts again from 0 in each class. Deltas 5, 3 and -2 give widths 5, 8 and 6,
        // and totWidth 19, the width of a collective bitmap for that class.
        JB2_ULong symWidth = 0, totWidth = 0;
        JB2_ULong const first = decoded;
        for (;;) {
            if ((r = _JB2_SD_Value(d, JB2_IADW, d->pTableDW, &v, &oob)) != 0) {
                JB2_ERR(pMessage, "Unable to decode delta width for dictionary symbol!");
                return r;
            }
            if (oob)
                break;
            // Even after the last symbol one more value is read, as the class should close with an
            // out-of-band signal. If a normal value comes instead, it is dropped, and decoding
            // goes on to the export flags.
            if (decoded >= nNew) {
                _JB2_Report2(pMessage, cJB2_Message_Warning, "OOB signal at end of last height class is missing!",
                             "Attempting to continue decoding!");
                break;
            }
            if (!d->ucHuff && d->pMQDecoder->ulPastEnd > JB2_MQ_PAST_END_LIMIT) {
                JB2_ERR(pMessage, "Unable to decode delta width for dictionary symbol!");
                return cJB2_Error_Invalid_Data;
            }
            if (JB2_Common_Check_For_Over_Under_Flow(symWidth, v) || !_JB2_Add(totWidth, symWidth + v, &totWidth)) {
                JB2_ERR(pMessage, "Invalid delta width for dictionary symbol!");
                return cJB2_Error_Invalid_Data;
            }
            symWidth += static_cast<JB2_ULong>(v);
            // The array grows with each symbol actually decoded, so a large ulNew alone does not
            // claim room for that many symbols.
            if ((r = JB2_Symbol_Array_Increase_Size_By_One(dict->pNewSymbols, pMemory, pMessage)) != 0)
                return r;
            JB2_Symbol* sym;
            if ((r = JB2_Symbol_Dict_Get_New_Symbol(dict, decoded, &sym)) != 0) {
                JB2_ERR(pMessage, "Unable to get dictionary symbol!");
                return r;
            }
            // Zero is tested only once a symbol is to be made, so the running width and height may
            // pass through any value that fits before this point.
            if (symWidth == 0 || JB2_Symbol_Set_Width(sym, symWidth)) {
                JB2_ERR(pMessage, symWidth == 0 ? "Invalid width of 0 for dictionary symbol!"
                                                : "Unable to set width for dictionary symbol!");
                return cJB2_Error_Invalid_Data;
            }
            if (hcHeight == 0 || JB2_Symbol_Set_Height(sym, hcHeight)) {
                JB2_ERR(pMessage, hcHeight == 0 ? "Invalid height of 0 for dictionary symbol!"
                                                : "Unable to set height for dictionary symbol!");
                return cJB2_Error_Invalid_Data;
            }
            if (dict->ucRefAgg) {
                if ((r = JB2_Symbol_Allocate_Bitmap(sym, pMemory)) == 0) {
                    JB2_Long ninst;
                    // With refinement, each symbol first states how many instances make it up. One
                    // instance takes the short form with a single id and offset; any other count,
                    // 0 included, goes to the aggregate decoder.
                    r = _JB2_SD_Value(d, JB2_IAAI, d->pTableAGGINST, &ninst, &oob);
                    if (!r && (oob || ninst < 0)) {
                        JB2_ERR(pMessage, "Invalid number of symbol instances in aggregation in symbol dictionary!");
                        r = cJB2_Error_Invalid_Data;
                    } else if (!r && ninst == 1) {
                        r = _JB2_SD_Refined_Bitmap(d, sym, pMemory, pMessage);
                    } else if (!r) {
                        // only the symbols decoded so far exist to be placed
                        r = JB2_Decode_Aggregate_Symbol(sym, pMemory, static_cast<JB2_ULong>(ninst), dict, d->pMQDecoder,
                                                        d->pHuffmanDecoder, pMessage);
                    }
                }
            } else if (!d->ucHuff) {
                r = _JB2_SD_Generic_Bitmap(d, sym, pMemory, pMessage);
            }
            // a Huffman class's bitmaps wait for its collective bitmap, which bounds them by its data
            if (r) {
                JB2_ERR(pMessage, "Unable to decode bitmap for dictionary symbol!");
                return r;
            }
            ++decoded;
        }
        if (d->ucHuff && !dict->ucRefAgg) {
            // This must run before the next delta height is read, since the collective bitmap lies
            // between the two classes in the Huffman stream.
            if ((r = _JB2_Decoder_Symbol_Dict_Collective_Class(d, first, decoded, totWidth, hcHeight, pMemory, pMessage)) != 0)
                return r;
        }
    }
    // Export flags: runs alternate between not exported and exported.
    dict->pulExportedMap = dict->ulExported
                               ? static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, dict->ulExported, sizeof(JB2_ULong)))
                               : nullptr;
    if (dict->ulExported && !dict->pulExportedMap)
        return cJB2_Error_Out_Of_Memory;
    // Export indexes count the input symbols first and the new ones after them. With 3 inputs and
    // 2 new symbols, index 3 is the first new symbol.
    JB2_ULong const total = nIn + decoded;
    JB2_ULong index = 0, nExported = 0, runs = 0;
    int exflag = 0;
    while (index < total) {
        JB2_Long run;
        JB2_ULong oob = 0;
        if (d->ucHuff) {
            r = JB2_Huffman_Decoder_Integer(d->pHuffmanDecoder, d->pTableRefSize, &run, &oob);
        } else {
            JB2_ULong mag, sign;
            r = JB2_MQ_Decoder_Integer(d->pMQDecoder, JB2_IAEX, &mag, &sign);
            // The integer is taken as magnitude and sign here, and a run length with its sign set
            // is refused.
            if (!r && sign)
                r = cJB2_Error_Invalid_Data;
            run = static_cast<JB2_Long>(mag);
        }
        // A run may not reach past the last symbol. Runs of length 0 are allowed but do not move
        // index, so their number is capped to make the loop end: with 5 symbols, 12 runs at most.
        if (!r && (oob || run < 0 || static_cast<JB2_ULong>(run) > total - index || ++runs > 2 * total + 2))
            r = cJB2_Error_Invalid_Data;
        if (r) {
            JB2_ERR(pMessage, "Unable to decode exported symbol bits for dictionary symbol!");
            return r;
        }
        // The first run counts symbols that are not exported. For 5 symbols, runs of 3 and 2
        // export indexes 3 and 4. Exports beyond ulExported are counted but not stored, as the map
        // has no room for them.
        if (exflag)
            for (JB2_Long k = 0; k < run; ++k, ++nExported)
                if (nExported < dict->ulExported)
                    dict->pulExportedMap[nExported] = index + static_cast<JB2_ULong>(k);
        index += static_cast<JB2_ULong>(run);
        exflag = !exflag;
    }
    // If the runs name fewer symbols than the header promised, the count shrinks to the map
    // entries that were filled in, so no unset entry is used later.
    if (nExported < dict->ulExported)
        dict->ulExported = nExported;
    dict->ulNew = decoded;
    // The map and both counts must be final before this call, which gets nothing but the
    // dictionary to work from.
    if ((r = _JB2_Symbol_Dict_Resolve_Exports(dict, pMemory, pMessage)) != 0)
        return r;
    return JB2_Symbol_Dict_Set_Decoded(dict);
}

JB2_Error JB2_Decoder_Symbol_Dict_Run(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_ULong ulIAIDBase,
                                      JB2_Message* pMessage)
{
    JB2_Decoder_Symbol_Dict* d;
    JB2_Error r = JB2_Decoder_Symbol_Dict_New(&d, pMemory, pDict, ulIAIDBase, pMessage);
    if (r)
        return r;
    r = JB2_Decoder_Symbol_Dict_Decode(d, pMemory, pMessage);
    // Deleted on success and failure alike. The results are held by pDict, on which the caller's
    // own reference is untouched.
    JB2_Decoder_Symbol_Dict_Delete(&d, pMemory);
    return r;
}
