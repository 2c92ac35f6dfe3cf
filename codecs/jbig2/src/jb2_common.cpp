// Codec foundation: memory and message objects, read and write adaptors, locations.
#include "jb2_internal.h"

#include <cstdio>
#include <cstring>

// ---- Memory ------------------------------------------------------------------------------

JB2_Error JB2_Memory_New(JB2_Memory** ppMemory, JB2_Callback_Alloc pfnAlloc, void* pAllocParam,
                         JB2_Callback_Free pfnFree, void* pFreeParam)
{
    if (!ppMemory || !pfnAlloc || !pfnFree)
        return cJB2_Error_Internal;
    *ppMemory = nullptr;
    auto* p = static_cast<JB2_Memory*>(pfnAlloc(sizeof(JB2_Memory), pAllocParam));
    if (!p)
        return cJB2_Error_Out_Of_Memory;
    p->pfnAlloc = pfnAlloc;
    p->pAllocParam = pAllocParam;
    p->pfnFree = pfnFree;
    p->pFreeParam = pFreeParam;
    p->ulReferenceCount = 1;
    *ppMemory = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Memory_Add_Ref(JB2_Memory* pMemory)
{
    if (!pMemory)
        return cJB2_Error_Internal;
    ++pMemory->ulReferenceCount;
    return cJB2_Error_OK;
}

JB2_Error JB2_Memory_Delete(JB2_Memory** ppMemory)
{
    if (!ppMemory || !*ppMemory)
        return cJB2_Error_Internal;
    JB2_Memory* p = *ppMemory;
    *ppMemory = nullptr;
    if (--p->ulReferenceCount > 0)
        return cJB2_Error_OK;
    JB2_Callback_Free pfnFree = p->pfnFree;
    return pfnFree(p, p->pFreeParam);
}

void* JB2_Memory_Alloc(JB2_Memory* pMemory, JB2_ULong ulSize)
{
    if (!pMemory || ulSize == 0)
        return nullptr;
    return pMemory->pfnAlloc(ulSize, pMemory->pAllocParam);
}

void* JB2_Memory_Realloc(JB2_Memory* pMemory, void* pOld, JB2_ULong ulOldSize, JB2_ULong ulNewSize)
{
    if (!pMemory || ulNewSize <= ulOldSize || (!pOld && ulOldSize != 0))
        return nullptr;
    auto* p = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, ulNewSize));
    if (p) {
        if (ulOldSize)
            std::memcpy(p, pOld, ulOldSize);
        std::memset(p + ulOldSize, 0, ulNewSize - ulOldSize);
    }
    if (pOld)
        JB2_Memory_Free(pMemory, &pOld);
    return p;
}

JB2_Error JB2_Memory_Free(JB2_Memory* pMemory, void* ppBlock)
{
    void** pp = static_cast<void**>(ppBlock);
    if (!pMemory || !pMemory->pfnFree || !pp || !*pp)
        return cJB2_Error_Free;
    JB2_Error const r = pMemory->pfnFree(*pp, pMemory->pFreeParam);
    *pp = nullptr;
    return r;
}

bool _JB2_Memory_Grow(JB2_Memory* pMemory, void* ppBlock, JB2_ULong ulOldSize, JB2_ULong ulNewSize)
{
    void** pp = static_cast<void**>(ppBlock);
    if (!pp || ulNewSize <= ulOldSize)
        return false;
    auto* p = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, ulNewSize));
    if (!p)
        return false;
    if (*pp && ulOldSize)
        std::memcpy(p, *pp, ulOldSize);
    std::memset(p + ulOldSize, 0, ulNewSize - ulOldSize);
    if (*pp)
        JB2_Memory_Free(pMemory, pp);
    *pp = p;
    return true;
}

void* _JB2_Memory_Alloc_Array(JB2_Memory* pMemory, JB2_ULong ulCount, JB2_ULong ulElementSize)
{
    JB2_ULong ulSize;
    if (!_JB2_Mul(ulCount, ulElementSize, &ulSize) || ulSize == 0)
        return nullptr;
    void* p = JB2_Memory_Alloc(pMemory, ulSize);
    if (p)
        std::memset(p, 0, ulSize);
    return p;
}

// ---- Messages ------------------------------------------------------------------------------

