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

// ---- Encoding half: symbols made from components, refinements, aggregates, instances ---------

#include "jb2_encoder.h"

#include <cstdlib>

JB2_Component* JB2_Symbol_Get_Component(const JB2_Symbol* s)
{
    return s ? static_cast<JB2_Component*>(s->pComponent) : nullptr;
}

JB2_Error JB2_Symbol_Set_Enc_Index(JB2_Symbol* s, JB2_ULong ulIndex)
{
    if (!s)
        return cJB2_Error_Internal;
    s->ulEncIndex = ulIndex;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Get_Enc_Index(const JB2_Symbol* s) { return s ? s->ulEncIndex : 0xFFFFFFFFull; }

JB2_Error JB2_Symbol_Inc_Used_Count(JB2_Symbol* s)
{
    if (!s || s->ulUsedCount >= 4294967295ull)
        return cJB2_Error_Internal;
    ++s->ulUsedCount;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Dec_Used_Count(JB2_Symbol* s)
{
    if (!s || s->ulUsedCount == 0)
        return cJB2_Error_Internal;
    --s->ulUsedCount;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Get_Used_Count(const JB2_Symbol* s) { return s ? s->ulUsedCount : 0; }
JB2_ULong JB2_Symbol_Get_RefAgg_Num(const JB2_Symbol* s) { return s ? s->ulRefAggNum : 0; }

JB2_Error JB2_Symbol_Set_Refine_Symbol(JB2_Symbol* s, JB2_Memory* pMemory, JB2_Symbol* pReference, signed char cDx,
                                       signed char cDy)
{
    if (!s || !pReference || s->pRefAgg)
        return cJB2_Error_Internal;
    auto* r = static_cast<JB2_Symbol_Refine*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Symbol_Refine)));
    if (!r)
        return cJB2_Error_Out_Of_Memory;
    r->pReference = pReference;
    r->cDx = cDx;
    r->cDy = cDy;
    s->pRefAgg = r;
    s->ulRefAggNum = 1;
    return cJB2_Error_OK;
}

JB2_Symbol* JB2_Symbol_Get_Refine_Symbol(const JB2_Symbol* s, signed char* pcDx, signed char* pcDy)
{
    if (!s || s->ulRefAggNum != 1 || !s->pRefAgg)
        return nullptr;
    auto const* r = static_cast<const JB2_Symbol_Refine*>(s->pRefAgg);
    if (pcDx)
        *pcDx = r->cDx;
    if (pcDy)
        *pcDy = r->cDy;
    return r->pReference;
}

JB2_Error JB2_Symbol_Set_Aggregated_Symbols(JB2_Symbol* s, JB2_Memory* pMemory, JB2_Symbol* pFirst, JB2_Symbol* pSecond,
                                            signed char cDx, signed char cDy)
{
    if (!s || !pFirst || !pSecond || s->pRefAgg)
        return cJB2_Error_Internal;
    auto* a = static_cast<JB2_Symbol_Aggregate*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Symbol_Aggregate)));
    if (!a)
        return cJB2_Error_Out_Of_Memory;
    a->pSymbol[0] = pFirst;
    a->pSymbol[1] = pSecond;
    // a partner to the left moves the first symbol right, so that both lie at x >= 0
    a->cX[0] = static_cast<signed char>(cDx < 0 ? -cDx : 0);
    a->cY[0] = 0;
    a->cX[1] = static_cast<signed char>(cDx < 0 ? 0 : cDx);
    a->cY[1] = cDy;
    s->pRefAgg = a;
    s->ulRefAggNum = 2;
    return cJB2_Error_OK;
}

JB2_Symbol* JB2_Symbol_Get_Aggregated_Symbol(const JB2_Symbol* s, JB2_ULong ulEntry, signed char* pcX, signed char* pcY)
{
    if (!s || s->ulRefAggNum != 2 || !s->pRefAgg || ulEntry >= s->ulRefAggNum)
        return nullptr;
    auto const* a = static_cast<const JB2_Symbol_Aggregate*>(s->pRefAgg);
    if (pcX)
        *pcX = a->cX[ulEntry];
    if (pcY)
        *pcY = a->cY[ulEntry];
    return a->pSymbol[ulEntry];
}

