// Segment data caches (fetched lazily in blocks) and the most-significant-first bit reader.
#include "jb2_internal.h"

#include <cstring>

JB2_Error JB2_Cache_New(JB2_Cache** ppCache, JB2_Memory* pMemory, uint32_t eStyle, JB2_ULong ulBlockSize,
                        JB2_Location* pLocation, JB2_Read_Data* pReadData, void* pExternalCache,
                        JB2_Message* pMessage)
{
    if (!ppCache || eStyle > cJB2_Cache_Style_External)
        return cJB2_Error_Internal;
    *ppCache = nullptr;
    if (eStyle == cJB2_Cache_Style_External && !pExternalCache)
        return cJB2_Error_Invalid_Argument;
    // No caller of this system keeps blocks outside memory; the external store is not offered.
    if (eStyle == cJB2_Cache_Style_External)
        return cJB2_Error_Unsupported;
    auto* p = static_cast<JB2_Cache*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Cache)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate cache object!");
        return cJB2_Error_Out_Of_Memory;
    }
    p->eStyle = eStyle;
    p->ulBlockSize = ulBlockSize ? ulBlockSize : 1024;
    if (pLocation) {
        JB2_Location_Add_Ref(pLocation);
        p->pLocation = pLocation;
    }
    if (pReadData) {
        JB2_Read_Data_Add_Ref(pReadData);
        p->pReadData = pReadData;
    }
    *ppCache = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Cache_Delete(JB2_Cache** ppCache, JB2_Memory* pMemory)
{
    if (!ppCache || !*ppCache)
        return cJB2_Error_Internal;
    JB2_Cache* p = *ppCache;
    *ppCache = nullptr;
    if (p->eStyle > cJB2_Cache_Style_External)
        return cJB2_Error_Internal;
    JB2_Error r = cJB2_Error_OK;
    for (JB2_ULong i = 0; i < p->ulBlockCount; ++i) {
        if (p->ppBlocks[i]) {
            JB2_Error const e = JB2_Memory_Free(pMemory, &p->ppBlocks[i]);
            if (e && !r)
                r = e;
        }
    }
    if (p->ppBlocks)
        JB2_Memory_Free(pMemory, &p->ppBlocks);
    if (p->pReadData)
        JB2_Read_Data_Delete(&p->pReadData, pMemory);
    if (p->pLocation)
        JB2_Location_Delete(&p->pLocation, pMemory);
    JB2_Error const e = JB2_Memory_Free(pMemory, &p);
    return r ? r : e;
}

static JB2_Error _JB2_Cache_Ensure_Enough_Block_Entries(JB2_Cache* p, JB2_Memory* pMemory, JB2_ULong ulLastByte)
{
    JB2_ULong const b = ulLastByte / p->ulBlockSize;
    if (b < p->ulBlockCount)
        return cJB2_Error_OK;
    JB2_ULong const ulNew = b == 0 ? 1 : (b / 32) * 32 + 32;
    if (!_JB2_Memory_Grow(pMemory, &p->ppBlocks, p->ulBlockCount * sizeof(void*), ulNew * sizeof(void*)))
        return cJB2_Error_Out_Of_Memory;
    p->ulBlockCount = ulNew;
    return cJB2_Error_OK;
}

static JB2_ULong _JB2_Cache_Last_Block(const JB2_Cache* p) { return (p->ulSize - 1) / p->ulBlockSize; }

static JB2_ULong _JB2_Cache_Block_Bytes(const JB2_Cache* p, JB2_ULong i)
{
    if (p->ulSize == 0 || i >= p->ulBlockCount || !p->ppBlocks[i])
        return 0;
    if (i == _JB2_Cache_Last_Block(p))
        return ((p->ulSize - 1) % p->ulBlockSize) + 1;
    return i < _JB2_Cache_Last_Block(p) ? p->ulBlockSize : 0;
}

static JB2_ULong _JB2_Cache_Read_From_Callback_To_Buffer(JB2_Cache* p, JB2_ULong ulOffset, JB2_ULong ulCount,
                                                         unsigned char* pucBuffer)
{
    if (!p->pLocation || !p->pReadData)
        return 0;
    JB2_ULong const L = p->pLocation->ulLength;
    // A segment read from a file holds exactly its declared length (none for 0).
    if (L != 0xFFFFFFFFull) {
        if (ulOffset >= L)
            return 0;
        if (ulCount > L - ulOffset)
            ulCount = L - ulOffset;
    }
    JB2_ULong ulPos;
    if (!_JB2_Add(p->pLocation->ulPosition, ulOffset, &ulPos))
        return 0;
    return JB2_Read_Data_Array(p->pReadData, pucBuffer, ulPos, ulCount);
}

