// Symbol dictionaries: the data header of a symbol dictionary segment, the numbering of
// symbols across the dictionaries it refers to, the support check, Huffman table choice,
// and decoding in referral order without recursion.
#include "jb2_internal.h"

#include <cstring>

static void _JB2_Symbol_Dict_Header_Length(JB2_Symbol_Dict* d)
{
    JB2_ULong n = 2;
    if (!d->ucHuff)
        n += d->ucTemplate == 0 ? 8 : 2;
    if (d->ucRefAgg && d->ucRTemplate == 0)
        n += 4;
    d->ulHeaderLength = n + 8;
}

JB2_Error JB2_Symbol_Dict_New(JB2_Symbol_Dict** ppDict, JB2_Memory* pMemory, JB2_Segment* pSegment,
                              JB2_Message* pMessage)
{
    if (!ppDict || !pSegment || pSegment->ucType != 0)
        return cJB2_Error_Internal;
    *ppDict = nullptr;
    auto* d = static_cast<JB2_Symbol_Dict*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Symbol_Dict)));
    if (!d) {
        JB2_ERR(pMessage, "Unable to allocate symbol dictionary object!");
        return cJB2_Error_Out_Of_Memory;
    }
    d->pSegment = pSegment;
    for (int i = 0; i < 4; ++i) {
        d->cSdAtx[i] = ppcAtx[0][i];
        d->cSdAty[i] = ppcAty[0][i];
    }
    d->cSdRAtx[0] = d->cSdRAtx[1] = d->cSdRAty[0] = d->cSdRAty[1] = -1;
    d->ulHeaderLength = 18;
    d->ulRefCount = 1;
    *ppDict = d;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Add_Ref(JB2_Symbol_Dict* d)
{
    if (!d)
        return cJB2_Error_Internal;
    ++d->ulRefCount;
    return cJB2_Error_OK;
}

static void _JB2_Symbol_Dict_Free_Decoded(JB2_Symbol_Dict* d, JB2_Memory* pMemory)
{
    if (d->pNewSymbols)
        JB2_Symbol_Array_Delete(&d->pNewSymbols, pMemory);
    if (d->pulExportedMap)
        JB2_Memory_Free(pMemory, &d->pulExportedMap);
    if (d->ppExportedSymbols)
        JB2_Memory_Free(pMemory, &d->ppExportedSymbols);
}

JB2_Error JB2_Symbol_Dict_Delete(JB2_Symbol_Dict** ppDict, JB2_Memory* pMemory)
{
    if (!ppDict || !*ppDict)
        return cJB2_Error_Internal;
    JB2_Symbol_Dict* d = *ppDict;
    *ppDict = nullptr;
    if (--d->ulRefCount > 0)
        return cJB2_Error_OK;
    _JB2_Symbol_Dict_Free_Decoded(d, pMemory);
    return JB2_Memory_Free(pMemory, &d);
}

