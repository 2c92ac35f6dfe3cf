// Symbols, symbol arrays and symbol instance arrays.
#include "jb2_internal.h"

#include <cstring>

JB2_Error JB2_Symbol_Set_Width(JB2_Symbol* s, JB2_ULong ulWidth)
{
    if (!s || ulWidth == 0)
        return cJB2_Error_Internal;
    if (s->ulWidth != ulWidth) {
        s->ulWidth = ulWidth;
        s->ulByteWidth = ((ulWidth + 7) >> 3) + 2;
        s->ulBitmapValid = 0;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Set_Height(JB2_Symbol* s, JB2_ULong ulHeight)
{
    if (!s || ulHeight == 0)
        return cJB2_Error_Internal;
    if (s->ulHeight != ulHeight) {
        s->ulHeight = ulHeight;
        s->ulBitmapValid = 0;
    }
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Get_Width(const JB2_Symbol* s) { return s ? s->ulWidth : 0; }
JB2_ULong JB2_Symbol_Get_Height(const JB2_Symbol* s) { return s ? s->ulHeight : 0; }
JB2_ULong JB2_Symbol_Get_Byte_Width(const JB2_Symbol* s) { return s ? s->ulByteWidth : 0; }

unsigned char* JB2_Symbol_Get_Line(const JB2_Symbol* s, JB2_ULong ulRow)
{
    if (!s || !s->ulBitmapValid || ulRow >= s->ulHeight)
        return nullptr;
    return s->pucBitmap + ulRow * s->ulByteWidth;
}

JB2_Error JB2_Symbol_Allocate_Bitmap(JB2_Symbol* s, JB2_Memory* pMemory)
{
    if (!s || !s->ulHeight || !s->ulWidth || !pMemory)
        return cJB2_Error_Internal;
    if (s->pucBitmap)
        JB2_Memory_Free(pMemory, &s->pucBitmap);
    s->ulBitmapValid = 0;
    JB2_ULong ulSize;
    if (!_JB2_Mul(s->ulHeight, s->ulByteWidth, &ulSize))
        return cJB2_Error_Out_Of_Memory;
    s->pucBitmap = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, ulSize));
    if (!s->pucBitmap)
        return cJB2_Error_Out_Of_Memory;
    s->ulBitmapValid = 1;
    return cJB2_Error_OK;
}

static void _JB2_Symbol_Free(JB2_Symbol* s, JB2_Memory* pMemory)
{
    if (s->pucBitmap)
        JB2_Memory_Free(pMemory, &s->pucBitmap);
    if (s->pRefAgg)
        JB2_Memory_Free(pMemory, &s->pRefAgg);
    JB2_Memory_Free(pMemory, &s);
}

static JB2_Symbol* _JB2_Symbol_New(JB2_Memory* pMemory)
{
    auto* s = static_cast<JB2_Symbol*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Symbol)));
    if (s)
        s->ulEncIndex = 0xFFFFFFFFull;
    return s;
}

JB2_Error JB2_Symbol_Array_New(JB2_Symbol_Array** ppArray, JB2_Memory* pMemory, JB2_ULong ulCount,
                               JB2_Message* pMessage)
{
    if (!ppArray)
        return cJB2_Error_Internal;
    *ppArray = nullptr;
    auto* a = static_cast<JB2_Symbol_Array*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Symbol_Array)));
    if (!a) {
        JB2_ERR(pMessage, "Unable to allocate symbol array object!");
        return cJB2_Error_Out_Of_Memory;
    }
    *ppArray = a;
    for (JB2_ULong i = 0; i < ulCount; ++i) {
        JB2_Error const r = JB2_Symbol_Array_Increase_Size_By_One(a, pMemory, pMessage);
        if (r) {
            JB2_Symbol_Array_Delete(ppArray, pMemory);
            return r;
        }
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Array_Increase_Size_By_One(JB2_Symbol_Array* a, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!a)
        return cJB2_Error_Internal;
    if (a->ulNumberOfSymbols == a->ulCapacity) {
        // grows by 100 slots, or by half its size for large arrays
        JB2_ULong const grow = a->ulCapacity > 200 ? a->ulCapacity / 2 : 100;
        auto* pp = static_cast<JB2_Symbol**>(_JB2_Memory_Alloc_Array(pMemory, a->ulCapacity + grow, sizeof(void*)));
        if (!pp) {
            JB2_ERR(pMessage, "Unable to increase size of symbol array!");
            return cJB2_Error_Out_Of_Memory;
        }
        if (a->ppSymbols) {
            std::memcpy(pp, a->ppSymbols, a->ulNumberOfSymbols * sizeof(void*));
            JB2_Memory_Free(pMemory, &a->ppSymbols);
        }
        a->ppSymbols = pp;
        a->ulCapacity += grow;
    }
    JB2_Symbol* s = _JB2_Symbol_New(pMemory);
    if (!s) {
        JB2_ERR(pMessage, "Unable to allocate symbol object!");
        return cJB2_Error_Out_Of_Memory;
    }
    a->ppSymbols[a->ulNumberOfSymbols++] = s;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Array_Get_Symbol(const JB2_Symbol_Array* a, JB2_ULong ulIndex, JB2_Symbol** ppSymbol)
{
    if (!a || !ppSymbol || ulIndex >= a->ulNumberOfSymbols)
        return cJB2_Error_Internal;
    *ppSymbol = a->ppSymbols[ulIndex];
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Array_Get_Number_Of_Symbols(const JB2_Symbol_Array* a) { return a ? a->ulNumberOfSymbols : 0; }

JB2_Error JB2_Symbol_Array_Delete(JB2_Symbol_Array** ppArray, JB2_Memory* pMemory)
{
    if (!ppArray || !*ppArray)
        return cJB2_Error_Internal;
    JB2_Symbol_Array* a = *ppArray;
    for (JB2_ULong i = 0; i < a->ulNumberOfSymbols; ++i)
        _JB2_Symbol_Free(a->ppSymbols[i], pMemory);
    if (a->ppSymbols)
        JB2_Memory_Free(pMemory, &a->ppSymbols);
    return JB2_Memory_Free(pMemory, ppArray);
}

JB2_Error JB2_Symbol_Instance_Array_New(JB2_Symbol_Instance_Array** ppArray, JB2_Memory* pMemory, JB2_ULong ulCount,
                                        JB2_Message* pMessage)
{
    if (!ppArray)
        return cJB2_Error_Internal;
    *ppArray = nullptr;
    auto* a = static_cast<JB2_Symbol_Instance_Array*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Symbol_Instance_Array)));
    if (a && ulCount) {
        a->pInstances = static_cast<JB2_Symbol_Instance*>(_JB2_Memory_Alloc_Array(pMemory, ulCount, sizeof(JB2_Symbol_Instance)));
        if (!a->pInstances)
            JB2_Memory_Free(pMemory, &a);
    }
    if (!a) {
        JB2_ERR(pMessage, "Unable to allocate symbol instance array object!");
        return cJB2_Error_Out_Of_Memory;
    }
    a->ulNumberOfInstances = a->ulCapacity = ulCount;
    *ppArray = a;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Instance_Array_Delete(JB2_Symbol_Instance_Array** ppArray, JB2_Memory* pMemory)
{
    if (!ppArray || !*ppArray)
        return cJB2_Error_Internal;
    if ((*ppArray)->pInstances)
        JB2_Memory_Free(pMemory, &(*ppArray)->pInstances);
    if ((*ppArray)->pulAggregated)
        JB2_Memory_Free(pMemory, &(*ppArray)->pulAggregated);
    return JB2_Memory_Free(pMemory, ppArray);
}
