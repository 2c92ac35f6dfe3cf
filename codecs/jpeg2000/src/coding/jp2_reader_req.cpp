/*
 * Holds the contents of a JPEG 2000 reader requirements box and converts them to and from its byte
 * form. Masks are stored in eight bytes each, of which the first ML are in use and the rest are
 * kept zero. ML therefore has to be set before masks, and a feature count before the entries of
 * its table. Reading a box goes through the same setters, and the feature query combines the
 * stored masks.
 */
#include "jpeg2000/core/jp2_reader_req.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_compress.h"

#include <cstring>

namespace {

// The box type, the four ASCII characters 'rreq', written by the box writer and demanded by the
// reader.
constexpr uint64_t kBoxRreq = 0x72726571;

// Besides being the accepted mask lengths, these values bound the copies and clears below to the
// eight bytes of a slot.
bool _JP2_Valid_ML(uint64_t ml)
{
    return ml == 1 || ml == 2 || ml == 4 || ml == 8;
}

// Copies the first ML bytes of a mask and clears the rest.
void _JP2_Set_Mask(unsigned char* dst, unsigned char const* src, uint64_t ml)
{
    std::memset(dst, 0, 8);
    std::memcpy(dst, src, ml);
}

// Releases the standard tables, the vendor tables or both. The count is zeroed with its tables, so
// the index checks in the accessors reject any access afterwards.
void _JP2_Free_Tables(JP2_Reader_Req* pReq, JP2_Memory* pMemory, bool standard, bool vendor)
{
    if (standard) {
        if (pReq->SF)
            JP2_Memory_Free(pMemory, &pReq->SF);
        if (pReq->SM)
            JP2_Memory_Free(pMemory, &pReq->SM);
        pReq->NSF = 0;
    }
    if (vendor) {
        if (pReq->VF)
            JP2_Memory_Free(pMemory, &pReq->VF);
        if (pReq->VM)
            JP2_Memory_Free(pMemory, &pReq->VM);
        pReq->NVF = 0;
    }
}

} // namespace

int64_t JP2_Reader_Req_New_Create(JP2_Reader_Req** ppReq, JP2_Memory* pMemory)
{
    *ppReq = static_cast<JP2_Reader_Req*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Reader_Req)));
    return *ppReq ? 0 : JP2_Error_Failure_Malloc;
}

// Accepts an object that is already gone. The tables are freed before the object that points to
// them.
int64_t JP2_Reader_Req_Delete(JP2_Reader_Req** ppReq, JP2_Memory* pMemory)
{
    if (!*ppReq)
        return 0;
    _JP2_Free_Tables(*ppReq, pMemory, true, true);
    return JP2_Memory_Free(pMemory, ppReq);
}

uint8_t JP2_Reader_Req_Get_ML(JP2_Reader_Req const* pReq)
{
    return pReq->ML;
}

// Changes the mask length and clears the bytes beyond it in all stored masks. Going from 4 to 2
// loses bytes 2 and 3 for good: a later return to 4 finds zeros there. An invalid length changes
// nothing.
int64_t JP2_Reader_Req_Set_ML(JP2_Reader_Req* pReq, uint8_t ml)
{
    if (!_JP2_Valid_ML(ml))
        return JP2_Error_Invalid_Property_Value;
    pReq->ML = ml;
    std::memset(pReq->FUAM + ml, 0, 8 - ml);
    std::memset(pReq->DCM + ml, 0, 8 - ml);
    for (uint64_t i = 0; i < pReq->NSF; ++i)
        std::memset(pReq->SM + 8 * i + ml, 0, 8 - ml);
    for (uint64_t i = 0; i < pReq->NVF; ++i)
        std::memset(pReq->VM + 8 * i + ml, 0, 8 - ml);
    return 0;
}

// Copies the full eight bytes whatever ML is, so the caller's buffer must have room for them.
int64_t JP2_Reader_Req_Get_FUAM(JP2_Reader_Req const* pReq, unsigned char* pMask)
{
    std::memcpy(pMask, pReq->FUAM, 8);
    return 0;
}

int64_t JP2_Reader_Req_Get_DCM(JP2_Reader_Req const* pReq, unsigned char* pMask)
{
    std::memcpy(pMask, pReq->DCM, 8);
    return 0;
}