JB2_Error JB2_Symbol_Copy_Details_From_Component(JB2_Symbol* s, JB2_Memory* pMemory, JB2_Component* c)
{
    if (!s || !c || !c->pucBitmap || !c->ulWidth || !c->ulHeight)
        return cJB2_Error_Internal;
    JB2_Error r = JB2_Symbol_Set_Width(s, c->ulWidth);
    if (!r)
        r = JB2_Symbol_Set_Height(s, c->ulHeight);
    if (!r)
        r = JB2_Symbol_Allocate_Bitmap(s, pMemory);
    if (r)
        return r;
    // both rows have the layout ((width + 7) >> 3) + 2
    std::memcpy(s->pucBitmap, c->pucBitmap, c->ulHeight * c->ulByteWidth);
    s->pComponent = c;
    c->pSymbol = s;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Aggregation_Create_Bitmap(JB2_Symbol* s, JB2_Memory* pMemory)
{
    if (!s || !s->ulHeight || !s->ulWidth || s->ulRefAggNum != 2 || !s->pRefAgg)
        return cJB2_Error_Internal;
    if (s->ulBitmapValid && s->pucBitmap)
        return cJB2_Error_OK;
    JB2_Error r = JB2_Symbol_Allocate_Bitmap(s, pMemory);
    if (r)
        return r;
    std::memset(s->pucBitmap, 0, s->ulHeight * s->ulByteWidth);
    auto const* a = static_cast<const JB2_Symbol_Aggregate*>(s->pRefAgg);
    for (int k = 0; k < 2; ++k) {
        const JB2_Symbol* p = a->pSymbol[k];
        JB2_Long const x = a->cX[k], y = a->cY[k];
        if (!p || !p->ulBitmapValid || x < 0 || y < 0 || p->ulWidth + static_cast<JB2_ULong>(x) > s->ulWidth ||
            p->ulHeight + static_cast<JB2_ULong>(y) > s->ulHeight)
            return cJB2_Error_Internal;
        for (JB2_ULong row = 0; row < p->ulHeight; ++row) {
            const unsigned char* src = p->pucBitmap + row * p->ulByteWidth;
            unsigned char* dst = s->pucBitmap + (row + static_cast<JB2_ULong>(y)) * s->ulByteWidth;
            for (JB2_ULong px = 0; px < p->ulWidth; ++px)
                if ((src[px >> 3] >> (7 - (px & 7))) & 1) {
                    JB2_ULong const dx = px + static_cast<JB2_ULong>(x);
                    dst[dx >> 3] |= static_cast<unsigned char>(0x80 >> (dx & 7));
                }
        }
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Array_Remove_Symbol(JB2_Symbol_Array* a, JB2_Memory* pMemory, JB2_ULong ulIndex)
{
    if (!a || ulIndex >= a->ulNumberOfSymbols || a->ppSymbols[ulIndex]->ulUsedCount)
        return cJB2_Error_Internal;
    _JB2_Symbol_Free(a->ppSymbols[ulIndex], pMemory);
    a->ppSymbols[ulIndex] = a->ppSymbols[--a->ulNumberOfSymbols];
    a->ppSymbols[a->ulNumberOfSymbols] = nullptr;
    return cJB2_Error_OK;
}

static int _JB2_Symbol_Compare(const void* p, const void* q)
{
    JB2_ULong const a = (*static_cast<JB2_Symbol* const*>(p))->ulEncIndex;
    JB2_ULong const b = (*static_cast<JB2_Symbol* const*>(q))->ulEncIndex;
    return a < b ? -1 : a > b;
}

JB2_Error JB2_Symbol_Array_Sort_Symbols(JB2_Symbol_Array* a)
{
    if (!a)
        return cJB2_Error_Internal;
    if (a->ulNumberOfSymbols > 1)
        std::qsort(a->ppSymbols, a->ulNumberOfSymbols, sizeof(JB2_Symbol*), _JB2_Symbol_Compare);
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Instance_Array_Append_Instance(JB2_Symbol_Instance_Array* a, JB2_Memory* pMemory,
                                                    JB2_Symbol* pSymbol, JB2_Component* c, JB2_ULong ulRefine,
                                                    JB2_ULong ulUpdateMode, JB2_Message* pMessage)
{
    if (!a || !pSymbol || !c || ulRefine > 1 || ulUpdateMode > 1)
        return cJB2_Error_Internal;
    if (a->ulNumberOfInstances == a->ulCapacity) {
        // grows by 8, or by half for large arrays, so a page of many instances is not copied over and over
        JB2_ULong const grow = a->ulCapacity > 16 ? a->ulCapacity / 2 : 8;
        if (!_JB2_Memory_Grow(pMemory, &a->pInstances, a->ulCapacity * sizeof(JB2_Symbol_Instance),
                              (a->ulCapacity + grow) * sizeof(JB2_Symbol_Instance))) {
            if (a->pInstances)
                JB2_Memory_Free(pMemory, &a->pInstances);
            a->ulNumberOfInstances = a->ulCapacity = 0;
            JB2_ERR(pMessage, "Unable to increase size of symbol instance array!");
            return cJB2_Error_Out_Of_Memory;
        }
        a->ulCapacity += grow;
    }
    if (JB2_Symbol_Inc_Used_Count(pSymbol)) {
        JB2_ERR(pMessage, "Failure adding symbol to symbol instance array!");
        return cJB2_Error_Internal;
    }
    JB2_Symbol_Instance& i = a->pInstances[a->ulNumberOfInstances++];
    i.lS = static_cast<JB2_Long>(c->ulLeft);
    i.lT = static_cast<JB2_Long>(c->ulTop) + (ulRefine ? 0 : c->cYShift);
    i.ucRefine = static_cast<uint8_t>(ulRefine);
    i.cXOffset = 0;
    i.cYOffset = ulRefine ? c->cYShift : 0;
    i.pComponent = c;
    i.pSymbol = pSymbol;
    i.ulUpdateMode = ulUpdateMode;
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Instance_Array_Get_Instance(const JB2_Symbol_Instance_Array* a, JB2_ULong ulIndex,
                                                 JB2_Symbol_Instance** pp)
{
    if (!a || !pp || ulIndex >= a->ulNumberOfInstances)
        return cJB2_Error_Internal;
    *pp = &a->pInstances[ulIndex];
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Instance_Array_Get_Number_Of_Instances(const JB2_Symbol_Instance_Array* a)
{
    return a ? a->ulNumberOfInstances : 0;
}

JB2_ULong JB2_Symbol_Instance_Array_Get_Aggregated(const JB2_Symbol_Instance_Array* a, JB2_ULong ulIndex)
{
    return a && a->pulAggregated && ulIndex < a->ulNumberOfInstances ? a->pulAggregated[ulIndex] : 0;
}

static int _JB2_Instance_Compare(const void* p, const void* q)
{
    auto const* a = static_cast<const JB2_Symbol_Instance*>(p);
    auto const* b = static_cast<const JB2_Symbol_Instance*>(q);
    if (a->lT != b->lT)
        return a->lT < b->lT ? -1 : 1;
    if (a->lS != b->lS)
        return a->lS < b->lS ? -1 : 1;
    // equal places keep the raster order of their components, so output is reproducible
    JB2_ULong const ra = a->pComponent ? static_cast<const JB2_Component*>(a->pComponent)->ulRasterIndex : 0;
    JB2_ULong const rb = b->pComponent ? static_cast<const JB2_Component*>(b->pComponent)->ulRasterIndex : 0;
    return ra < rb ? -1 : ra > rb;
}

JB2_Error JB2_Symbol_Instance_Array_Sort(JB2_Symbol_Instance_Array* a)
{
    if (!a)
        return cJB2_Error_Internal;
    if (a->ulNumberOfInstances > 1)
        std::qsort(a->pInstances, a->ulNumberOfInstances, sizeof(JB2_Symbol_Instance), _JB2_Instance_Compare);
    return cJB2_Error_OK;
}

JB2_Error JB2_Symbol_Instance_Array_Remove_Infrequent(JB2_Symbol_Instance_Array* a, JB2_ULong ulMinimum,
                                                      JB2_ULong* pulRemoved)
{
    if (!a)
        return cJB2_Error_Internal;
    JB2_ULong removed = 0;
    JB2_ULong i = 0;
    while (i < a->ulNumberOfInstances) {
        JB2_Symbol_Instance& in = a->pInstances[i];
        JB2_Symbol* s = in.pSymbol;
        if (!s || s->ulUsedCount >= ulMinimum) {
            ++i;
            continue;
        }
        if (s->ulRefAggNum == 0) {
            if (s->ulUsedCount)
                --s->ulUsedCount;
            in = a->pInstances[--a->ulNumberOfInstances];
            ++removed;
            continue; // the moved instance is examined next
        }
        if (s->ulRefAggNum == 1) {
            signed char dx = 0, dy = 0;
            JB2_Symbol* ref = JB2_Symbol_Get_Refine_Symbol(s, &dx, &dy);
            if (s->ulUsedCount)
                --s->ulUsedCount;
            // the reference keeps the use that the refinement symbol held
            in.pSymbol = ref;
            in.ucRefine = 1;
            in.cXOffset = static_cast<signed char>(in.cXOffset + dx);
            in.cYOffset = static_cast<signed char>(in.cYOffset + dy);
        }
        ++i;
    }
    if (pulRemoved)
        *pulRemoved = removed;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Symbol_Instance_Get_Width(const JB2_Symbol_Instance* i)
{
    if (!i)
        return 0;
    return i->ucRefine ? JB2_Component_Get_Width(static_cast<const JB2_Component*>(i->pComponent))
                       : JB2_Symbol_Get_Width(i->pSymbol);
}

JB2_ULong JB2_Symbol_Instance_Get_Height(const JB2_Symbol_Instance* i)
{
    if (!i)
        return 0;
    return i->ucRefine ? JB2_Component_Get_Height(static_cast<const JB2_Component*>(i->pComponent))
                       : JB2_Symbol_Get_Height(i->pSymbol);
}

JB2_ULong JB2_Symbol_Instance_Get_Byte_Width(const JB2_Symbol_Instance* i)
{
    if (!i)
        return 0;
    return i->ucRefine ? JB2_Component_Get_Byte_Width(static_cast<const JB2_Component*>(i->pComponent))
                       : JB2_Symbol_Get_Byte_Width(i->pSymbol);
}
