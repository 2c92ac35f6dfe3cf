// Segments: the segment object, its header format (read and written), data access through
// its cache, and the ordered segment array of a file.
#include "jb2_internal.h"

#include <cstdio>
#include <cstring>

namespace {
// Builds, parses, writes and keeps segments. A segment is either created empty and filled through
// its cache, or parsed from a header and given a cache over its data in a later step, which also
// parses a symbol dictionary. Data access goes through that cache, with numbers stored most
// significant byte first. Segments are reference counted and an array holds one reference per
// entry, while links between segments are plain pointers that own nothing. Unknown types and
// missing referred-to segments cause warnings, not errors, when a header is read.
struct TypeInfo {
    uint8_t type;
    const char* description;
};
// Searched from the start, so the order of entries does not matter. A type listed here also counts
// as known, which JB2_Segment_New_Create requires.
constexpr TypeInfo kTypes[] = {
    {0, "Symbol dictionary"},
    {4, "Intermediate text region"},
    {6, "Immediate text region"},
    {7, "Immediate lossless text region"},
    {16, "Pattern dictionary"},
    {20, "Intermediate halftone region"},
    {22, "Immediate halftone region"},
    {23, "Immediate lossless halftone region"},
    {36, "Intermediate generic region"},
    {38, "Immediate generic region"},
    {39, "Immediate lossless generic region"},
    {40, "Intermediate generic refinement region"},
    {42, "Immediate generic refinement region"},
    {43, "Immediate lossless generic refinement region"},
    {48, "Page information"},
    {49, "End of page"},
    {50, "End of stripe"},
    {51, "End of file"},
    {52, "Profiles"},
    {53, "Tables"},
    {62, "Extension"},
};
} // namespace

const char* _JB2_Segment_Type_Description(JB2_ULong ulType)
{
    for (auto const& t : kTypes)
        if (t.type == ulType)
            return t.description;
    // JB2_Segment_Type_Is_Known compares against this exact text, so the two must change together
    // and no table entry may use it as its description.
    return "Unknown";
}

JB2_Error JB2_Segment_Type_Get_Description(JB2_ULong ulType, char* pcBuffer, JB2_ULong ulSize)
{
    if (!pcBuffer || ulSize == 0)
        return cJB2_Error_Invalid_Argument;
    // A buffer that is too small gets a shortened but terminated text, and the call still
    // succeeds.
    std::snprintf(pcBuffer, ulSize, "%.255s", _JB2_Segment_Type_Description(ulType));
    return cJB2_Error_OK;
}

int JB2_Segment_Type_Is_Known(JB2_ULong ulType) { return std::strcmp(_JB2_Segment_Type_Description(ulType), "Unknown") != 0; }
int JB2_Segment_Type_Is_Text_Region(JB2_ULong t) { return t == 4 || t == 6 || t == 7; }
int JB2_Segment_Type_Is_Halftone_Region(JB2_ULong t) { return t == 20 || t == 22 || t == 23; }
// The refinement types 40, 42 and 43 count as generic regions too.
int JB2_Segment_Type_Is_Generic_Region(JB2_ULong t) { return t == 36 || t == 38 || t == 39 || t == 40 || t == 42 || t == 43; }
int JB2_Segment_Type_Is_Region(JB2_ULong t)
{
    return JB2_Segment_Type_Is_Text_Region(t) || JB2_Segment_Type_Is_Halftone_Region(t) || JB2_Segment_Type_Is_Generic_Region(t);
}

// ---- Creation and ownership ------------------------------------------------------------------