JB2_Error JB2_Message_New(JB2_Message** ppMessage, JB2_Memory* pMemory, JB2_Callback_Message pfnMessage,
                          void* pMessageParam)
{
    if (!ppMessage || !pfnMessage)
        return cJB2_Error_Internal;
    *ppMessage = nullptr;
    auto* p = static_cast<JB2_Message*>(JB2_Memory_Alloc(pMemory, sizeof(JB2_Message)));
    if (!p) {
        pfnMessage("Unable to create message object", cJB2_Message_Error, pMessageParam);
        pfnMessage("", cJB2_Message_Error, pMessageParam);
        return cJB2_Error_Out_Of_Memory;
    }
    p->pfnMessage = pfnMessage;
    p->pMessageParam = pMessageParam;
    p->acBuffer[0] = 0;
    p->ulReferenceCount = 1;
    *ppMessage = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Message_Add_Ref(JB2_Message* pMessage)
{
    return _JB2_Counted_Add_Ref(pMessage);
}

JB2_Error JB2_Message_Delete(JB2_Message** ppMessage, JB2_Memory* pMemory)
{
    return _JB2_Counted_Delete(ppMessage, pMemory);
}

void JB2_Message_Set_va(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFormat, va_list args)
{
    if (!pMessage || !pcFormat)
        return;
    int n = std::vsnprintf(pMessage->acBuffer, sizeof(pMessage->acBuffer), pcFormat, args);
    if (n < 0)
        return;
    JB2_ULong const ulLength = std::strlen(pMessage->acBuffer);
    constexpr JB2_ULong cLine = 67;
    if (ulLength <= cLine) {
        pMessage->pfnMessage(pMessage->acBuffer, ulLevel, pMessage->pMessageParam);
        return;
    }
    // Lines of at most 67 characters, cut at the last space of the window.
    char acPiece[cLine + 1];
    JB2_ULong p = 0;
    while (p < ulLength) {
        JB2_ULong n2 = ulLength - p < cLine ? ulLength - p : cLine;
        std::memcpy(acPiece, pMessage->acBuffer + p, n2);
        acPiece[n2] = 0;
        if (p + n2 >= ulLength) {
            pMessage->pfnMessage(acPiece, ulLevel, pMessage->pMessageParam);
            break;
        }
        JB2_ULong k = n2;
        while (k > 0 && acPiece[k - 1] != ' ')
            --k;
        if (k > 0) {
            acPiece[k - 1] = 0;
            pMessage->pfnMessage(acPiece, ulLevel, pMessage->pMessageParam);
            p += k;
        } else {
            pMessage->pfnMessage(acPiece, ulLevel, pMessage->pMessageParam);
            p += n2;
        }
    }
}

void JB2_Message_Set(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFormat, ...)
{
    if (!pMessage)
        return;
    va_list args;
    va_start(args, pcFormat);
    JB2_Message_Set_va(pMessage, ulLevel, pcFormat, args);
    va_end(args);
}

void _JB2_Report(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFormat, ...)
{
    if (!pMessage)
        return;
    va_list args;
    va_start(args, pcFormat);
    JB2_Message_Set_va(pMessage, ulLevel, pcFormat, args);
    va_end(args);
    JB2_Message_Set(pMessage, ulLevel, "%s", "");
}

void _JB2_Report2(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFirst, const char* pcSecond)
{
    if (!pMessage)
        return;
    JB2_Message_Set(pMessage, ulLevel, "%s", pcFirst);
    JB2_Message_Set(pMessage, ulLevel, "%s", pcSecond);
    JB2_Message_Set(pMessage, ulLevel, "%s", "");
}

// ---- Read and write adaptors --------------------------------------------------------------

JB2_Error JB2_Read_Data_New(JB2_Read_Data** ppReader, JB2_Memory* pMemory, JB2_Callback_Read pfnRead,
                            void* pReadParam, JB2_Message* pMessage)
{
    if (!ppReader || !pfnRead)
        return cJB2_Error_Internal;
    *ppReader = nullptr;
    auto* p = static_cast<JB2_Read_Data*>(JB2_Memory_Alloc(pMemory, sizeof(JB2_Read_Data)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate read data object!");
        return cJB2_Error_Out_Of_Memory;
    }
    p->pfnRead = pfnRead;
    p->pReadParam = pReadParam;
    p->ulReferenceCount = 1;
    *ppReader = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Read_Data_Add_Ref(JB2_Read_Data* pReader)
{
    return _JB2_Counted_Add_Ref(pReader);
}

JB2_Error JB2_Read_Data_Delete(JB2_Read_Data** ppReader, JB2_Memory* pMemory)
{
    return _JB2_Counted_Delete(ppReader, pMemory);
}

JB2_ULong JB2_Read_Data_Array(JB2_Read_Data* pReader, unsigned char* pucBuffer, JB2_ULong ulOffset, JB2_ULong ulSize)
{
    if (!pReader || !pReader->pfnRead || !pucBuffer || ulSize == 0)
        return 0;
    JB2_ULong const n = pReader->pfnRead(pucBuffer, ulOffset, ulSize, pReader->pReadParam);
    return n > ulSize ? ulSize : n;
}

JB2_ULong JB2_Read_Data_UShort(JB2_Read_Data* pReader, JB2_ULong* pulValue, JB2_ULong ulOffset)
{
    unsigned char b[2];
    if (!pulValue || JB2_Read_Data_Array(pReader, b, ulOffset, 2) != 2)
        return 0;
    *pulValue = (JB2_ULong(b[0]) << 8) | b[1];
    return 2;
}

JB2_ULong JB2_Read_Data_ULong(JB2_Read_Data* pReader, JB2_ULong* pulValue, JB2_ULong ulOffset)
{
    unsigned char b[4];
    if (!pulValue || JB2_Read_Data_Array(pReader, b, ulOffset, 4) != 4)
        return 0;
    *pulValue = (JB2_ULong(b[0]) << 24) | (JB2_ULong(b[1]) << 16) | (JB2_ULong(b[2]) << 8) | b[3];
    return 4;
}

JB2_Error JB2_Read_Data_Find_Marker(JB2_Read_Data* pReader, const unsigned char* pucMarker, JB2_ULong ulStart,
                                    JB2_ULong* pulLength)
{
    if (!pucMarker || !pulLength || !pReader || ulStart > 0xFFFFFFFEull)
        return cJB2_Error_Internal;
    if (!pReader->pfnRead)
        return cJB2_Error_No_Read_Callback;
    // Read in blocks rather than byte by byte; the match rule is the same.
    unsigned char acBlock[4096];
    JB2_ULong ulHave = 0, ulBase = ulStart, ulPos = ulStart;
    bool bAfterFirst = false;
    while (ulPos <= 0xFFFFFFFEull) {
        if (ulPos - ulBase >= ulHave) {
            ulBase = ulPos;
            ulHave = JB2_Read_Data_Array(pReader, acBlock, ulPos, sizeof(acBlock));
            if (ulHave == 0)
                return cJB2_Error_Read;
        }
        unsigned char const b = acBlock[ulPos - ulBase];
        if (bAfterFirst && b == pucMarker[1]) {
            *pulLength = ulPos + 1 - ulStart;
            return cJB2_Error_OK;
        }
        bAfterFirst = b == pucMarker[0];
        ++ulPos;
    }
    return cJB2_Error_Internal;
}

JB2_Error JB2_Write_Data_New(JB2_Write_Data** ppWriter, JB2_Memory* pMemory, JB2_Callback_Write pfnWrite,
                             void* pWriteParam, JB2_Message* pMessage)
{
    if (!ppWriter || !pfnWrite)
        return cJB2_Error_Internal;
    *ppWriter = nullptr;
    auto* p = static_cast<JB2_Write_Data*>(JB2_Memory_Alloc(pMemory, sizeof(JB2_Write_Data)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate write data object!");
        return cJB2_Error_Out_Of_Memory;
    }
    p->pfnWrite = pfnWrite;
    p->pWriteParam = pWriteParam;
    p->ulReferenceCount = 1;
    *ppWriter = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Write_Data_Add_Ref(JB2_Write_Data* pWriter)
{
    return _JB2_Counted_Add_Ref(pWriter);
}

JB2_Error JB2_Write_Data_Delete(JB2_Write_Data** ppWriter, JB2_Memory* pMemory)
{
    return _JB2_Counted_Delete(ppWriter, pMemory);
}

JB2_ULong JB2_Write_Data_Array(JB2_Write_Data* pWriter, const unsigned char* pucData, JB2_ULong ulOffset,
                               JB2_ULong ulSize)
{
    if (!pWriter || !pWriter->pfnWrite || ulSize == 0)
        return 0;
    return pWriter->pfnWrite(pucData, ulOffset, ulSize, pWriter->pWriteParam);
}

JB2_ULong JB2_Write_Data_ULong(JB2_Write_Data* pWriter, JB2_ULong ulValue, JB2_ULong ulOffset)
{
    unsigned char b[4] = {static_cast<unsigned char>(ulValue >> 24), static_cast<unsigned char>(ulValue >> 16),
                          static_cast<unsigned char>(ulValue >> 8), static_cast<unsigned char>(ulValue)};
    return JB2_Write_Data_Array(pWriter, b, ulOffset, 4) == 4 ? 4 : 0;
}

JB2_ULong JB2_Write_Data_UShort(JB2_Write_Data* pWriter, JB2_ULong ulValue, JB2_ULong ulOffset)
{
    unsigned char b[2] = {static_cast<unsigned char>(ulValue >> 8), static_cast<unsigned char>(ulValue)};
    return JB2_Write_Data_Array(pWriter, b, ulOffset, 2) == 2 ? 2 : 0;
}

JB2_Error JB2_Write_Data_Print_va(JB2_Write_Data* pWriter, JB2_ULong ulOffset, JB2_ULong* pulWritten,
                                  const char* pcFormat, va_list args)
{
    if (!pcFormat || !pulWritten)
        return cJB2_Error_Internal;
    *pulWritten = 0;
    char acBuffer[1024];
    int const n = std::vsnprintf(acBuffer, sizeof(acBuffer), pcFormat, args);
    if (n < 0 || n > 1023)
        return cJB2_Error_Write;
    *pulWritten = JB2_Write_Data_Array(pWriter, reinterpret_cast<const unsigned char*>(acBuffer), ulOffset,
                                       static_cast<JB2_ULong>(n));
    return *pulWritten == static_cast<JB2_ULong>(n) ? cJB2_Error_OK : cJB2_Error_Write;
}

JB2_Error JB2_Write_Data_Print(JB2_Write_Data* pWriter, JB2_ULong ulOffset, JB2_ULong* pulWritten,
                               const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    JB2_Error const r = JB2_Write_Data_Print_va(pWriter, ulOffset, pulWritten, pcFormat, args);
    va_end(args);
    return r;
}

// ---- Locations -------------------------------------------------------------------------------

JB2_Error JB2_Location_New(JB2_Location** ppLocation, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!ppLocation)
        return cJB2_Error_Internal;
    *ppLocation = nullptr;
    auto* p = static_cast<JB2_Location*>(JB2_Memory_Alloc(pMemory, sizeof(JB2_Location)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate location object!");
        return cJB2_Error_Out_Of_Memory;
    }
    p->ulPosition = 0;
    p->ulLength = 0;
    p->ulReferenceCount = 1;
    *ppLocation = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Location_Add_Ref(JB2_Location* pLocation)
{
    return _JB2_Counted_Add_Ref(pLocation);
}

JB2_Error JB2_Location_Delete(JB2_Location** ppLocation, JB2_Memory* pMemory)
{
    return _JB2_Counted_Delete(ppLocation, pMemory);
}

JB2_Error JB2_Location_Get(JB2_Location* pLocation, JB2_ULong* pulPosition, JB2_ULong* pulLength)
{
    if (!pLocation)
        return cJB2_Error_Internal;
    if (!pulPosition || !pulLength)
        return cJB2_Error_Invalid_Argument;
    *pulPosition = pLocation->ulPosition;
    *pulLength = pLocation->ulLength;
    return cJB2_Error_OK;
}

JB2_Error JB2_Location_Set(JB2_Location* pLocation, JB2_ULong ulPosition, JB2_ULong ulLength)
{
    if (!pLocation)
        return cJB2_Error_Internal;
    pLocation->ulPosition = ulPosition;
    pLocation->ulLength = ulLength;
    return cJB2_Error_OK;
}

JB2_Error JB2_Common_Check_For_Over_Under_Flow(JB2_ULong ulValue, JB2_Long lDelta)
{
    if (lDelta >= 0)
        return ulValue + static_cast<JB2_ULong>(lDelta) < ulValue ? cJB2_Error_Invalid_Data : cJB2_Error_OK;
    JB2_ULong const ulDown = static_cast<JB2_ULong>(-(lDelta + 1)) + 1;
    return ulDown > ulValue ? cJB2_Error_Invalid_Data : cJB2_Error_OK;
}