static JB2_Error _JB2_Cache_Fill_Block(JB2_Cache* p, JB2_Memory* pMemory, JB2_ULong i, JB2_ULong w)
{
    JB2_ULong const h = _JB2_Cache_Block_Bytes(p, i);
    if (h >= w)
        return cJB2_Error_OK;
    if (!p->ppBlocks[i]) {
        p->ppBlocks[i] = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, p->ulBlockSize));
        if (!p->ppBlocks[i])
            return cJB2_Error_Out_Of_Memory;
    }
    JB2_ULong const n = _JB2_Cache_Read_From_Callback_To_Buffer(p, i * p->ulBlockSize + h, w - h, p->ppBlocks[i] + h);
    if (n < w - h) {
        JB2_ULong const L = p->pLocation ? p->pLocation->ulLength : 0;
        bool const bBeforeEnd = L != 0 && L != 0xFFFFFFFFull && i < (L - 1) / p->ulBlockSize;
        bool const bBeyond = p->ulSize == 0 || i > _JB2_Cache_Last_Block(p);
        if ((bBeforeEnd && h == 0) || (n == 0 && bBeyond)) {
            // the source is shorter than declared: the block is not kept
            JB2_Memory_Free(pMemory, &p->ppBlocks[i]);
            return cJB2_Error_OK;
        }
    }
    JB2_ULong const ulEnd = i * p->ulBlockSize + h + n;
    if (ulEnd > p->ulSize)
        p->ulSize = ulEnd;
    return cJB2_Error_OK;
}

// Brings the source bytes of block i, offset o to o + m, into the cache as the fetch rule says.
static JB2_Error _JB2_Cache_Prepare_Block(JB2_Cache* p, JB2_Memory* pMemory, JB2_ULong i, JB2_ULong o, JB2_ULong m)
{
    if (!p->pLocation || !p->pReadData)
        return cJB2_Error_OK;
    if (p->ulSize > 0) {
        JB2_ULong const last = _JB2_Cache_Last_Block(p);
        if (i < last)
            return _JB2_Cache_Fill_Block(p, pMemory, i, p->ulBlockSize);
        if (i > last && _JB2_Cache_Block_Bytes(p, last) < p->ulBlockSize) {
            JB2_Error const r = _JB2_Cache_Fill_Block(p, pMemory, last, p->ulBlockSize);
            if (r)
                return r;
            if (_JB2_Cache_Block_Bytes(p, last) < p->ulBlockSize)
                return cJB2_Error_OK; // the source has ended
        }
    }
    return _JB2_Cache_Fill_Block(p, pMemory, i, o + m);
}

JB2_Error JB2_Cache_Read(JB2_Cache* pCache, JB2_Memory* pMemory, JB2_ULong ulPosition, JB2_ULong ulCount,
                         JB2_ULong* pulDelivered, unsigned char* pucBuffer)
{
    if (!pCache || !pulDelivered)
        return cJB2_Error_Internal;
    *pulDelivered = 0;
    if (ulCount == 0)
        return cJB2_Error_OK;
    if (!pucBuffer)
        return cJB2_Error_Internal;
    JB2_ULong ulLast;
    if (!_JB2_Add(ulPosition, ulCount - 1, &ulLast))
        return cJB2_Error_OK;
    if (pCache->eStyle == cJB2_Cache_Style_Direct) {
        *pulDelivered = _JB2_Cache_Read_From_Callback_To_Buffer(pCache, ulPosition, ulCount, pucBuffer);
        return cJB2_Error_OK;
    }
    // A read from a source never goes past what the location can hold, so the block table
    // only grows as far as real bytes can reach.
    if (pCache->pLocation && pCache->pReadData) {
        JB2_ULong const L = pCache->pLocation->ulLength;
        if (L != 0xFFFFFFFFull && ulLast >= L) {
            if (ulPosition >= L)
                return cJB2_Error_OK;
            ulLast = L - 1;
            ulCount = L - ulPosition;
        }
    } else if (ulPosition >= pCache->ulSize) {
        return cJB2_Error_OK;
    }
    JB2_Error r = _JB2_Cache_Ensure_Enough_Block_Entries(pCache, pMemory, ulLast);
    if (r)
        return r;
    JB2_ULong ulDone = 0;
    while (ulDone < ulCount) {
        JB2_ULong const pos = ulPosition + ulDone;
        JB2_ULong const i = pos / pCache->ulBlockSize, o = pos % pCache->ulBlockSize;
        JB2_ULong m = pCache->ulBlockSize - o;
        if (m > ulCount - ulDone)
            m = ulCount - ulDone;
        r = _JB2_Cache_Prepare_Block(pCache, pMemory, i, o, m);
        if (r)
            break;
        JB2_ULong const held = _JB2_Cache_Block_Bytes(pCache, i);
        JB2_ULong const n = o >= held ? 0 : (held - o < m ? held - o : m);
        if (n)
            std::memcpy(pucBuffer + ulDone, pCache->ppBlocks[i] + o, n);
        ulDone += n;
        if (n < m)
            break;
    }
    *pulDelivered = ulDone;
    return r;
}