// Reads exactly ML bytes from the caller and fails while ML is still unset.
int64_t JP2_Reader_Req_Set_FUAM(JP2_Reader_Req* pReq, unsigned char const* mask)
{
    if (!_JP2_Valid_ML(pReq->ML))
        return JP2_Error_Invalid_Property_Value;
    _JP2_Set_Mask(pReq->FUAM, mask, pReq->ML);
    return 0;
}

int64_t JP2_Reader_Req_Set_DCM(JP2_Reader_Req* pReq, unsigned char const* mask)
{
    if (!_JP2_Valid_ML(pReq->ML))
        return JP2_Error_Invalid_Property_Value;
    _JP2_Set_Mask(pReq->DCM, mask, pReq->ML);
    return 0;
}

uint16_t JP2_Reader_Req_Get_NSF(JP2_Reader_Req const* pReq)
{
    return pReq->NSF;
}

// Replaces the standard feature tables. Earlier entries are discarded even if the count is
// unchanged, and the new ones start at zero. If an allocation fails, the object ends up with no
// standard features.
int64_t JP2_Reader_Req_Set_NSF(JP2_Reader_Req* pReq, JP2_Memory* pMemory, uint16_t count)
{
    _JP2_Free_Tables(pReq, pMemory, true, false);
    if (count > 0) {
        pReq->SF = static_cast<uint16_t*>(JP2_Memory_Alloc_Cleared(pMemory, count, 2));
        pReq->SM = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pMemory, count, 8));
        if (!pReq->SF || !pReq->SM) {
            _JP2_Free_Tables(pReq, pMemory, true, false);
            return JP2_Error_Failure_Malloc;
        }
    }
    pReq->NSF = count;
    return 0;
}

int64_t JP2_Reader_Req_Get_SF(JP2_Reader_Req const* pReq, uint64_t index, uint16_t* pFeature)
{
    if (!pFeature)
        return JP2_Error_Invalid_Pointer;
    if (index >= pReq->NSF)
        return JP2_Error_Invalid_Property_Value;
    *pFeature = pReq->SF[index];
    return 0;
}

int64_t JP2_Reader_Req_Set_SF(JP2_Reader_Req* pReq, uint64_t index, uint16_t feature)
{
    if (index >= pReq->NSF)
        return JP2_Error_Invalid_Property_Value;
    pReq->SF[index] = feature;
    return 0;
}

int64_t JP2_Reader_Req_Get_SM(JP2_Reader_Req const* pReq, uint64_t index, unsigned char* pMask)
{
    if (!pMask)
        return JP2_Error_Invalid_Pointer;
    if (index >= pReq->NSF)
        return JP2_Error_Invalid_Property_Value;
    std::memcpy(pMask, pReq->SM + 8 * index, 8);
    return 0;
}

// An index out of range and an unset mask length give the same error.
int64_t JP2_Reader_Req_Set_SM(JP2_Reader_Req* pReq, uint64_t index, unsigned char const* mask)
{
    if (index >= pReq->NSF || !_JP2_Valid_ML(pReq->ML))
        return JP2_Error_Invalid_Property_Value;
    _JP2_Set_Mask(pReq->SM + 8 * index, mask, pReq->ML);
    return 0;
}

uint16_t JP2_Reader_Req_Get_NVF(JP2_Reader_Req const* pReq)
{
    return pReq->NVF;
}

// Vendor counterpart of JP2_Reader_Req_Set_NSF, with 16 bytes per identifier and 8 per mask; the
// standard features are left alone.
int64_t JP2_Reader_Req_Set_NVF(JP2_Reader_Req* pReq, JP2_Memory* pMemory, uint16_t count)
{
    _JP2_Free_Tables(pReq, pMemory, false, true);
    if (count > 0) {
        pReq->VF = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pMemory, count, 16));
        pReq->VM = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pMemory, count, 8));
        if (!pReq->VF || !pReq->VM) {
            _JP2_Free_Tables(pReq, pMemory, false, true);
            return JP2_Error_Failure_Malloc;
        }
    }
    pReq->NVF = count;
    return 0;
}

// pUuid must have room for 16 bytes.
int64_t JP2_Reader_Req_Get_VF(JP2_Reader_Req const* pReq, uint64_t index, unsigned char* pUuid)
{
    if (!pUuid)
        return JP2_Error_Invalid_Pointer;
    if (index >= pReq->NVF)
        return JP2_Error_Invalid_Property_Value;
    std::memcpy(pUuid, pReq->VF + 16 * index, 16);
    return 0;
}

