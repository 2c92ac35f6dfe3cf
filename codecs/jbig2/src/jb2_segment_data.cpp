// Data headers of the segment types: accessors at fixed offsets, the support decisions,
// the end search of generic regions of unknown length, the Huffman table selection of text
// regions, tables segments, and the entry points that hand regions to their renderers.
#include "jb2_internal.h"

#include <cstdio>
#include <cstring>

static bool _IsRegion(JB2_Segment* s) { return s && JB2_Segment_Type_Is_Region(s->ucType); }
static bool _IsGeneric(JB2_Segment* s) { return s && JB2_Segment_Type_Is_Generic_Region(s->ucType); }
static bool _IsText(JB2_Segment* s) { return s && JB2_Segment_Type_Is_Text_Region(s->ucType); }
static bool _IsHalftone(JB2_Segment* s) { return s && JB2_Segment_Type_Is_Halftone_Region(s->ucType); }

#define JB2_GETTER(name, check, offset, reader)                                                                  \
    JB2_Error name(JB2_Segment* s, JB2_ULong* v)                                                                 \
    {                                                                                                            \
        if (!v)                                                                                                  \
            return cJB2_Error_Internal;                                                                          \
        *v = 0;                                                                                                  \
        if (!check(s))                                                                                           \
            return cJB2_Error_Internal;                                                                          \
        return reader(s, offset, v);                                                                             \
    }
#define JB2_SETTER(name, check, offset, writer)                                                                  \
    JB2_Error name(JB2_Segment* s, JB2_ULong v)                                                                  \
    {                                                                                                            \
        if (!check(s))                                                                                           \
            return cJB2_Error_Internal;                                                                          \
        return writer(s, offset, v);                                                                             \
    }

JB2_GETTER(JB2_Segment_Region_Get_Width, _IsRegion, 0, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Region_Get_Height, _IsRegion, 4, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Region_Get_X_Location, _IsRegion, 8, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Region_Get_Y_Location, _IsRegion, 12, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Region_Get_Flags, _IsRegion, 16, JB2_Segment_Read_UChar)
JB2_SETTER(JB2_Segment_Region_Set_X_Location, _IsRegion, 8, JB2_Segment_Store_UInt)
JB2_SETTER(JB2_Segment_Region_Set_Y_Location, _IsRegion, 12, JB2_Segment_Store_UInt)
JB2_SETTER(JB2_Segment_Region_Set_Flags, _IsRegion, 16, JB2_Segment_Store_UChar)

JB2_Error JB2_Segment_Region_Set_Width(JB2_Segment* s, JB2_ULong v)
{
    if (!_IsRegion(s) || v == 0)
        return cJB2_Error_Internal;
    return JB2_Segment_Store_UInt(s, 0, v);
}

JB2_Error JB2_Segment_Region_Set_Height(JB2_Segment* s, JB2_ULong v)
{
    if (!_IsRegion(s) || v == 0)
        return cJB2_Error_Internal;
    return JB2_Segment_Store_UInt(s, 4, v);
}

JB2_Error JB2_Segment_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage)
{
    if (!s || !pulResult)
        return cJB2_Error_Internal;
    *pulResult = 0;
    if (!_IsRegion(s))
        return cJB2_Error_OK;
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Region_Get_Flags(s, &flags);
    if (r) {
        JB2_ERR(pMessage, "Error getting region segment flags!");
        return r;
    }
    if ((flags & 7) >= 5) {
        JB2_ERR(pMessage, "Invalid region segment flags!");
        return cJB2_Error_Invalid_Data;
    }
    if (s->ucType & 0x10)
        return JB2_Segment_Halftone_Region_Check_Supported(s, pulResult, pMessage);
    if (s->ucType & 0x20)
        return JB2_Segment_Generic_Region_Check_Supported(s, pulResult, pMessage);
    return JB2_Segment_Text_Region_Check_Supported(s, pulResult, pMessage);
}

// ---- Page information and end of stripe --------------------------------------------------------

static bool _PageInfo(JB2_Segment* s) { return s && s->ucType == 48; }
static bool _EndOfStripe(JB2_Segment* s) { return s && s->ucType == 50; }

