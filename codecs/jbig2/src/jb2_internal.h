// Internal objects of the JBIG2 codec. C-style structures and functions over the handle's
// memory object; no exceptions, no allocation outside JB2_Memory.
#pragma once

#include "jbig2/jb2.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Sizes, positions and counts use 64 bits on every platform, whatever the width of unsigned long
// there. The product of two 32-bit fields always fits; longer chains of products or sums need
// _JB2_Mul and _JB2_Add.
typedef uint64_t JB2_ULong;
typedef int64_t JB2_Long;

// ---- Foundation ------------------------------------------------------------------------

struct JB2_Memory {
    // Each callback has its own user parameter, so allocation and release can belong to different
    // owners. There is no callback to resize a block or ask for its size, which is why the callers
    // of this interface carry the sizes themselves.
    JB2_Callback_Alloc pfnAlloc;
    void* pAllocParam;
    JB2_Callback_Free pfnFree;
    void* pFreeParam;
    JB2_ULong ulReferenceCount;
};

// The text buffer is part of the object, so a line kept in it has at most 1023 characters and a
// terminator, and every holder of a reference shares the same buffer.
struct JB2_Message {
    JB2_Callback_Message pfnMessage;
    void* pMessageParam;
    char acBuffer[1024];
    JB2_ULong ulReferenceCount;
};

struct JB2_Read_Data {
    JB2_Callback_Read pfnRead;
    void* pReadParam;
    JB2_ULong ulReferenceCount;
};

struct JB2_Write_Data {
    JB2_Callback_Write pfnWrite;
    void* pWriteParam;
    JB2_ULong ulReferenceCount;
};

// A byte range as a counted object rather than two numbers. Both JB2_Segment and JB2_Cache hold a
// pointer to one, so a change made through JB2_Location_Set is seen by everyone who shares it.
struct JB2_Location {
    JB2_ULong ulPosition;
    JB2_ULong ulLength;
    JB2_ULong ulReferenceCount;
};

JB2_Error JB2_Memory_New(JB2_Memory** ppMemory, JB2_Callback_Alloc pfnAlloc, void* pAllocParam,
                         JB2_Callback_Free pfnFree, void* pFreeParam);
JB2_Error JB2_Memory_Add_Ref(JB2_Memory* pMemory);
// Unlike the other Delete functions this one takes no separate memory object, because the object
// being deleted is itself the one that frees.
JB2_Error JB2_Memory_Delete(JB2_Memory** ppMemory);
void* JB2_Memory_Alloc(JB2_Memory* pMemory, JB2_ULong ulSize);
// The old size has to come from the caller: JB2_Memory knows only an alloc and a free callback, so
// nothing else can tell how many bytes are to be carried over.
void* JB2_Memory_Realloc(JB2_Memory* pMemory, void* pOld, JB2_ULong ulOldSize, JB2_ULong ulNewSize);
// ppBlock is the address of the block pointer, not the block. It is a plain void* because a T**
// does not convert to void** in C++; the price is that passing the block itself also compiles.
JB2_Error JB2_Memory_Free(JB2_Memory* pMemory, void* ppBlock);
// Grows a block to the new size (the added bytes cleared); on failure the old block stays as
// it was, so tables of pointers never lose what they hold.
bool _JB2_Memory_Grow(JB2_Memory* pMemory, void* ppBlock, JB2_ULong ulOldSize, JB2_ULong ulNewSize);
// Reference counting of the shared objects: Delete drops one reference, frees the object at the
// last one and clears the caller's pointer in every case.
template <typename T>
inline JB2_Error _JB2_Counted_Add_Ref(T* p)
{
    // Null is reported as an internal error instead of being ignored, so a missing shared object
    // shows up where it is first used.
    if (!p)
        return cJB2_Error_Internal;
    // A plain increment, not an atomic one: holders on different threads need a lock of their own
    // around it.
    ++p->ulReferenceCount;
    return cJB2_Error_OK;
}
JB2_Error JB2_Memory_Free(JB2_Memory* pMemory, void* ppBlock);
// Works for any type with a ulReferenceCount member. With a count of 2 the first call lowers it to
// 1 and keeps the object, and the second call frees it. Just the object's own block is freed here,
// so a type that owns further blocks must release them before its last reference goes.
template <typename T>
inline JB2_Error _JB2_Counted_Delete(T** pp, JB2_Memory* pMemory)
{
    // A second Delete through the same variable ends here with an error, since the first one
    // cleared the pointer; it does not lower the count again.
    if (!pp || !*pp)
        return cJB2_Error_Internal;
    // The copy is needed because the caller's pointer is cleared next, before it is known whether
    // the object goes or stays.
    T* p = *pp;
    *pp = nullptr;
    // A live object has a count of at least 1. The count is unsigned, so lowering 0 would wrap to
    // a huge number and the object would then count as still in use.
    if (--p->ulReferenceCount > 0)
        return cJB2_Error_OK;
    // The address of the local copy is passed, as JB2_Memory_Free expects the address of a
    // pointer. The caller's variable is null already, whatever this returns.
    return JB2_Memory_Free(pMemory, &p);
}
// Cleared allocation with an overflow-checked element count; null when the product wraps.
void* _JB2_Memory_Alloc_Array(JB2_Memory* pMemory, JB2_ULong ulCount, JB2_ULong ulElementSize);

JB2_Error JB2_Message_New(JB2_Message** ppMessage, JB2_Memory* pMemory, JB2_Callback_Message pfnMessage,
                          void* pMessageParam);
JB2_Error JB2_Message_Add_Ref(JB2_Message* pMessage);
JB2_Error JB2_Message_Delete(JB2_Message** ppMessage, JB2_Memory* pMemory);
// The attribute lets the compiler check the arguments from the fourth on against the format.
// JB2_ULong is uint64_t, so the conversion must match that type, by PRIu64 or a cast, and not
// simply assume %lu.
void JB2_Message_Set(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFormat, ...)
    __attribute__((format(printf, 3, 4)));
// For callers that already hold a va_list, which they must not read again after the call without
// restarting it. This form has no format attribute, so the compiler does not check the arguments
// here.
void JB2_Message_Set_va(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFormat, va_list args);
// One report: the formatted line, then the closing empty line at the same level.
void _JB2_Report(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFormat, ...)
    __attribute__((format(printf, 3, 4)));
// Two lines, then the closing empty line.
void _JB2_Report2(JB2_Message* pMessage, JB2_ULong ulLevel, const char* pcFirst, const char* pcSecond);
// The format is the first of the variable arguments, so a message without further arguments needs
// no trailing comma.
#define JB2_ERR(msg, ...) _JB2_Report((msg), cJB2_Message_Error, __VA_ARGS__)
#define JB2_WARN(msg, ...) _JB2_Report((msg), cJB2_Message_Warning, __VA_ARGS__)
// Goes to JB2_Message_Set and not to _JB2_Report, so no closing empty line follows and several
// information lines can stand together as one block.
#define JB2_INFO(msg, ...) JB2_Message_Set((msg), cJB2_Message_Information, __VA_ARGS__)

JB2_Error JB2_Read_Data_New(JB2_Read_Data** ppReader, JB2_Memory* pMemory, JB2_Callback_Read pfnRead,
                            void* pReadParam, JB2_Message* pMessage);
JB2_Error JB2_Read_Data_Add_Ref(JB2_Read_Data* pReader);
JB2_Error JB2_Read_Data_Delete(JB2_Read_Data** ppReader, JB2_Memory* pMemory);
// Returns a JB2_ULong and not a JB2_Error, so the result must not be treated as an error code.
// Offset and size have the same type; swapping them compiles without a warning.
JB2_ULong JB2_Read_Data_Array(JB2_Read_Data* pReader, unsigned char* pucBuffer, JB2_ULong ulOffset,
                              JB2_ULong ulSize);
// The value pointer comes before the offset here, while JB2_Segment_Read_UShort takes the offset
// first. The target is a full 64-bit variable even for a 16-bit value.
JB2_ULong JB2_Read_Data_UShort(JB2_Read_Data* pReader, JB2_ULong* pulValue, JB2_ULong ulOffset);
JB2_ULong JB2_Read_Data_ULong(JB2_Read_Data* pReader, JB2_ULong* pulValue, JB2_ULong ulOffset);
// The marker is passed without a length, so its size is a fixed agreement between this function
// and its callers. It serves segments whose length is not given in the header; see
// JB2_Segment_Generic_Region_Get_Unknown_Length.
JB2_Error JB2_Read_Data_Find_Marker(JB2_Read_Data* pReader, const unsigned char* pucMarker, JB2_ULong ulStart,
                                    JB2_ULong* pulLength);

JB2_Error JB2_Write_Data_New(JB2_Write_Data** ppWriter, JB2_Memory* pMemory, JB2_Callback_Write pfnWrite,
                             void* pWriteParam, JB2_Message* pMessage);
JB2_Error JB2_Write_Data_Add_Ref(JB2_Write_Data* pWriter);
JB2_Error JB2_Write_Data_Delete(JB2_Write_Data** ppWriter, JB2_Memory* pMemory);
JB2_ULong JB2_Write_Data_Array(JB2_Write_Data* pWriter, const unsigned char* pucData, JB2_ULong ulOffset,
                               JB2_ULong ulSize);
// Value first, then offset. JB2_Segment_Store_UInt and its relatives take them the other way
// round, and as both are JB2_ULong the compiler does not notice a mix-up.
JB2_ULong JB2_Write_Data_ULong(JB2_Write_Data* pWriter, JB2_ULong ulValue, JB2_ULong ulOffset);
JB2_ULong JB2_Write_Data_UShort(JB2_Write_Data* pWriter, JB2_ULong ulValue, JB2_ULong ulOffset);
// JB2_Write_Data keeps no output position, so the caller passes the offset and uses pulWritten to
// move its own offset on by the length of the formatted text.
JB2_Error JB2_Write_Data_Print(JB2_Write_Data* pWriter, JB2_ULong ulOffset, JB2_ULong* pulWritten,
                               const char* pcFormat, ...) __attribute__((format(printf, 4, 5)));
JB2_Error JB2_Write_Data_Print_va(JB2_Write_Data* pWriter, JB2_ULong ulOffset, JB2_ULong* pulWritten,
                                  const char* pcFormat, va_list args);