JB2_Error JB2_Cache_Write(JB2_Cache* pCache, JB2_Memory* pMemory, JB2_ULong ulPosition, JB2_ULong ulCount,
                          JB2_ULong* pulWritten, const unsigned char* pucData)
{
    if (!pCache || !pulWritten)
        return cJB2_Error_Internal;
    *pulWritten = 0;
    if (pCache->eStyle == cJB2_Cache_Style_Direct)
        return cJB2_Error_Read_Only;
    if (ulCount == 0)
        return cJB2_Error_OK;
    if (!pucData)
        return cJB2_Error_Internal;
    JB2_ULong ulLast;
    if (!_JB2_Add(ulPosition, ulCount - 1, &ulLast))
        return cJB2_Error_Internal;
    JB2_Error r = _JB2_Cache_Ensure_Enough_Block_Entries(pCache, pMemory, ulLast);
    if (r)
        return r;
    JB2_ULong ulDone = 0;
    while (ulDone < ulCount) {
        JB2_ULong const pos = ulPosition + ulDone;
        JB2_ULong const i = pos / pCache->ulBlockSize, o = pos % pCache->ulBlockSize;
        JB2_ULong m = pCache->ulBlockSize - o;
        if (m > ulCount - ulDone)
            m = ulCount - ulDone;
        r = _JB2_Cache_Prepare_Block(pCache, pMemory, i, o, m);
        if (r)
            break;
        if (!pCache->ppBlocks[i]) {
            pCache->ppBlocks[i] = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, pCache->ulBlockSize));
            if (!pCache->ppBlocks[i]) {
                r = cJB2_Error_Out_Of_Memory;
                break;
            }
            // bytes of the block that were never written read as 0
            std::memset(pCache->ppBlocks[i], 0, pCache->ulBlockSize);
        }
        std::memcpy(pCache->ppBlocks[i] + o, pucData + ulDone, m);
        ulDone += m;
        if (pos + m > pCache->ulSize) {
            // blocks between the old end and this one stay absent; make them read as zeros
            pCache->ulSize = pos + m;
        }
    }
    *pulWritten = ulDone;
    return r;
}

JB2_Error JB2_Cache_Resize(JB2_Cache* pCache, JB2_Memory* pMemory, JB2_ULong ulNewSize)
{
    if (!pCache)
        return cJB2_Error_Internal;
    if (ulNewSize == 0 || ulNewSize >= pCache->ulSize || pCache->eStyle == cJB2_Cache_Style_Direct)
        return cJB2_Error_OK;
    JB2_ULong const keep = (ulNewSize - 1) / pCache->ulBlockSize, last = _JB2_Cache_Last_Block(pCache);
    for (JB2_ULong i = keep + 1; i <= last && i < pCache->ulBlockCount; ++i)
        if (pCache->ppBlocks[i])
            JB2_Memory_Free(pMemory, &pCache->ppBlocks[i]);
    if (pCache->ppBlocks[keep]) {
        pCache->ulSize = ulNewSize;
        return cJB2_Error_OK;
    }
    pCache->ulSize = 0;
    for (JB2_ULong i = keep; i-- > 0;)
        if (pCache->ppBlocks[i]) {
            pCache->ulSize = (i + 1) * pCache->ulBlockSize;
            break;
        }
    return cJB2_Error_OK;
}