JB2_GETTER(JB2_Segment_Page_Info_Get_Width, _PageInfo, 0, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Page_Info_Get_Height, _PageInfo, 4, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Page_Info_Get_X_Resolution, _PageInfo, 8, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Page_Info_Get_Y_Resolution, _PageInfo, 12, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Page_Info_Get_Flags, _PageInfo, 16, JB2_Segment_Read_UChar)
JB2_GETTER(JB2_Segment_Page_Info_Get_Striping, _PageInfo, 17, JB2_Segment_Read_UShort)
JB2_SETTER(JB2_Segment_Page_Info_Set_X_Resolution, _PageInfo, 8, JB2_Segment_Store_UInt)
JB2_SETTER(JB2_Segment_Page_Info_Set_Y_Resolution, _PageInfo, 12, JB2_Segment_Store_UInt)
JB2_SETTER(JB2_Segment_Page_Info_Set_Flags, _PageInfo, 16, JB2_Segment_Store_UChar)
JB2_SETTER(JB2_Segment_Page_Info_Set_Striping, _PageInfo, 17, JB2_Segment_Store_UShort)
JB2_GETTER(JB2_Segment_End_Of_Stripe_Get_End_Row, _EndOfStripe, 0, JB2_Segment_Read_ULong)

JB2_Error JB2_Segment_Page_Info_Set_Width(JB2_Segment* s, JB2_ULong v)
{
    if (!_PageInfo(s) || v == 0)
        return cJB2_Error_Internal;
    return JB2_Segment_Store_UInt(s, 0, v);
}

JB2_Error JB2_Segment_Page_Info_Set_Height(JB2_Segment* s, JB2_ULong v)
{
    if (!_PageInfo(s) || v == 0)
        return cJB2_Error_Internal;
    return JB2_Segment_Store_UInt(s, 4, v);
}

JB2_Error JB2_Segment_Page_Info_Get_Default_Pixel_Value(JB2_Segment* s, JB2_ULong* v)
{
    JB2_Error const r = JB2_Segment_Page_Info_Get_Flags(s, v);
    if (!r)
        *v = (*v >> 2) & 1;
    return r;
}