JB2_Error JB2_Location_New(JB2_Location** ppLocation, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Location_Add_Ref(JB2_Location* pLocation);
JB2_Error JB2_Location_Delete(JB2_Location** ppLocation, JB2_Memory* pMemory);
JB2_Error JB2_Location_Get(JB2_Location* pLocation, JB2_ULong* pulPosition, JB2_ULong* pulLength);
JB2_Error JB2_Location_Set(JB2_Location* pLocation, JB2_ULong ulPosition, JB2_ULong ulLength);

// Takes an unsigned value and a signed change, and returns just an error code, so the caller does
// the addition afterwards. The check has to come first: 3 changed by -5 has no unsigned result and
// would wrap to 2^64 - 2.
JB2_Error JB2_Common_Check_For_Over_Under_Flow(JB2_ULong ulValue, JB2_Long lDelta);

// ---- Input caches and bit reader ---------------------------------------------------------

enum { cJB2_Cache_Style_Direct = 0, cJB2_Cache_Style_Memory = 1, cJB2_Cache_Style_External = 2 };

// The bytes are held as a table of ulBlockCount block pointers rather than one buffer, so the
// table can be extended without moving bytes that are already there. pLocation ties the cache to a
// range of the input that pReadData reads.
struct JB2_Cache {
    JB2_Location* pLocation;
    JB2_Read_Data* pReadData;
    JB2_ULong ulSize;
    JB2_ULong ulBlockSize;
    // Holds one of the cJB2_Cache_Style values; that enum has no name, hence the plain integer
    // type.
    uint32_t eStyle;
    JB2_ULong ulBlockCount;
    unsigned char** ppBlocks;
};

JB2_Error JB2_Cache_New(JB2_Cache** ppCache, JB2_Memory* pMemory, uint32_t eStyle, JB2_ULong ulBlockSize,
                        JB2_Location* pLocation, JB2_Read_Data* pReadData, void* pExternalCache,
                        JB2_Message* pMessage);
JB2_Error JB2_Cache_Delete(JB2_Cache** ppCache, JB2_Memory* pMemory);
// The delivered count is reported apart from the error code. A caller that cannot work with a
// partial read has to compare it with ulCount as well as test the result.
JB2_Error JB2_Cache_Read(JB2_Cache* pCache, JB2_Memory* pMemory, JB2_ULong ulPosition, JB2_ULong ulCount,
                         JB2_ULong* pulDelivered, unsigned char* pucBuffer);
JB2_Error JB2_Cache_Write(JB2_Cache* pCache, JB2_Memory* pMemory, JB2_ULong ulPosition, JB2_ULong ulCount,
                          JB2_ULong* pulWritten, const unsigned char* pucData);
// The only size change offered from outside; the block table and ulSize have to stay in step with
// each other.
JB2_Error JB2_Cache_Resize(JB2_Cache* pCache, JB2_Memory* pMemory, JB2_ULong ulNewSize);
JB2_ULong JB2_Cache_Get_Size(const JB2_Cache* pCache);
uint32_t JB2_Cache_Get_Style(const JB2_Cache* pCache);

// Bits pass from pucNext into the accumulator and are handed out from there, so pucNext can be
// ahead of the bits the caller has consumed. Code that needs the true position must go through the
// functions below and not read pucNext.
struct JB2_Read_Bit_Buffer {
    const unsigned char* pucStart;
    JB2_ULong ulLength;
    const unsigned char* pucNext;
    JB2_ULong ulAccumulator;
    JB2_ULong ulAccumulatedBits;
    JB2_ULong ulBitsLeft;
};

JB2_Error JB2_Read_Bit_Buffer_New(JB2_Read_Bit_Buffer** ppBuffer, JB2_Memory* pMemory, const unsigned char* pucBytes,
                                  JB2_ULong ulLength, JB2_Message* pMessage);
JB2_Error JB2_Read_Bit_Buffer_Delete(JB2_Read_Bit_Buffer** ppBuffer, JB2_Memory* pMemory);
JB2_Error JB2_Read_Bit_Buffer_Get_Bits(JB2_Read_Bit_Buffer* pBuffer, JB2_ULong* pulValue, JB2_ULong ulCount);
// Needed before a byte-aligned item follows bit-coded data: the unused rest of the current byte is
// dropped.
JB2_Error JB2_Read_Bit_Buffer_Go_To_Byte_Boundary(JB2_Read_Bit_Buffer* pBuffer);
// The position is returned as a byte pointer, which cannot express a place within a byte. After
// reading single bits, call JB2_Read_Bit_Buffer_Go_To_Byte_Boundary first.
JB2_Error JB2_Read_Bit_Buffer_Get(JB2_Read_Bit_Buffer* pBuffer, const unsigned char** ppucNext, JB2_ULong* pulBytes);
JB2_Error JB2_Read_Bit_Buffer_Set(JB2_Read_Bit_Buffer* pBuffer, const unsigned char* pucBytes, JB2_ULong ulLength);

// ---- MQ coder ------------------------------------------------------------------------------

#define JB2_MQ_CONTEXTS 0x200000u
// Context c lies in partition c >> 16 at index c & 0xFFFF; context 0x100005, for example, is entry
// 5 of partition 16.
#define JB2_MQ_PARTITION_BITS 16
// 0x200000 >> 16 gives 32 partitions, the length of the pointer tables in both the decoder and the
// encoder.
#define JB2_MQ_PARTITIONS (JB2_MQ_CONTEXTS >> JB2_MQ_PARTITION_BITS)
// The upper half of the context space belongs to symbol IDs. An ID of n bits needs 2^n contexts,
// so the 0x100000 contexts from here to the end are enough for 20-bit IDs.
#define JB2_MQ_IAID_BASE 0x100000u
// Data past its end reads as 1-bits forever. A coder that has fed this many bytes past the
// end is decoding nothing the encoder wrote (a valid stream needs two or three), so loops over
// sizes and counts taken from the data stop there instead of running on.
#define JB2_MQ_PAST_END_LIMIT 64
// The largest page buffer decoding makes: 2^31 pixels, well above an A0 page at 600 dpi.
#define JB2_MAX_PAGE_BUFFER (JB2_ULong(1) << 28)
// An alternative start for the symbol ID contexts. Between here and JB2_MQ_GENERIC_BASE there are
// 0x8000 contexts, which is room for IDs of up to 15 bits before they would run into the generic
// contexts.
#define JB2_MQ_IAID_BASE_LOW 0x8000u
// Refinement contexts have at most 13 bits, so they take 0x2000 to 0x3FFF. The integer contexts
// below end at 6655 (0x19FF), so the two ranges do not meet.
#define JB2_MQ_REFINE_BASE 0x2000u
// The largest generic template forms 16-bit contexts, which fill 0x10000 to 0x1FFFF: exactly one
// partition, and one that stays unallocated while no generic context is used.
#define JB2_MQ_GENERIC_BASE 0x10000u
enum {
    // Each integer procedure has 512 contexts of its own, because its context is a 9-bit record of
    // the bits decoded so far. A new procedure must keep the step of 512 and end below
    // JB2_MQ_REFINE_BASE.
    JB2_IAAI = 0, JB2_IADH = 512, JB2_IADS = 1024, JB2_IADT = 1536, JB2_IADW = 2048, JB2_IAEX = 2560,
    JB2_IAFS = 3072, JB2_IAIT = 3584, JB2_IARDH = 4096, JB2_IARDW = 4608, JB2_IARDX = 5120,
    JB2_IARDY = 5632, JB2_IARI = 6144
};

// One record per pair of probability state and current MPS, so there are two for each of the 47
// states: record 7 is state 3 with MPS 1. No switch flag is needed, since the record named by
// ucNextLPS can itself carry the opposite MPS.
struct JB2_MQ_State {
    uint32_t ulQe;
    uint8_t ucMPS;
    // Both next fields are record indices in the same doubled numbering and are stored into the
    // context unchanged.
    uint8_t ucNextMPS;
    uint8_t ucNextLPS;
};
extern const JB2_MQ_State pJB2_MQ_States[94];

// Contexts hold a state record index (2 x Table E.1 index + MPS). The 2,097,152 contexts
// are provided in partitions of 65,536, each allocated and reset on first use.
struct JB2_MQ_Decoder {
    // The interval width. Between decisions bit 15 is set, so it lies in 0x8000 to 0xFFFF;
    // _JB2_MQ_Decode relies on this on entry and restores it before it returns.
    uint32_t ulA;
    // The upper 16 bits are compared with Qe; the lower 16 hold input bits that have not been
    // shifted up yet.
    uint32_t ulC;
    // Shifts left before the next byte must be fed: 8 after an ordinary byte, 7 after a byte that
    // follows 0xFF.
    uint32_t ulCT;
    // Points at the byte fed last, not at the next one. The byte-in step needs it to see whether
    // that byte was 0xFF.
    const unsigned char* pucBP;
    // One past the last data byte; it is compared with and never read.
    const unsigned char* pucEnd;
    // Indexed by the context number shifted right by JB2_MQ_PARTITION_BITS. A typical stream
    // touches few partitions, so most entries can stay null.
    uint8_t* ppContexts[JB2_MQ_PARTITIONS];
    JB2_ULong ulContextCount;
    JB2_ULong ulReferenceCount;
    // Kept per decoder, because the symbol ID contexts can start at either of the two IAID bases.
    JB2_ULong ulIAIDBase;
    // Stored here because a partition may have to be allocated in the middle of decoding, where
    // calls such as JB2_MQ_Decoder_Get_Bit pass no memory object.
    JB2_Memory* pMemory;
    JB2_Error lError;   // sticky: a partition could not be allocated
    // Compared with JB2_MQ_PAST_END_LIMIT. Each feed supplies 8 bits, so the limit of 64 stands
    // for 512 bits made up after the real data.
    JB2_ULong ulPastEnd; // byte feeds past the data end
};

// ulIAIDBase and ulContextCount have to suit each other and the longest symbol ID that will be
// decoded, as the IDs take 2^length contexts from the base on.
JB2_Error JB2_MQ_Decoder_New(JB2_MQ_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulContextCount,
                             JB2_ULong ulIAIDBase, const unsigned char* pucData, JB2_ULong ulSize,
                             JB2_Message* pMessage);
JB2_Error JB2_MQ_Decoder_Set_Buffer(JB2_MQ_Decoder* pDecoder, const unsigned char* pucData, JB2_ULong ulSize);
JB2_Error JB2_MQ_Decoder_Add_Ref(JB2_MQ_Decoder* pDecoder);
JB2_Error JB2_MQ_Decoder_Delete(JB2_MQ_Decoder** ppDecoder, JB2_Memory* pMemory);
// Takes a partition number, below JB2_MQ_PARTITIONS, and not a context number.
uint8_t* _JB2_MQ_Decoder_Partition(JB2_MQ_Decoder* pDecoder, JB2_ULong ulPartition);
// The return value is the decoded bit, which leaves no room for an error. Failures are kept in
// lError, which callers look at after a run of decisions.
int JB2_MQ_Decoder_Get_Bit(JB2_MQ_Decoder* pDecoder, JB2_ULong ulContext);
// ulBase is one of the JB2_IA values. Magnitude and sign come back apart because sign 1 with
// magnitude 0 means out of band; a signed result would turn it into an ordinary 0.
JB2_Error JB2_MQ_Decoder_Integer(JB2_MQ_Decoder* pDecoder, JB2_ULong ulBase, JB2_ULong* pulMagnitude,
                                 JB2_ULong* pulSign);
// Needs no base argument: its contexts start at the decoder's ulIAIDBase. There is no out-of-band
// value either, as each bit pattern of ulCodeLength bits is an ID.
JB2_Error JB2_MQ_Decoder_Integer_IAID(JB2_MQ_Decoder* pDecoder, JB2_ULong* pulValue, JB2_ULong ulCodeLength);
// The signed value of the integer procedure, with OOB (sign 1, magnitude 0) apart.
JB2_Error _JB2_MQ_Decoder_Value(JB2_MQ_Decoder* pDecoder, JB2_ULong ulBase, JB2_Long* plValue, JB2_ULong* pulOOB);

// Called when ulCT has reached 0, so the lower bits of C are used up and a new byte can be added
// beneath the compared half. Each path sets ulCT again; without that the next renormalisation
// would shift in zeros or feed at the wrong place.
inline void _JB2_MQ_Byte_In(JB2_MQ_Decoder* d)
{
    const unsigned char* bp = d->pucBP;
    // The test looks one byte ahead because bp is the byte already used and bp[1] is the one
    // wanted. Empty data, where both pointers are equal, also ends here, and nothing beyond the
    // end is read.
    if (bp + 1 >= d->pucEnd) {
        // data end: behave as at a marker, feeding 1-bits
        d->ulC += 0xFF00;
        // The pointer stays where it is, so each later call takes this path again and feeds
        // another eight 1-bits.
        d->ulCT = 8;
        ++d->ulPastEnd;
    } else if (*bp == 0xFF) {
        // After 0xFF a byte above 0x8F is a marker and not code data: FF AC ends the data, while
        // FF 8F still carries bits. The pointer does not move, so the marker is met again at the
        // next call.
        if (bp[1] > 0x8F) {
            d->ulC += 0xFF00;
            d->ulCT = 8;
            // A marker counts as the end of the data too, even if bytes follow it, so the limit
            // for running on works the same for both cases.
            ++d->ulPastEnd;
        } else {
            d->pucBP = bp + 1;
            // The encoder leaves a spare bit after 0xFF to catch a carry, so this byte goes one
            // position higher. 0x7F adds 0xFE00; 0x85 adds 0x10A00, whose top bit is a carry into
            // the compared half.
            d->ulC += static_cast<uint32_t>(bp[1]) << 9;
            // With the spare bit taken off, just seven new bits came in. Counting eight would move
            // all later bytes by one bit.
            d->ulCT = 7;
        }
    } else {
        d->pucBP = bp + 1;
        // Places the byte in bits 8 to 15, directly under the compared half: 0x84 adds 0x8400.
        d->ulC += static_cast<uint32_t>(bp[1]) << 8;
        d->ulCT = 8;
    }
}

// DECODE of T.88 Annex E on one context. C holds the code value above the interval base:
// the lower Qe of the interval is the LPS (or, exchanged, the MPS) part.
inline int _JB2_MQ_Decode(JB2_MQ_Decoder* d, uint8_t* pcx)
{
    // The context byte must be a valid record index, 0 to 93. A partition cleared to zero starts
    // in state 0 with MPS 0.
    const JB2_MQ_State* s = &pJB2_MQ_States[*pcx];
    uint32_t const qe = s->ulQe;
    int D;
    // A now holds the width of the upper part, which normally belongs to the MPS; the lower part
    // is Qe wide.
    d->ulA -= qe;
    if ((d->ulC >> 16) < qe) {
        // LPS_EXCHANGE
        if (d->ulA < qe) {
            D = s->ucMPS;
            *pcx = s->ucNextMPS;
        } else {
            // MPS is 0 or 1, so the subtraction gives the other value. The new state may carry a
            // changed MPS, hence the bit is taken from the old record.
            D = 1 - s->ucMPS;
            *pcx = s->ucNextLPS;
        }
        // The lower part was chosen, and its width is Qe whichever symbol it stood for. C needs no
        // change, since the base of the interval stays the same.
        d->ulA = qe;
    } else {
        // The upper part was chosen, so the base moves up by Qe and C, which is kept relative to
        // the base, goes down by the same amount.
        d->ulC -= qe << 16;
        // The common case: with A 0xD000 and Qe 0x2201 the rest is 0xADFF, still at least 0x8000.
        // No shift is needed, and states change just when a shift happens, so the context is left
        // alone.
        if (d->ulA & 0x8000)
            return s->ucMPS;
        // MPS_EXCHANGE
        if (d->ulA < qe) {
            // The upper part is smaller than Qe and so stands for the LPS, the mirror image of the
            // exchange above: 0x29FF against 0x5601 decodes as the LPS here.
            D = 1 - s->ucMPS;
            *pcx = s->ucNextLPS;
        } else {
            // An MPS that took A below 0x8000 without an exchange, as with 0x9000 - 0x3401 =
            // 0x5BFF. The bit is the expected one, but the state moves on.
            D = s->ucMPS;
            *pcx = s->ucNextMPS;
        }
    }
    // A is below 0x8000 on each path that gets here, so at least one shift is due and the test can
    // come last. A width of 0x5601 needs one shift and becomes 0xAC02.
    do {
        // The byte must be in C before the shift: fed afterwards, its bits would be one position
        // too low.
        if (d->ulCT == 0)
            _JB2_MQ_Byte_In(d);
        // A and C are shifted together, so the code value keeps its place relative to the
        // interval.
        d->ulA <<= 1;
        d->ulC <<= 1;
        --d->ulCT;
    } while ((d->ulA & 0x8000) == 0);
    return D;
}

// Uses the same context numbers and partitions as the decoder; a bit has to be coded and decoded
// under the same number, or the two adapt differently and lose step. Code bytes gather in
// pucBuffer before they go to pWriteData at ulOutputOffset.
struct JB2_MQ_Encoder {
    JB2_Write_Data* pWriteData;
    uint32_t ulA;
    uint32_t ulC;
    uint32_t ulCT;
    uint32_t ulB;
    uint8_t* ppContexts[JB2_MQ_PARTITIONS];
    JB2_ULong ulContextCount;
    JB2_ULong ulDecisions;
    unsigned char* pucBuffer;
    JB2_ULong ulBufferIndex;
    JB2_ULong ulBufferSize;
    JB2_ULong ulOutputOffset;
    JB2_ULong ulReferenceCount;
    // Kept for the same reason as in the decoder: JB2_MQ_Encoder_Store_Bit gets no memory object,
    // yet may be the first to touch a partition.
    JB2_Memory* pMemory;
    JB2_Error lError;
};

// ulStartOffset is where the code begins in the output, as the writer itself has no current
// position.
JB2_Error JB2_MQ_Encoder_New(JB2_MQ_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulContextCount,
                             JB2_ULong ulStartOffset, JB2_Write_Data* pWriteData, JB2_Message* pMessage);
JB2_Error JB2_MQ_Encoder_Store_Bit(JB2_MQ_Encoder* pEncoder, JB2_ULong ulContext, int iBit);
// Sign 1 with magnitude 0 codes the out-of-band value, matching JB2_MQ_Decoder_Integer, so an
// ordinary zero must be passed with sign 0.
JB2_Error JB2_MQ_Encoder_Integer(JB2_MQ_Encoder* pEncoder, JB2_ULong ulBase, JB2_ULong ulMagnitude, JB2_ULong ulSign);
JB2_Error JB2_MQ_Encoder_Integer_IAID(JB2_MQ_Encoder* pEncoder, JB2_ULong ulValue, JB2_ULong ulCodeLength);
JB2_Error JB2_MQ_Encoder_Add_Ref(JB2_MQ_Encoder* pEncoder);
JB2_Error JB2_MQ_Encoder_Delete(JB2_MQ_Encoder** ppEncoder, JB2_Memory* pMemory);

// ---- Row primitives and bit-mask tables ---------------------------------------------------

enum { JB2_OP_OR = 0, JB2_OP_AND = 1, JB2_OP_XOR = 2, JB2_OP_XNOR = 3, JB2_OP_REPLACE = 4 };
// This bit lies clear of the operator values 0 to 4, so it can be told apart from each of them and
// must be removed before a value is compared with them.
#define JB2_OP_FROM_REGION 0x80

extern const unsigned char pucBitMask[8];
extern const unsigned char pucBitMaskClearUnused[8];
extern const unsigned char pucBitMaskSetUnused[8];
extern const unsigned char pucBitMaskClear[8];
// Nine entries, so index 8 is valid here, while the four tables above end at index 7.
extern const unsigned char pucRenderCommonFillMasks[9];

// lX is signed, so a source row may begin to the left of the destination. pucSource is not const:
// do not count on the source row being unchanged after the call.
JB2_Error JB2_Render_Common_Combine_Lines(unsigned char* pucDest, unsigned char* pucSource, JB2_ULong ulWidth,
                                          JB2_Long lX, JB2_ULong ulOperator);
JB2_Error JB2_Render_Common_Shift_Line_Left(unsigned char* pucRow, JB2_ULong ulPixels, JB2_ULong ulShift);
JB2_Error JB2_Render_Common_Single_Black_Run(unsigned char* pucRow, JB2_ULong ulStart, JB2_ULong ulLength);

// ---- Huffman tables ---------------------------------------------------------------------

enum {
    // The types start at 1, so a cleared entry, whose type is 0, matches none of them.
    JB2_HUFFMAN_ENTRY_UNUSED = 1,
    // Has a prefix code but stands for no number; a decoder has to test for it before it works out
    // a value.
    JB2_HUFFMAN_ENTRY_OOB = 2,
    // For this type the offset is subtracted from the range low, so that the line covers
    // everything from there downwards. The upper range line adds its offset, like a normal one.
    JB2_HUFFMAN_ENTRY_LOWER_RANGE = 3,
    JB2_HUFFMAN_ENTRY_UPPER_RANGE = 4,
    JB2_HUFFMAN_ENTRY_NORMAL = 5
};

// One table line: the prefix code selects it, then ucRangeLength further bits give an offset to
// lRangeLow. A normal line with low 16 and range length 4 covers 16 to 31, and offset bits 0101
// give 21.
struct JB2_Huffman_Entry {
    uint8_t ucPrefixLength;
    uint8_t ucRangeLength;
    JB2_Long lRangeLow;
    // Has a meaning just together with ucPrefixLength: the value 0 is the code 0 at length 1 but
    // 00 at length 2.
    JB2_ULong ulPrefixCode;
    uint32_t eType;
};

struct JB2_Huffman_Tree_Node {
    // Points into the entries of the table the tree was made from, so the tree must not outlive
    // that table, and the entries must not move or be added to once it exists.
    const JB2_Huffman_Entry* pEntry; // index into the table's lines at a leaf
    // Indexed by the next code bit. Links are indices and not pointers, so the node array may move
    // when it grows. 0 is a valid index, hence -1 for no child.
    int32_t alChild[2];               // node indices, -1 when absent
};

struct JB2_Huffman_Tree {
    JB2_Huffman_Tree_Node* pNodes;
    JB2_ULong ulNodes;
    JB2_ULong ulCapacity;
};

// Used in a fixed order: create, add the lines, finalise, then read. Until ulFinalised is set the
// lines have lengths but no codes to match against.
struct JB2_Huffman_Table {
    JB2_Huffman_Entry* pEntries;
    JB2_ULong ulNumberOfEntries;
    JB2_ULong ulCapacity;
    JB2_ULong ulFinalised;
    JB2_Huffman_Tree* pTree;
};

JB2_Error JB2_Huffman_Table_New(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Huffman_Table_Delete(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory);
// Takes a prefix length but no code, because the codes follow from all lengths together and cannot
// be known while lines are still being added.
JB2_Error JB2_Huffman_Table_Add_Entry(JB2_Huffman_Table* pTable, JB2_Memory* pMemory, JB2_ULong ulPrefixLength,
                                      JB2_ULong ulRangeLength, JB2_Long lRangeLow, JB2_Message* pMessage);
// Closes the table once its last line is in. Codes are given out by increasing length and, within
// a length, in line order: lengths 1, 2, 3, 3 give 0, 10, 110, 111. Changing the order of the
// lines would therefore change the codes.
JB2_Error JB2_Huffman_Table_Finalise(JB2_Huffman_Table* pTable, JB2_Memory* pMemory, JB2_Message* pMessage);
// ulNumber selects one of the standard tables of T.88 Annex B. Like the other New functions it
// hands the table to the caller, who deletes it with JB2_Huffman_Table_Delete.
JB2_Error JB2_Huffman_Table_New_Standard(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory, JB2_ULong ulNumber,
                                         JB2_Message* pMessage);
JB2_Error JB2_Huffman_Table_New_User_Defined(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory,
                                             const unsigned char* pucData, JB2_ULong ulLength, JB2_Message* pMessage);
// Reads the code lengths of the symbol IDs from the caller's own bit reader, so the reader is left
// behind them and the region's data is read from there.
JB2_Error JB2_Huffman_Table_Symbol_Decode(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory,
                                          JB2_Read_Bit_Buffer* pReader, JB2_ULong ulSymbols, JB2_Message* pMessage);
JB2_ULong JB2_Huffman_Table_Get_Number_Of_Entries(const JB2_Huffman_Table* pTable);
JB2_Error JB2_Huffman_Table_Get_Entry(const JB2_Huffman_Table* pTable, JB2_ULong ulIndex,
                                      const JB2_Huffman_Entry** ppEntry);
JB2_ULong JB2_Huffman_Table_Get_Finalised_Flag(const JB2_Huffman_Table* pTable);
JB2_ULong JB2_Huffman_Table_Entry_Get_Prefix_Code(const JB2_Huffman_Entry* pEntry);
JB2_ULong JB2_Huffman_Table_Entry_Get_Prefix_Length(const JB2_Huffman_Entry* pEntry);
JB2_Long JB2_Huffman_Table_Entry_Get_Range_Low(const JB2_Huffman_Entry* pEntry);
JB2_ULong JB2_Huffman_Table_Entry_Get_Type(const JB2_Huffman_Entry* pEntry);
// First of two steps: finds the line for the next prefix code. The entry returned stays the
// table's property, and its offset bits are still waiting in the reader.
JB2_Error JB2_Huffman_Table_Read_Prefix(const JB2_Huffman_Table* pTable, JB2_Read_Bit_Buffer* pReader,
                                        const JB2_Huffman_Entry** ppEntry);
// Second step, on the same reader and directly after the prefix, since the offset bits follow it
// at once. The result is the bare offset; adding it to or taking it from the range low depends on
// the entry type.
JB2_Error JB2_Huffman_Table_Entry_Read_Offset(const JB2_Huffman_Entry* pEntry, JB2_Read_Bit_Buffer* pReader,
                                              JB2_ULong* pulValue);
JB2_Error JB2_Huffman_Tree_New(JB2_Huffman_Tree** ppTree, JB2_Memory* pMemory, const JB2_Huffman_Table* pTable,
                               JB2_Message* pMessage);
JB2_Error JB2_Huffman_Tree_Delete(JB2_Huffman_Tree** ppTree, JB2_Memory* pMemory);
JB2_Error JB2_Huffman_Tree_Read_Prefix(const JB2_Huffman_Tree* pTree, JB2_Read_Bit_Buffer* pReader,
                                       const JB2_Huffman_Entry** ppEntry);

// One bit reader serves codes, plain bits and embedded byte runs alike, so the order of the calls
// below must follow the order of the items in the data exactly.
struct JB2_Huffman_Decoder {
    JB2_Read_Bit_Buffer* pBitBuffer;
};

JB2_Error JB2_Huffman_Decoder_New(JB2_Huffman_Decoder** ppDecoder, JB2_Memory* pMemory, const unsigned char* pucData,
                                  JB2_ULong ulSize, JB2_Message* pMessage);
JB2_Error JB2_Huffman_Decoder_Delete(JB2_Huffman_Decoder** ppDecoder, JB2_Memory* pMemory);
// Out of band is reported through pulOOB, because each value of plValue could also be a real
// number. Test pulOOB before using the value.
JB2_Error JB2_Huffman_Decoder_Integer(JB2_Huffman_Decoder* pDecoder, const JB2_Huffman_Table* pTable,
                                      JB2_Long* plValue, JB2_ULong* pulOOB);
JB2_Error JB2_Huffman_Decoder_Index(JB2_Huffman_Decoder* pDecoder, const JB2_Huffman_Table* pTable,
                                    JB2_ULong* pulIndex);
JB2_Error JB2_Huffman_Decoder_Bits(JB2_Huffman_Decoder* pDecoder, JB2_ULong* pulValue, JB2_ULong ulCount);
JB2_Error JB2_Huffman_Decoder_Bits_Byte_Boundary(JB2_Huffman_Decoder* pDecoder);
JB2_Error JB2_Huffman_Decoder_Symbol_Table(JB2_Huffman_Decoder* pDecoder, JB2_Memory* pMemory,
                                           JB2_Huffman_Table** ppTable, JB2_ULong ulSymbols, JB2_Message* pMessage);
// Reads a size with pSizeTable and gives out that many bytes. No memory object is passed, so the
// bytes are not a new block: they lie in the decoder's data, must not be freed and are valid as
// long as that data.
JB2_Error JB2_Huffman_Decoder_Get_Refinement_Buffer(JB2_Huffman_Decoder* pDecoder, const JB2_Huffman_Table* pSizeTable,
                                                    const unsigned char** ppucBytes, JB2_ULong* pulSize,
                                                    JB2_Message* pMessage);
// Width and height are needed because a coded size of 0 means a bitmap stored without compression,
// whose size follows from them: 20 pixels by 10 rows take 3 bytes a row, 30 bytes in all.
// pulCompressed tells the caller which form it got.
JB2_Error JB2_Huffman_Decoder_Get_Collective_Buffer(JB2_Huffman_Decoder* pDecoder, const JB2_Huffman_Table* pSizeTable,
                                                    JB2_ULong ulTotalWidth, JB2_ULong ulHeight,
                                                    const unsigned char** ppucBytes, JB2_ULong* pulSize,
                                                    JB2_ULong* pulCompressed, JB2_Message* pMessage);

// ---- Context buffers ----------------------------------------------------------------------

extern const signed char ppcAtx[4][4];
extern const signed char ppcAty[4][4];
// Number of adaptive pixels per template. T.88 gives four to template 0 and one to each of the
// others, so the arrays have four places but not all of them count.
extern const JB2_ULong pulAtNum[4];
extern const JB2_Long plAtMask[4][4];

// An adaptive pixel's row offset is a signed char and can reach 128 rows up; with the current row
// that makes 129.
#define JB2_RING_ROWS 129
// 16 bytes are 128 pixels, which covers the reach of a signed char column offset (-128 to 127)
// beyond a row's ends.
#define JB2_PAD_BYTES 16

// The rows a generic context can look back to, kept as a ring so that moving to the next line
// changes pointers instead of copying rows. The row pointers are places inside pucRing, not blocks
// of their own.
struct JB2_Context_Buffer {
    JB2_ULong ulLine;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulLineBytes;
    JB2_ULong ulRingRows;
    // Distance between rows in the ring. It is kept apart from ulLineBytes, the bytes of actual
    // pixels, so code that steps from row to row must use this one.
    JB2_ULong ulStride;
    unsigned char* pucRing;
    unsigned char* pucCurrent;
    unsigned char* pucPrevious;
    unsigned char* pucPrevious2;
    uint8_t ucTemplate;
    // Set when the adaptive pixels are at the template's standard places, where a context can be
    // formed without looking at pcAtx and pcAty.
    uint8_t ucNominalAT;
    signed char pcAtx[4];
    signed char pcAty[4];
};

JB2_Error JB2_Context_Buffer_New(JB2_Context_Buffer** ppBuffer, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                 JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_ULong ulNominal, const signed char* pcAtx,
                                 const signed char* pcAty, JB2_Message* pMessage);
JB2_Error JB2_Context_Buffer_Delete(JB2_Context_Buffer** ppBuffer, JB2_Memory* pMemory);
JB2_Error JB2_Context_Buffer_Set_Line(JB2_Context_Buffer* pBuffer, const unsigned char* pucRow);
// To be called once per finished row. The current row then becomes the previous one, so row
// pointers fetched earlier no longer mean what they did.
JB2_Error JB2_Context_Buffer_Next_Line(JB2_Context_Buffer* pBuffer);
unsigned char* JB2_Context_Buffer_Get_Current_Image_Line(JB2_Context_Buffer* pBuffer);
unsigned char* JB2_Context_Buffer_Get_Previous_Image_Line(JB2_Context_Buffer* pBuffer);
// The context functions take a const buffer: they look at pixels left of ulX and above, and so
// need those pixels stored in the current row before the next context is asked for.
JB2_Long JB2_Context_Buffer_Get_Ctx(const JB2_Context_Buffer* pBuffer, JB2_ULong ulX);
JB2_Long JB2_Context_Buffer_Get_Refined_Ctx(const JB2_Context_Buffer* pBuffer, JB2_ULong ulX);
// In a pattern dictionary the first adaptive pixel sits one pattern width away from the current
// one, so its offset comes with each call and not from pcAtx.
JB2_Long JB2_Context_Buffer_Get_Pattern_Ctx(const JB2_Context_Buffer* pBuffer, JB2_ULong ulX, signed char cOffset);
// Needs no column: typical prediction codes one bit per row, under a context that is fixed for the
// template.
JB2_ULong JB2_Context_Buffer_Get_SLTP_Ctx(const JB2_Context_Buffer* pBuffer);

// A refinement context also looks at the reference around the matching pixel, hence three
// reference rows: the one above, the same and the one below.
struct JB2_Context_Ref_Buffer {
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulStride;
    JB2_ULong ulLine;
    unsigned char* pucRows;
    unsigned char* pucAbove;
    unsigned char* pucSame;
    unsigned char* pucBelow;
    uint8_t ucTemplate;
    uint8_t ucNominalAT;
    signed char cAtx;
    signed char cAty;
    // The reference itself, for an RA2 pixel that reaches rows the buffer does not hold.
    const unsigned char* pucRef;
    // The reference may differ in size from the bitmap being decoded, so both sizes are kept; a
    // position outside the reference counts as 0.
    JB2_ULong ulRefWidth, ulRefHeight, ulRefRowBytes;
    // Offset of the reference against the new bitmap: the pixel matching column x is x - lDx, so
    // with lDx 2 column 5 looks at reference column 3. Rows work the same way.
    JB2_Long lDx, lDy;
};

JB2_Error JB2_Context_Ref_Buffer_New(JB2_Context_Ref_Buffer** ppBuffer, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                     JB2_ULong ulHeight, JB2_ULong ulTemplate, signed char cRA2x, signed char cRA2y,
                                     JB2_ULong ulRefWidth, JB2_ULong ulRefHeight, JB2_ULong ulRefRowBytes, JB2_Long lDx,
                                     JB2_Long lDy, const unsigned char* pucRef, JB2_Message* pMessage);
JB2_Error JB2_Context_Ref_Buffer_Delete(JB2_Context_Ref_Buffer** ppBuffer, JB2_Memory* pMemory);
JB2_Error JB2_Context_Ref_Buffer_Set_Line(JB2_Context_Ref_Buffer* pBuffer, JB2_ULong ulY);
JB2_Long JB2_Context_Ref_Buffer_Get_Ctx(const JB2_Context_Ref_Buffer* pBuffer, JB2_ULong ulX);

// ---- Generic, refinement and MMR decoding ---------------------------------------------------

struct JB2_Context_Decoder {
    // Either made by JB2_Context_Decoder_New from its own data or shared with the caller. It is
    // counted, so deleting this decoder does not take a shared one away.
    JB2_MQ_Decoder* pMQDecoder;
    JB2_Context_Buffer* pContextBuffer;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulLine;
    // Carried from row to row: the coded bit says whether the state changes, not what it is. While
    // it is set, a row repeats the one above and has no pixel bits, so skipping a row would upset
    // those after it.
    uint8_t ucLTP;
};

JB2_Error JB2_Context_Decoder_New(JB2_Context_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                  JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_ULong ulNominal, const signed char* pcAtx,
                                  const signed char* pcAty, const unsigned char* pucData, JB2_ULong ulSize,
                                  JB2_Message* pMessage);
// For bitmaps coded one after another in a single arithmetic stream, such as the symbols of a
// dictionary. The code position and the adapted contexts go on from one bitmap to the next; a
// fresh decoder would lose both.
JB2_Error JB2_Context_Decoder_New_Using_Existing_MQ(JB2_Context_Decoder** ppDecoder, JB2_Memory* pMemory,
                                                    JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulTemplate,
                                                    JB2_ULong ulNominal, const signed char* pcAtx,
                                                    const signed char* pcAty, JB2_MQ_Decoder* pMQ,
                                                    JB2_Message* pMessage);
// There is no row argument: each call gives the next row from the top. pucSkip marks pixels that
// are not coded; they become 0 and must not take a decision from the stream.
JB2_Error JB2_Context_Decoder_Get_Line(JB2_Context_Decoder* pDecoder, unsigned char** ppucRow, JB2_ULong ulTPGDON,
                                       const unsigned char* pucSkip);
JB2_Error JB2_Context_Decoder_Get_Pattern_Line(JB2_Context_Decoder* pDecoder, unsigned char** ppucRow,
                                               signed char cA1Offset);
JB2_Error JB2_Context_Decoder_Delete(JB2_Context_Decoder** ppDecoder, JB2_Memory* pMemory);

// Pairs two sources of context: pixels already decoded in the new bitmap and pixels of the
// reference. Both buffers must be moved to the same row before its first pixel.
struct JB2_Context_Ref_Decoder {
    JB2_MQ_Decoder* pMQDecoder;
    JB2_Context_Buffer* pContextBuffer;
    JB2_Context_Ref_Buffer* pRefBuffer;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulLine;
};

// The first adaptive pixel lies in the bitmap being decoded and the second in the reference.
// pucRef is kept by the reference buffer, so the reference bitmap must stay in place until the
// decoder is deleted.
JB2_Error JB2_Context_Ref_Decoder_New_Using_Existing_MQ(
    JB2_Context_Ref_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulWidth, JB2_ULong ulHeight,
    JB2_ULong ulTemplate, JB2_ULong ulNominal, const signed char* pcAtx, const signed char* pcAty, JB2_ULong ulRefWidth,
    JB2_ULong ulRefHeight, JB2_ULong ulRefRowBytes, JB2_Long lDx, JB2_Long lDy, const unsigned char* pucRef,
    JB2_MQ_Decoder* pMQ, JB2_Message* pMessage);
JB2_Error JB2_Context_Ref_Decoder_Get_Line(JB2_Context_Ref_Decoder* pDecoder, unsigned char** ppucRow);
JB2_Error JB2_Context_Ref_Decoder_Delete(JB2_Context_Ref_Decoder** ppDecoder, JB2_Memory* pMemory);

// Each row is coded against the change positions of the row above, so rows must be decoded in
// order and a damaged row spoils those that follow.
struct JB2_MMR_Decoder {
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    const unsigned char* pucData;
    JB2_ULong ulDataSize;
    JB2_ULong ulBitPosition;  // next code bit, counted from the first data byte
    JB2_Long* plRuns;          // two change lists of ulRunsPerLine entries
    JB2_ULong ulRunsPerLine;
    // plReference and plCurrent are the two halves of plRuns and trade places after each row;
    // plRuns is the block to free. The first row has no row above and is coded against an
    // all-white one.
    JB2_Long* plReference;
    JB2_Long* plCurrent;
    JB2_ULong ulLine;
    unsigned char* pucRow;     // the decoded row
};

JB2_Error JB2_MMR_Decoder_New(JB2_MMR_Decoder** ppDecoder, JB2_Memory* pMemory, JB2_ULong ulWidth, JB2_ULong ulHeight,
                              const unsigned char* pucData, JB2_ULong ulSize, JB2_ULong ulBufferSize,
                              JB2_Message* pMessage);
JB2_Error JB2_MMR_Decode_Get_Line(JB2_MMR_Decoder* pDecoder, unsigned char** ppucRow);
// Bitmaps can follow each other in one MMR stream. Each starts again from a white reference row,
// while the data position has to go on.
JB2_Error JB2_MMR_Decoder_Reset_Image(JB2_MMR_Decoder* pDecoder);
JB2_Error JB2_MMR_Decoder_Delete(JB2_MMR_Decoder** ppDecoder, JB2_Memory* pMemory);

struct JB2_Segment;

// A region is coded either arithmetically or by MMR, so one of the two decoder pointers is in use.
// Both kinds read from pucData, which therefore has to be freed after them.
struct JB2_Decoder_Generic_Region {
    JB2_Context_Decoder* pContextDecoder;
    JB2_MMR_Decoder* pMMRDecoder;
    // A property of the whole region, handed to JB2_Context_Decoder_Get_Line with each row.
    uint8_t ucTPGDON;
    JB2_ULong ulDataSize;
    // May be larger than ulDataSize, as the data is read with spare bytes behind it; just the
    // first ulDataSize bytes come from the segment.
    JB2_ULong ulBufferSize;
    unsigned char* pucData;
};

JB2_Error JB2_Decoder_Generic_Region_New(JB2_Decoder_Generic_Region** ppDecoder, JB2_Memory* pMemory,
                                         JB2_Segment* pSegment, JB2_Message* pMessage);
JB2_Error JB2_Decoder_Generic_Region_Get_Line(JB2_Decoder_Generic_Region* pDecoder, unsigned char** ppucRow);
JB2_Error JB2_Decoder_Generic_Region_Delete(JB2_Decoder_Generic_Region** ppDecoder, JB2_Memory* pMemory);

// ---- Symbols ----------------------------------------------------------------------------

struct JB2_Symbol {
    JB2_ULong ulHeight;
    JB2_ULong ulWidth;
    // Whole bytes per row, following from ulWidth: 17 pixels need 3. It has to change with the
    // width, so set the width through JB2_Symbol_Set_Width.
    JB2_ULong ulByteWidth;
    unsigned char* pucBitmap;
    JB2_ULong ulBitmapValid;
    JB2_ULong ulEncIndex;
    JB2_ULong ulUsedCount;
    JB2_ULong ulRefAggNum;
    void* pRefAgg;
    void* pComponent;
};

// Holds pointers to the symbols, not the symbols, so growing the table does not move them and
// pointers kept elsewhere, as in JB2_Symbol_Instance, stay valid.
struct JB2_Symbol_Array {
    JB2_Symbol** ppSymbols;
    JB2_ULong ulCapacity;
    JB2_ULong ulNumberOfSymbols;
};

JB2_Error JB2_Symbol_Set_Width(JB2_Symbol* pSymbol, JB2_ULong ulWidth);
JB2_Error JB2_Symbol_Set_Height(JB2_Symbol* pSymbol, JB2_ULong ulHeight);
JB2_ULong JB2_Symbol_Get_Width(const JB2_Symbol* pSymbol);
JB2_ULong JB2_Symbol_Get_Height(const JB2_Symbol* pSymbol);
JB2_ULong JB2_Symbol_Get_Byte_Width(const JB2_Symbol* pSymbol);
unsigned char* JB2_Symbol_Get_Line(const JB2_Symbol* pSymbol, JB2_ULong ulRow);
// Takes no dimensions: it uses those in the symbol, so width and height have to be set first, and
// changing them later leaves the block at the wrong size.
JB2_Error JB2_Symbol_Allocate_Bitmap(JB2_Symbol* pSymbol, JB2_Memory* pMemory);
JB2_Error JB2_Symbol_Array_New(JB2_Symbol_Array** ppArray, JB2_Memory* pMemory, JB2_ULong ulCount,
                               JB2_Message* pMessage);
JB2_Error JB2_Symbol_Array_Increase_Size_By_One(JB2_Symbol_Array* pArray, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Symbol_Array_Get_Symbol(const JB2_Symbol_Array* pArray, JB2_ULong ulIndex, JB2_Symbol** ppSymbol);
JB2_ULong JB2_Symbol_Array_Get_Number_Of_Symbols(const JB2_Symbol_Array* pArray);
JB2_Error JB2_Symbol_Array_Delete(JB2_Symbol_Array** ppArray, JB2_Memory* pMemory);

// One placed symbol. lS runs along the text strip and lT across it, so which of them is x depends
// on the region's orientation. Both are signed, since a position may fall outside the region.
struct JB2_Symbol_Instance {
    JB2_Long lS;
    JB2_Long lT;
    uint8_t ucRefine;
    signed char cXOffset;
    signed char cYOffset;
    void* pComponent;
    JB2_Symbol* pSymbol;
    JB2_ULong ulUpdateMode;
};

// The instances are stored by value, unlike the symbols of JB2_Symbol_Array, so a pointer to one
// does not survive a larger block.
struct JB2_Symbol_Instance_Array {
    JB2_ULong ulNumberOfInstances;
    JB2_ULong ulCapacity;
    JB2_Symbol_Instance* pInstances;
    JB2_ULong* pulAggregated;
};

JB2_Error JB2_Symbol_Instance_Array_New(JB2_Symbol_Instance_Array** ppArray, JB2_Memory* pMemory, JB2_ULong ulCount,
                                        JB2_Message* pMessage);
JB2_Error JB2_Symbol_Instance_Array_Delete(JB2_Symbol_Instance_Array** ppArray, JB2_Memory* pMemory);

// ---- Symbol dictionaries --------------------------------------------------------------------

enum {
    // Name the purpose of a table for JB2_Symbol_Dict_Create_Huffman_Table; the ucHuff fields of
    // the dictionary then say which actual table serves that purpose.
    JB2_SD_HUFF_DW = 8,
    JB2_SD_HUFF_DH = 9,
    JB2_SD_HUFF_BMSIZE = 10,
    JB2_SD_HUFF_AGGINST = 11,
    JB2_SD_HUFF_REFINE_DELTA = 12,
    JB2_SD_HUFF_REFINE_SIZE = 13
};

// Filled in stages: the header fields when the segment is parsed, the symbols when
// JB2_Symbol_Dict_Decode runs. The functions that give out symbols depend on the second stage, the
// counts of new and exported symbols on the first.
struct JB2_Symbol_Dict {
    JB2_Segment* pSegment;
    uint8_t ucRTemplate;
    uint8_t ucTemplate;
    uint8_t ucContextUsed;
    uint8_t ucContextRetained;
    uint8_t ucHuffAggInst;
    uint8_t ucHuffBmSize;
    uint8_t ucHuffDH;
    uint8_t ucHuffDW;
    uint8_t ucHuff;
    uint8_t ucRefAgg;
    signed char cSdAtx[4];
    signed char cSdAty[4];
    signed char cSdRAtx[2];
    signed char cSdRAty[2];
    JB2_ULong ulExported;
    JB2_ULong ulNew;
    // Runs over the available symbols, first the input symbols and then the new ones, because a
    // dictionary may pass on symbols it took over from others.
    JB2_ULong* pulExportedMap;
    uint8_t ucDone;
    JB2_Symbol_Array* pNewSymbols;
    JB2_ULong ulHeaderLength;
    JB2_ULong ulRefCount;
    // Exported symbols resolved once the dictionary is decoded, so that lookups do not walk
    // chains of dictionaries.
    JB2_Symbol** ppExportedSymbols;
    // Decoding needs the referred-to dictionaries first. With this flag beside ucDone, a chain
    // that leads back here can be told from a dictionary that has simply not been decoded yet.
    uint8_t ucInProgress;
};

JB2_Error JB2_Symbol_Dict_New(JB2_Symbol_Dict** ppDict, JB2_Memory* pMemory, JB2_Segment* pSegment,
                              JB2_Message* pMessage);
JB2_Error JB2_Symbol_Dict_Add_Ref(JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Delete(JB2_Symbol_Dict** ppDict, JB2_Memory* pMemory);
JB2_Error JB2_Symbol_Dict_Read_and_Parse(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Symbol_Dict_Check_Supported(JB2_Symbol_Dict* pDict, JB2_ULong* pulSupported, JB2_Message* pMessage);
// ulIAIDBase is passed on to the arithmetic decoder. It must suit the code length of the symbol
// IDs, or their contexts overlap others.
JB2_Error JB2_Symbol_Dict_Decode(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_ULong ulIAIDBase,
                                 JB2_Message* pMessage);
JB2_Error JB2_Symbol_Dict_Set_Decoded(JB2_Symbol_Dict* pDict);
JB2_ULong JB2_Symbol_Dict_Get_Decoded(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Check_Nominal_AT_Positions(const JB2_Symbol_Dict* pDict, JB2_ULong* pulNominal);
JB2_Error JB2_Symbol_Dict_Get_AT_Positions(const JB2_Symbol_Dict* pDict, signed char* pcX, signed char* pcY);
JB2_Error JB2_Symbol_Dict_Check_Nominal_Ref_AT_Positions(const JB2_Symbol_Dict* pDict, JB2_ULong* pulNominal);
JB2_Error JB2_Symbol_Dict_Get_Ref_AT_Positions(const JB2_Symbol_Dict* pDict, signed char* pcX, signed char* pcY);
JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(const JB2_Symbol_Dict* pDict);
JB2_ULong JB2_Symbol_Dict_Get_Number_Of_New_Symbols(const JB2_Symbol_Dict* pDict);
JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Input_Symbols(const JB2_Symbol_Dict* pDict);
// Input symbols plus new ones, numbered in that order: with 3 input and 2 new symbols, 0 to 2 are
// input and 3 and 4 are new.
JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Available_Symbols(const JB2_Symbol_Dict* pDict);
// Bits needed to number the available symbols: 5 symbols need 3 bits. While a dictionary is being
// decoded, the full number of new symbols counts, not those finished so far.
JB2_ULong JB2_Symbol_Dict_Get_Length_Symbol_Codes(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Get_New_Symbol(const JB2_Symbol_Dict* pDict, JB2_ULong ulIndex, JB2_Symbol** ppSymbol);
JB2_Error JB2_Symbol_Dict_Get_Available_Symbol(const JB2_Symbol_Dict* pDict, JB2_ULong ulIndex, JB2_Symbol** ppSymbol);
// The index counts exported symbols and is not the index among available ones: if the export map
// leaves out available symbol 0, exported symbol 0 is a later one.
JB2_Error JB2_Symbol_Dict_Get_Exported_Symbol(const JB2_Symbol_Dict* pDict, JB2_ULong ulIndex, JB2_Symbol** ppSymbol);
JB2_ULong* JB2_Symbol_Dict_Get_Exported_Map(const JB2_Symbol_Dict* pDict);
JB2_ULong JB2_Symbol_Dict_Get_Data_Length(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Get_Data(const JB2_Symbol_Dict* pDict, JB2_ULong ulOffset, JB2_ULong ulLength,
                                   unsigned char* pucBuffer);
// The table is new and belongs to the caller, who deletes it. A table chosen by the user comes
// from a referred-to tables segment, and such tables are used up in referral order.
JB2_Error JB2_Symbol_Dict_Create_Huffman_Table(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_ULong ulKind,
                                               JB2_Huffman_Table** ppTable, JB2_Message* pMessage);
// Decoding half of the dictionary: fills the new symbols and the export map (once).
JB2_Error _JB2_Symbol_Dict_Prepare_New_Symbols(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_Message* pMessage);
// Comes after the symbols and the export map are complete. The result holds pointers, some of them
// to symbols of other dictionaries, so those dictionaries must live as long as this one is used.
JB2_Error _JB2_Symbol_Dict_Resolve_Exports(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_Message* pMessage);

// The decoder of one dictionary's data, made, run once and deleted by JB2_Symbol_Dict_Decode
// (through JB2_Decoder_Symbol_Dict_Run).
struct JB2_Decoder_Symbol_Dict;
JB2_Error JB2_Decoder_Symbol_Dict_New(JB2_Decoder_Symbol_Dict** ppDecoder, JB2_Memory* pMemory, JB2_Symbol_Dict* pDict,
                                      JB2_ULong ulIAIDBase, JB2_Message* pMessage);
JB2_Error JB2_Decoder_Symbol_Dict_Decode(JB2_Decoder_Symbol_Dict* pDecoder, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Decoder_Symbol_Dict_Delete(JB2_Decoder_Symbol_Dict** ppDecoder, JB2_Memory* pMemory);
JB2_Error JB2_Decoder_Symbol_Dict_Run(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_ULong ulIAIDBase,
                                      JB2_Message* pMessage);

// The collective bitmap of one Huffman height class (stored, or MMR-coded when ulCompressed),
// whose rows are cut into the class's new symbols ulFirstSymbol to ulEndSymbol - 1 in order.
struct JB2_Decoder_Collective_Bitmap;
JB2_Error JB2_Decoder_Collective_Bitmap_New(JB2_Decoder_Collective_Bitmap** ppBitmap, JB2_Memory* pMemory,
                                           JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulFirstSymbol,
                                           JB2_ULong ulEndSymbol, const unsigned char* pucData, JB2_ULong ulSize,
                                           JB2_ULong ulCompressed, JB2_Message* pMessage);
JB2_Error JB2_Decoder_Collective_Bitmap_Line_To_Symbols(JB2_Decoder_Collective_Bitmap* pBitmap, JB2_Symbol_Dict* pDict,
                                                        JB2_ULong ulRow);
JB2_Error JB2_Decoder_Collective_Bitmap_Delete(JB2_Decoder_Collective_Bitmap** ppBitmap, JB2_Memory* pMemory);

// ---- Segments ---------------------------------------------------------------------------------

struct JB2_File;

struct JB2_Segment {
    JB2_ULong ulNumber;
    uint8_t ucType;
    // 0 marks a global segment that belongs to no single page; pages count from 1.
    JB2_ULong ulPageAssociation;
    // The header stores the page number in one byte or in four. Numbers above 255 need the long
    // form, which also changes the header length.
    uint8_t ucLongPageAssociation;
    JB2_Location* pLocation;
    JB2_Cache* pCache;
    uint8_t ucDeferredNonRetain;
    uint8_t ucRetain;
    JB2_ULong ulNumberOfReferredToSegments;
    uint8_t* pucReferredToRetainBits;
    // Numbers as they stand in the header; ppReferredToSegments holds the matching segments under
    // the same index. A segment that gets a new number makes the numbers stored by its referrers
    // stale, though not their pointers.
    JB2_ULong* pulReferredToNumbers;
    JB2_Segment** ppReferredToSegments;
    // Kept in the segment because JB2_Segment_Delete and several other calls pass no memory
    // object.
    JB2_Memory* pMemory;
    // What this points to depends on ucType, for instance a JB2_Symbol_Dict or a JB2_Pattern_Dict.
    // Check the type before casting.
    void* pPrivate;
    JB2_ULong ulUnknownLengthRows; // row count of an immediate generic region found by its end marker
    JB2_ULong ulHeaderLength;
    JB2_ULong ulReferenceCount;
};

// In file order, which need not be number order; index and segment number are different things.
// When ucAscending is not set, a lookup by number has to go through the list.
struct JB2_Segment_Array {
    JB2_Segment** ppSegments;
    JB2_ULong ulCapacity;
    JB2_ULong ulNumberOfSegments;
    uint8_t ucAscending; // numbers strictly ascending: lookups may bisect
};

const char* _JB2_Segment_Type_Description(JB2_ULong ulType);
JB2_Error JB2_Segment_Type_Get_Description(JB2_ULong ulType, char* pcBuffer, JB2_ULong ulSize);
int JB2_Segment_Type_Is_Known(JB2_ULong ulType);
int JB2_Segment_Type_Is_Region(JB2_ULong ulType);
int JB2_Segment_Type_Is_Generic_Region(JB2_ULong ulType);
int JB2_Segment_Type_Is_Text_Region(JB2_ULong ulType);
int JB2_Segment_Type_Is_Halftone_Region(JB2_ULong ulType);

JB2_Error JB2_Segment_New_Create(JB2_Segment** ppSegment, JB2_Memory* pMemory, JB2_ULong ulNumber, JB2_ULong ulType,
                                 JB2_Message* pMessage);
// The file is passed along because referred-to segments are given by number and have to be found
// among those already read; a segment therefore refers back, not forward.
JB2_Error JB2_Segment_New_Read_and_Parse(JB2_Segment** ppSegment, JB2_Memory* pMemory, JB2_File* pFile,
                                         JB2_Read_Data* pReader, JB2_ULong ulOffset, JB2_Message* pMessage);
// Separate from reading the header because in the random-access format all headers come first and
// the data follows: where a segment's data lies is known just after the headers have been read.
JB2_Error JB2_Segment_Create_Cache_and_Parse_Private(JB2_Segment* pSegment, JB2_Read_Data* pReader,
                                                     JB2_Message* pMessage);
JB2_Error JB2_Segment_Parse_Private(JB2_Segment* pSegment, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Segment_Add_Ref(JB2_Segment* pSegment);
JB2_Error JB2_Segment_Delete(JB2_Segment** ppSegment);
JB2_ULong JB2_Segment_Get_Number(const JB2_Segment* pSegment);
JB2_Error JB2_Segment_Set_Number(JB2_Segment* pSegment, JB2_ULong ulNumber);
JB2_ULong JB2_Segment_Get_Type(const JB2_Segment* pSegment);
JB2_ULong JB2_Segment_Get_Page_Association(const JB2_Segment* pSegment);
JB2_Error JB2_Segment_Set_Page_Association(JB2_Segment* pSegment, JB2_ULong ulPage);
JB2_ULong JB2_Segment_Get_Number_Of_Referred_To_Segments(const JB2_Segment* pSegment);
// Sets the size of the referral tables, so it must come before
// JB2_Segment_Set_Referred_To_Segment, whose index has to be below this count.
JB2_Error JB2_Segment_Set_Number_Of_Referred_To_Segments(JB2_Segment* pSegment, JB2_ULong ulCount,
                                                         JB2_Message* pMessage);
JB2_Segment* JB2_Segment_Get_Referred_To_Segment(const JB2_Segment* pSegment, JB2_ULong ulIndex);
JB2_Error JB2_Segment_Set_Referred_To_Segment(JB2_Segment* pSegment, JB2_ULong ulIndex, JB2_Segment* pReferred);
void* JB2_Segment_Get_Private(const JB2_Segment* pSegment);
JB2_Error JB2_Segment_Set_Private(JB2_Segment* pSegment, void* pPrivate);
JB2_ULong JB2_Segment_Get_Header_Length(const JB2_Segment* pSegment);
JB2_ULong JB2_Segment_Get_Data_Length(const JB2_Segment* pSegment);
JB2_ULong JB2_Segment_Get_Data_Read_Length(const JB2_Segment* pSegment);
JB2_Error JB2_Segment_Set_Data_Read_Position(JB2_Segment* pSegment, JB2_ULong ulPosition);
JB2_ULong JB2_Segment_Get_Data_Read_Position(const JB2_Segment* pSegment);
// Offsets count from the start of the segment's data, not of the file. pulCount can tell a short
// read from a full one.
JB2_Error JB2_Segment_Read_Data(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong ulSize, JB2_ULong* pulCount,
                                unsigned char* pucBuffer);
JB2_Error JB2_Segment_Read_ULong(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong* pulValue);
JB2_Error JB2_Segment_Read_UShort(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong* pulValue);
JB2_Error JB2_Segment_Read_UChar(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong* pulValue);
JB2_Error JB2_Segment_Store_Data(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong ulSize, JB2_ULong* pulCount,
                                 const unsigned char* pucData);
// Offset first, then value, the reverse of JB2_Write_Data_ULong.
JB2_Error JB2_Segment_Store_UInt(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong ulValue);
JB2_Error JB2_Segment_Store_UShort(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong ulValue);
JB2_Error JB2_Segment_Store_UChar(JB2_Segment* pSegment, JB2_ULong ulOffset, JB2_ULong ulValue);
// The header's size varies with the segment number, the referral count and the page number, so it
// is returned in pulLength, and the caller adds it to get the offset for the data.
JB2_Error JB2_Segment_Write_Header(JB2_Segment* pSegment, JB2_Write_Data* pWriter, JB2_ULong ulOffset,
                                   JB2_ULong* pulLength, JB2_Message* pMessage);
JB2_Error JB2_Segment_Write_Data(JB2_Segment* pSegment, JB2_Write_Data* pWriter, JB2_ULong ulOffset,
                                 JB2_Message* pMessage);
// To be run before a text region or dictionary reads its data, as the number and the bitmaps of
// the available symbols come from the dictionaries it refers to.
JB2_Error JB2_Segment_Decode_Referred_To_Symbol_Dicts(JB2_Segment* pSegment, JB2_Memory* pMemory,
                                                      JB2_ULong ulIAIDBase, JB2_Message* pMessage);
// Reads [offset, offset + size) of the data into a new buffer with spare bytes after it, after
// checking that the last byte exists, so that nothing is allocated for data the input lacks.
JB2_Error _JB2_Segment_Read_Into_Buffer(JB2_Segment* pSegment, JB2_Memory* pMemory, JB2_ULong ulOffset,
                                        JB2_ULong ulSize, JB2_ULong ulSpare, unsigned char** ppucBuffer);

JB2_Error JB2_Segment_Array_New(JB2_Segment_Array** ppArray, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Segment_Array_Delete(JB2_Segment_Array** ppArray, JB2_Memory* pMemory);
JB2_Error JB2_Segment_Array_Add(JB2_Segment_Array* pArray, JB2_Memory* pMemory, JB2_Segment* pSegment,
                                JB2_Message* pMessage);
// The end-of-file segment must be the last one, so it has to go before further segments are added
// and is put back afterwards with JB2_File_Add_End_Of_File_Segment.
JB2_Error JB2_Segment_Array_Remove_End_Of_File(JB2_Segment_Array* pArray);
JB2_Error JB2_Segment_Array_Get(const JB2_Segment_Array* pArray, JB2_ULong ulIndex, JB2_Segment** ppSegment);
JB2_ULong JB2_Segment_Array_Get_Number(const JB2_Segment_Array* pArray);
JB2_Error JB2_Segment_Array_Get_Using_Number(const JB2_Segment_Array* pArray, JB2_ULong ulNumber,
                                             JB2_Segment** ppSegment, JB2_Message* pMessage);
JB2_Error JB2_Segment_Array_Find(const JB2_Segment_Array* pArray, JB2_ULong ulType, JB2_ULong ulPage,
                                 JB2_Segment** ppSegment, JB2_Message* pMessage);
JB2_ULong JB2_Segment_Array_Contains_Global_Segments(const JB2_Segment_Array* pArray);
JB2_ULong JB2_Segment_Array_Get_Maximum_Page_Association(const JB2_Segment_Array* pArray);
// Gives the height of a striped page whose header leaves it unknown. The value is a row number
// counted from 0: a last row of 1199 means 1200 rows.
JB2_ULong JB2_Segment_Array_Get_Maximum_End_Of_Stripe_Row(const JB2_Segment_Array* pArray, JB2_ULong ulPage);
JB2_Error JB2_Segment_Array_Check_All_Regions_Supported(const JB2_Segment_Array* pArray, JB2_ULong* pulResult,
                                                        JB2_Message* pMessage);
// The second pass after all headers are read; it gives each segment access to its data, without
// which the header functions below have nothing to read.
JB2_Error JB2_Segment_Array_Create_Data_Caches(JB2_Segment_Array* pArray, JB2_Read_Data* pReader,
                                               JB2_Message* pMessage);

// ---- Segment data headers ------------------------------------------------------------------

JB2_Error JB2_Segment_Region_Get_Width(JB2_Segment* s, JB2_ULong* v);
// JB2_Segment has no fields for these values. They live in the region header at the start of the
// segment's data and are read from there, so a getter can fail and its result must be checked.
JB2_Error JB2_Segment_Region_Get_Height(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Region_Get_X_Location(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Region_Get_Y_Location(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Region_Get_Flags(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Region_Set_Width(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Region_Set_Height(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Region_Set_X_Location(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Region_Set_Y_Location(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Region_Set_Flags(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage);

JB2_Error JB2_Segment_Page_Info_Get_Width(JB2_Segment* s, JB2_ULong* v);
// Can be 0xFFFFFFFF for a striped page of unknown height. Do not allocate from it without handling
// that case; the end-of-stripe segments then give the real height.
JB2_Error JB2_Segment_Page_Info_Get_Height(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Page_Info_Get_X_Resolution(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Page_Info_Get_Y_Resolution(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Page_Info_Get_Flags(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Page_Info_Get_Striping(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Page_Info_Get_Default_Pixel_Value(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Page_Info_Get_Default_Operator(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Page_Info_Set_Width(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Page_Info_Set_Height(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Page_Info_Set_X_Resolution(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Page_Info_Set_Y_Resolution(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Page_Info_Set_Flags(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Page_Info_Set_Striping(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Page_Info_Check(JB2_Segment* s, JB2_Message* pMessage);
// The number of the stripe's last row, counted from 0, so the rows up to the end of the stripe
// number one more.
JB2_Error JB2_Segment_End_Of_Stripe_Get_End_Row(JB2_Segment* s, JB2_ULong* v);

JB2_Error JB2_Segment_Generic_Region_Get_Flags(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Generic_Region_Set_Flags(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Generic_Region_Set_Nominal_AT_Positions(JB2_Segment* s, JB2_ULong ulTemplate);
JB2_Error JB2_Segment_Generic_Region_Get_AT_Positions(JB2_Segment* s, signed char* pcX, signed char* pcY);
JB2_Error JB2_Segment_Generic_Region_Check_Nominal_AT_Positions(JB2_Segment* s, JB2_ULong* pulNominal);
// Not a constant: after the 17-byte region header and one flag byte, template 0 has four adaptive
// pixels of two bytes each (26 bytes), the other templates have one (20), and MMR has none (18).
JB2_Error JB2_Segment_Generic_Region_Get_Data_Header_Length(JB2_Segment* s, JB2_ULong* pulLength);
JB2_Error JB2_Segment_Generic_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage);
// For a region written before its size was known. The end is found by its marker, 00 00 for MMR
// and FF AC for arithmetic coding, and four bytes with the real row count follow, which also
// belong to the data length.
JB2_Error JB2_Segment_Generic_Region_Get_Unknown_Length(JB2_Segment* s, JB2_Read_Data* pReader,
                                                        JB2_Message* pMessage, JB2_ULong* pulLength);
JB2_Error JB2_Segment_Get_Unknown_Length(JB2_Segment* s, JB2_Read_Data* pReader, JB2_Message* pMessage,
                                         JB2_ULong* pulLength);
JB2_Error JB2_Segment_Generic_Region_Render(JB2_Segment* s, JB2_Memory* pMemory, unsigned char* pucPage,
                                            JB2_ULong ulPageWidth, JB2_ULong ulPageHeight, JB2_ULong ulOperator,
                                            JB2_Message* pMessage);

JB2_Error JB2_Segment_Text_Region_Get_Flags(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Text_Region_Check_Nominal_AT_Positions(JB2_Segment* s, JB2_ULong* pulNominal);
JB2_Error JB2_Segment_Text_Region_Get_AT_Positions(JB2_Segment* s, signed char* pcX, signed char* pcY);
JB2_Error JB2_Segment_Text_Region_Get_Number_Of_Instances(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Text_Region_Get_Offset_S(JB2_Segment* s, JB2_Long* v);
// The number of rows in a strip: 1, 2, 4 or 8. Instances in a strip share a T base and add an
// offset below this size.
JB2_Error JB2_Segment_Text_Region_Get_Strip_Size(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Text_Region_Get_Number_Of_Dictionary_Symbols(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Text_Region_Get_Length_Symbol_Codes(JB2_Segment* s, JB2_ULong* v);
// The index runs through the exported symbols of the referred-to dictionaries in referral order:
// after dictionaries of 10 and 5 symbols, index 12 is the third symbol of the second. A changed
// referral order would give wrong symbols.
JB2_Error JB2_Segment_Text_Region_Get_Symbol(JB2_Segment* s, JB2_ULong ulIndex, JB2_Symbol** ppSymbol,
                                             JB2_Message* pMessage);
JB2_ULong JB2_Segment_Text_Region_Get_Data_Offset(JB2_Segment* s);
JB2_ULong JB2_Segment_Text_Region_Get_Data_Length(JB2_Segment* s);
JB2_Error JB2_Segment_Text_Region_Create_Huffman_Table(JB2_Segment* s, JB2_Memory* pMemory, JB2_ULong ulSelector,
                                                       JB2_Huffman_Table** ppTable, JB2_Message* pMessage);
JB2_Error JB2_Segment_Text_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage);
// Takes ulIAIDBase, unlike the generic and halftone versions, because text regions are the ones
// that decode symbol IDs.
JB2_Error JB2_Segment_Text_Region_Render(JB2_Segment* s, JB2_Memory* pMemory, unsigned char* pucPage,
                                         JB2_ULong ulPageWidth, JB2_ULong ulPageHeight, JB2_ULong ulOperator,
                                         JB2_ULong ulIAIDBase, JB2_Message* pMessage);

JB2_Error JB2_Segment_Halftone_Region_Get_Flags(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Halftone_Region_Get_Width(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Halftone_Region_Get_Height(JB2_Segment* s, JB2_ULong* v);
// Grid offsets are signed and in 1/256 pixel: 640 stands for 2.5 pixels. The grid vectors use the
// same unit, so sums are formed first and divided by 256 last, or rounding errors pile up over the
// grid.
JB2_Error JB2_Segment_Halftone_Region_Get_Offset_X(JB2_Segment* s, JB2_Long* v);
JB2_Error JB2_Segment_Halftone_Region_Get_Offset_Y(JB2_Segment* s, JB2_Long* v);
JB2_Error JB2_Segment_Halftone_Region_Get_Vector_X(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Halftone_Region_Get_Vector_Y(JB2_Segment* s, JB2_ULong* v);
JB2_Segment* JB2_Segment_Halftone_Region_Get_Pattern_Dict_Segment(JB2_Segment* s);
JB2_Error JB2_Segment_Halftone_Region_Check_Supported(JB2_Segment* s, JB2_ULong* pulResult, JB2_Message* pMessage);
JB2_Error JB2_Segment_Halftone_Region_Render(JB2_Segment* s, JB2_Memory* pMemory, unsigned char* pucPage,
                                             JB2_ULong ulPageWidth, JB2_ULong ulPageHeight, JB2_ULong ulOperator,
                                             JB2_Message* pMessage);

JB2_Error JB2_Segment_Pattern_Dict_Get_Flags(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Pattern_Dict_Get_Width(JB2_Segment* s, JB2_ULong* v);
JB2_Error JB2_Segment_Pattern_Dict_Get_Height(JB2_Segment* s, JB2_ULong* v);
// The largest gray value and not the number of patterns, which is one more: 15 means 16 patterns.
JB2_Error JB2_Segment_Pattern_Dict_Get_Gray_Max(JB2_Segment* s, JB2_ULong* v);
struct JB2_Pattern_Dict;
JB2_Pattern_Dict* JB2_Segment_Pattern_Dict_Get_Dictionary(JB2_Segment* s);
JB2_Symbol_Dict* JB2_Segment_Symbol_Dict_Get_Dictionary(JB2_Segment* s);

// Makes a new table at each call, and the caller has to delete it.
JB2_Error JB2_Segment_Table_Decode_Table(JB2_Segment* s, JB2_Memory* pMemory, JB2_Huffman_Table** ppTable,
                                         JB2_Message* pMessage);
// The (n + 1)-th referred-to tables segment of a segment, in referral order.
JB2_Segment* _JB2_Segment_Get_Referred_Table(JB2_Segment* s, JB2_ULong ulN);

// ---- Text regions -----------------------------------------------------------------------------

struct JB2_Decoder_Text_Region;
// The order is New, Decode once, then Get_Line for the rows, and Delete. Instances overlap and
// come in any row order, so the whole bitmap must be complete before its first row is read.
JB2_Error JB2_Decoder_Text_Region_New(JB2_Decoder_Text_Region** ppDecoder, JB2_Memory* pMemory, JB2_Segment* pSegment,
                                      JB2_ULong ulIAIDBase, JB2_Message* pMessage);
JB2_Error JB2_Decoder_Text_Region_Decode(JB2_Decoder_Text_Region* pDecoder, JB2_Memory* pMemory,
                                         JB2_Symbol_Instance_Array** ppInstances, JB2_Message* pMessage);
// Takes a row number, so rows can be fetched in any order, unlike the generic region's Get_Line,
// which gives the next row.
unsigned char* JB2_Decoder_Text_Region_Get_Line(JB2_Decoder_Text_Region* pDecoder, JB2_ULong ulRow);
JB2_Error JB2_Decoder_Text_Region_Delete(JB2_Decoder_Text_Region** ppDecoder, JB2_Memory* pMemory);
// Builds one dictionary symbol from instances of others, much like a small text region. pMQ and
// pHuffman are the dictionary's own decoders for the two codings, so decoding goes on in its
// stream and leaves it behind this symbol.
JB2_Error JB2_Decode_Aggregate_Symbol(JB2_Symbol* pSymbol, JB2_Memory* pMemory, JB2_ULong ulInstances,
                                      JB2_Symbol_Dict* pDict, JB2_MQ_Decoder* pMQ, JB2_Huffman_Decoder* pHuffman,
                                      JB2_Message* pMessage);

// ---- Pattern dictionaries and halftone regions -------------------------------------------------

struct JB2_Pattern_Dict {
    uint8_t ucPatternWidth;
    uint8_t ucPatternHeight;
    uint8_t ucPatternLineBytes;
    JB2_ULong ulNumPatterns;
    // Row length of the collective bitmap, in which the patterns stand side by side, and not of
    // one pattern, for which ucPatternLineBytes is meant.
    JB2_ULong ulCollectiveRowBytes;
    // Pattern n starts at pixel n times the pattern width. With width 6 pattern 3 starts at pixel
    // 18, bit 2 of byte 2, so a row must be shifted into place and cannot simply be copied.
    unsigned char* pucCollective;
    JB2_Segment* pSegment;
    uint8_t ucDecoded;
};

JB2_Error JB2_Pattern_Dict_New(JB2_Pattern_Dict** ppDict, JB2_Memory* pMemory, JB2_Segment* pSegment,
                               JB2_Message* pMessage);
JB2_Error JB2_Pattern_Dict_Delete(JB2_Pattern_Dict** ppDict, JB2_Memory* pMemory);
JB2_Error JB2_Pattern_Dict_Decode(JB2_Pattern_Dict* pDict, JB2_Memory* pMemory, JB2_Message* pMessage);
// Writes into the caller's row, which needs room for ucPatternLineBytes bytes.
JB2_Error JB2_Pattern_Dict_Get_Line(JB2_Pattern_Dict* pDict, JB2_ULong ulPattern, JB2_ULong ulRow,
                                    unsigned char* pucRow);

struct JB2_Decoder_Halftone_Region;
JB2_Error JB2_Decoder_Halftone_Region_New(JB2_Decoder_Halftone_Region** ppDecoder, JB2_Memory* pMemory,
                                          JB2_Segment* pSegment, JB2_Message* pMessage);
JB2_Error JB2_Decoder_Halftone_Region_Decode(JB2_Decoder_Halftone_Region* pDecoder, JB2_Memory* pMemory,
                                             JB2_Message* pMessage);
unsigned char* JB2_Decoder_Halftone_Region_Get_Line(JB2_Decoder_Halftone_Region* pDecoder, JB2_ULong ulRow);
JB2_Error JB2_Decoder_Halftone_Region_Delete(JB2_Decoder_Halftone_Region** ppDecoder, JB2_Memory* pMemory);

// ---- Region rendering -----------------------------------------------------------------------

// Combines the rows of a decoded region bitmap onto the page, clipped to the page.
typedef unsigned char* (*_JB2_Row_Source)(void* pSource, JB2_ULong ulRow);

// ---- Files -----------------------------------------------------------------------------------

enum { cJB2_File_Format_Sequential = 0, cJB2_File_Format_Random_Access = 1, cJB2_File_Format_Unknown = 2 };

// A file is its list of segments; page sizes and resolutions are not kept here but looked up in
// the page information segments when asked for.
struct JB2_File {
    uint32_t eFileFormat;
    JB2_Segment_Array* pSegmentArray;
    JB2_ULong ulNumberOfPages;
    JB2_ULong ulReferenceCount;
    JB2_Memory* pMemory;
};

JB2_Error JB2_File_New_Create(JB2_File** ppFile, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_File_New_Read(JB2_File** ppFile, JB2_Memory* pMemory, JB2_Read_Data* pReader, JB2_Message* pMessage);
JB2_Error JB2_File_Add_Ref(JB2_File* pFile);
JB2_Error JB2_File_Delete(JB2_File** ppFile, JB2_Memory* pMemory);
JB2_Error JB2_File_Set_File_Format(JB2_File* pFile, JB2_ULong ulFormat);
JB2_ULong JB2_File_Get_Number_Of_Pages(const JB2_File* pFile);
JB2_ULong JB2_File_Get_Number_Of_Segments(const JB2_File* pFile);
JB2_Error JB2_File_Get_Segment(const JB2_File* pFile, JB2_ULong ulIndex, JB2_Segment** ppSegment);
JB2_Error JB2_File_Get_Segment_Using_Number(const JB2_File* pFile, JB2_ULong ulNumber, JB2_Segment** ppSegment,
                                            JB2_Message* pMessage);
JB2_Error JB2_File_Find_Segment(const JB2_File* pFile, JB2_ULong ulType, JB2_ULong ulPage, JB2_Segment** ppSegment,
                                JB2_Message* pMessage);
JB2_ULong JB2_File_Get_Maximum_Page_Association(const JB2_File* pFile);
JB2_Error JB2_File_Check_All_Regions_Supported(const JB2_File* pFile, JB2_ULong* pulResult, JB2_Message* pMessage);
JB2_ULong JB2_File_Contains_Global_Segments(const JB2_File* pFile);
JB2_Error JB2_File_Add_Segment(JB2_File* pFile, JB2_Memory* pMemory, JB2_Segment* pSegment, JB2_Message* pMessage);
// ulPage counts from 1 and is matched with the segments' page association. A page without an
// information segment has no width, so the result must be checked before v is used.
JB2_Error JB2_File_Get_Page_Width(JB2_File* pFile, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage);
JB2_Error JB2_File_Get_Page_Height(JB2_File* pFile, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage);
JB2_Error JB2_File_Get_Page_X_Resolution(JB2_File* pFile, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage);
JB2_Error JB2_File_Get_Page_Y_Resolution(JB2_File* pFile, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage);
JB2_Error JB2_File_Get_Page_Default_Pixel_Value(JB2_File* pFile, JB2_ULong ulPage, JB2_ULong* v,
                                                JB2_Message* pMessage);
JB2_Error JB2_File_Get_Page_Default_Operator(JB2_File* pFile, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage);
JB2_Error JB2_File_Export_Document(JB2_File* pFile, JB2_Memory* pMemory, JB2_Callback_Write pfnWrite,
                                   void* pWriteParam, JB2_ULong ulFormat, JB2_Message* pMessage);
JB2_Error JB2_File_Export_Page(JB2_File* pFile, JB2_Memory* pMemory, JB2_ULong ulPage, JB2_Callback_Write pfnWrite,
                               void* pWriteParam, JB2_ULong ulFormat, JB2_Message* pMessage);
// The two files number their segments and pages independently, so the inserted segments must fit
// the target's numbering, and later pages move up by one. A decompression object on the target
// needs JB2_Props_Decompress_Adjust_Page_Index_After_Insert afterwards.
JB2_Error JB2_File_Insert_Page(JB2_File* pFile, JB2_Memory* pMemory, JB2_ULong ulDestination, JB2_File* pSource,
                               JB2_ULong ulSourcePage, JB2_Message* pMessage);
JB2_Error JB2_File_Add_End_Of_Page_Segment(JB2_File* pFile, JB2_Memory* pMemory, JB2_Message* pMessage);
// Goes last, after the end-of-page segment of the final page, as readers stop at it.
JB2_Error JB2_File_Add_End_Of_File_Segment(JB2_File* pFile, JB2_Memory* pMemory, JB2_Message* pMessage);

// ---- PDF output --------------------------------------------------------------------------------

// The segments of one page (from 1), or with page 0 the global segments, as an embedded stream.
struct JB2_PDF_Stream {
    JB2_File* pFile;
    JB2_ULong ulPage;
};

// Entries have a fixed size, so one can be stored at once under its object number, whatever order
// the objects are written in: object 5 goes to byte 100. The table itself comes at the end of the
// PDF.
struct JB2_PDF_File {
    JB2_Cache* pXRefCache; // one 20-byte cross-reference entry per object, at object x 20
    JB2_ULong ulNumberOfObjects;
};

struct JB2_Write_PDF {
    JB2_PDF_File* pPDFFile;
    // Object number of the stream with the global segments. Page images refer to it through
    // JBIG2Globals, so it has to be known before the first page is written.
    JB2_ULong ulGlobalsObject;
    JB2_ULong ulNumberOfPageObjects;
    // Collected while the pages are written, because the page tree has to list them all.
    JB2_ULong* pulPageObjects;
    JB2_File* pFile;
    JB2_Write_Data* pWriteData;
    // Running position in the output. Each object's offset goes into the cross-reference table, so
    // a write that fails to move this on makes all later entries wrong.
    JB2_ULong ulOffset;
};

JB2_Error JB2_PDF_Stream_New(JB2_PDF_Stream** ppStream, JB2_Memory* pMemory, JB2_File* pFile, JB2_ULong ulPage,
                             JB2_Message* pMessage);
JB2_Error JB2_PDF_Stream_Delete(JB2_PDF_Stream** ppStream, JB2_Memory* pMemory);
JB2_Error JB2_PDF_Stream_Get_Width(const JB2_PDF_Stream* pStream, JB2_ULong* pulValue, JB2_Message* pMessage);
JB2_Error JB2_PDF_Stream_Get_Height(const JB2_PDF_Stream* pStream, JB2_ULong* pulValue, JB2_Message* pMessage);
// The length goes into the stream dictionary, which stands before the data, so it has to agree
// exactly with what JB2_PDF_Stream_Write puts out.
JB2_ULong JB2_PDF_Stream_Get_Length(const JB2_PDF_Stream* pStream);
// pulOffset is the caller's position, passed by address so that writing can carry on behind the
// stream; pulWritten gives the bytes of this stream alone.
JB2_Error JB2_PDF_Stream_Write(const JB2_PDF_Stream* pStream, JB2_Write_Data* pWriter, JB2_ULong* pulOffset,
                               JB2_ULong* pulWritten, JB2_Message* pMessage);

JB2_Error JB2_PDF_File_New(JB2_PDF_File** ppFile, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_PDF_File_Delete(JB2_PDF_File** ppFile, JB2_Memory* pMemory);
// The offset must be that of the object's first byte in the output. ulObject selects the 20-byte
// entry, and cKind is the letter that ends it: n for an object in use, f for a free one.
JB2_Error JB2_PDF_File_Add_To_XRef_Table(JB2_PDF_File* pFile, JB2_Memory* pMemory, JB2_Message* pMessage,
                                         JB2_ULong ulObject, JB2_ULong ulOffset, JB2_ULong ulGeneration, char cKind);
JB2_Error JB2_PDF_File_Inc_Number_Of_Objects(JB2_PDF_File* pFile);
JB2_ULong JB2_PDF_File_Get_Number_Of_Objects(const JB2_PDF_File* pFile);

JB2_Error JB2_Write_PDF_New(JB2_Write_PDF** ppWriter, JB2_Memory* pMemory, JB2_File* pFile, JB2_Write_Data* pWriteData,
                            JB2_Message* pMessage);
JB2_Error JB2_Write_PDF_Delete(JB2_Write_PDF** ppWriter, JB2_Memory* pMemory);
// First of three steps: this, then JB2_Write_PDF_Page for each page, then JB2_Write_PDF_Trailer.
// The trailer needs the offsets and page objects that the first two collect.
JB2_Error JB2_Write_PDF_Header_and_Global(JB2_Write_PDF* pWriter, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Write_PDF_Page(JB2_Write_PDF* pWriter, JB2_Memory* pMemory, JB2_ULong ulPageIndex, JB2_Message* pMessage);
JB2_Error JB2_Write_PDF_Trailer(JB2_Write_PDF* pWriter, JB2_Memory* pMemory, JB2_Message* pMessage);
// The whole file as a PDF (export format 20), and page 1 as an embedded stream (format 100).
JB2_Error _JB2_File_Write_PDF(JB2_File* pFile, JB2_Memory* pMemory, JB2_Write_Data* pWriteData, JB2_Message* pMessage);
JB2_Error _JB2_File_Write_PDF_Stream(JB2_File* pFile, JB2_Memory* pMemory, JB2_Write_Data* pWriteData,
                                     JB2_Message* pMessage);

// ---- Decompression properties ------------------------------------------------------------------

struct JB2_Props_Decompress {
    JB2_File* pFile;
    JB2_ULong ulPageIndex;
    unsigned char* pucLineBuffer;
    unsigned char* pucPageBuffer;
    unsigned char* pucDefaultRow; // a row of the default pixel, for the rows below every region
    // Can be less than ulPageHeight, so a row has to be compared with this before it is looked up
    // in pucPageBuffer; rows beyond it come from pucDefaultRow.
    JB2_ULong ulBufferRows;       // rows the page buffer holds, from the top
    JB2_ULong ulPageWidth;
    JB2_ULong ulPageHeight;
    JB2_ULong ulStride;
    // Rendering a page is costly, so it is remembered here for later requests. Whatever changes
    // the page or the way it is decoded has to clear it.
    JB2_ULong ulRendered;
    uint8_t ucDefaultOperator;
    JB2_ULong ulRegionLeft, ulRegionRight, ulRegionTop, ulRegionBottom;
    // The scale is the ratio of the two, which keeps it in whole numbers; ulScaleDown is the
    // divisor and must not be 0.
    JB2_ULong ulScaleUp, ulScaleDown;
    JB2_Callback_Output pfnOutput;
    void* pOutputParam;
    JB2_ULong ulLowIAIDContextBase;
    JB2_ULong ulBufferBytes;
};

JB2_Error JB2_Props_Decompress_New(JB2_Props_Decompress** ppProps, JB2_Memory* pMemory, JB2_File* pFile,
                                   JB2_Message* pMessage);
JB2_Error JB2_Props_Decompress_Delete(JB2_Props_Decompress** ppProps, JB2_Memory* pMemory);
// Gets the memory object because the buffers were sized for the old page and have to be given up
// when the page changes.
JB2_Error JB2_Props_Decompress_Set_Page_Index(JB2_Props_Decompress* pProps, JB2_Memory* pMemory, JB2_ULong ulIndex);
// Keeps the selection on the same page and not on the same number: with page 3 selected, a page
// inserted before it makes the selection 4.
JB2_Error JB2_Props_Decompress_Adjust_Page_Index_After_Insert(JB2_Props_Decompress* pProps, JB2_ULong ulInserted);
JB2_Error JB2_Props_Decompress_Get(JB2_Props_Decompress* pProps, JB2_ULong ulKey, JB2_ULong* pulValue,
                                   JB2_Message* pMessage);
JB2_Error JB2_Props_Decompress_Set(JB2_Props_Decompress* pProps, JB2_ULong ulKey, JB2_ULong ulValue);
JB2_Error JB2_Props_Decompress_Page(JB2_Props_Decompress* pProps, JB2_Memory* pMemory, JB2_ULong ulScaleUp,
                                    JB2_ULong ulScaleDown, JB2_Callback_Output pfnOutput, void* pOutputParam,
                                    JB2_ULong ulLeft, JB2_ULong ulRight, JB2_ULong ulTop, JB2_ULong ulBottom,
                                    JB2_Message* pMessage);

// ---- Compression properties -------------------------------------------------------------------

struct JB2_Stripe_Encoder;

// Collects the settings and the state of a running compression. Size and coding options have to be
// set before the first row, since the encoder in pStripeEncoder works with them from then on.
struct JB2_Props_Compress {
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulXResolution;
    JB2_ULong ulYResolution;
    uint8_t ucPageFlags;
    JB2_Stripe_Encoder* pStripeEncoder;
    JB2_File* pFile;
    JB2_ULong ulCoder;
    JB2_ULong ulGenericTemplate;
    JB2_ULong ulMatchingMode;
    JB2_ULong ulTextTemplate;
    JB2_ULong ulMatchingQuality;
    JB2_ULong ulEncodingMode;
};

JB2_Error JB2_Props_Compress_New(JB2_Props_Compress** ppProps, JB2_Memory* pMemory, JB2_Message* pMessage);
JB2_Error JB2_Props_Compress_Delete(JB2_Props_Compress** ppProps, JB2_Memory* pMemory);
JB2_Error JB2_Props_Compress_Set(JB2_Props_Compress* pProps, JB2_ULong ulKey, JB2_ULong ulValue, JB2_Message* pMessage);
JB2_Error JB2_Props_Compress_Get(const JB2_Props_Compress* pProps, JB2_ULong ulKey, JB2_ULong* pulValue,
                                 JB2_Message* pMessage);
// Takes no row number: rows are taken as coming from top to bottom, one per call, each ulWidth
// pixels long and packed eight to a byte.
JB2_Error JB2_Props_Compress_Process_Line(JB2_Props_Compress* pProps, JB2_Memory* pMemory, const unsigned char* pucRow,
                                          JB2_Message* pMessage);
JB2_Error JB2_Props_Compress_Create_Document(JB2_Props_Compress* pProps, JB2_Memory* pMemory,
                                             JB2_Document_Handle** ppDocument, JB2_Message* pMessage);
// A document over a file made in memory; takes references to the memory, message and file.
JB2_Error JB2_Document_Create(JB2_Document_Handle** ppDocument, JB2_Memory* pMemory, JB2_File* pFile,
                              JB2_Message* pMessage);

// Small helpers.
inline JB2_ULong _JB2_Row_Bytes(JB2_ULong ulWidth) { return (ulWidth >> 3) + ((ulWidth & 7) != 0); }
// a * b without wrapping; false when it would.
inline bool _JB2_Mul(JB2_ULong a, JB2_ULong b, JB2_ULong* r) { return !__builtin_mul_overflow(a, b, r); }
// Same contract as _JB2_Mul. On false, r still receives the wrapped sum (2^64 - 1 plus 2 gives 1),
// so the result must be tested before r is used.
inline bool _JB2_Add(JB2_ULong a, JB2_ULong b, JB2_ULong* r) { return !__builtin_add_overflow(a, b, r); }