JB2_ULong JB2_Cache_Get_Size(const JB2_Cache* pCache) { return pCache ? pCache->ulSize : 0; }
uint32_t JB2_Cache_Get_Style(const JB2_Cache* pCache) { return pCache ? pCache->eStyle : 1; }

// ---- Bit reader ----------------------------------------------------------------------------

JB2_Error JB2_Read_Bit_Buffer_New(JB2_Read_Bit_Buffer** ppBuffer, JB2_Memory* pMemory, const unsigned char* pucBytes,
                                  JB2_ULong ulLength, JB2_Message* pMessage)
{
    if (!ppBuffer)
        return cJB2_Error_Internal;
    *ppBuffer = nullptr;
    if (ulLength > 0 && !pucBytes) {
        JB2_ERR(pMessage, "Unable to set read bit buffer object!");
        return cJB2_Error_Internal;
    }
    auto* p = static_cast<JB2_Read_Bit_Buffer*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Read_Bit_Buffer)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate read bit buffer object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Read_Bit_Buffer_Set(p, pucBytes, ulLength);
    *ppBuffer = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Read_Bit_Buffer_Delete(JB2_Read_Bit_Buffer** ppBuffer, JB2_Memory* pMemory)
{
    if (!ppBuffer || !*ppBuffer)
        return cJB2_Error_Internal;
    return JB2_Memory_Free(pMemory, ppBuffer);
}

JB2_Error JB2_Read_Bit_Buffer_Set(JB2_Read_Bit_Buffer* p, const unsigned char* pucBytes, JB2_ULong ulLength)
{
    if (!p || (ulLength > 0 && !pucBytes))
        return cJB2_Error_Internal;
    p->pucStart = pucBytes;
    p->ulLength = ulLength;
    p->pucNext = pucBytes;
    p->ulAccumulator = 0;
    p->ulAccumulatedBits = 0;
    p->ulBitsLeft = ulLength * 8;
    return cJB2_Error_OK;
}

static JB2_ULong _JB2_Read_Bit_Buffer_Take(JB2_Read_Bit_Buffer* p, JB2_ULong n)
{
    while (p->ulAccumulatedBits < n) {
        p->ulAccumulator = (p->ulAccumulator << 8) | *p->pucNext++;
        p->ulAccumulatedBits += 8;
    }
    p->ulAccumulatedBits -= n;
    JB2_ULong const v = (p->ulAccumulator >> p->ulAccumulatedBits) & ((1ull << n) - 1);
    p->ulAccumulator &= (1ull << p->ulAccumulatedBits) - 1;
    p->ulBitsLeft -= n;
    return v;
}

JB2_Error JB2_Read_Bit_Buffer_Get_Bits(JB2_Read_Bit_Buffer* p, JB2_ULong* pulValue, JB2_ULong ulCount)
{
    if (!p || !pulValue)
        return cJB2_Error_Internal;
    *pulValue = 0;
    if (ulCount < 1 || ulCount > 32 || p->ulBitsLeft < ulCount)
        return cJB2_Error_Internal;
    if (ulCount <= 16) {
        *pulValue = _JB2_Read_Bit_Buffer_Take(p, ulCount);
    } else {
        JB2_ULong const hi = _JB2_Read_Bit_Buffer_Take(p, 16);
        *pulValue = (hi << (ulCount - 16)) | _JB2_Read_Bit_Buffer_Take(p, ulCount - 16);
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Read_Bit_Buffer_Go_To_Byte_Boundary(JB2_Read_Bit_Buffer* p)
{
    if (!p)
        return cJB2_Error_Internal;
    JB2_ULong const n = p->ulBitsLeft % 8;
    if (n) {
        // the dropped bits are all in the accumulator
        p->ulAccumulatedBits -= n;
        p->ulAccumulator &= (1ull << p->ulAccumulatedBits) - 1;
        p->ulBitsLeft -= n;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Read_Bit_Buffer_Get(JB2_Read_Bit_Buffer* p, const unsigned char** ppucNext, JB2_ULong* pulBytes)
{
    if (!p || !ppucNext || !pulBytes)
        return cJB2_Error_Internal;
    JB2_ULong const ulBytes = p->ulBitsLeft / 8;
    *pulBytes = ulBytes;
    *ppucNext = p->pucStart ? p->pucStart + (p->ulLength - ulBytes) : nullptr;
    return cJB2_Error_OK;
}