static JB2_Error _JB2_Segment_Alloc(JB2_Segment** ppSegment, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    // The cache, the private object and the referred-to arrays are not set here, yet
    // JB2_Segment_Delete tests them against null. The block therefore has to start out zeroed.
    auto* s = static_cast<JB2_Segment*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Segment)));
    if (!s) {
        JB2_ERR(pMessage, "Unable to allocate segment header object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // A value outside the type table, the same one JB2_Segment_Get_Type gives for null, until the
    // real type is known.
    s->ucType = 0xFF;
    s->pMemory = pMemory;
    // The creator holds this first reference and gives it up with JB2_Segment_Delete.
    s->ulReferenceCount = 1;
    JB2_Error const r = JB2_Location_New(&s->pLocation, pMemory, pMessage);
    if (r) {
        // Nothing else hangs off the segment yet, so freeing the block alone is enough.
        JB2_Memory_Free(pMemory, &s);
        return r;
    }
    *ppSegment = s;
    return cJB2_Error_OK;
}

static JB2_Error _JB2_Segment_Create_Private(JB2_Segment* s, JB2_Message* pMessage)
{
    // Only types 0 and 16 get a private object, which is created with a pointer back to the
    // segment. ucType must be set before this call, and JB2_Segment_Delete uses the same two types
    // to choose the matching delete function.
    if (s->ucType == 0) {
        JB2_Symbol_Dict* d;
        JB2_Error const r = JB2_Symbol_Dict_New(&d, s->pMemory, s, pMessage);
        if (!r)
            s->pPrivate = d;
        return r;
    }
    if (s->ucType == 16) {
        JB2_Pattern_Dict* d;
        JB2_Error const r = JB2_Pattern_Dict_New(&d, s->pMemory, s, pMessage);
        if (!r)
            s->pPrivate = d;
        return r;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_New_Create(JB2_Segment** ppSegment, JB2_Memory* pMemory, JB2_ULong ulNumber, JB2_ULong ulType,
                                 JB2_Message* pMessage)
{
    if (!ppSegment)
        return cJB2_Error_Internal;
    *ppSegment = nullptr;
    // Unlike the header reader, which only warns, creation refuses a type that is not in the
    // table.
    if (!JB2_Segment_Type_Is_Known(ulType))
        return cJB2_Error_Internal;
    JB2_Segment* s;
    JB2_Error r = _JB2_Segment_Alloc(&s, pMemory, pMessage);
    if (r)
        return r;
    s->ulNumber = ulNumber;
    s->ucType = static_cast<uint8_t>(ulType);
    // Number and type are stored first because the private object is chosen by type. The cache
    // follows, without a reader, since a new segment has no input behind it.
    r = _JB2_Segment_Create_Private(s, pMessage);
    if (!r)
        r = JB2_Cache_New(&s->pCache, pMemory, cJB2_Cache_Style_Memory, 0, s->pLocation, nullptr, nullptr, pMessage);
    if (r) {
        // The delete function tests each part before releasing it, so it also copes with a segment
        // that failed halfway through creation.
        JB2_Segment_Delete(&s);
        return r;
    }
    *ppSegment = s;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Add_Ref(JB2_Segment* s)
{
    if (!s)
        return cJB2_Error_Internal;
    // Each added reference needs its own JB2_Segment_Delete call.
    ++s->ulReferenceCount;
    return cJB2_Error_OK;
}

static void _JB2_Segment_Free_Referred(JB2_Segment* s)
{
    if (s->pucReferredToRetainBits)
        JB2_Memory_Free(s->pMemory, &s->pucReferredToRetainBits);
    if (s->pulReferredToNumbers)
        JB2_Memory_Free(s->pMemory, &s->pulReferredToNumbers);
    // Only the array of pointers goes. The segments it points to are not released, because no
    // reference was taken when they were linked.
    if (s->ppReferredToSegments)
        JB2_Memory_Free(s->pMemory, &s->ppReferredToSegments);
    s->ulNumberOfReferredToSegments = 0;
}

JB2_Error JB2_Segment_Delete(JB2_Segment** ppSegment)
{
    if (!ppSegment || !*ppSegment)
        return cJB2_Error_Internal;
    JB2_Segment* s = *ppSegment;
    *ppSegment = nullptr;
    // The caller's pointer is cleared even when other holders remain; the contents are released
    // only with the last reference.
    if (--s->ulReferenceCount > 0)
        return cJB2_Error_OK;
    JB2_Memory* m = s->pMemory;
    if (s->pLocation)
        JB2_Location_Delete(&s->pLocation, m);
    if (s->pCache)
        JB2_Cache_Delete(&s->pCache, m);
    _JB2_Segment_Free_Referred(s);
    // The private pointer is cast by type, so ucType must not change after creation. For other
    // types, whatever JB2_Segment_Set_Private stored is left to its owner.
    if (s->pPrivate && s->ucType == 0) {
        auto* d = static_cast<JB2_Symbol_Dict*>(s->pPrivate);
        JB2_Symbol_Dict_Delete(&d, m);
    } else if (s->pPrivate && s->ucType == 16) {
        auto* d = static_cast<JB2_Pattern_Dict*>(s->pPrivate);
        JB2_Pattern_Dict_Delete(&d, m);
    }
    return JB2_Memory_Free(m, &s);
}

// ---- Fields -------------------------------------------------------------------------------------

JB2_ULong JB2_Segment_Get_Number(const JB2_Segment* s) { return s ? s->ulNumber : 0; }
JB2_Error JB2_Segment_Set_Number(JB2_Segment* s, JB2_ULong n)
{
    if (!s)
        return cJB2_Error_Internal;
    // The number also decides how wide the referred-to numbers are in the header, and linking
    // checks against it. Set it before adding references or measuring the header.
    s->ulNumber = n;
    return cJB2_Error_OK;
}
JB2_ULong JB2_Segment_Get_Type(const JB2_Segment* s) { return s ? s->ucType : 0xFF; }
JB2_ULong JB2_Segment_Get_Page_Association(const JB2_Segment* s) { return s ? s->ulPageAssociation : 0; }
JB2_Error JB2_Segment_Set_Page_Association(JB2_Segment* s, JB2_ULong ulPage)
{
    if (!s)
        return cJB2_Error_Internal;
    s->ulPageAssociation = ulPage;
    // A page number of 256 or more does not fit the one-byte field, so the four-byte form is
    // switched on and the header grows by 3 bytes. A smaller number does not switch it off again,
    // so a header read in the long form keeps it.
    if (ulPage >= 256)
        s->ucLongPageAssociation = 1;
    return cJB2_Error_OK;
}
JB2_ULong JB2_Segment_Get_Number_Of_Referred_To_Segments(const JB2_Segment* s)
{
    return s ? s->ulNumberOfReferredToSegments : 0;
}

JB2_Error JB2_Segment_Set_Number_Of_Referred_To_Segments(JB2_Segment* s, JB2_ULong ulCount, JB2_Message* pMessage)
{
    // The long header form has 29 bits for the count, so anything larger cannot be written.
    if (!s || (ulCount >> 29))
        return cJB2_Error_Internal;
    // Existing links are dropped even if the count stays the same, so references have to be set
    // again after this call.
    _JB2_Segment_Free_Referred(s);
    if (ulCount == 0)
        return cJB2_Error_OK;
    s->pucReferredToRetainBits = static_cast<uint8_t*>(_JB2_Memory_Alloc_Array(s->pMemory, ulCount, 1));
    if (!s->pucReferredToRetainBits) {
        JB2_ERR(pMessage, "Unable to allocate reference segment retain bits array for segment header object!");
        return cJB2_Error_Out_Of_Memory;
    }
    s->pulReferredToNumbers = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(s->pMemory, ulCount, sizeof(JB2_ULong)));
    if (!s->pulReferredToNumbers) {
        _JB2_Segment_Free_Referred(s);
        JB2_ERR(pMessage, "Unable to allocate reference segment number array for segment header object!");
        return cJB2_Error_Out_Of_Memory;
    }
    s->ppReferredToSegments =
        static_cast<JB2_Segment**>(_JB2_Memory_Alloc_Array(s->pMemory, ulCount, sizeof(JB2_Segment*)));
    if (!s->ppReferredToSegments) {
        _JB2_Segment_Free_Referred(s);
        JB2_ERR(pMessage, "Unable to allocate reference segment pointer array for segment header object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // Stored last, once all three arrays exist. A failure above therefore leaves a count of 0, and
    // no loop over the references can reach a missing array.
    s->ulNumberOfReferredToSegments = ulCount;
    return cJB2_Error_OK;
}

JB2_Segment* JB2_Segment_Get_Referred_To_Segment(const JB2_Segment* s, JB2_ULong ulIndex)
{
    // A null result can mean a bad index, but also a reference whose segment was not found while
    // the header was read.
    if (!s || ulIndex >= s->ulNumberOfReferredToSegments)
        return nullptr;
    return s->ppReferredToSegments[ulIndex];
}

JB2_Error JB2_Segment_Set_Referred_To_Segment(JB2_Segment* s, JB2_ULong ulIndex, JB2_Segment* pReferred)
{
    // A segment may refer only to lower numbers. The header depends on this, because the width of
    // the stored numbers is derived from the segment's own number.
    if (!s || ulIndex >= s->ulNumberOfReferredToSegments || !pReferred || pReferred->ulNumber >= s->ulNumber)
        return cJB2_Error_Internal;
    // Stored without adding a reference, so the referred-to segment has to outlive this link.
    s->ppReferredToSegments[ulIndex] = pReferred;
    s->pulReferredToNumbers[ulIndex] = pReferred->ulNumber;
    s->pucReferredToRetainBits[ulIndex] = 1;
    // Being referred to means the segment must be kept, so its own retain flag is set along with
    // this segment's copy of the bit.
    pReferred->ucRetain = 1;
    return cJB2_Error_OK;
}

void* JB2_Segment_Get_Private(const JB2_Segment* s) { return s ? s->pPrivate : nullptr; }
JB2_Error JB2_Segment_Set_Private(JB2_Segment* s, void* p)
{
    if (!s)
        return cJB2_Error_Internal;
    // The previous pointer is not released here. For types 0 and 16, p is later deleted as the
    // matching dictionary, so nothing else may be stored for them.
    s->pPrivate = p;
    return cJB2_Error_OK;
}

static JB2_ULong _JB2_Referred_Number_Width(JB2_ULong ulNumber)
{
    // Referred-to numbers are lower than the segment's own, which is why 256 still needs one byte:
    // the highest number it can refer to is 255. In the same way 65536 still fits two bytes.
    return ulNumber <= 256 ? 1 : ulNumber <= 65536 ? 2 : 4;
}

JB2_ULong JB2_Segment_Get_Header_Length(const JB2_Segment* s)
{
    if (!s)
        return 0;
    JB2_ULong const n = s->ulNumberOfReferredToSegments;
    // Number, flags byte, then either one byte for count and retain bits or the long form. Segment
    // 300 with 5 references and a short page field takes 4 + 1 + 4 + 1 bytes here, then 5 * 2 for
    // the numbers, 1 for the page and 4 for the data length: 25 in all. This must stay in step
    // with JB2_Segment_Write_Header.
    JB2_ULong len = 4 + 1 + (n <= 4 ? 1 : 4 + (n + 1 + 7) / 8);
    len += n * _JB2_Referred_Number_Width(s->ulNumber);
    len += s->ucLongPageAssociation ? 4 : 1;
    return len + 4;
}

JB2_ULong JB2_Segment_Get_Data_Length(const JB2_Segment* s)
{
    if (!s)
        return 0;
    // Takes the larger of the cache size and the recorded length, so data stored past the recorded
    // length is counted too.
    JB2_ULong const c = JB2_Cache_Get_Size(s->pCache), l = s->pLocation ? s->pLocation->ulLength : 0;
    return c > l ? c : l;
}
JB2_ULong JB2_Segment_Get_Data_Read_Length(const JB2_Segment* s) { return s && s->pLocation ? s->pLocation->ulLength : 0; }
JB2_Error JB2_Segment_Set_Data_Read_Position(JB2_Segment* s, JB2_ULong ulPosition)
{
    if (!s || !s->pLocation)
        return cJB2_Error_Internal;
    s->pLocation->ulPosition = ulPosition;
    return cJB2_Error_OK;
}
JB2_ULong JB2_Segment_Get_Data_Read_Position(const JB2_Segment* s) { return s && s->pLocation ? s->pLocation->ulPosition : 0; }

// ---- Data access ------------------------------------------------------------------------------

JB2_Error JB2_Segment_Read_Data(JB2_Segment* s, JB2_ULong ulOffset, JB2_ULong ulSize, JB2_ULong* pulCount,
                                unsigned char* pucBuffer)
{
    if (!s || !pulCount)
        return cJB2_Error_Internal;
    *pulCount = 0;
    // A read of nothing succeeds even without a cache.
    if (ulSize == 0)
        return cJB2_Error_OK;
    if (!s->pCache)
        return cJB2_Error_Read;
    JB2_Error const r = JB2_Cache_Read(s->pCache, s->pMemory, ulOffset, ulSize, pulCount, pucBuffer);
    if (r)
        return r;
    // A partial read counts as a failure, though pulCount still tells how many bytes arrived.
    return *pulCount < ulSize ? cJB2_Error_Read : cJB2_Error_OK;
}

static JB2_Error _JB2_Segment_Read_BE(JB2_Segment* s, JB2_ULong ulOffset, JB2_ULong ulBytes, JB2_ULong* pulValue)
{
    if (!pulValue)
        return cJB2_Error_Internal;
    *pulValue = 0;
    // Room for four bytes, the widest number read through here; the wrappers ask for 4, 2 or 1.
    unsigned char b[4];
    JB2_ULong n;
    JB2_Error const r = JB2_Segment_Read_Data(s, ulOffset, ulBytes, &n, b);
    if (r)
        return r;
    JB2_ULong v = 0;
    // The first byte is the most significant: 0x01 0x2C becomes 1 * 256 + 44 = 300.
    for (JB2_ULong i = 0; i < ulBytes; ++i)
        v = (v << 8) | b[i];
    *pulValue = v;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Read_ULong(JB2_Segment* s, JB2_ULong o, JB2_ULong* v) { return _JB2_Segment_Read_BE(s, o, 4, v); }
JB2_Error JB2_Segment_Read_UShort(JB2_Segment* s, JB2_ULong o, JB2_ULong* v) { return _JB2_Segment_Read_BE(s, o, 2, v); }
JB2_Error JB2_Segment_Read_UChar(JB2_Segment* s, JB2_ULong o, JB2_ULong* v) { return _JB2_Segment_Read_BE(s, o, 1, v); }

JB2_Error _JB2_Segment_Read_Into_Buffer(JB2_Segment* s, JB2_Memory* pMemory, JB2_ULong ulOffset, JB2_ULong ulSize,
                                        JB2_ULong ulSpare, unsigned char** ppucBuffer)
{
    if (!s || !ppucBuffer)
        return cJB2_Error_Internal;
    *ppucBuffer = nullptr;
    JB2_ULong ulLast, ulTotal;
    // Refusing size 0 first keeps ulSize - 1 from wrapping. The two additions are checked because
    // offset and size may come from the input; offset 10 with size 5 makes 14 the last byte.
    if (ulSize == 0 || !_JB2_Add(ulOffset, ulSize - 1, &ulLast) || !_JB2_Add(ulSize, ulSpare, &ulTotal))
        return cJB2_Error_Read;
    // The last byte must exist before anything is allocated for the whole range.
    JB2_ULong v;
    JB2_Error r = JB2_Segment_Read_UChar(s, ulLast, &v);
    if (r)
        return r;
    // On success the caller owns this buffer and frees it with the same memory object.
    auto* p = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, ulTotal));
    if (!p)
        return cJB2_Error_Out_Of_Memory;
    JB2_ULong n;
    r = JB2_Segment_Read_Data(s, ulOffset, ulSize, &n, p);
    if (r) {
        JB2_Memory_Free(pMemory, &p);
        return r;
    }
    // The spare bytes are zeroed so that code running past the data reads zeros instead of
    // leftover memory.
    std::memset(p + ulSize, 0, ulSpare);
    *ppucBuffer = p;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Store_Data(JB2_Segment* s, JB2_ULong ulOffset, JB2_ULong ulSize, JB2_ULong* pulCount,
                                 const unsigned char* pucData)
{
    if (!s || !pulCount || !s->pCache)
        return cJB2_Error_Internal;
    *pulCount = 0;
    if (ulSize == 0)
        return cJB2_Error_OK;
    JB2_Error const r = JB2_Cache_Write(s->pCache, s->pMemory, ulOffset, ulSize, pulCount, pucData);
    // A read-only cache keeps its own error code so callers can tell it apart; other failures
    // become a write error.
    if (r)
        return r == cJB2_Error_Read_Only ? r : cJB2_Error_Write;
    return *pulCount < ulSize ? cJB2_Error_Write : cJB2_Error_OK;
}

static JB2_Error _JB2_Segment_Store_BE(JB2_Segment* s, JB2_ULong ulOffset, JB2_ULong ulBytes, JB2_ULong ulValue)
{
    unsigned char b[4];
    // Mirrors _JB2_Segment_Read_BE: 300 stored in two bytes is shifted by 8, then by 0, giving
    // 0x01 0x2C.
    for (JB2_ULong i = 0; i < ulBytes; ++i)
        b[i] = static_cast<unsigned char>(ulValue >> (8 * (ulBytes - 1 - i)));
    JB2_ULong n;
    return JB2_Segment_Store_Data(s, ulOffset, ulBytes, &n, b);
}

JB2_Error JB2_Segment_Store_UInt(JB2_Segment* s, JB2_ULong o, JB2_ULong v) { return _JB2_Segment_Store_BE(s, o, 4, v); }
JB2_Error JB2_Segment_Store_UShort(JB2_Segment* s, JB2_ULong o, JB2_ULong v) { return _JB2_Segment_Store_BE(s, o, 2, v); }
JB2_Error JB2_Segment_Store_UChar(JB2_Segment* s, JB2_ULong o, JB2_ULong v) { return _JB2_Segment_Store_BE(s, o, 1, v); }

// ---- Reading a header ---------------------------------------------------------------------------

JB2_Error JB2_Segment_New_Read_and_Parse(JB2_Segment** ppSegment, JB2_Memory* pMemory, JB2_File* pFile,
                                         JB2_Read_Data* pReader, JB2_ULong ulOffset, JB2_Message* pMessage)
{
    if (!ppSegment || !pReader)
        return cJB2_Error_Internal;
    *ppSegment = nullptr;
    JB2_Segment* s;
    JB2_Error r = _JB2_Segment_Alloc(&s, pMemory, pMessage);
    if (r)
        return r;
    // Every failure after the allocation leaves through here, which releases the half-built
    // segment. A null text means no message is added at this point.
    auto fail = [&](JB2_Error e, const char* text) {
        if (text)
            JB2_ERR(pMessage, "%s", text);
        JB2_Segment_Delete(&s);
        return e;
    };
    JB2_ULong pos = ulOffset, v;
    if (JB2_Read_Data_ULong(pReader, &v, pos) != 4)
        return fail(cJB2_Error_Read, nullptr);
    s->ulNumber = v;
    pos += 4;
    JB2_INFO(pMessage, "Segment number           :  %ld", static_cast<long>(s->ulNumber));
    unsigned char b;
    if (JB2_Read_Data_Array(pReader, &b, pos, 1) != 1)
        return fail(cJB2_Error_Read, "Invalid segment header - unable to read segment header flags!");
    ++pos;
    // The flags byte packs three fields: 0x46 gives bit 7 clear, bit 6 set for a four-byte page
    // number, and type 6 in the low six bits.
    s->ucDeferredNonRetain = (b >> 7) & 1;
    s->ucLongPageAssociation = (b >> 6) & 1;
    s->ucType = b & 0x3F;
    // An unknown type does not stop parsing. The rest of the header is still read, so its length
    // and data length are known and the segment can be stepped over.
    if (!JB2_Segment_Type_Is_Known(s->ucType)) {
        JB2_Message_Set(pMessage, cJB2_Message_Warning, "Skipping segment         :  %ld", static_cast<long>(s->ulNumber));
        JB2_WARN(pMessage, "Unknown segment type     :  %ld", static_cast<long>(s->ucType));
    }
    JB2_INFO(pMessage, "Segment type             :  %ld (%s)", static_cast<long>(s->ucType),
             _JB2_Segment_Type_Description(s->ucType));
    if (JB2_Read_Data_Array(pReader, &b, pos, 1) != 1)
        return fail(cJB2_Error_Read, "Invalid segment header - unable to read count and retention flags!");
    JB2_ULong ulCount, ulFlagsPos;
    // The top three bits hold a count of 0 to 4 directly, while 7 announces the long form. The
    // values 5 and 6 are rejected.
    unsigned top = b >> 5;
    if (top <= 4) {
        ulCount = top;
        ulFlagsPos = pos; // the retention flags are in this byte
        pos += 1;
    } else if (top == 7) {
        JB2_INFO(pMessage, "(Long format for referred-to segment count and retention flags)");
        unsigned char b3[3];
        if (JB2_Read_Data_Array(pReader, b3, pos + 1, 3) != 3)
            return fail(cJB2_Error_Invalid_Header, "Invalid segment header - unable to read count and retention flags!");
        // The low five bits of the first byte and the next three bytes form a 29-bit count, which
        // stays within the limit of the function that sizes the arrays.
        ulCount = (JB2_ULong(b & 0x1F) << 24) | (JB2_ULong(b3[0]) << 16) | (JB2_ULong(b3[1]) << 8) | b3[2];
        ulFlagsPos = pos + 4;
        // Skips the four count bytes and the flag bytes, one bit for the segment itself and one
        // per reference. A count of 10 needs (10 + 8) / 8 = 2 flag bytes, so pos moves by 6.
        pos += 4 + (ulCount + 1 + 7) / 8;
    } else {
        return fail(cJB2_Error_Invalid_Header, "Invalid segment header - invalid read count and retention flags!");
    }
    JB2_ULong const ulWidth = _JB2_Referred_Number_Width(s->ulNumber);
    // The counted fields must be present in the input before three arrays are sized by them.
    if (ulCount > 0) {
        // Offset of the last byte of the number list: with pos 20, 10 references and 2 bytes each
        // it is 39. One successful read there shows that the input is long enough for the claimed
        // count.
        JB2_ULong const ulNeed = pos + ulCount * ulWidth - 1;
        unsigned char probe;
        if (JB2_Read_Data_Array(pReader, &probe, ulNeed, 1) != 1)
            return fail(cJB2_Error_Read, "Invalid segment header - unable to read referred-to segment number!");
    }
    r = JB2_Segment_Set_Number_Of_Referred_To_Segments(s, ulCount, pMessage);
    if (r)
        return fail(r, nullptr);
    // Retention flags: own bit, then one per referred-to segment, across the flag bytes.
    {
        JB2_ULong const ulFlagBytes = top <= 4 ? 1 : (ulCount + 1 + 7) / 8;
        unsigned char cur = 0;
        for (JB2_ULong bit = 0; bit < ulFlagBytes * 8; ++bit) {
            // A new flag byte is fetched at every eighth bit, and bits are taken from the lowest
            // upwards.
            if (bit % 8 == 0 && JB2_Read_Data_Array(pReader, &cur, ulFlagsPos + bit / 8, 1) != 1)
                return fail(cJB2_Error_Read, "Invalid segment header - unable to read count and retention flags!");
            // In the short form only the low five bits are flags; the upper three are the count
            // and must not be taken for retain bits.
            if (top <= 4 && bit >= 5)
                break;
            unsigned const v1 = (cur >> (bit % 8)) & 1;
            if (bit == 0)
                s->ucRetain = static_cast<uint8_t>(v1);
            else if (bit <= ulCount)
                s->pucReferredToRetainBits[bit - 1] = static_cast<uint8_t>(v1);
            else if (v1)
                JB2_WARN(pMessage, "Bit %d of segment header retention flags non-zero (segment %ld) !",
                         static_cast<int>(bit), static_cast<long>(s->ulNumber));
        }
    }
    JB2_INFO(pMessage, "Referred to segments     :  %ld", static_cast<long>(ulCount));
    for (JB2_ULong i = 0; i < ulCount; ++i) {
        unsigned char nb[4];
        if (JB2_Read_Data_Array(pReader, nb, pos, ulWidth) != ulWidth)
            return fail(cJB2_Error_Read, "Invalid segment header - unable to read referred-to segment number!");
        JB2_ULong n = 0;
        for (JB2_ULong k = 0; k < ulWidth; ++k)
            n = (n << 8) | nb[k];
        // The number is kept even if the segment is not found later, so the header can still be
        // written out with it.
        s->pulReferredToNumbers[i] = n;
        pos += ulWidth;
    }
    if (s->ucLongPageAssociation) {
        if (JB2_Read_Data_ULong(pReader, &v, pos) != 4)
            return fail(cJB2_Error_Read, "Invalid segment header - unable to read segment page association field!");
        pos += 4;
    } else {
        if (JB2_Read_Data_Array(pReader, &b, pos, 1) != 1)
            return fail(cJB2_Error_Read, "Invalid segment header - unable to read segment page association field!");
        v = b;
        pos += 1;
    }
    s->ulPageAssociation = v;
    JB2_INFO(pMessage, "Page association         :  %ld", static_cast<long>(v));
    if (JB2_Read_Data_ULong(pReader, &v, pos) != 4)
        return fail(cJB2_Error_Read, "Invalid segment header - unable to read segment data length!");
    pos += 4;
    // This value stands for an unknown length. It is only logged here and is stored like any other
    // length; for types other than 38 and 39 it earns a warning.
    if (v == 0xFFFFFFFFull) {
        if (s->ucType == 38 || s->ucType == 39) {
            JB2_INFO(pMessage, "Segment data length is 0xffffffff");
            JB2_INFO(pMessage, "Generic region length is unknown, search end marker...");
        } else {
            JB2_WARN(pMessage, "Segment data length is 0xffffffff");
        }
    }
    // The header gives only the length, so the position is passed back as it was.
    // JB2_Segment_Set_Data_Read_Position can set it separately.
    if (JB2_Location_Set(s->pLocation, s->pLocation->ulPosition, v))
        return fail(cJB2_Error_Internal, "Error setting segment data length!");
    // Everything consumed since ulOffset, which is also the distance from the header start to the
    // end of its length field.
    s->ulHeaderLength = pos - ulOffset;
    for (JB2_ULong i = 0; i < ulCount; ++i) {
        JB2_Segment* ref = nullptr;
        JB2_ULong const n = s->pulReferredToNumbers[i];
        // Without a file there is nothing to search, so the references stay null and are reported
        // as missing below.
        r = pFile ? JB2_File_Get_Segment_Using_Number(pFile, n, &ref, pMessage) : cJB2_Error_OK;
        if (r) {
            JB2_ERR(pMessage, "Error searching for referred-to segment (%ld)!", static_cast<long>(n));
            return fail(r, nullptr);
        }
        if (!ref) {
            char text[96];
            std::snprintf(text, sizeof(text), "Unable to find referred-to segment (%ld)!", static_cast<long>(n));
            _JB2_Report2(pMessage, cJB2_Message_Warning, text, "Attempting to continue decoding!");
        }
        // May store null. Code that follows references has to test for it, as the dictionary and
        // table lookups further down do.
        s->ppReferredToSegments[i] = ref;
        if (!ref || !ref->ucRetain) {
            char text[96];
            std::snprintf(text, sizeof(text), "Retain bit should be 1 for referred to segment (%ld)!",
                          static_cast<long>(n));
            _JB2_Report2(pMessage, cJB2_Message_Warning, text, "Attempting to continue decoding!");
        }
    }
    // Runs last, when type and references are filled in. No data is parsed yet, since the segment
    // has no cache at this point.
    r = _JB2_Segment_Create_Private(s, pMessage);
    if (r)
        return fail(r, nullptr);
    *ppSegment = s;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Parse_Private(JB2_Segment* s, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!s)
        return cJB2_Error_Internal;
    // Only symbol dictionaries are parsed at this stage; for other types, pattern dictionaries
    // included, the call succeeds without doing anything. The cache should exist first because
    // segment data is read through it.
    if (s->ucType == 0 && s->pPrivate)
        return JB2_Symbol_Dict_Read_and_Parse(static_cast<JB2_Symbol_Dict*>(s->pPrivate), pMemory, pMessage);
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Create_Cache_and_Parse_Private(JB2_Segment* s, JB2_Read_Data* pReader, JB2_Message* pMessage)
{
    if (!s)
        return cJB2_Error_Internal;
    // An existing cache is replaced, so calling this again does not leak the old one.
    if (s->pCache)
        JB2_Cache_Delete(&s->pCache, s->pMemory);
    // The cache is built on the segment's location, so position and length have to be right before
    // this call. Parsing follows because it reads through the new cache.
    JB2_Error const r =
        JB2_Cache_New(&s->pCache, s->pMemory, cJB2_Cache_Style_Memory, 0, s->pLocation, pReader, nullptr, pMessage);
    if (r)
        return r;
    return JB2_Segment_Parse_Private(s, s->pMemory, pMessage);
}

// ---- Writing ---------------------------------------------------------------------------------

JB2_Error JB2_Segment_Write_Header(JB2_Segment* s, JB2_Write_Data* pWriter, JB2_ULong ulOffset, JB2_ULong* pulLength,
                                   JB2_Message* pMessage)
{
    if (!pulLength)
        return cJB2_Error_Internal;
    *pulLength = 0;
    if (!s)
        return cJB2_Error_Internal;
    JB2_ULong pos = ulOffset;
    // Stores a number most significant byte first and moves pos on. With a null writer nothing is
    // output but pos still advances, so the same code can measure the header.
    auto put = [&](JB2_ULong value, JB2_ULong bytes) {
        unsigned char b[4];
        for (JB2_ULong i = 0; i < bytes; ++i)
            b[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
        bool const ok = !pWriter || JB2_Write_Data_Array(pWriter, b, pos, bytes) == bytes;
        pos += bytes;
        return ok;
    };
    if (!put(s->ulNumber, 4)) {
        JB2_ERR(pMessage, "Unable to write segment number!");
        return cJB2_Error_Read;
    }
    JB2_INFO(pMessage, "Segment number           :  %ld", static_cast<long>(s->ulNumber));
    // Both flags are shifted into single bits of the next byte, where a value above 1 would spill
    // into a neighbouring field.
    if (s->ucDeferredNonRetain > 1 || s->ucLongPageAssociation > 1)
        return cJB2_Error_Internal;
    if (!JB2_Segment_Type_Is_Known(s->ucType))
        JB2_WARN(pMessage, "Unknown segment type     :  %ld", static_cast<long>(s->ucType));
    if (!put((s->ucDeferredNonRetain << 7) | (s->ucLongPageAssociation << 6) | (s->ucType & 0x3F), 1)) {
        JB2_ERR(pMessage, "Unable to write segment header flags!");
        return cJB2_Error_Read;
    }
    JB2_INFO(pMessage, "Segment type             :  %ld (%s)", static_cast<long>(s->ucType),
             _JB2_Segment_Type_Description(s->ucType));
    JB2_ULong const n = s->ulNumberOfReferredToSegments;
    if (n <= 4) {
        // Short form: with 2 references, the own retain bit set and only the first reference
        // retained, the byte is 0x40 | 1 | 2 = 0x43.
        JB2_ULong b = (n << 5) | (s->ucRetain & 1);
        for (JB2_ULong i = 0; i < n; ++i)
            b |= static_cast<JB2_ULong>(s->pucReferredToRetainBits[i] & 1) << (i + 1);
        if (!put(b, 1)) {
            JB2_ERR(pMessage, "Unable to write count and retention flags!");
            return cJB2_Error_Write;
        }
    } else {
        if (n >> 29)
            return cJB2_Error_Internal;
        // The top three bits are set to mark the long form, which is why the count itself has to
        // stay below 2 to the power of 29.
        if (!put(n | 0xE0000000ull, 4)) {
            JB2_ERR(pMessage, "Unable to write number of referred to segments!");
            return cJB2_Error_Write;
        }
        JB2_ULong cur = s->ucRetain & 1;
        for (JB2_ULong bit = 1; bit <= n; ++bit) {
            if (s->pucReferredToRetainBits[bit - 1] & 1)
                cur |= 1ull << (bit % 8);
            // A byte is written when it is full or when the last flag is reached. With 10
            // references, bits 0 to 7 go into the first byte and 8 to 10 into the second.
            if (bit % 8 == 7 || bit == n) {
                if (!put(cur, 1)) {
                    JB2_ERR(pMessage, "Unable to write count and retention flags!");
                    return cJB2_Error_Write;
                }
                cur = 0;
            }
        }
    }
    JB2_INFO(pMessage, "Referred to segments     :  %ld", static_cast<long>(n));
    JB2_ULong const w = _JB2_Referred_Number_Width(s->ulNumber);
    for (JB2_ULong i = 0; i < n; ++i)
        if (!put(s->pulReferredToNumbers[i], w)) {
            JB2_ERR(pMessage, "Unable to write referred-to segment number!");
            return cJB2_Error_Write;
        }
    // The short page field is one byte, so a larger number is refused instead of being cut off.
    // The earlier fields have already been written by then.
    if (!s->ucLongPageAssociation && s->ulPageAssociation >= 256)
        return cJB2_Error_Internal;
    if (!put(s->ulPageAssociation, s->ucLongPageAssociation ? 4 : 1)) {
        JB2_ERR(pMessage, "Unable to write segment page association field!");
        return cJB2_Error_Write;
    }
    JB2_INFO(pMessage, "Page association         :  %ld", static_cast<long>(s->ulPageAssociation));
    // Measured now, not when the header was read, so data stored in the meantime is included.
    // Changing the data after this point would make the written length wrong.
    JB2_ULong const len = JB2_Segment_Get_Data_Length(s);
    if (!put(len, 4)) {
        JB2_ERR(pMessage, "Unable to write segment data length!");
        return cJB2_Error_Write;
    }
    JB2_INFO(pMessage, "Segment data length      :  %ld bytes", static_cast<long>(len));
    JB2_INFO(pMessage, "%s", "");
    *pulLength = pos - ulOffset;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Write_Data(JB2_Segment* s, JB2_Write_Data* pWriter, JB2_ULong ulOffset, JB2_Message* pMessage)
{
    if (!s)
        return cJB2_Error_Internal;
    JB2_ULong const len = JB2_Segment_Get_Data_Length(s);
    unsigned char buf[4096];
    for (JB2_ULong done = 0; done < len;) {
        // Copies in pieces so that the size of the data does not matter for memory: 10000 bytes go
        // out as 4096, 4096 and 1808. An empty segment writes nothing and succeeds.
        JB2_ULong const n = len - done < sizeof(buf) ? len - done : sizeof(buf);
        JB2_ULong got;
        // A short read is already an error here, so got needs no check of its own.
        JB2_Error const r = JB2_Segment_Read_Data(s, done, n, &got, buf);
        if (r) {
            JB2_ERR(pMessage, "Unable to access segment data!");
            return r;
        }
        if (JB2_Write_Data_Array(pWriter, buf, ulOffset + done, n) != n) {
            JB2_ERR(pMessage, "Unable to write segment data!");
            return cJB2_Error_Write;
        }
        done += n;
    }
    return cJB2_Error_OK;
}

// ---- Referred-to dictionaries ------------------------------------------------------------------

JB2_Error JB2_Segment_Decode_Referred_To_Symbol_Dicts(JB2_Segment* s, JB2_Memory* pMemory, JB2_ULong ulIAIDBase,
                                                      JB2_Message* pMessage)
{
    if (!s)
        return cJB2_Error_Internal;
    for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Segment* ref = s->ppReferredToSegments[i];
        // References that were not found, or that are not symbol dictionaries, are passed over;
        // text regions may refer to tables as well.
        if (!ref || ref->ucType != 0)
            continue;
        JB2_Symbol_Dict* d = JB2_Segment_Symbol_Dict_Get_Dictionary(ref);
        if (!d) {
            JB2_ERR(pMessage, "Failure getting referred to symbol dictionary!");
            return cJB2_Error_Internal;
        }
        // Dictionaries are decoded in the order they are referred to, and the first failure ends
        // the loop.
        JB2_Error const r = JB2_Symbol_Dict_Decode(d, pMemory, ulIAIDBase, pMessage);
        if (r)
            return r;
    }
    return cJB2_Error_OK;
}

JB2_Segment* _JB2_Segment_Get_Referred_Table(JB2_Segment* s, JB2_ULong ulN)
{
    for (JB2_ULong i = 0; s && i < s->ulNumberOfReferredToSegments; ++i) {
        JB2_Segment* ref = s->ppReferredToSegments[i];
        // ulN counts only the tables among the references, because it is lowered only after the
        // type test passes. For references of types 0, 53 and 53, ulN 1 picks the third. Null is
        // returned when there are too few tables.
        if (ref && ref->ucType == 53 && ulN-- == 0)
            return ref;
    }
    return nullptr;
}

// ---- Segment array ---------------------------------------------------------------------------

JB2_Error JB2_Segment_Array_New(JB2_Segment_Array** ppArray, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!ppArray)
        return cJB2_Error_Internal;
    *ppArray = static_cast<JB2_Segment_Array*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Segment_Array)));
    if (!*ppArray) {
        JB2_ERR(pMessage, "Unable to allocate segment array object!");
        return cJB2_Error_Out_Of_Memory;
    }
    (*ppArray)->ucAscending = 1;
    // An empty array is in order, so the ascending flag starts set. JB2_Segment_Array_Add clears
    // it at the first number out of order.
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Array_Delete(JB2_Segment_Array** ppArray, JB2_Memory* pMemory)
{
    if (!ppArray || !*ppArray)
        return cJB2_Error_Internal;
    JB2_Segment_Array* a = *ppArray;
    // Gives up the array's own references only, so a segment still held elsewhere stays alive.
    for (JB2_ULong i = 0; i < a->ulNumberOfSegments; ++i)
        JB2_Segment_Delete(&a->ppSegments[i]);
    if (a->ppSegments)
        JB2_Memory_Free(pMemory, &a->ppSegments);
    return JB2_Memory_Free(pMemory, ppArray);
}

JB2_Error JB2_Segment_Array_Add(JB2_Segment_Array* a, JB2_Memory* pMemory, JB2_Segment* s, JB2_Message* pMessage)
{
    if (!a || !s)
        return cJB2_Error_Internal;
    // Comparing with the last entry is enough while the array is in order. An equal number counts
    // as out of order too. The segment is still added, but lookups switch from binary to linear
    // search for good.
    if (a->ulNumberOfSegments > 0 && s->ulNumber <= a->ppSegments[a->ulNumberOfSegments - 1]->ulNumber) {
        JB2_WARN(pMessage, "Invalid segment numbering -- segment numbers must be ascending!");
        a->ucAscending = 0;
    }
    if (a->ulNumberOfSegments == a->ulCapacity) {
        // Grows by 8 entries for small arrays and by half its size beyond, so long streams
        // are not copied over and over.
        JB2_ULong const grow = a->ulCapacity >= 16 ? (a->ulCapacity / 2 + 7) / 8 * 8 : 8;
        if (!_JB2_Memory_Grow(pMemory, &a->ppSegments, a->ulCapacity * sizeof(void*),
                              (a->ulCapacity + grow) * sizeof(void*))) {
            JB2_ERR(pMessage, "Unable to increase size of segment array object!");
            return cJB2_Error_Out_Of_Memory;
        }
        // Raised only after the memory has grown, so a failed call leaves the array as it was.
        a->ulCapacity += grow;
    }
    // The array takes a reference of its own; the caller keeps the one it had and must still
    // release it.
    JB2_Segment_Add_Ref(s);
    a->ppSegments[a->ulNumberOfSegments++] = s;
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Array_Remove_End_Of_File(JB2_Segment_Array* a)
{
    if (!a)
        return cJB2_Error_Internal;
    if (a->ulNumberOfSegments > 0 && a->ppSegments[a->ulNumberOfSegments - 1]->ucType == 51)
        JB2_Segment_Delete(&a->ppSegments[--a->ulNumberOfSegments]);
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Array_Get(const JB2_Segment_Array* a, JB2_ULong ulIndex, JB2_Segment** ppSegment)
{
    // The segment handed out is borrowed: no reference is added, so it is valid only as long as
    // someone else holds it.
    if (!a || !ppSegment || ulIndex >= a->ulNumberOfSegments)
        return cJB2_Error_Internal;
    *ppSegment = a->ppSegments[ulIndex];
    return cJB2_Error_OK;
}

JB2_ULong JB2_Segment_Array_Get_Number(const JB2_Segment_Array* a) { return a ? a->ulNumberOfSegments : 0; }

JB2_Error JB2_Segment_Array_Get_Using_Number(const JB2_Segment_Array* a, JB2_ULong ulNumber, JB2_Segment** ppSegment,
                                             JB2_Message* pMessage)
{
    if (!a || !ppSegment)
        return cJB2_Error_Internal;
    *ppSegment = nullptr;
    if (a->ucAscending) {
        JB2_ULong lo = 0, hi = a->ulNumberOfSegments;
        // Finds the first entry whose number is not below the wanted one. Among 1, 3, 7 and 9, a
        // search for 7 narrows to index 2, and the test after the loop confirms the match. This
        // works only on an ascending array.
        while (lo < hi) {
            JB2_ULong const mid = lo + (hi - lo) / 2;
            if (a->ppSegments[mid]->ulNumber < ulNumber)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < a->ulNumberOfSegments && a->ppSegments[lo]->ulNumber == ulNumber)
            *ppSegment = a->ppSegments[lo];
    } else {
        // The order is not reliable here, so entries are checked one by one; if a number occurs
        // twice, the first entry wins.
        for (JB2_ULong i = 0; i < a->ulNumberOfSegments && !*ppSegment; ++i)
            if (a->ppSegments[i]->ulNumber == ulNumber)
                *ppSegment = a->ppSegments[i];
    }
    // Not finding the number is no error: the call returns OK with a null segment, so callers have
    // to check the pointer as well as the code.
    if (!*ppSegment)
        JB2_WARN(pMessage, "Unable to find requested segment!");
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Array_Find(const JB2_Segment_Array* a, JB2_ULong ulType, JB2_ULong ulPage, JB2_Segment** ppSegment,
                                 JB2_Message* pMessage)
{
    if (!a || !ppSegment)
        return cJB2_Error_Internal;
    *ppSegment = nullptr;
    // The first entry that matches both type and page is taken, in array order.
    for (JB2_ULong i = 0; i < a->ulNumberOfSegments; ++i)
        if (a->ppSegments[i]->ucType == ulType && a->ppSegments[i]->ulPageAssociation == ulPage) {
            *ppSegment = a->ppSegments[i];
            return cJB2_Error_OK;
        }
    JB2_WARN(pMessage, "Unable to find requested segment!");
    // As with the search by number, nothing found means OK with a null segment and a warning.
    return cJB2_Error_OK;
}

JB2_ULong JB2_Segment_Array_Contains_Global_Segments(const JB2_Segment_Array* a)
{
    // Page 0 marks a segment that belongs to no single page. A null array has none.
    for (JB2_ULong i = 0; a && i < a->ulNumberOfSegments; ++i)
        if (a->ppSegments[i]->ulPageAssociation == 0)
            return 1;
    return 0;
}

JB2_ULong JB2_Segment_Array_Get_Maximum_Page_Association(const JB2_Segment_Array* a)
{
    // Stays 0 for an empty or null array, and also when only global segments are present.
    JB2_ULong m = 0;
    for (JB2_ULong i = 0; a && i < a->ulNumberOfSegments; ++i)
        if (a->ppSegments[i]->ulPageAssociation > m)
            m = a->ppSegments[i]->ulPageAssociation;
    return m;
}

JB2_ULong JB2_Segment_Array_Get_Maximum_End_Of_Stripe_Row(const JB2_Segment_Array* a, JB2_ULong ulPage)
{
    JB2_ULong m = 0;
    for (JB2_ULong i = 0; a && i < a->ulNumberOfSegments; ++i) {
        JB2_Segment* s = a->ppSegments[i];
        // Only end-of-stripe segments of the wanted page count.
        if (s->ucType != 50 || s->ulPageAssociation != ulPage)
            continue;
        JB2_ULong row;
        // One unreadable stripe makes the whole answer 0, the same result as a page without
        // stripes, instead of the highest row seen so far.
        if (JB2_Segment_End_Of_Stripe_Get_End_Row(s, &row))
            return 0;
        if (row > m)
            m = row;
    }
    return m;
}

JB2_Error JB2_Segment_Array_Check_All_Regions_Supported(const JB2_Segment_Array* a, JB2_ULong* pulResult,
                                                        JB2_Message* pMessage)
{
    if (!a || !pulResult)
        return cJB2_Error_Internal;
    *pulResult = 1;
    // The result is already 1 here, so an array without regions counts as supported. It is also
    // still 1 when a check fails, so the error code has to be looked at first.
    for (JB2_ULong i = 0; i < a->ulNumberOfSegments; ++i) {
        JB2_Segment* s = a->ppSegments[i];
        if (!JB2_Segment_Type_Is_Region(s->ucType))
            continue;
        JB2_ULong ok = 0;
        JB2_Error const r = JB2_Segment_Region_Check_Supported(s, &ok, pMessage);
        if (r)
            return r;
        // One unsupported region settles the answer; this is a normal result and not an error.
        if (!ok) {
            *pulResult = 0;
            return cJB2_Error_OK;
        }
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Segment_Array_Create_Data_Caches(JB2_Segment_Array* a, JB2_Read_Data* pReader, JB2_Message* pMessage)
{
    if (!a)
        return cJB2_Error_Internal;
    // Goes through the segments in array order, so in an ascending array a dictionary is parsed
    // before the segments that refer to it. The first failure ends the pass, and the caches made
    // up to then stay with their segments.
    for (JB2_ULong i = 0; i < a->ulNumberOfSegments; ++i) {
        JB2_Error const r = JB2_Segment_Create_Cache_and_Parse_Private(a->ppSegments[i], pReader, pMessage);
        if (r)
            return r;
    }
    return cJB2_Error_OK;
}