int64_t JP2_Reader_Req_Set_VF(JP2_Reader_Req* pReq, uint64_t index, unsigned char const* uuid)
{
    if (!uuid)
        return JP2_Error_Invalid_Pointer;
    if (index >= pReq->NVF)
        return JP2_Error_Invalid_Property_Value;
    std::memcpy(pReq->VF + 16 * index, uuid, 16);
    return 0;
}

int64_t JP2_Reader_Req_Get_VM(JP2_Reader_Req const* pReq, uint64_t index, unsigned char* pMask)
{
    if (!pMask)
        return JP2_Error_Invalid_Pointer;
    if (index >= pReq->NVF)
        return JP2_Error_Invalid_Property_Value;
    std::memcpy(pMask, pReq->VM + 8 * index, 8);
    return 0;
}

int64_t JP2_Reader_Req_Set_VM(JP2_Reader_Req* pReq, uint64_t index, unsigned char const* mask)
{
    if (index >= pReq->NVF || !_JP2_Valid_ML(pReq->ML))
        return JP2_Error_Invalid_Property_Value;
    _JP2_Set_Mask(pReq->VM + 8 * index, mask, pReq->ML);
    return 0;
}

// Size of the box without its 8-byte header, or 0 while ML is unset.
uint64_t JP2_Reader_Req_Get_Contents_Length(JP2_Reader_Req const* pReq)
{
    uint64_t const ml = pReq->ML;
    if (ml == 0)
        return 0;
    // The 5 covers the ML byte and the two 16-bit counts. With ML = 1, two standard features and
    // one vendor feature this is 5 + 2 + 6 + 17 = 30.
    return 5 + 2 * ml + uint64_t(pReq->NSF) * (2 + ml) + uint64_t(pReq->NVF) * (16 + ml);
}

// Writes the box at the given offset and reports its full length. After a failure *pWritten is 0,
// although some bytes may already have been written.
int64_t JP2_Reader_Req_Write_Box(JP2_Reader_Req const* pReq, uint64_t offset, JP2_Write_Data* pWriter,
                                 uint64_t* pWritten)
{
    if (!pWritten || !pWriter)
        return JP2_Error_Invalid_Pointer;
    *pWritten = 0;
    uint64_t const ml = pReq->ML;
    if (ml == 0)
        return JP2_Error_Invalid_Property_Value;
    // The header adds 8 bytes. Even with both counts at 65535 and ML = 8 the length is about 2.2
    // million, well within its 32-bit field.
    uint64_t const length = 8 + JP2_Reader_Req_Get_Contents_Length(pReq);
    uint64_t p = offset;
    int64_t result = 0;
    // These helpers do nothing once result holds an error, so the sequence below needs a single
    // check at its end. The position advances only after a successful write.
    auto const put = [&](unsigned char const* bytes, uint64_t n) {
        if (result == 0 && (result = JP2_Write_Comp_Array(pWriter, bytes, p, n)) == 0)
            p += n;
    };
    auto const put32 = [&](uint64_t v) {
        if (result == 0 && (result = JP2_Write_Comp_Long(pWriter, v, p)) == 0)
            p += 4;
    };
    auto const put16 = [&](uint64_t v) {
        if (result == 0 && (result = JP2_Write_Comp_Short(pWriter, v, p)) == 0)
            p += 2;
    };
    unsigned char const ml_byte = static_cast<unsigned char>(ml);
    put32(length);
    put32(kBoxRreq);
    put(&ml_byte, 1);
    put(pReq->FUAM, ml);
    put(pReq->DCM, ml);
    put16(pReq->NSF);
    for (uint64_t i = 0; i < pReq->NSF; ++i) {
        put16(pReq->SF[i]);
        put(pReq->SM + 8 * i, ml);
    }
    put16(pReq->NVF);
    for (uint64_t i = 0; i < pReq->NVF; ++i) {
        put(pReq->VF + 16 * i, 16);
        put(pReq->VM + 8 * i, ml);
    }
    if (result != 0)
        return result;
    *pWritten = length;
    return 0;
}