JB2_Error JB2_Symbol_Dict_Read_and_Parse(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    (void)pMemory;
    if (!d || !d->pSegment)
        return cJB2_Error_Internal;
    JB2_Segment* s = d->pSegment;
    JB2_ULong flags, v;
    JB2_Error r = JB2_Segment_Read_UShort(s, 0, &flags);
    if (r) {
        JB2_ERR(pMessage, "Symbol dictionary header - unable to read flags!");
        return r;
    }
    if (flags & 0xE000)
        JB2_WARN(pMessage, "Bits 15-13 in symbol dictionary flags field are not 0!");
    d->ucHuff = flags & 1;
    d->ucRefAgg = (flags >> 1) & 1;
    d->ucHuffDH = (flags >> 2) & 3;
    d->ucHuffDW = (flags >> 4) & 3;
    d->ucHuffBmSize = (flags >> 6) & 1;
    d->ucHuffAggInst = (flags >> 7) & 1;
    d->ucContextUsed = (flags >> 8) & 1;
    d->ucContextRetained = (flags >> 9) & 1;
    d->ucTemplate = (flags >> 10) & 3;
    d->ucRTemplate = (flags >> 12) & 1;
    if (d->ucHuff && d->ucHuffDH == 2) {
        JB2_ERR(pMessage, "Symbol dictionary header - invalid SDHUFFDH value of 2!");
        return cJB2_Error_Invalid_Header;
    }
    if (d->ucHuff && d->ucHuffDW == 2) {
        JB2_ERR(pMessage, "Symbol dictionary header - invalid SDHUFFWH value of 2!");
        return cJB2_Error_Invalid_Header;
    }
    JB2_ULong pos = 2;
    if (!d->ucHuff) {
        JB2_ULong const n = d->ucTemplate == 0 ? 4 : 1;
        for (JB2_ULong i = 0; i < n; ++i) {
            if ((r = JB2_Segment_Read_UChar(s, pos++, &v)) != 0) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to read SDATX field!");
                return r;
            }
            d->cSdAtx[i] = static_cast<signed char>(v);
            if ((r = JB2_Segment_Read_UChar(s, pos++, &v)) != 0) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to read SDATY field!");
                return r;
            }
            d->cSdAty[i] = static_cast<signed char>(v);
        }
    }
    if (d->ucRefAgg && d->ucRTemplate == 0) {
        for (JB2_ULong i = 0; i < 2; ++i) {
            if ((r = JB2_Segment_Read_UChar(s, pos++, &v)) != 0) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to read SDRATX field!");
                return r;
            }
            d->cSdRAtx[i] = static_cast<signed char>(v);
            if ((r = JB2_Segment_Read_UChar(s, pos++, &v)) != 0) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to read SDRATY field!");
                return r;
            }
            d->cSdRAty[i] = static_cast<signed char>(v);
        }
    }
    if ((r = JB2_Segment_Read_ULong(s, pos, &d->ulExported)) != 0) {
        JB2_ERR(pMessage, "Symbol dictionary header - unable to read number of exported symbols!");
        return r;
    }
    if ((r = JB2_Segment_Read_ULong(s, pos + 4, &d->ulNew)) != 0) {
        JB2_ERR(pMessage, "Symbol dictionary header - unable to read number of new symbols!");
        return r;
    }
    // The new symbols and the export map are made while decoding, as far as the data really
    // defines them: two 32-bit counts alone allocate nothing.
    if (d->ucHuff) {
        if (d->ucTemplate) {
            JB2_WARN(pMessage, "Symbol dictionary header - SDTEMPLATE must be 0!");
            d->ucTemplate = 0;
        }
        if (!d->ucRefAgg) {
            if (d->ucContextUsed) {
                JB2_WARN(pMessage, "Symbol dictionary header - Coding context used must be 0!");
                d->ucContextUsed = 0;
            }
            if (d->ucContextRetained) {
                JB2_WARN(pMessage, "Symbol dictionary header - Coding context retained must be 0!");
                d->ucContextRetained = 0;
            }
        }
    } else {
        if (d->ucHuffDW) {
            JB2_WARN(pMessage, "Symbol dictionary header - SDHUFFDW must be 0!");
            d->ucHuffDW = 0;
        }
        if (d->ucHuffDH) {
            JB2_WARN(pMessage, "Symbol dictionary header - SDHUFFDH must be 0!");
            d->ucHuffDH = 0;
        }
        if (d->ucHuffBmSize) {
            JB2_WARN(pMessage, "Symbol dictionary header - SDHUFFBMSIZE must be 0!");
            d->ucHuffBmSize = 0;
        }
    }
    if (!d->ucRefAgg && d->ucRTemplate) {
        JB2_WARN(pMessage, "Symbol dictionary header - SDRTEMPLATE must be 0!");
        d->ucRTemplate = 0;
    }
    if (d->ucHuffAggInst && !(d->ucHuff && d->ucRefAgg)) {
        JB2_WARN(pMessage, "Symbol dictionary header - SDRHUFFAGGINST must be 0!");
        d->ucHuffAggInst = 0;
    }
    _JB2_Symbol_Dict_Header_Length(d);
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Check_Supported(JB2_Symbol_Dict* d, JB2_ULong* pulSupported, JB2_Message* pMessage)
{
    if (!d || !pulSupported)
        return cJB2_Error_Internal;
    *pulSupported = 1;
    if (d->ucContextUsed) {
        JB2_WARN(pMessage, "Context reuse in symbol dictionary not yet supported!");
        *pulSupported = 0;
    }
    if (d->ucContextRetained) {
        JB2_WARN(pMessage, "Context retention in symbol dictionary not yet supported!");
        *pulSupported = 0;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Set_Decoded(JB2_Symbol_Dict* d)
{
    if (!d || d->ucDone)
        return cJB2_Error_Internal;
    d->ucDone = 1;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Dict_Get_Decoded(const JB2_Symbol_Dict* d) { return d ? d->ucDone : 0; }

JB2_Error JB2_Symbol_Dict_Check_Nominal_AT_Positions(const JB2_Symbol_Dict* d, JB2_ULong* pulNominal)
{
    if (!d || !pulNominal)
        return cJB2_Error_Internal;
    *pulNominal = 1;
    if (d->ucHuff)
        return cJB2_Error_OK;
    for (JB2_ULong i = 0; i < pulAtNum[d->ucTemplate]; ++i)
        if (d->cSdAtx[i] != ppcAtx[d->ucTemplate][i] || d->cSdAty[i] != ppcAty[d->ucTemplate][i])
            *pulNominal = 0;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Get_AT_Positions(const JB2_Symbol_Dict* d, signed char* pcX, signed char* pcY)
{
    if (!d || !pcX || !pcY)
        return cJB2_Error_Internal;
    for (int i = 0; i < 4; ++i)
        pcX[i] = pcY[i] = 0;
    if (d->ucHuff)
        return cJB2_Error_OK;
    for (JB2_ULong i = 0; i < pulAtNum[d->ucTemplate]; ++i) {
        pcX[i] = d->cSdAtx[i];
        pcY[i] = d->cSdAty[i];
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Check_Nominal_Ref_AT_Positions(const JB2_Symbol_Dict* d, JB2_ULong* pulNominal)
{
    if (!d || !pulNominal)
        return cJB2_Error_Internal;
    *pulNominal = !d->ucRefAgg || d->ucRTemplate == 1 ||
                  (d->cSdRAtx[0] == -1 && d->cSdRAty[0] == -1 && d->cSdRAtx[1] == -1 && d->cSdRAty[1] == -1);
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Get_Ref_AT_Positions(const JB2_Symbol_Dict* d, signed char* pcX, signed char* pcY)
{
    if (!d || !pcX || !pcY)
        return cJB2_Error_Internal;
    if (d->ucRefAgg && d->ucRTemplate == 0) {
        pcX[0] = d->cSdRAtx[0];
        pcX[1] = d->cSdRAtx[1];
        pcY[0] = d->cSdRAty[0];
        pcY[1] = d->cSdRAty[1];
    }
    return cJB2_Error_OK;
}

// ---- Numbering ---------------------------------------------------------------------------

JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(const JB2_Symbol_Dict* d) { return d ? d->ulExported : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Number_Of_New_Symbols(const JB2_Symbol_Dict* d) { return d ? d->ulNew : 0; }

JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Input_Symbols(const JB2_Symbol_Dict* d)
{
    JB2_ULong n = 0;
    JB2_Segment* s = d ? d->pSegment : nullptr;
    for (JB2_ULong i = 0; s && i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Symbol_Dict* r = JB2_Segment_Symbol_Dict_Get_Dictionary(s->ppReferredToSegments[i]);
        if (r)
            n += r->ulExported;
    }
    return n;
}

JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Available_Symbols(const JB2_Symbol_Dict* d)
{
    return d ? JB2_Symbol_Dict_Get_Number_Of_Input_Symbols(d) + d->ulNew : 0;
}

JB2_ULong JB2_Symbol_Dict_Get_Length_Symbol_Codes(const JB2_Symbol_Dict* d)
{
    JB2_ULong const n = JB2_Symbol_Dict_Get_Number_Of_Available_Symbols(d);
    JB2_ULong len = 0;
    while (len < 64 && (1ull << len) < n)
        ++len;
    return len;
}

JB2_Error JB2_Symbol_Dict_Get_New_Symbol(const JB2_Symbol_Dict* d, JB2_ULong ulIndex, JB2_Symbol** ppSymbol)
{
    if (!d || !ppSymbol)
        return cJB2_Error_Internal;
    return JB2_Symbol_Array_Get_Symbol(d->pNewSymbols, ulIndex, ppSymbol);
}

JB2_Error JB2_Symbol_Dict_Get_Exported_Symbol(const JB2_Symbol_Dict* d, JB2_ULong ulIndex, JB2_Symbol** ppSymbol)
{
    if (!d || !ppSymbol || !d->ppExportedSymbols || ulIndex >= d->ulExported)
        return cJB2_Error_Internal;
    *ppSymbol = d->ppExportedSymbols[ulIndex];
    return *ppSymbol ? cJB2_Error_OK : cJB2_Error_Internal;
}

JB2_Error JB2_Symbol_Dict_Get_Available_Symbol(const JB2_Symbol_Dict* d, JB2_ULong ulIndex, JB2_Symbol** ppSymbol)
{
    if (!d || !ppSymbol)
        return cJB2_Error_Internal;
    *ppSymbol = nullptr;
    JB2_Segment* s = d->pSegment;
    for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Symbol_Dict* r = JB2_Segment_Symbol_Dict_Get_Dictionary(s->ppReferredToSegments[i]);
        if (!r)
            continue;
        if (ulIndex < r->ulExported)
            return JB2_Symbol_Dict_Get_Exported_Symbol(r, ulIndex, ppSymbol);
        ulIndex -= r->ulExported;
    }
    return JB2_Symbol_Dict_Get_New_Symbol(d, ulIndex, ppSymbol);
}

JB2_ULong* JB2_Symbol_Dict_Get_Exported_Map(const JB2_Symbol_Dict* d) { return d ? d->pulExportedMap : nullptr; }

JB2_ULong JB2_Symbol_Dict_Get_Data_Length(const JB2_Symbol_Dict* d)
{
    JB2_ULong const len = d ? JB2_Segment_Get_Data_Length(d->pSegment) : 0;
    return d && len > d->ulHeaderLength ? len - d->ulHeaderLength : 0;
}

JB2_Error JB2_Symbol_Dict_Get_Data(const JB2_Symbol_Dict* d, JB2_ULong ulOffset, JB2_ULong ulLength,
                                   unsigned char* pucBuffer)
{
    if (!d)
        return cJB2_Error_Internal;
    JB2_ULong n;
    return JB2_Segment_Read_Data(d->pSegment, d->ulHeaderLength + ulOffset, ulLength, &n, pucBuffer);
}

JB2_Error _JB2_Symbol_Dict_Prepare_New_Symbols(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!d)
        return cJB2_Error_Internal;
    _JB2_Symbol_Dict_Free_Decoded(d, pMemory);
    return JB2_Symbol_Array_New(&d->pNewSymbols, pMemory, 0, pMessage);
}

JB2_Error _JB2_Symbol_Dict_Resolve_Exports(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    (void)pMessage;
    if (!d || (d->ulExported && !d->pulExportedMap))
        return cJB2_Error_Internal;
    if (d->ulExported == 0)
        return cJB2_Error_OK;
    d->ppExportedSymbols = static_cast<JB2_Symbol**>(_JB2_Memory_Alloc_Array(pMemory, d->ulExported, sizeof(JB2_Symbol*)));
    if (!d->ppExportedSymbols)
        return cJB2_Error_Out_Of_Memory;
    // Referred dictionaries are decoded first and have resolved their own exports, so each
    // lookup is one step, never a walk along a chain.
    for (JB2_ULong k = 0; k < d->ulExported; ++k) {
        JB2_Error const r = JB2_Symbol_Dict_Get_Available_Symbol(d, d->pulExportedMap[k], &d->ppExportedSymbols[k]);
        if (r)
            return r;
    }
    return cJB2_Error_OK;
}

// ---- Huffman tables -----------------------------------------------------------------------

JB2_Error JB2_Symbol_Dict_Create_Huffman_Table(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_ULong ulKind,
                                               JB2_Huffman_Table** ppTable, JB2_Message* pMessage)
{
    if (!ppTable)
        return cJB2_Error_Internal;
    *ppTable = nullptr;
    if (!d) {
        JB2_WARN(pMessage, "Failure getting huffman table type used in symbol dictionary!");
        return cJB2_Error_Internal;
    }
    // number: the standard table 0-14, or 15 for the next user table
    JB2_ULong number = 16, before = 0;
    if (d->ucHuff) {
        switch (ulKind) {
        case JB2_SD_HUFF_DH:
            number = d->ucHuffDH == 0 ? 3 : d->ucHuffDH == 1 ? 4 : d->ucHuffDH == 3 ? 15 : 16;
            break;
        case JB2_SD_HUFF_DW:
            number = d->ucHuffDW == 0 ? 1 : d->ucHuffDW == 1 ? 2 : d->ucHuffDW == 3 ? 15 : 16;
            before = d->ucHuffDH == 3;
            break;
        case JB2_SD_HUFF_BMSIZE:
            number = d->ucHuffBmSize ? 15 : 0;
            before = (d->ucHuffDH == 3) + (d->ucHuffDW == 3);
            break;
        case JB2_SD_HUFF_AGGINST:
            if (d->ucRefAgg)
                number = d->ucHuffAggInst ? 15 : 0;
            before = (d->ucHuffDH == 3) + (d->ucHuffDW == 3) + d->ucHuffBmSize;
            break;
        case JB2_SD_HUFF_REFINE_DELTA:
            if (d->ucRefAgg)
                number = 14;
            break;
        case JB2_SD_HUFF_REFINE_SIZE:
            if (d->ucRefAgg)
                number = 0;
            break;
        default:
            break;
        }
    }
    if (number == 16) {
        JB2_WARN(pMessage, "Invalid huffman table type used in symbol dictionary!");
        return cJB2_Error_Huffman_Table;
    }
    if (number < 15)
        return JB2_Huffman_Table_New_Standard(ppTable, pMemory, number, pMessage);
    JB2_Segment* t = _JB2_Segment_Get_Referred_Table(d->pSegment, before);
    if (!t) {
        JB2_ERR(pMessage, "Failure getting user defined huffman table used by symbol dictionary!");
        return cJB2_Error_Huffman_Table;
    }
    return JB2_Segment_Table_Decode_Table(t, pMemory, ppTable, pMessage);
}

// ---- Decoding ------------------------------------------------------------------------------

JB2_Error JB2_Symbol_Dict_Decode(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_ULong ulIAIDBase,
                                 JB2_Message* pMessage)
{
    if (!pDict)
        return cJB2_Error_Internal;
    if (pDict->ucDone)
        return cJB2_Error_OK;
    // Dictionaries refer to dictionaries: decode the deepest first with an explicit stack, so a
    // chain of any length costs no native stack.
    JB2_ULong cap = 16, n = 0;
    auto* stack = static_cast<JB2_Symbol_Dict**>(_JB2_Memory_Alloc_Array(pMemory, cap, sizeof(JB2_Symbol_Dict*)));
    if (!stack)
        return cJB2_Error_Out_Of_Memory;
    JB2_Error r = cJB2_Error_OK;
    stack[n++] = pDict;
    pDict->ucInProgress = 1;
    while (n > 0 && !r) {
        JB2_Symbol_Dict* top = stack[n - 1];
        JB2_Symbol_Dict* next = nullptr;
        JB2_Segment* s = top->pSegment;
        for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments && !next; ++i) {
            JB2_Symbol_Dict* ref = JB2_Segment_Symbol_Dict_Get_Dictionary(s->ppReferredToSegments[i]);
            if (ref && !ref->ucDone) {
                if (ref->ucInProgress) {
                    r = cJB2_Error_Invalid_Data; // a dictionary that refers to itself
                    break;
                }
                next = ref;
            }
        }
        if (r)
            break;
        if (next) {
            if (n == cap) {
                if (!_JB2_Memory_Grow(pMemory, &stack, cap * sizeof(void*), 2 * cap * sizeof(void*))) {
                    r = cJB2_Error_Out_Of_Memory;
                    break;
                }
                cap *= 2;
            }
            next->ucInProgress = 1;
            stack[n++] = next;
            continue;
        }
        r = JB2_Decoder_Symbol_Dict_Run(top, pMemory, ulIAIDBase, pMessage);
        if (!r && !top->ucDone)
            r = cJB2_Error_Internal;
        top->ucInProgress = 0;
        --n;
    }
    for (JB2_ULong i = 0; i < n; ++i)
        stack[i]->ucInProgress = 0;
    JB2_Memory_Free(pMemory, &stack);
    return r;
}

// ---- Encoding half: fields, building, numbering and the encoder's entry -------------------------

#include "jb2_encoder.h"

#define JB2_DICT_SETTER(name, field, ok, header)                                                   \
    JB2_Error name(JB2_Symbol_Dict* d, JB2_ULong v)                                                \
    {                                                                                              \
        if (!d || !(ok))                                                                           \
            return cJB2_Error_Internal;                                                            \
        d->field = static_cast<uint8_t>(v);                                                        \
        if (header)                                                                                \
            _JB2_Symbol_Dict_Header_Length(d);                                                     \
        return cJB2_Error_OK;                                                                      \
    }

JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Template, ucTemplate, v <= 3, true)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_RTemplate, ucRTemplate, v <= 1, true)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Ref_Agg_Flag, ucRefAgg, v <= 1, true)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Huff_Flag, ucHuff, v <= 1, true)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Coding_Context_Used, ucContextUsed, v <= 1, false)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Coding_Context_Retained, ucContextRetained, v <= 1, false)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Huff_Agg_Inst_Flag, ucHuffAggInst, v <= 1, false)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Huff_Size_Flag, ucHuffBmSize, v <= 1, false)
// 2 is no table choice of the height and width flags.
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Huff_Height_Flag, ucHuffDH, v <= 1 || v == 3, false)
JB2_DICT_SETTER(JB2_Symbol_Dict_Set_Huff_Width_Flag, ucHuffDW, v <= 1 || v == 3, false)
#undef JB2_DICT_SETTER