JB2_Error JB2_Segment_Page_Info_Get_Default_Operator(JB2_Segment* s, JB2_ULong* v)
{
    if (!v)
        return cJB2_Error_Internal;
    JB2_ULong flags;
    *v = JB2_OP_FROM_REGION;
    JB2_Error const r = JB2_Segment_Page_Info_Get_Flags(s, &flags);
    if (r)
        return r;
    *v = (flags & 0x40) ? JB2_OP_FROM_REGION : (flags >> 3) & 3;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Page_Info_Check(JB2_Segment* s, JB2_Message* pMessage)
{
    if (!_PageInfo(s))
        return cJB2_Error_Internal;
    if (JB2_Segment_Get_Data_Length(s) != 19)
        return cJB2_Error_Invalid_Data;
    JB2_ULong w, h;
    JB2_Error r = JB2_Segment_Page_Info_Get_Width(s, &w);
    if (!r)
        r = JB2_Segment_Page_Info_Get_Height(s, &h);
    if (r)
        return r;
    if (w == 0) {
        JB2_ERR(pMessage, "Width must be larger than 0!");
        return cJB2_Error_Invalid_Data;
    }
    if (h == 0) {
        JB2_ERR(pMessage, "Height must be larger than 0!");
        return cJB2_Error_Invalid_Data;
    }
    return cJB2_Error_OK;
}

// ---- Generic regions ------------------------------------------------------------------------------

JB2_GETTER(JB2_Segment_Generic_Region_Get_Flags, _IsGeneric, 17, JB2_Segment_Read_UChar)
JB2_SETTER(JB2_Segment_Generic_Region_Set_Flags, _IsGeneric, 17, JB2_Segment_Store_UChar)

JB2_Error JB2_Segment_Generic_Region_Set_Nominal_AT_Positions(JB2_Segment* s, JB2_ULong ulTemplate)
{
    if (!_IsGeneric(s) || ulTemplate > 3)
        return cJB2_Error_Internal;
    for (JB2_ULong i = 0; i < pulAtNum[ulTemplate]; ++i) {
        JB2_Error r = JB2_Segment_Store_UChar(s, 18 + 2 * i, static_cast<unsigned char>(ppcAtx[ulTemplate][i]));
        if (!r)
            r = JB2_Segment_Store_UChar(s, 19 + 2 * i, static_cast<unsigned char>(ppcAty[ulTemplate][i]));
        if (r)
            return r;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Generic_Region_Get_AT_Positions(JB2_Segment* s, signed char* pcX, signed char* pcY)
{
    if (!pcX || !pcY)
        return cJB2_Error_Internal;
    JB2_ULong flags;
    JB2_Error r = JB2_Segment_Generic_Region_Get_Flags(s, &flags);
    if (r)
        return r;
    if (flags & 1)
        return cJB2_Error_Internal;
    JB2_ULong const t = (flags >> 1) & 3;
    for (int i = 0; i < 4; ++i)
        pcX[i] = pcY[i] = 0;
    for (JB2_ULong i = 0; i < pulAtNum[t]; ++i) {
        JB2_ULong x, y;
        if ((r = JB2_Segment_Read_UChar(s, 18 + 2 * i, &x)) != 0 || (r = JB2_Segment_Read_UChar(s, 19 + 2 * i, &y)) != 0)
            return r;
        pcX[i] = static_cast<signed char>(x);
        pcY[i] = static_cast<signed char>(y);
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Generic_Region_Check_Nominal_AT_Positions(JB2_Segment* s, JB2_ULong* pulNominal)
{
    if (!pulNominal)
        return cJB2_Error_Internal;
    *pulNominal = 0;
    signed char x[4], y[4];
    JB2_Error const r = JB2_Segment_Generic_Region_Get_AT_Positions(s, x, y);
    if (r)
        return r;
    JB2_ULong flags;
    JB2_Segment_Generic_Region_Get_Flags(s, &flags);
    JB2_ULong const t = (flags >> 1) & 3;
    *pulNominal = 1;
    for (JB2_ULong i = 0; i < pulAtNum[t]; ++i)
        if (x[i] != ppcAtx[t][i] || y[i] != ppcAty[t][i])
            *pulNominal = 0;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Generic_Region_Get_Data_Header_Length(JB2_Segment* s, JB2_ULong* pulLength)
{
    if (!pulLength)
        return cJB2_Error_Internal;
    *pulLength = 0;
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Generic_Region_Get_Flags(s, &flags);
    if (r)
        return r;
    *pulLength = (flags & 1) ? 18 : 18 + 2 * pulAtNum[(flags >> 1) & 3];
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Generic_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage)
{
    if (!_IsGeneric(s) || !pulResult)
        return cJB2_Error_Internal;
    *pulResult = s->ucType == 38 || s->ucType == 39;
    if (!*pulResult)
        JB2_WARN(pMessage, "Unsupported generic region segment!");
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Generic_Region_Get_Unknown_Length(JB2_Segment* s, JB2_Read_Data* pReader,
                                                        JB2_Message* pMessage, JB2_ULong* pulLength)
{
    if (!s || !pulLength || (s->ucType != 38 && s->ucType != 39) || s->pLocation->ulLength != 0xFFFFFFFFull)
        return cJB2_Error_Internal;
    JB2_ULong const p = s->pLocation->ulPosition;
    JB2_ULong height;
    unsigned char flags;
    if (JB2_Read_Data_ULong(pReader, &height, p + 4) != 4 || JB2_Read_Data_Array(pReader, &flags, p + 17, 1) != 1) {
        JB2_ERR(pMessage, " Invalid generic region - can't read height");
        return cJB2_Error_Read;
    }
    JB2_ULong const start = p + 18 + ((flags & 1) ? 0 : 2 * pulAtNum[(flags >> 1) & 3]);
    static constexpr unsigned char kMMR[2] = {0x00, 0x00}, kMQ[2] = {0xFF, 0xAC};
    JB2_ULong len;
    JB2_Error r = JB2_Read_Data_Find_Marker(pReader, (flags & 1) ? kMMR : kMQ, start, &len);
    if (r) {
        JB2_ERR(pMessage, " Can't find segment end marker");
        return r;
    }
    JB2_ULong rows;
    if (JB2_Read_Data_ULong(pReader, &rows, start + len) != 4) {
        JB2_ERR(pMessage, " Invalid generic region segment - can't read row count");
        return cJB2_Error_Read;
    }
    if (rows < height) {
        JB2_ERR(pMessage, " Decoding of incomplete generic regions is currently not supported");
        return cJB2_Error_Unsupported;
    }
    if (rows > height) {
        JB2_ERR(pMessage, " Invalid row count for generic region segment");
        return cJB2_Error_Invalid_Data;
    }
    *pulLength = start + len + 4 - p;
    s->ulUnknownLengthRows = rows ? rows : 1;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Get_Unknown_Length(JB2_Segment* s, JB2_Read_Data* pReader, JB2_Message* pMessage,
                                         JB2_ULong* pulLength)
{
    if (!s || !pulLength)
        return cJB2_Error_Internal;
    *pulLength = s->pLocation->ulLength;
    if (*pulLength != 0xFFFFFFFFull || (s->ucType != 38 && s->ucType != 39))
        return cJB2_Error_OK;
    JB2_Error const r = JB2_Segment_Generic_Region_Get_Unknown_Length(s, pReader, pMessage, pulLength);
    if (!r)
        s->pLocation->ulLength = *pulLength;
    return r;
}

// ---- Text regions -----------------------------------------------------------------------------

JB2_GETTER(JB2_Segment_Text_Region_Get_Flags, _IsText, 17, JB2_Segment_Read_UShort)

static JB2_Error _JB2_Text_Offsets(JB2_Segment* s, JB2_ULong* pulAT, JB2_ULong* pulInstances, JB2_ULong* pulFlags)
{
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Text_Region_Get_Flags(s, &flags);
    if (r)
        return r;
    JB2_ULong const huff = flags & 1, refine = (flags >> 1) & 1, rtemplate = (flags >> 15) & 1;
    JB2_ULong const at = 19 + (huff ? 2 : 0);
    *pulAT = (refine && !rtemplate) ? at : 0;
    *pulInstances = at + ((refine && !rtemplate) ? 4 : 0);
    if (pulFlags)
        *pulFlags = flags;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Text_Region_Get_AT_Positions(JB2_Segment* s, signed char* pcX, signed char* pcY)
{
    if (!pcX || !pcY)
        return cJB2_Error_Internal;
    JB2_ULong at, inst;
    JB2_Error r = _JB2_Text_Offsets(s, &at, &inst, nullptr);
    if (r || !at)
        return r;
    unsigned char b[4];
    JB2_ULong n;
    if ((r = JB2_Segment_Read_Data(s, at, 4, &n, b)) != 0)
        return r;
    pcX[0] = static_cast<signed char>(b[0]);
    pcY[0] = static_cast<signed char>(b[1]);
    pcX[1] = static_cast<signed char>(b[2]);
    pcY[1] = static_cast<signed char>(b[3]);
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Text_Region_Check_Nominal_AT_Positions(JB2_Segment* s, JB2_ULong* pulNominal)
{
    if (!pulNominal)
        return cJB2_Error_Internal;
    *pulNominal = 1;
    JB2_ULong at, inst;
    JB2_Error r = _JB2_Text_Offsets(s, &at, &inst, nullptr);
    if (r || !at)
        return r;
    signed char x[2] = {}, y[2] = {};
    if ((r = JB2_Segment_Text_Region_Get_AT_Positions(s, x, y)) != 0)
        return r;
    *pulNominal = x[0] == -1 && y[0] == -1 && x[1] == -1 && y[1] == -1;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Text_Region_Get_Number_Of_Instances(JB2_Segment* s, JB2_ULong* v)
{
    if (!v)
        return cJB2_Error_Internal;
    *v = 0;
    JB2_ULong at, inst;
    JB2_Error const r = _JB2_Text_Offsets(s, &at, &inst, nullptr);
    return r ? r : JB2_Segment_Read_ULong(s, inst, v);
}

JB2_Error JB2_Segment_Text_Region_Get_Offset_S(JB2_Segment* s, JB2_Long* v)
{
    if (!v)
        return cJB2_Error_Internal;
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Text_Region_Get_Flags(s, &flags);
    if (r)
        return r;
    JB2_Long const o = static_cast<JB2_Long>((flags >> 10) & 0x1F);
    *v = o >= 16 ? o - 32 : o;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Text_Region_Get_Strip_Size(JB2_Segment* s, JB2_ULong* v)
{
    if (!v)
        return cJB2_Error_Internal;
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Text_Region_Get_Flags(s, &flags);
    if (r)
        return r;
    *v = 1ull << ((flags >> 2) & 3);
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Text_Region_Get_Number_Of_Dictionary_Symbols(JB2_Segment* s, JB2_ULong* v)
{
    if (!_IsText(s) || !v)
        return cJB2_Error_Internal;
    *v = 0;
    for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Segment* ref = s->ppReferredToSegments[i];
        if (!ref || ref->ucType != 0)
            continue;
        JB2_Symbol_Dict* d = JB2_Segment_Symbol_Dict_Get_Dictionary(ref);
        if (!d)
            return cJB2_Error_Internal;
        *v += JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(d);
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Text_Region_Get_Length_Symbol_Codes(JB2_Segment* s, JB2_ULong* v)
{
    JB2_ULong n;
    JB2_Error const r = JB2_Segment_Text_Region_Get_Number_Of_Dictionary_Symbols(s, &n);
    if (r)
        return r;
    JB2_ULong len = 0;
    while (len < 64 && (1ull << len) < n)
        ++len;
    *v = len;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Text_Region_Get_Symbol(JB2_Segment* s, JB2_ULong ulIndex, JB2_Symbol** ppSymbol,
                                             JB2_Message* pMessage)
{
    if (!_IsText(s) || !ppSymbol)
        return cJB2_Error_Internal;
    *ppSymbol = nullptr;
    for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Segment* ref = s->ppReferredToSegments[i];
        if (!ref || ref->ucType != 0)
            continue;
        JB2_Symbol_Dict* d = JB2_Segment_Symbol_Dict_Get_Dictionary(ref);
        if (!d) {
            JB2_ERR(pMessage, "Error getting symbol dictionary referred to by region segment!");
            return cJB2_Error_Internal;
        }
        JB2_ULong const n = JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(d);
        if (ulIndex < n) {
            if (!JB2_Symbol_Dict_Get_Decoded(d))
                return cJB2_Error_Internal;
            JB2_Error const r = JB2_Symbol_Dict_Get_Exported_Symbol(d, ulIndex, ppSymbol);
            if (r)
                JB2_ERR(pMessage, "Error getting requested symbol from symbol dictionary!");
            return r;
        }
        ulIndex -= n;
    }
    JB2_ERR(pMessage, "Unable to find requested dictionary symbol!");
    return cJB2_Error_Invalid_Data;
}

JB2_ULong JB2_Segment_Text_Region_Get_Data_Offset(JB2_Segment* s)
{
    JB2_ULong at, inst;
    if (_JB2_Text_Offsets(s, &at, &inst, nullptr))
        return 0;
    return inst + 4;
}

JB2_ULong JB2_Segment_Text_Region_Get_Data_Length(JB2_Segment* s)
{
    JB2_ULong const off = JB2_Segment_Text_Region_Get_Data_Offset(s), len = JB2_Segment_Get_Data_Length(s);
    return off && len > off ? len - off : 0;
}

JB2_Error JB2_Segment_Text_Region_Create_Huffman_Table(JB2_Segment* s, JB2_Memory* pMemory, JB2_ULong ulSelector,
                                                       JB2_Huffman_Table** ppTable, JB2_Message* pMessage)
{
    if (!ppTable || ulSelector > 7)
        return cJB2_Error_Internal;
    *ppTable = nullptr;
    JB2_ULong flags, huff = 0;
    JB2_Error r = JB2_Segment_Text_Region_Get_Flags(s, &flags);
    if (!r && (flags & 1))
        r = JB2_Segment_Read_UShort(s, 19, &huff);
    if (r) {
        JB2_WARN(pMessage, "Failure getting huffman table type used in text region segment!");
        return r;
    }
    JB2_ULong const refine = (flags >> 1) & 1;
    // Table number per selector: 0-14 the standard tables, 15 user-defined, 16 none.
    auto number = [&](JB2_ULong sel) -> JB2_ULong {
        if (!(flags & 1))
            return 16;
        JB2_ULong v;
        switch (sel) {
        case 0:
            v = (huff >> 4) & 3;
            return v == 3 ? 15 : 10 + v;
        case 1:
            v = huff & 3;
            return v == 3 ? 15 : v == 2 ? 16 : 5 + v;
        case 2:
            v = (huff >> 2) & 3;
            return v == 3 ? 15 : 7 + v;
        case 7:
            if (!refine)
                return 16;
            return (huff >> 14) & 1 ? 15 : 0;
        default:
            if (!refine)
                return 16;
            v = (huff >> (6 + 2 * (sel - 3))) & 3;
            return v == 3 ? 15 : v == 2 ? 16 : 13 + v;
        }
    };
    JB2_ULong const n = number(ulSelector);
    if (n == 16) {
        JB2_WARN(pMessage, "Invalid huffman table type used in text region segment!");
        return cJB2_Error_Huffman_Table;
    }
    if (n < 15)
        return JB2_Huffman_Table_New_Standard(ppTable, pMemory, n, pMessage);
    // User tables are taken in the order FS, DS, DT, RDW, RDH, RDX, RDY, RSIZE.
    static constexpr JB2_ULong kOrder[8] = {1, 2, 0, 3, 4, 5, 6, 7};
    JB2_ULong before = 0;
    for (JB2_ULong k = 0; k < 8 && kOrder[k] != ulSelector; ++k)
        if (number(kOrder[k]) == 15)
            ++before;
    JB2_Segment* t = _JB2_Segment_Get_Referred_Table(s, before);
    r = t ? JB2_Segment_Table_Decode_Table(t, pMemory, ppTable, pMessage) : cJB2_Error_Huffman_Table;
    if (r)
        JB2_ERR(pMessage, "Failure getting user defined huffman table used by text region!");
    return r;
}

JB2_Error JB2_Segment_Text_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage)
{
    if (!_IsText(s) || !pulResult)
        return cJB2_Error_Internal;
    *pulResult = 0;
    if (s->ucType == 4) {
        JB2_WARN(pMessage, "Unsupported text region segment!");
        return cJB2_Error_OK;
    }
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Text_Region_Get_Flags(s, &flags);
    if (r) {
        JB2_ERR(pMessage, "Unable to get text region segment flags!");
        return r;
    }
    for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Segment* ref = s->ppReferredToSegments[i];
        if (!ref || ref->ucType != 0)
            continue;
        JB2_ULong ok = 0;
        JB2_Symbol_Dict* d = JB2_Segment_Symbol_Dict_Get_Dictionary(ref);
        if (!d || JB2_Symbol_Dict_Check_Supported(d, &ok, pMessage) || !ok) {
            JB2_ERR(pMessage, "Symbol dictionary used by text regions not yet supported!");
            return cJB2_Error_OK;
        }
    }
    *pulResult = 1;
    return cJB2_Error_OK;
}

// ---- Halftone regions and pattern dictionaries ---------------------------------------------------

JB2_GETTER(JB2_Segment_Halftone_Region_Get_Flags, _IsHalftone, 17, JB2_Segment_Read_UChar)
JB2_GETTER(JB2_Segment_Halftone_Region_Get_Width, _IsHalftone, 18, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Halftone_Region_Get_Height, _IsHalftone, 22, JB2_Segment_Read_ULong)
JB2_GETTER(JB2_Segment_Halftone_Region_Get_Vector_X, _IsHalftone, 34, JB2_Segment_Read_UShort)
JB2_GETTER(JB2_Segment_Halftone_Region_Get_Vector_Y, _IsHalftone, 36, JB2_Segment_Read_UShort)

static JB2_Error _JB2_Read_Signed32(JB2_Segment* s, JB2_ULong ulOffset, JB2_Long* v)
{
    if (!v)
        return cJB2_Error_Internal;
    *v = 0;
    if (!_IsHalftone(s))
        return cJB2_Error_Internal;
    JB2_ULong u;
    JB2_Error const r = JB2_Segment_Read_ULong(s, ulOffset, &u);
    if (!r)
        *v = static_cast<int32_t>(static_cast<uint32_t>(u));
    return r;
}

JB2_Error JB2_Segment_Halftone_Region_Get_Offset_X(JB2_Segment* s, JB2_Long* v) { return _JB2_Read_Signed32(s, 26, v); }
JB2_Error JB2_Segment_Halftone_Region_Get_Offset_Y(JB2_Segment* s, JB2_Long* v) { return _JB2_Read_Signed32(s, 30, v); }

JB2_Segment* JB2_Segment_Halftone_Region_Get_Pattern_Dict_Segment(JB2_Segment* s)
{
    for (JB2_ULong i = 0; s && i < s->ulNumberOfReferredToSegments; ++i)
        if (s->ppReferredToSegments[i] && s->ppReferredToSegments[i]->ucType == 16)
            return s->ppReferredToSegments[i];
    return nullptr;
}

JB2_Error JB2_Segment_Halftone_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage)
{
    if (!_IsHalftone(s) || !pulResult)
        return cJB2_Error_Internal;
    *pulResult = 0;
    if (s->ucType == 20) {
        JB2_WARN(pMessage, "Unsupported halftone region segment!");
        return cJB2_Error_OK;
    }
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Halftone_Region_Get_Flags(s, &flags);
    if (r) {
        JB2_ERR(pMessage, "Unable to get halftone region segment flags!");
        return r;
    }
    *pulResult = 1;
    return cJB2_Error_OK;
}

static bool _PatternDict(JB2_Segment* s) { return s && s->ucType == 16; }
JB2_GETTER(JB2_Segment_Pattern_Dict_Get_Flags, _PatternDict, 0, JB2_Segment_Read_UChar)
JB2_GETTER(JB2_Segment_Pattern_Dict_Get_Width, _PatternDict, 1, JB2_Segment_Read_UChar)
JB2_GETTER(JB2_Segment_Pattern_Dict_Get_Height, _PatternDict, 2, JB2_Segment_Read_UChar)
JB2_GETTER(JB2_Segment_Pattern_Dict_Get_Gray_Max, _PatternDict, 3, JB2_Segment_Read_ULong)

JB2_Pattern_Dict* JB2_Segment_Pattern_Dict_Get_Dictionary(JB2_Segment* s)
{
    return _PatternDict(s) ? static_cast<JB2_Pattern_Dict*>(s->pPrivate) : nullptr;
}

JB2_Symbol_Dict* JB2_Segment_Symbol_Dict_Get_Dictionary(JB2_Segment* s)
{
    return s && s->ucType == 0 ? static_cast<JB2_Symbol_Dict*>(s->pPrivate) : nullptr;
}

// ---- Tables ------------------------------------------------------------------------------------

JB2_Error JB2_Segment_Table_Decode_Table(JB2_Segment* s, JB2_Memory* pMemory, JB2_Huffman_Table** ppTable,
                                         JB2_Message* pMessage)
{
    if (!s || s->ucType != 53 || !ppTable)
        return cJB2_Error_Internal;
    *ppTable = nullptr;
    JB2_ULong const len = JB2_Segment_Get_Data_Length(s);
    if (len == 0) {
        JB2_ERR(pMessage, "Error getting segment data length!");
        return cJB2_Error_Invalid_Data;
    }
    unsigned char* buf;
    JB2_Error r = _JB2_Segment_Read_Into_Buffer(s, pMemory, 0, len, 0, &buf);
    if (r) {
        JB2_ERR(pMessage, r == cJB2_Error_Out_Of_Memory ? "Unable to allocate user defined huffman table buffer!"
                                                        : "Unable to read user defined huffman table segment data!");
        return r;
    }
    r = JB2_Huffman_Table_New_User_Defined(ppTable, pMemory, buf, len, pMessage);
    JB2_Memory_Free(pMemory, &buf);
    return r;
}

// ---- Fields and data written by the encoder --------------------------------------------------

#include "jb2_encoder.h"

JB2_ULong JB2_Segment_Generic_Region_Write_Callback(const unsigned char* pucData, JB2_ULong ulOffset, JB2_ULong ulSize,
                                                    void* pSegment)
{
    auto* s = static_cast<JB2_Segment*>(pSegment);
    if (!_IsGeneric(s))
        return 0;
    JB2_ULong n = 0;
    return JB2_Segment_Store_Data(s, ulOffset, ulSize, &n, pucData) ? 0 : n;
}

JB2_SETTER(JB2_Segment_Text_Region_Set_Flags, _IsText, 17, JB2_Segment_Store_UShort)

JB2_Error JB2_Segment_Text_Region_Set_Nominal_AT_Positions(JB2_Segment* s)
{
    JB2_ULong at, inst, flags;
    if (!_IsText(s))
        return cJB2_Error_Internal;
    JB2_Error r = _JB2_Text_Offsets(s, &at, &inst, &flags);
    if (r)
        return r;
    if (!((flags >> 1) & 1) || ((flags >> 15) & 1) || !at)
        return cJB2_Error_Internal;
    for (JB2_ULong i = 0; i < 4 && !r; ++i)
        r = JB2_Segment_Store_UChar(s, at + i, 0xFF);
    return r;
}

JB2_Error JB2_Segment_Text_Region_Set_Number_Of_Instances(JB2_Segment* s, JB2_ULong v)
{
    JB2_ULong at, inst;
    if (!_IsText(s))
        return cJB2_Error_Internal;
    JB2_Error const r = _JB2_Text_Offsets(s, &at, &inst, nullptr);
    return r ? r : JB2_Segment_Store_UInt(s, inst, v);
}

JB2_Error JB2_Segment_Text_Region_Set_Strip_Size(JB2_Segment* s, JB2_ULong v)
{
    JB2_ULong log = 0;
    while (log < 4 && (1ull << log) != v)
        ++log;
    if (!_IsText(s) || log == 4)
        return cJB2_Error_Internal;
    JB2_ULong flags;
    JB2_Error const r = JB2_Segment_Text_Region_Get_Flags(s, &flags);
    return r ? r : JB2_Segment_Text_Region_Set_Flags(s, (flags & ~0xCull) | (log << 2));
}

JB2_ULong JB2_Segment_Text_Region_Store_Data_Callback(const unsigned char* pucData, JB2_ULong ulOffset, JB2_ULong ulSize,
                                                      void* pSegment)
{
    auto* s = static_cast<JB2_Segment*>(pSegment);
    JB2_ULong const base = _IsText(s) ? JB2_Segment_Text_Region_Get_Data_Offset(s) : 0;
    JB2_ULong n = 0;
    if (!base || JB2_Segment_Store_Data(s, base + ulOffset, ulSize, &n, pucData))
        return 0;
    return n;
}

JB2_Error JB2_Segment_Text_Region_Encode(JB2_Segment* s, JB2_Memory* pMemory, JB2_Symbol_Instance_Array* pInstances,
                                         JB2_Message* pMessage)
{
    JB2_Encoder_Text_Region* e;
    JB2_Error r = JB2_Encoder_Text_Region_New(&e, pMemory, s, pMessage);
    if (r)
        return r;
    r = JB2_Encoder_Text_Region_Encode(e, pMemory, pInstances, pMessage);
    JB2_Error const d = JB2_Encoder_Text_Region_Delete(&e, pMemory);
    return r ? r : d;
}