// Replaces the object's contents with the box at the offset. Old contents are dropped before the
// first read, so a failure does not bring them back and may leave the object partly filled; *pRead
// is then 0.
int64_t JP2_Reader_Req_Read_Box(JP2_Reader_Req* pReq, JP2_Memory* pMemory, uint64_t offset, JP2_Cache* pCache,
                                uint64_t* pRead)
{
    if (!pRead || !pCache)
        return JP2_Error_Invalid_Pointer;
    *pRead = 0;
    _JP2_Free_Tables(pReq, pMemory, true, true);
    pReq->ML = 0;
    std::memset(pReq->FUAM, 0, 8);
    std::memset(pReq->DCM, 0, 8);
    uint64_t p = offset;
    uint64_t value = 0;
    int64_t result = JP2_Cache_Read_ULong(pCache, p, &value);
    if (result != 0)
        return result;
    // The same variable now takes the type. How far the parsing goes is decided by ML and the two
    // counts, and *pRead reports the bytes consumed that way.
    if ((result = JP2_Cache_Read_ULong(pCache, p + 4, &value)) != 0)
        return result;
    if (value != kBoxRreq)
        return JP2_Error_Invalid_Stream;
    p += 8;
    unsigned char ml = 0;
    if ((result = JP2_Cache_Read_UChar(pCache, p++, &ml)) != 0)
        return result;
    // Validates the length before it is used as a read size for the masks.
    if ((result = JP2_Reader_Req_Set_ML(pReq, ml)) != 0)
        return result;
    unsigned char mask[8] = {};
    uint64_t got = 0;
    // Clears the whole slot first, so the bytes past ML are zero as the stored masks require. A
    // short read counts as an error, and the position moves only on success.
    auto const read_mask = [&](unsigned char* out, uint64_t n) -> int64_t {
        std::memset(out, 0, 8);
        int64_t const r = JP2_Cache_Read(pCache, p, n, &got, out);
        if (r != 0)
            return r;
        if (got < n)
            return JP2_Error_Failure_Read;
        p += n;
        return 0;
    };
    if ((result = read_mask(pReq->FUAM, ml)) != 0 || (result = read_mask(pReq->DCM, ml)) != 0)
        return result;
    uint16_t count = 0;
    if ((result = JP2_Cache_Read_UShort(pCache, p, &count)) != 0)
        return result;
    p += 2;
    // Creates zeroed tables for the count, so the loop can fill the entries directly. If it stops
    // halfway, the remaining entries are zero.
    if ((result = JP2_Reader_Req_Set_NSF(pReq, pMemory, count)) != 0)
        return result;
    for (uint64_t i = 0; i < count; ++i) {
        if ((result = JP2_Cache_Read_UShort(pCache, p, &pReq->SF[i])) != 0)
            return result;
        p += 2;
        if ((result = read_mask(mask, ml)) != 0)
            return result;
        std::memcpy(pReq->SM + 8 * i, mask, 8);
    }
    if ((result = JP2_Cache_Read_UShort(pCache, p, &count)) != 0)
        return result;
    p += 2;
    if ((result = JP2_Reader_Req_Set_NVF(pReq, pMemory, count)) != 0)
        return result;
    for (uint64_t i = 0; i < count; ++i) {
        if ((result = JP2_Cache_Read(pCache, p, 16, &got, pReq->VF + 16 * i)) != 0)
            return result;
        if (got < 16)
            return JP2_Error_Failure_Read;
        p += 16;
        if ((result = read_mask(mask, ml)) != 0)
            return result;
        std::memcpy(pReq->VM + 8 * i, mask, 8);
    }
    *pRead = p - offset;
    return 0;
}

// Tells whether a feature is listed and its mask shares a bit with DCM or FUAM. With DCM 0x40 and
// FUAM 0x80, a mask of 0x40 gives 1 and a mask of 0x20 gives 0. A null object or an unset ML gives
// 0.
int64_t JP2_Reader_Req_Contains_Standard_Feature(JP2_Reader_Req const* pReq, uint16_t feature)
{
    if (!pReq || pReq->ML == 0)
        return 0;
    for (uint64_t i = 0; i < pReq->NSF; ++i) {
        // The search goes on after an entry whose mask does not match, so a feature listed twice
        // is found if either entry qualifies.
        if (pReq->SF[i] != feature)
            continue;
        unsigned char const* sm = pReq->SM + 8 * i;
        for (uint64_t k = 0; k < pReq->ML; ++k)
            if (sm[k] & (pReq->DCM[k] | pReq->FUAM[k]))
                return 1;
    }
    return 0;
}