JB2_ULong JB2_Symbol_Dict_Get_Template(const JB2_Symbol_Dict* d) { return d ? d->ucTemplate : 0; }
JB2_ULong JB2_Symbol_Dict_Get_RTemplate(const JB2_Symbol_Dict* d) { return d ? d->ucRTemplate : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Ref_Agg_Flag(const JB2_Symbol_Dict* d) { return d ? d->ucRefAgg : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Huff_Flag(const JB2_Symbol_Dict* d) { return d ? d->ucHuff : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Coding_Context_Used(const JB2_Symbol_Dict* d) { return d ? d->ucContextUsed : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Coding_Context_Retained(const JB2_Symbol_Dict* d)
{
    return d ? d->ucContextRetained : 0;
}
JB2_ULong JB2_Symbol_Dict_Get_Huff_Agg_Inst_Flag(const JB2_Symbol_Dict* d) { return d ? d->ucHuffAggInst : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Huff_Size_Flag(const JB2_Symbol_Dict* d) { return d ? d->ucHuffBmSize : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Huff_Height_Flag(const JB2_Symbol_Dict* d) { return d ? d->ucHuffDH : 0; }
JB2_ULong JB2_Symbol_Dict_Get_Huff_Width_Flag(const JB2_Symbol_Dict* d) { return d ? d->ucHuffDW : 0; }

// The counts are 32-bit fields of the header: a larger one could never be written. The old
// map or symbols stay as they were when the new ones cannot be made. Symbols resolved for
// lookups point into what is replaced, so they go with it.
JB2_Error JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_ULong ulCount,
                                                         JB2_Message* pMessage)
{
    if (!d || ulCount > 0xFFFFFFFFull)
        return cJB2_Error_Internal;
    JB2_ULong* pMap = nullptr;
    if (ulCount) {
        pMap = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulCount, sizeof(JB2_ULong)));
        if (!pMap) {
            JB2_WARN(pMessage, "Failure setting number of exported symbols in dictionary!");
            return cJB2_Error_Out_Of_Memory;
        }
    }
    if (d->pulExportedMap)
        JB2_Memory_Free(pMemory, &d->pulExportedMap);
    if (d->ppExportedSymbols)
        JB2_Memory_Free(pMemory, &d->ppExportedSymbols);
    d->pulExportedMap = pMap;
    d->ulExported = ulCount;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Set_Number_Of_New_Symbols(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_ULong ulCount,
                                                    JB2_Message* pMessage)
{
    if (!d || ulCount > 0xFFFFFFFFull)
        return cJB2_Error_Internal;
    JB2_Symbol_Array* pSymbols = nullptr;
    JB2_Error const r = JB2_Symbol_Array_New(&pSymbols, pMemory, ulCount, pMessage);
    if (r)
        return r;
    if (d->pNewSymbols)
        JB2_Symbol_Array_Delete(&d->pNewSymbols, pMemory);
    if (d->ppExportedSymbols)
        JB2_Memory_Free(pMemory, &d->ppExportedSymbols);
    d->pNewSymbols = pSymbols;
    d->ulNew = ulCount;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Set_Nominal_AT_Positions(JB2_Symbol_Dict* d, JB2_ULong ulTemplate)
{
    if (!d || ulTemplate > 3)
        return cJB2_Error_Internal;
    for (JB2_ULong i = 0; i < pulAtNum[ulTemplate]; ++i) {
        d->cSdAtx[i] = ppcAtx[ulTemplate][i];
        d->cSdAty[i] = ppcAty[ulTemplate][i];
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Set_Nominal_Ref_AT_Positions(JB2_Symbol_Dict* d, JB2_ULong ulTemplate)
{
    if (!d || ulTemplate > 1)
        return cJB2_Error_Internal;
    if (ulTemplate == 0)
        d->cSdRAtx[0] = d->cSdRAtx[1] = d->cSdRAty[0] = d->cSdRAty[1] = -1;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Candidate_Symbols(const JB2_Symbol_Dict* d)
{
    JB2_ULong n = 0;
    JB2_Segment* s = d ? d->pSegment : nullptr;
    for (JB2_ULong i = 0; s && i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Symbol_Dict* r = JB2_Segment_Symbol_Dict_Get_Dictionary(s->ppReferredToSegments[i]);
        if (r)
            n += r->ulNew;
    }
    return d ? n + d->ulNew : 0;
}

JB2_Error JB2_Symbol_Dict_Get_Candidate_Symbol(const JB2_Symbol_Dict* d, JB2_ULong ulIndex, JB2_Symbol** ppSymbol)
{
    if (!d || !ppSymbol)
        return cJB2_Error_Internal;
    JB2_Segment* s = d->pSegment;
    for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Symbol_Dict* r = JB2_Segment_Symbol_Dict_Get_Dictionary(s->ppReferredToSegments[i]);
        if (!r)
            continue;
        if (ulIndex < r->ulNew)
            return JB2_Symbol_Dict_Get_New_Symbol(r, ulIndex, ppSymbol);
        ulIndex -= r->ulNew;
    }
    return JB2_Symbol_Dict_Get_New_Symbol(d, ulIndex, ppSymbol);
}

JB2_ULong JB2_Symbol_Dict_Store_Data_Callback(const unsigned char* pucData, JB2_ULong ulOffset, JB2_ULong ulLength,
                                              void* pDict)
{
    auto* d = static_cast<JB2_Symbol_Dict*>(pDict);
    JB2_ULong n = 0;
    if (!d || JB2_Segment_Store_Data(d->pSegment, d->ulHeaderLength + ulOffset, ulLength, &n, pucData))
        return 0;
    return n;
}

// Appends one empty new symbol whose height must not be below the last one's.
static JB2_Error _JB2_Symbol_Dict_Append(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_ULong ulHeight, bool bOrdered,
                                         JB2_Symbol** ppSymbol, JB2_Message* pMessage)
{
    if (!d->pNewSymbols) {
        JB2_Error const r = JB2_Symbol_Array_New(&d->pNewSymbols, pMemory, 0, pMessage);
        if (r)
            return r;
    }
    JB2_Symbol_Array* a = d->pNewSymbols;
    if (bOrdered && a->ulNumberOfSymbols && a->ppSymbols[a->ulNumberOfSymbols - 1]->ulHeight > ulHeight)
        return cJB2_Error_Internal;
    if (JB2_Symbol_Array_Increase_Size_By_One(a, pMemory, pMessage)) {
        JB2_ERR(pMessage, "Unable to get new symbol object in symbol dictionary!");
        return cJB2_Error_Out_Of_Memory;
    }
    d->ulNew = a->ulNumberOfSymbols;
    *ppSymbol = a->ppSymbols[a->ulNumberOfSymbols - 1];
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Add_Direct_Component(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Component* c,
                                               JB2_Symbol** ppSymbol, JB2_Message* pMessage)
{
    if (!d || !c || !ppSymbol || !c->pucBitmap || !c->ulHeight)
        return cJB2_Error_Internal;
    *ppSymbol = nullptr;
    // A refinement/aggregate dictionary hands direct symbols to the first dictionary it refers
    // to that takes them; walked as a loop, since dictionaries refer only to earlier ones.
    JB2_ULong guard = 0;
    while (d->ucRefAgg) {
        JB2_Symbol_Dict* next = nullptr;
        JB2_Segment* s = d->pSegment;
        for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments && !next; ++i)
            next = JB2_Segment_Symbol_Dict_Get_Dictionary(s->ppReferredToSegments[i]);
        if (!next || ++guard > 1024)
            return cJB2_Error_Internal;
        d = next;
    }
    JB2_Symbol* sym;
    JB2_Error r = _JB2_Symbol_Dict_Append(d, pMemory, c->ulHeight, true, &sym, pMessage);
    if (r)
        return r;
    if ((r = JB2_Symbol_Copy_Details_From_Component(sym, pMemory, c)) != 0) {
        JB2_ERR(pMessage, "Failure copying details from component to symbol in symbol dictionary!");
        return r;
    }
    *ppSymbol = sym;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Add_Refine_Component(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Component* c,
                                               JB2_Symbol* pReference, JB2_Symbol** ppSymbol, JB2_Message* pMessage)
{
    if (!d || !c || !pReference || !ppSymbol || !d->ucRefAgg || !c->pucBitmap)
        return cJB2_Error_Internal;
    *ppSymbol = nullptr;
    JB2_Symbol* sym;
    JB2_Error r = _JB2_Symbol_Dict_Append(d, pMemory, c->ulHeight, true, &sym, pMessage);
    if (r)
        return r;
    signed char const v = JB2_Component_Get_Y_Shift(c);
    if (JB2_Component_Set_Y_Shift(c, 0)) {
        JB2_ERR(pMessage, "Failure resetting component shift while adding to dictionary!");
        return cJB2_Error_Internal;
    }
    // the refinement offset is (0, shift): RDX stays 0
    if ((r = JB2_Symbol_Set_Refine_Symbol(sym, pMemory, pReference, 0, v)) != 0) {
        JB2_ERR(pMessage, "Failure setting reference symbol from symbol dictionary!");
        return r;
    }
    if ((r = JB2_Symbol_Inc_Used_Count(pReference)) != 0) {
        JB2_ERR(pMessage, "Failure adding symbol to symbol instance array!");
        return r;
    }
    if ((r = JB2_Symbol_Copy_Details_From_Component(sym, pMemory, c)) != 0) {
        JB2_ERR(pMessage, "Failure copying details from component to symbol in symbol dictionary!");
        return r;
    }
    *ppSymbol = sym;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Add_Aggregation(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Symbol* pFirst,
                                          JB2_Symbol* pSecond, JB2_Long lDx, JB2_Long lDy, JB2_Symbol** ppSymbol,
                                          JB2_Message* pMessage)
{
    if (!d || !pFirst || !pSecond || !ppSymbol || lDx < -127 || lDx > 126 || lDy < -127 || lDy > 126)
        return cJB2_Error_Internal;
    *ppSymbol = nullptr;
    JB2_Symbol* sym;
    JB2_Error r = _JB2_Symbol_Dict_Append(d, pMemory, 0, false, &sym, pMessage);
    if (r)
        return r;
    if ((r = JB2_Symbol_Set_Aggregated_Symbols(sym, pMemory, pFirst, pSecond, static_cast<signed char>(lDx),
                                               static_cast<signed char>(lDy))) != 0) {
        JB2_ERR(pMessage, "Failure setting aggregated symbols !");
        return r;
    }
    if ((r = JB2_Symbol_Inc_Used_Count(pFirst)) != 0 || (r = JB2_Symbol_Inc_Used_Count(pSecond)) != 0)
        return r;
    *ppSymbol = sym;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Remove_Unused_Symbols(JB2_Symbol_Dict* d, JB2_Memory* pMemory)
{
    if (!d)
        return cJB2_Error_Internal;
    JB2_Symbol_Array* a = d->pNewSymbols;
    if (!a)
        return cJB2_Error_OK;
    for (JB2_ULong i = 0; i < a->ulNumberOfSymbols; ++i)
        a->ppSymbols[i]->ulEncIndex = i;
    JB2_ULong i = 0;
    while (i < a->ulNumberOfSymbols) {
        if (a->ppSymbols[i]->ulUsedCount == 0) {
            JB2_Error const r = JB2_Symbol_Array_Remove_Symbol(a, pMemory, i);
            if (r)
                return r;
            continue; // the last symbol moved into this slot
        }
        ++i;
    }
    d->ulNew = a->ulNumberOfSymbols;
    return d->ulNew ? JB2_Symbol_Array_Sort_Symbols(a) : cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Export_Symbols_And_Assign_Indices(JB2_Symbol_Dict* d, JB2_Memory* pMemory,
                                                            JB2_Message* pMessage)
{
    if (!d)
        return cJB2_Error_Internal;
    JB2_ULong e = 0;
    JB2_Segment* s = d->pSegment;
    for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Symbol_Dict* r = JB2_Segment_Symbol_Dict_Get_Dictionary(s->ppReferredToSegments[i]);
        if (!r)
            continue;
        if (r->ulExported == 0 && r != d) {
            JB2_Error const err = JB2_Symbol_Dict_Export_Symbols_And_Assign_Indices(r, pMemory, pMessage);
            if (err)
                return err;
        }
        e += r->ulExported;
    }
    JB2_ULong const n = e + d->ulNew;
    JB2_Error const err = JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(d, pMemory, n, pMessage);
    if (err)
        return err;
    for (JB2_ULong k = 0; k < n; ++k)
        d->pulExportedMap[k] = k;
    for (JB2_ULong k = 0; k < d->ulNew; ++k) {
        JB2_Symbol* sym = d->pNewSymbols->ppSymbols[k];
        if (sym->ulUsedCount == 0) {
            JB2_ERR(pMessage, "Failure export symbols, symbol not used in text !");
            return cJB2_Error_Internal;
        }
        sym->ulEncIndex = e + k;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dict_Encode(JB2_Symbol_Dict* d, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!d || d->ucDone || !d->pSegment || d->pSegment->ucType != 0)
        return cJB2_Error_Internal;
    d->ucDone = 1;
    if (d->ucContextUsed || d->ucContextRetained) {
        JB2_ULong supported;
        JB2_Symbol_Dict_Check_Supported(d, &supported, pMessage);
        _JB2_Report2(pMessage, cJB2_Message_Error, "Failure writing symbol dictionary header!",
                     "Symbol dictionary contains unsupported features!");
        return cJB2_Error_Unsupported;
    }
    if (d->ucHuff) {
        // the Huffman branches of the dictionary coder are not complete: refuse them
        JB2_ERR(pMessage, "Huffman coding of symbol dictionaries is not supported when encoding!");
        return cJB2_Error_Unsupported;
    }
    if (d->ucTemplate > 3 || d->ucRTemplate > 1 || d->ucRefAgg > 1 || d->ucHuffAggInst > 1 || d->ucHuffBmSize > 1 ||
        d->ucHuffDH == 2 || d->ucHuffDH > 3 || d->ucHuffDW == 2 || d->ucHuffDW > 3 ||
        d->ulExported > 0xFFFFFFFFull || d->ulNew > 0xFFFFFFFFull)
        return cJB2_Error_Internal;
    JB2_Segment* s = d->pSegment;
    JB2_ULong const flags = d->ucHuff | (d->ucRefAgg << 1) | (d->ucHuffDH << 2) | (d->ucHuffDW << 4) |
                            (d->ucHuffBmSize << 6) | (d->ucHuffAggInst << 7) | (d->ucTemplate << 10) |
                            (d->ucRTemplate << 12);
    if (JB2_Segment_Store_UShort(s, 0, flags)) {
        JB2_ERR(pMessage, "Symbol dictionary header - unable to store flags!");
        return cJB2_Error_Write;
    }
    JB2_ULong pos = 2;
    if (!d->ucHuff) {
        JB2_ULong const n = d->ucTemplate == 0 ? 4 : 1;
        for (JB2_ULong i = 0; i < n; ++i) {
            if (JB2_Segment_Store_UChar(s, pos++, static_cast<unsigned char>(d->cSdAtx[i]))) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to store SDATX field!");
                return cJB2_Error_Write;
            }
            if (JB2_Segment_Store_UChar(s, pos++, static_cast<unsigned char>(d->cSdAty[i]))) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to store SDATY field!");
                return cJB2_Error_Write;
            }
        }
    }
    if (d->ucRefAgg && d->ucRTemplate == 0) {
        for (JB2_ULong i = 0; i < 2; ++i) {
            if (JB2_Segment_Store_UChar(s, pos++, static_cast<unsigned char>(d->cSdRAtx[i]))) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to store SDRATX field!");
                return cJB2_Error_Write;
            }
            if (JB2_Segment_Store_UChar(s, pos++, static_cast<unsigned char>(d->cSdRAty[i]))) {
                JB2_ERR(pMessage, "Symbol dictionary header - unable to store SDRATY field!");
                return cJB2_Error_Write;
            }
        }
    }
    if (JB2_Segment_Store_UInt(s, pos, d->ulExported)) {
        JB2_ERR(pMessage, "Symbol dictionary header - unable to store number of exported symbols!");
        return cJB2_Error_Write;
    }
    if (JB2_Segment_Store_UInt(s, pos + 4, d->ulNew)) {
        JB2_ERR(pMessage, "Symbol dictionary header - unable to store number of new symbols!");
        return cJB2_Error_Write;
    }
    JB2_Encoder_Symbol_Dict* e;
    JB2_Error r = JB2_Encoder_Symbol_Dict_New(&e, pMemory, d, pMessage);
    if (r)
        return r;
    r = JB2_Encoder_Symbol_Dict_Encode(e, pMemory, pMessage);
    JB2_Error const del = JB2_Encoder_Symbol_Dict_Delete(&e, pMemory);
    return r ? r : del;
}
