/*
 * Reads the box structure around a JPEG 2000 codestream and turns it into the state a decoder
 * handle needs. Three free-standing probes answer quick questions from a cache alone; the full
 * path runs JP2_File_Check_Format, then JP2_File_Read_To_Codestream_Box, and
 * JP2_File_Build_Component_Map once the image's component count and precisions are known. The box
 * readers store colour boxes, palette, mapping, channel definitions and resolutions on the handle,
 * and the component map combines them into a delivery order and a list of channel records. The
 * position, header and length of the last box visited are kept there too, so that
 * JP2_File_Read_Additional_Boxes can go on behind the codestream. The lists own their blocks and
 * hand them back through the matching Free functions.
 */
#include "jpeg2000/coding/jp2d_file_format.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_icc.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_reader_req.h"
#include "jpeg2000/coding/jp2d_decomp.h"
#include "jpeg2000/coding/jp2d_format.h"

#include <algorithm>
#include <cstring>

// Allocates nothing: count and capacity are both 0, so the first JP2_File_Marker_Add finds the
// list full and makes the first block.
int64_t JP2_File_Marker_Init(JP2_File_Marker_List* pList)
{
    pList->entries = nullptr;
    pList->count = 0;
    pList->capacity = 0;
    return 0;
}

// Appends one entry and grows the block by 32 entries when it is full. A failed reallocation
// leaves null entries with count and capacity 0, so the three fields still agree and
// JP2_File_Marker_Free has nothing to release.
int64_t JP2_File_Marker_Add(JP2_Decomp_Handle* pHandle, JP2_File_Marker_List* pList, uint64_t code,
                            uint64_t position, uint64_t header_size, uint64_t length)
{
    if (pList->count == pList->capacity) {
        uint64_t const capacity = pList->capacity + 32;
        auto* entries = static_cast<JP2_File_Marker*>(JP2_Memory_Realloc(
            pHandle->memory, pList->entries, pList->capacity * sizeof(JP2_File_Marker), capacity * sizeof(JP2_File_Marker)));
        pList->entries = entries;
        if (!entries) {
            pList->count = 0;
            pList->capacity = 0;
            return JP2_Error_Failure_Malloc;
        }
        pList->capacity = capacity;
    }
    pList->entries[pList->count++] = {code, position, header_size, length};
    return 0;
}

// The counters go to 0 even when releasing the block reports an error; that error is still what
// the caller gets.
int64_t JP2_File_Marker_Free(JP2_File_Marker_List* pList, JP2_Memory* pMemory)
{
    int64_t result = 0;
    if (pList->entries)
        result = JP2_Memory_Free(pMemory, &pList->entries);
    pList->count = 0;
    pList->capacity = 0;
    return result;
}

namespace {

// One box header: LBox, TBox and, for LBox 1, XLBox. False when it cannot be read, when
// the length does not fit 32 bits or is 0, or when the box is shorter than its header.
bool _JP2_File_Box(JP2_Cache* pCache, uint64_t position, uint64_t* pLength, uint64_t* pHeader, uint64_t* pType)
{
    // Stricter than _JP2_File_Get_Box_Info further down: here LBox 0, meaning up to the end of the
    // data, counts as a failure. The probes can then add each returned length to their position
    // without a special case.
    uint64_t lbox = 0;
    if (JP2_Cache_Read_ULong(pCache, position, &lbox) != 0 || JP2_Cache_Read_ULong(pCache, position + 4, pType) != 0)
        return false;
    *pHeader = 8;
    if (lbox == 1) {
        uint64_t high = 0;
        uint64_t low = 0;
        if (JP2_Cache_Read_ULong(pCache, position + 8, &high) != 0 || JP2_Cache_Read_ULong(pCache, position + 12, &low) != 0)
            return false;
        // With an XLBox the header alone takes 16 bytes, so a smaller length could not even cover
        // itself.
        if (high != 0 || low < 16)
            return false;
        lbox = low;
        *pHeader = 16;
    }
    // Refuses 0 and the lengths 2 to 7. Each accepted length is at least 8, which is what makes
    // the walks below advance on every turn.
    if (lbox == 0 || lbox < *pHeader)
        return false;
    *pLength = lbox;
    return true;
}

} // namespace

// Works on the cache alone, before any handle is set up. It walks the top-level boxes to jp2h,
// then the sub-boxes to ihdr, and leaves *pCount untouched whenever it returns false.
bool JP2_File_Get_Number_Components(JP2_Cache* pCache, uint64_t* pCount)
{
    static unsigned char const signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    unsigned char bytes[12];
    uint64_t got = 0;
    if (JP2_Cache_Read(pCache, 0, 12, &got, bytes) != 0 || got != 12 || std::memcmp(bytes, signature, 12) != 0)
        return false;
    constexpr uint64_t jp2h = 0x6A703268;
    constexpr uint64_t ihdr = 0x69686472;
    // The first box to walk follows the 12 signature bytes compared above.
    uint64_t position = 12;
    uint64_t length = 0, header = 0, type = 0;
    // The top-level boxes up to the header box, then its sub-boxes up to the image header.
    for (;;) {
        if (!_JP2_File_Box(pCache, position, &length, &header, &type))
            return false;
        if (type == jp2h)
            break;
        position += length;
    }
    // From here the walk is inside the header box: position moves past its header only, while end
    // marks where its contents stop.
    uint64_t const end = position + length;
    position += header;
    while (position < end) {
        if (!_JP2_File_Box(pCache, position, &length, &header, &type))
            return false;
        if (type == ihdr) {
            uint16_t nc = 0;
            // The component count follows the four-byte height and four-byte width of the image
            // header, hence offset 8 behind the box header.
            if (JP2_Cache_Read_UShort(pCache, position + header + 8, &nc) != 0)
                return false;
            *pCount = nc;
            return true;
        }
        position += length;
    }
    return false;
}

// Gathers depths and colour information in a single pass over the header box. The order of the
// sub-boxes does not matter, because the depths are worked out after the loop. A false return can
// come after *pFacts has been reset or partly filled, so its contents count only on true.
bool JP2_File_Get_Header_Facts(JP2_Cache* pCache, JP2_Header_Facts* pFacts)
{
    static unsigned char const signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    unsigned char bytes[12];
    uint64_t got = 0;
    if (!pFacts || JP2_Cache_Read(pCache, 0, 12, &got, bytes) != 0 || got != 12 ||
        std::memcmp(bytes, signature, 12) != 0)
        return false;
    constexpr uint64_t jp2h = 0x6A703268;
    constexpr uint64_t ihdr = 0x69686472;
    constexpr uint64_t bpcc = 0x62706363;
    constexpr uint64_t colr = 0x636F6C72;
    uint64_t position = 12;
    uint64_t length = 0, header = 0, type = 0;
    for (;;) {
        if (!_JP2_File_Box(pCache, position, &length, &header, &type))
            return false;
        if (type == jp2h)
            break;
        position += length;
    }
    // The position is still that of the jp2h box here; end has to be taken before the header is
    // skipped on the next line.
    uint64_t const end = position + length;
    position += header;
    *pFacts = JP2_Header_Facts{0, 0, 0, -1, -1};
    bool bImageHeader = false;
    uint64_t nComponents = 0;
    unsigned char nBpc = 0;
    // 0 stands for no bpcc box seen. No real content offset can be 0: 12 signature bytes and two
    // box headers of at least 8 bytes come first, which makes 28 the smallest.
    uint64_t nBpccAt = 0;
    uint64_t nBpccLength = 0;
    bool bChosen = false;
    while (position < end) {
        // An unreadable sub-box, or one reaching past the header box, ends the walk but not the
        // call: what was gathered before it still counts, provided the image header was among it.
        if (!_JP2_File_Box(pCache, position, &length, &header, &type) || length > end - position)
            break;
        uint64_t const content = position + header;
        // Only the first image header is used; a later one falls through the other branches and is
        // stepped over.
        if (type == ihdr && !bImageHeader) {
            uint16_t nc = 0;
            // The component count takes bytes 8 and 9 of the contents, the common bit depth byte
            // 10.
            if (JP2_Cache_Read_UShort(pCache, content + 8, &nc) != 0 || JP2_Cache_Read_UChar(pCache, content + 10, &nBpc) != 0)
                return false;
            nComponents = nc;
            bImageHeader = true;
        } else if (type == bpcc && nBpccAt == 0) {
            nBpccAt = content;
            // The length without the header is the number of depth bytes, compared with the
            // component count once both are known.
            nBpccLength = length - header;
        } else if (type == colr) {
            unsigned char meth = 0, approx = 0;
            uint64_t enumcs = 0;
            // Byte 0 is the method and byte 2 the approximation; byte 1, the precedence, plays no
            // part in this choice. A box whose bytes cannot be read is not counted.
            if (JP2_Cache_Read_UChar(pCache, content, &meth) == 0 && JP2_Cache_Read_UChar(pCache, content + 2, &approx) == 0) {
                bool const bFirst = pFacts->colour_boxes == 0;
                ++pFacts->colour_boxes;
                // The first colour box is taken provisionally and gives way to the first one with
                // approximation 1. With approximations 2, 1, 1 the second box wins: it sets
                // bChosen, which keeps the third out.
                if (bFirst || (!bChosen && approx == 1)) {
                    pFacts->method = meth;
                    // Only method 1 carries an enumerated colour space. For other methods, or when
                    // the number cannot be read, -1 says there is none, a value no four-byte
                    // unsigned number can take.
                    pFacts->enumerated = meth == 1 && JP2_Cache_Read_ULong(pCache, content + 3, &enumcs) == 0
                                             ? static_cast<int64_t>(enumcs)
                                             : -1;
                    bChosen = approx == 1;
                }
            }
        }
        position += length;
    }
    if (!bImageHeader)
        return false;
    // 255 says the components differ and the bpcc box lists them. Any other value holds the depth
    // minus one in its low seven bits with the sign flag above: 7 and 0x87 both give 8 bits. If
    // 255 comes without a bpcc box long enough, the depths stay 0.
    if (nBpc != 255) {
        pFacts->depth_low = pFacts->depth_high = (nBpc & 0x7Fu) + 1;
    } else if (nBpccAt != 0 && nBpccLength >= nComponents) {
        // One byte per component, bounded by the box that holds them.
        for (uint64_t i = 0; i < nComponents; ++i) {
            unsigned char b = 0;
            if (JP2_Cache_Read_UChar(pCache, nBpccAt + i, &b) != 0)
                return false;
            uint64_t const depth = (b & 0x7Fu) + 1;
            // The low bound starts at 0, which a plain minimum could never leave, so the first
            // component sets it. The high bound can start at 0 because each depth is at least 1.
            pFacts->depth_low = i == 0 ? depth : std::min(pFacts->depth_low, depth);
            pFacts->depth_high = std::max(pFacts->depth_high, depth);
        }
    }
    return true;
}

// Takes the component count from the codestream itself, not from the image header box, so a caller
// can compare the two. The walk begins at byte 12 and presumes that the signature box fills the
// bytes before it.
bool JP2_File_Get_Codestream_Components(JP2_Cache* pCache, uint64_t* pCount)
{
    constexpr uint64_t jp2c = 0x6A703263;
    uint64_t position = 12;
    uint64_t length = 0, header = 0, type = 0;
    for (;;) {
        if (!_JP2_File_Box(pCache, position, &length, &header, &type)) {
            // The codestream box is often the last, of LBox 0: it runs to the end.
            uint64_t lbox = 1;
            // _JP2_File_Box refuses LBox 0, so the raw fields are read again: only a jp2c box of
            // length 0 is accepted, and any other failure stands.
            if (JP2_Cache_Read_ULong(pCache, position, &lbox) != 0 || lbox != 0 ||
                JP2_Cache_Read_ULong(pCache, position + 4, &type) != 0 || type != jp2c)
                return false;
            // The length 0 form has no XLBox, so its header is the plain 8 bytes.
            header = 8;
            break;
        }
        if (type == jp2c)
            break;
        position += length;
    }
    uint64_t const content = position + header;
    // The codestream must open with the SOC marker followed directly by SIZ. Csiz lies at offset
    // 40: two markers, the segment length and the capabilities field take 2 bytes each, and eight
    // four-byte size and offset fields take 32.
    uint16_t soc = 0, siz = 0, csiz = 0;
    if (JP2_Cache_Read_UShort(pCache, content, &soc) != 0 || soc != 0xFF4F ||
        JP2_Cache_Read_UShort(pCache, content + 2, &siz) != 0 || siz != 0xFF51 ||
        JP2_Cache_Read_UShort(pCache, content + 40, &csiz) != 0)
        return false;
    *pCount = csiz;
    return true;
}

// ---------------------------------------------------------------------------------------
// The box walk of JP2 and JPX files.

namespace {

// Packs four characters into the number JP2_Cache_Read_ULong gives for the same bytes, first
// character highest: "jp2c" becomes 0x6A703263. The array reference of five makes the compiler
// refuse literals of another length, and the casts to uint8_t stop a negative char from spreading
// its sign bits.
constexpr uint64_t _JP2_Box_Type(char const (&s)[5])
{
    return (uint64_t(uint8_t(s[0])) << 24) | (uint64_t(uint8_t(s[1])) << 16) | (uint64_t(uint8_t(s[2])) << 8) |
           uint64_t(uint8_t(s[3]));
}

constexpr uint64_t kBoxFtyp = _JP2_Box_Type("ftyp");
constexpr uint64_t kBoxJp2h = _JP2_Box_Type("jp2h");
constexpr uint64_t kBoxJp2c = _JP2_Box_Type("jp2c");
constexpr uint64_t kBoxColr = _JP2_Box_Type("colr");
constexpr uint64_t kBoxPclr = _JP2_Box_Type("pclr");
constexpr uint64_t kBoxCmap = _JP2_Box_Type("cmap");
constexpr uint64_t kBoxCdef = _JP2_Box_Type("cdef");
// The trailing space belongs to the four-character type, as it does for "xml ", "lbl " and the
// brands below.
constexpr uint64_t kBoxRes = _JP2_Box_Type("res ");
constexpr uint64_t kBoxResc = _JP2_Box_Type("resc");
constexpr uint64_t kBoxResd = _JP2_Box_Type("resd");
constexpr uint64_t kBoxRreq = _JP2_Box_Type("rreq");
constexpr uint64_t kBoxXml = _JP2_Box_Type("xml ");
constexpr uint64_t kBoxJp2i = _JP2_Box_Type("jp2i");
constexpr uint64_t kBoxLbl = _JP2_Box_Type("lbl ");
constexpr uint64_t kBoxUuid = _JP2_Box_Type("uuid");
constexpr uint64_t kBoxUinf = _JP2_Box_Type("uinf");
constexpr uint64_t kBoxAsoc = _JP2_Box_Type("asoc");
constexpr uint64_t kBrandJp2 = _JP2_Box_Type("jp2 ");
constexpr uint64_t kBrandJpx = _JP2_Box_Type("jpx ");

// Association boxes nest; deeper ones than this are skipped unread.
constexpr uint64_t kMaxAssociationDepth = 32;

// One box header at the position: LBox (0: to the end of the data), TBox and the header
// length. An XLBox beyond 32 bits is not supported; a length shorter than its header
// cannot be walked.
int64_t _JP2_File_Get_Box_Info(JP2_Cache* pCache, uint64_t position, uint64_t* pLength, uint64_t* pHeader,
                               uint64_t* pType)
{
    // Returns the cache's error codes instead of a bare false, and hands length 0 on to the
    // caller, who must treat it before adding it to a position.
    uint64_t lbox = 0;
    int64_t result = JP2_Cache_Read_ULong(pCache, position, &lbox);
    if (result == 0)
        result = JP2_Cache_Read_ULong(pCache, position + 4, pType);
    if (result != 0)
        return result;
    *pHeader = 8;
    if (lbox == 1) {
        uint64_t high = 0;
        uint64_t low = 0;
        if ((result = JP2_Cache_Read_ULong(pCache, position + 8, &high)) != 0 ||
            (result = JP2_Cache_Read_ULong(pCache, position + 12, &low)) != 0)
            return result;
        // A nonzero high word means a box of 4 GiB or more; it gets an error of its own, distinct
        // from a malformed length.
        if (high != 0)
            return JP2_Error_Not_Yet_Supported;
        lbox = low;
        *pHeader = 16;
    }
    // Lengths 2 to 7 end here, and so do XLBox lengths 1 to 15. Without this check a walk would
    // land inside the header it had just read.
    if (lbox != 0 && lbox < *pHeader)
        return JP2_Error_Fatal;
    *pLength = lbox;
    return 0;
}

// Whether the bytes from the position up to end are all there, so that a block sized
// from a box length is backed by the input before it is allocated.
bool _JP2_File_Bytes_Present(JP2_Cache* pCache, uint64_t position, uint64_t end)
{
    // An empty range needs no bytes. Returning here also keeps end - 1 below from wrapping when
    // end is 0.
    if (end <= position)
        return true;
    unsigned char last = 0;
    // One read of the last byte stands for the whole range, so a huge length claimed by a short
    // file is found out cheaply.
    return JP2_Cache_Read_UChar(pCache, end - 1, &last) == 0;
}

// Reads n bytes as one unsigned number, first byte highest: 01 02 gives 258. n may be at most 8,
// the size of the local buffer; the callers here use 1 and 2. A short read becomes an error and
// leaves *pValue alone.
int64_t _JP2_Read_Big_Endian(JP2_Cache* pCache, uint64_t position, uint64_t n, uint64_t* pValue)
{
    unsigned char bytes[8];
    uint64_t got = 0;
    int64_t const result = JP2_Cache_Read(pCache, position, n, &got, bytes);
    if (result != 0)
        return result;
    if (got != n)
        return JP2_Error_More_Bytes_Required;
    uint64_t value = 0;
    for (uint64_t i = 0; i < n; ++i)
        value = (value << 8) | bytes[i];
    *pValue = value;
    return 0;
}

} // namespace

// Drops whatever the fields held without releasing it, so it is for a fresh list;
// JP2_File_Meta_Data_Free is the way to empty a used one.
int64_t JP2_File_Meta_Data_Init(JP2_Meta_Data_List* pList)
{
    pList->entries = nullptr;
    pList->count = 0;
    pList->capacity = 0;
    return 0;
}

// Copies the entry as it is, including the pointer to its identifier. After success the list owns
// that identifier; after a failure it still belongs to the caller, who has to free it.
int64_t JP2_File_Meta_Data_Add(JP2_Memory* pMemory, JP2_Meta_Data_List* pList, JP2_Meta_Data_Entry const* pEntry)
{
    if (pList->count == pList->capacity) {
        uint64_t const capacity = pList->capacity + 32;
        auto* entries = static_cast<JP2_Meta_Data_Entry*>(JP2_Memory_Alloc_Cleared(pMemory, capacity, sizeof(JP2_Meta_Data_Entry)));
        // Returning before the old block is touched keeps all earlier entries valid when memory
        // runs out.
        if (!entries)
            return JP2_Error_Failure_Malloc;
        if (pList->entries) {
            std::memcpy(entries, pList->entries, pList->count * sizeof(JP2_Meta_Data_Entry));
            JP2_Memory_Free(pMemory, &pList->entries);
        }
        pList->entries = entries;
        pList->capacity = capacity;
    }
    pList->entries[pList->count++] = *pEntry;
    return 0;
}

// Releases the identifiers before the entries, since the entries hold the only pointers to them.
// An error does not stop the loop; the first one is remembered and returned at the end.
int64_t JP2_File_Meta_Data_Free(JP2_Meta_Data_List* pList, JP2_Memory* pMemory)
{
    int64_t result = 0;
    for (uint64_t i = 0; i < pList->count; ++i)
        if (pList->entries[i].uuid) {
            int64_t const r = JP2_Memory_Free(pMemory, &pList->entries[i].uuid);
            result = result != 0 ? result : r;
        }
    if (pList->entries) {
        int64_t const r = JP2_Memory_Free(pMemory, &pList->entries);
        result = result != 0 ? result : r;
    }
    pList->count = 0;
    pList->capacity = 0;
    return result;
}

int64_t JP2_File_CSpec_Init(JP2_CSpec_List* pList)
{
    std::memset(pList, 0, sizeof(*pList));
    pList->chosen = -1;
    // Precedences come from a signed byte, -128 to 127, so this start value lets the first colour
    // box added become the chosen one, even the unnamed colour space entered with -128.
    pList->chosen_precedence = -1000;
    return 0;
}

namespace {

// Makes entry i the chosen colour box: the handle's colour space, and for a profile its
// bytes with what the header check says of them.
int64_t _JP2_File_CSpec_Choose(JP2_Decomp_Handle* pHandle, uint64_t i)
{
    // The choice lives in two places that must agree: the list remembers index and precedence, the
    // handle the colour space and profile the rest of the decoder works with.
    JP2_CSpec_List* pList = &pHandle->cspec;
    pList->chosen = static_cast<int64_t>(i);
    pList->chosen_precedence = pList->precedence[i];
    pHandle->colour_space = pList->code[i];
    // Cleared first, so that nothing found in an earlier profile survives a switch to another box.
    pHandle->icc_restricted = 0;
    pHandle->icc_channels = 0;
    if (pList->code[i] == JP2_Colorspace_ICC) {
        // The handle only borrows the profile; the list keeps ownership. The pointer therefore
        // must not be used once JP2_File_CSpec_Free has run.
        pHandle->icc_profile = pList->profile[i];
        pHandle->icc_length = pList->profile_length[i];
        JP2_ICC_Header header;
        // By now the choice is complete, so a refusal reported here still leaves entry i chosen.
        // The callers decide whether that is an error.
        return JP2_ICC_Check(&header, pHandle->icc_profile, pHandle->icc_length, &pHandle->icc_restricted,
                             &pHandle->icc_channels);
    }
    pHandle->icc_profile = nullptr;
    pHandle->icc_length = 0;
    return 0;
}

} // namespace

// Adds a colour box and makes it the chosen one if its precedence is higher than the current one.
// The function takes over the profile on every path: the list keeps it, or it is freed here when
// its length is 0 or the list cannot grow. The caller must not free it afterwards.
int64_t JP2_File_CSpec_Add(JP2_Decomp_Handle* pHandle, uint64_t code, int64_t precedence, uint64_t approximation,
                           unsigned char* profile, uint64_t profile_length)
{
    JP2_CSpec_List* pList = &pHandle->cspec;
    JP2_Memory* pMemory = pHandle->memory;
    if (pList->count == pList->capacity) {
        // New arrays first, so that a failed allocation leaves the list as it was.
        uint64_t const old = pList->count;
        uint64_t const capacity = pList->capacity + 32;
        auto* code_ = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pMemory, capacity, sizeof(uint64_t)));
        auto* precedence_ = static_cast<int64_t*>(JP2_Memory_Alloc_Cleared(pMemory, capacity, sizeof(int64_t)));
        auto* approximation_ = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pMemory, capacity, sizeof(uint64_t)));
        auto* length_ = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pMemory, capacity, sizeof(uint64_t)));
        auto* profile_ = static_cast<unsigned char**>(JP2_Memory_Alloc_Cleared(pMemory, capacity, sizeof(unsigned char*)));
        // Three numbers per entry: the listed colour space, the precedence and the approximation,
        // laid side by side so that entry i starts at 3 * i.
        auto* output_ = static_cast<int64_t*>(JP2_Memory_Alloc_Cleared(pMemory, 3 * capacity, sizeof(int64_t)));
        // The arrays share one capacity, so they grow all together or not at all.
        bool const ok = code_ && precedence_ && approximation_ && length_ && profile_ && output_;
        // Settles one array in either outcome: on success the old entries are copied over and the
        // old block is released, on failure the fresh block is released and the old one stays. The
        // null test covers both the first growth, with no old block, and the allocation that
        // failed.
        auto swap = [&](auto*& array, auto*& fresh, uint64_t per_entry) {
            if (ok && old)
                std::memcpy(fresh, array, old * per_entry * sizeof(*array));
            auto*& gone = ok ? array : fresh;
            if (gone)
                JP2_Memory_Free(pMemory, &gone);
            if (ok)
                array = fresh;
        };
        swap(pList->code, code_, 1);
        swap(pList->precedence, precedence_, 1);
        swap(pList->approximation, approximation_, 1);
        swap(pList->profile_length, length_, 1);
        swap(pList->profile, profile_, 1);
        swap(pList->output, output_, 3);
        if (!ok) {
            if (profile)
                JP2_Memory_Free(pMemory, &profile);
            // The capacity is unchanged and the old arrays are in place, so the list remains
            // usable after this error.
            return JP2_Error_Failure_Malloc;
        }
        pList->capacity = capacity;
    }
    // Past this point nothing allocates, so the count can go up before the fields are filled.
    uint64_t const i = pList->count++;
    pList->code[i] = code;
    pList->precedence[i] = precedence;
    pList->approximation[i] = approximation;
    pList->profile_length[i] = profile_length;
    pList->profile[i] = profile_length ? profile : nullptr;
    // A profile without length is dropped, and the entry stores null, so JP2_File_CSpec_Free finds
    // nothing to release for it.
    if (!profile_length && profile)
        JP2_Memory_Free(pMemory, &profile);
    pList->output[3 * i] = static_cast<int64_t>(JP2_File_Listed_Colour_Space(code));
    pList->output[3 * i + 1] = precedence;
    pList->output[3 * i + 2] = static_cast<int64_t>(approximation);
    // Among equal precedences the first colour box stays chosen. A profile the check
    // refuses stays chosen too: the component map decides what the colours become.
    if (precedence > pList->chosen_precedence) {
        // With precedences 0, 5, 5 the choice moves from entry 0 to entry 1 and stays there, since
        // the comparison is strict.
        int64_t const result = _JP2_File_CSpec_Choose(pHandle, i);
        // Only the refusal of a profile is turned into success; JP2_File_Build_Component_Map runs
        // the same check again and picks the replacement.
        return code == JP2_Colorspace_ICC && result == JP2_Error_Invalid_ICC_Profile ? 0 : result;
    }
    return 0;
}

// Chooses a colour box by index, whatever its precedence. Unlike JP2_File_CSpec_Add it passes the
// refusal of a profile on to the caller. A colour space left to the channels is settled at once,
// which needs the image or the palette to be known.
int64_t JP2_File_CSpec_Set(JP2_Decomp_Handle* pHandle, uint64_t index)
{
    if (index >= pHandle->cspec.count)
        return JP2_Error_Invalid_Color_Spec_Index;
    int64_t const result = _JP2_File_CSpec_Choose(pHandle, index);
    if (result == 0 && pHandle->colour_space == JP2_Colorspace_From_Channels)
        JP2_File_Colour_From_Channels(pHandle);
    return result;
}

int64_t JP2_File_CSpec_Free(JP2_CSpec_List* pList, JP2_Memory* pMemory)
{
    // The profiles go first, because the array released further down holds the pointers to them.
    // The test for a null array covers a list that never grew.
    for (uint64_t i = 0; pList->profile && i < pList->count; ++i)
        if (pList->profile[i])
            JP2_Memory_Free(pMemory, &pList->profile[i]);
    auto release = [&](auto*& array) {
        if (array)
            JP2_Memory_Free(pMemory, &array);
    };
    release(pList->code);
    release(pList->precedence);
    release(pList->approximation);
    release(pList->profile_length);
    release(pList->profile);
    release(pList->output);
    // Back to the starting state, with nothing chosen and the low start precedence, so the list
    // can be filled again.
    return JP2_File_CSpec_Init(pList);
}

int64_t JP2_File_Palette_Free(JP2_Palette** ppPalette, JP2_Memory* pMemory)
{
    // No palette is an ordinary case and counts as success.
    if (!*ppPalette)
        return 0;
    // The record, its column tables and the values are one block.
    return JP2_Memory_Free(pMemory, ppPalette);
}

// Tells the kind of input: *pFormat is 0 for a bare codestream, 1 for JP2 and 2 for JPX. *pEnd is
// where reading continues: the given position for a codestream, otherwise the first byte behind
// the ftyp box.
int64_t JP2_File_Check_Format(JP2_Decomp_Handle* pHandle, uint64_t* pEnd, uint64_t position, uint64_t* pFormat)
{
    static unsigned char const signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    JP2_Cache* pCache = pHandle->cache;
    *pEnd = position;
    *pFormat = 0;
    unsigned char bytes[12];
    uint64_t got = 0;
    int64_t result = JP2_Cache_Read(pCache, position, 12, &got, bytes);
    if (result != 0)
        return result;
    // FF 4F is the SOC marker that opens a codestream. The test comes before the signature and
    // asks for two bytes only, so the 12-byte minimum does not apply to a bare codestream.
    if (got >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F)
        return 0;
    if (got != 12 || std::memcmp(bytes, signature, 12) != 0)
        return JP2_Error_Invalid_Header;
    uint64_t lbox = 0, type = 0, brand = 0;
    // The ftyp box has to follow the signature directly. 20 bytes is its smallest size: an 8-byte
    // header, brand, minor version and one compatibility entry of 4 bytes each.
    if (JP2_Cache_Read_ULong(pCache, position + 12, &lbox) != 0 || JP2_Cache_Read_ULong(pCache, position + 16, &type) != 0 ||
        lbox < 20 || type != kBoxFtyp || JP2_Cache_Read_ULong(pCache, position + 20, &brand) != 0)
        return JP2_Error_Invalid_Header;
    uint64_t form = 0;
    if (brand == kBrandJp2) {
        form = 1;
    } else if (brand == kBrandJpx) {
        form = 2;
    } else {
        // For another brand the compatibility list decides. It starts behind the minor version, at
        // 12 + 16 = 28, and ends with the box: with a length of 20 the loop sees just one entry,
        // at 28 to 32.
        for (uint64_t p = position + 28; p + 4 <= position + 12 + lbox; p += 4) {
            uint64_t entry = 0;
            if (JP2_Cache_Read_ULong(pCache, p, &entry) != 0)
                return JP2_Error_Invalid_Header;
            // JPX outranks JP2 in either order. After "jpx " the form is 2, and the test for less
            // than 1 keeps a later "jp2 " from lowering it.
            if (entry == kBrandJp2 && form < 1)
                form = 1;
            else if (entry == kBrandJpx)
                form = 2;
        }
        if (form == 0)
            return JP2_Error_Incompatible_Format;
    }
    *pFormat = form;
    *pEnd = position + 12 + lbox;
    return 0;
}

namespace {

uint64_t _JP2_Box_End(uint64_t position, uint64_t lbox)
{
    // An open-ended box gets the largest position as its end, so walks of its contents stop on a
    // failed read or a closing child, not on the comparison.
    return lbox == 0 ? UINT64_MAX : position + lbox;
}

// Records one metadata box; *pList and *pIndex tell the entry it made (JP2_Meta_No_Parent
// when none). An association records its children, the first one as the parent of the rest.
int64_t _JP2_File_Process_Metadata_Box(JP2_Decomp_Handle* pHandle, uint64_t type, uint64_t position, uint64_t header,
                                       uint64_t lbox, uint64_t parent_list, uint64_t parent_index, uint64_t* pList,
                                       uint64_t* pIndex, uint64_t depth)
{
    *pList = JP2_Meta_No_Parent;
    *pIndex = 0;
    // The entry stores where the box lies, not its contents; only the 16 bytes of a uuid box are
    // copied out.
    JP2_Meta_Data_Entry entry{type, position, header, lbox, parent_list, parent_index, nullptr};
    uint64_t list = JP2_Meta_No_Parent;
    if (type == kBoxXml)
        list = JP2_Meta_XML;
    else if (type == kBoxJp2i)
        list = JP2_Meta_IP;
    else if (type == kBoxLbl)
        list = JP2_Meta_Label;
    else if (type == kBoxUinf)
        list = JP2_Meta_UUID_Info;
    else if (type == kBoxUuid) {
        unsigned char id[16];
        uint64_t got = 0;
        // A box too short for its identifier is passed over with success: metadata that cannot be
        // used does not stop the decoding.
        if (JP2_Cache_Read(pHandle->cache, position + header, 16, &got, id) != 0 || got != 16)
            return 0;
        // The list takes this block over once the entry has been added; until then every failing
        // path has to free it.
        entry.uuid = static_cast<unsigned char*>(JP2_Memory_Alloc(pHandle->memory, 16));
        if (!entry.uuid)
            return JP2_Error_Failure_Malloc;
        std::memcpy(entry.uuid, id, 16);
        list = JP2_Meta_UUID;
    } else if (type == kBoxAsoc) {
        if (depth >= kMaxAssociationDepth)
            return 0;
        uint64_t const end = _JP2_Box_End(position, lbox);
        uint64_t child = position + header;
        uint64_t first_list = JP2_Meta_No_Parent;
        uint64_t first_index = 0;
        bool first = true;
        // Children are handled by the same function one level deeper, so associations inside
        // associations need no code of their own.
        while (child < end) {
            uint64_t clen = 0, chead = 0, ctype = 0;
            // A child that cannot be read ends this association quietly; the entries already made
            // stay.
            if (_JP2_File_Get_Box_Info(pHandle->cache, child, &clen, &chead, &ctype) != 0)
                break;
            uint64_t made_list = 0, made_index = 0;
            // The first child goes in without a parent, the others with the list and index it
            // received. If the first child made no entry, because it is itself an association or
            // of a type not recorded, first_list stays JP2_Meta_No_Parent and its siblings have no
            // parent either.
            int64_t const result = _JP2_File_Process_Metadata_Box(pHandle, ctype, child, chead, clen, first ? JP2_Meta_No_Parent : first_list,
                                                                  first ? 0 : first_index, &made_list, &made_index, depth + 1);
            if (result != 0)
                return result;
            if (first) {
                first_list = made_list;
                first_index = made_index;
                first = false;
            }
            // A child of length 0 takes up the rest, so nothing can follow it; adding 0 would also
            // repeat it forever.
            if (clen == 0)
                break;
            child += clen;
        }
        // The association itself makes no entry, so its caller sees JP2_Meta_No_Parent.
        return 0;
    } else {
        // Boxes of other types are skipped without an error, which lets the walks pass over
        // anything they do not know.
        return 0;
    }
    JP2_Meta_Data_List* pTarget = &pHandle->meta[list];
    int64_t const result = JP2_File_Meta_Data_Add(pHandle->memory, pTarget, &entry);
    if (result != 0) {
        // The list did not take the entry, so the identifier copied above is still owned here.
        if (entry.uuid)
            JP2_Memory_Free(pHandle->memory, &entry.uuid);
        return result;
    }
    *pList = list;
    *pIndex = pTarget->count - 1;
    // Indexes stay valid as parents, because entries are only ever appended and growing a list
    // keeps their order.
    return 0;
}

// A colour ('colr') box at the position; its contents run to end.
int64_t _JP2_File_Read_Colour_Box(JP2_Decomp_Handle* pHandle, uint64_t position, uint64_t header, uint64_t end)
{
    // The contents open with three single bytes for method, precedence and approximation; what
    // follows depends on the method.
    JP2_Cache* pCache = pHandle->cache;
    uint64_t const content = position + header;
    uint64_t meth = 0, prec = 0, approx = 0;
    int64_t result = _JP2_Read_Big_Endian(pCache, content, 1, &meth);
    if (result == 0)
        result = _JP2_Read_Big_Endian(pCache, content + 1, 1, &prec);
    if (result == 0)
        result = _JP2_Read_Big_Endian(pCache, content + 2, 1, &approx);
    if (result != 0)
        return result;
    // The precedence is a signed byte: 0xFF means -1 and ranks below 0.
    int64_t const precedence = static_cast<int8_t>(prec);
    if (meth == 1) {
        uint64_t enumcs = 0;
        if ((result = JP2_Cache_Read_ULong(pCache, content + 3, &enumcs)) != 0)
            return result;
        uint64_t code = 0;
        switch (enumcs) {
        case 12: code = JP2_Colorspace_CMYK; break;
        case 14: code = JP2_Colorspace_CIELab; break;
        case 16: code = JP2_Colorspace_sRGB; break;
        case 17: code = JP2_Colorspace_Gray; break;
        case 18: code = JP2_Colorspace_sYCC; break;
        default:
            // A space the codec does not name, below every real precedence: its colours
            // follow from the channels, so that the space and the samples agree.
            return JP2_File_CSpec_Add(pHandle, JP2_Colorspace_From_Channels, -128, 4, nullptr, 0);
        }
        if (code == JP2_Colorspace_CIELab) {
            // 43 bytes is the box with its parameters written out: an 8-byte header, the 3 bytes
            // read above, 4 for the colour space number and seven parameters of 4 bytes. Any other
            // size takes the defaults.
            if (end - position == 43) {
                uint64_t v[7];
                for (uint64_t i = 0; i < 7; ++i)
                    if ((result = JP2_Cache_Read_ULong(pCache, content + 7 + 4 * i, &v[i])) != 0)
                        return result;
                pHandle->lab = JP2_Lab_Parameters{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
                pHandle->lab_default = 0;
            } else {
                // The offsets of a and b follow the depths of the codestream, known later.
                pHandle->lab = JP2_Lab_Parameters{100, 0, 170, 0, 200, 0, 0x00443530};
                // Tells JP2_File_Build_Component_Map to compute offset_a and offset_b, which are 0
                // until then.
                pHandle->lab_default = 1;
            }
        }
        // An enumerated colour space has no profile, hence the null pointer and length 0.
        return JP2_File_CSpec_Add(pHandle, code, precedence, approx, nullptr, 0);
    }
    if (meth == 2 || meth == 3) {
        // Keeps the subtraction below from wrapping: the three bytes were read from the input, but
        // the box may end before them.
        if (end < content + 3)
            return JP2_Error_Invalid_Colorspace;
        uint64_t const length = end - content - 3;
        if (!_JP2_File_Bytes_Present(pCache, content + 3, end))
            return JP2_Error_More_Bytes_Required;
        unsigned char* block = nullptr;
        if (length) {
            // The block is twice as long as the profile. Only the first half is filled here, and
            // the length passed on is that of the profile alone.
            block = static_cast<unsigned char*>(JP2_Memory_Alloc(pHandle->memory, static_cast<int64_t>(2 * length)));
            if (!block)
                return JP2_Error_Failure_Malloc;
            uint64_t got = 0;
            result = JP2_Cache_Read(pCache, content + 3, length, &got, block);
            if (result == 0 && got != length)
                result = JP2_Error_More_Bytes_Required;
            if (result != 0) {
                // The block has not reached JP2_File_CSpec_Add yet, so it has to be released here.
                JP2_Memory_Free(pHandle->memory, &block);
                return result;
            }
        }
        // From this call on the block belongs to the list or has been freed, even when the call
        // fails; freeing it here would release it twice.
        return JP2_File_CSpec_Add(pHandle, JP2_Colorspace_ICC, precedence, approx, block, length);
    }
    // Any other method is recorded as grey, with the precedence and approximation the box gives,
    // so it takes part in the choice like the rest.
    return JP2_File_CSpec_Add(pHandle, JP2_Colorspace_Gray, precedence, approx, nullptr, 0);
}

int64_t _JP2_File_Read_Palette_Box(JP2_Decomp_Handle* pHandle, uint64_t content, uint64_t end)
{
    // The contents are the entry count in two bytes, the column count in one, a depth byte per
    // column, then the values entry by entry.
    JP2_Cache* pCache = pHandle->cache;
    uint64_t ne = 0, npc = 0;
    int64_t result = _JP2_Read_Big_Endian(pCache, content, 2, &ne);
    if (result == 0)
        result = _JP2_Read_Big_Endian(pCache, content + 2, 1, &npc);
    if (result != 0)
        return result;
    // The column count is a single byte, so 255 is the most this buffer has to hold.
    unsigned char bytes[255];
    uint64_t got = 0;
    if ((result = JP2_Cache_Read(pCache, content + 3, npc, &got, bytes)) != 0)
        return result;
    if (got != npc)
        return JP2_Error_More_Bytes_Required;
    uint64_t row = 0;
    for (uint64_t i = 0; i < npc; ++i) {
        uint64_t const depth = (bytes[i] & 0x7F) + 1u;
        // With at most 32 bits a value takes at most 4 bytes, which the row buffer of 255 * 4
        // bytes further down relies on.
        if (depth > 32)
            return JP2_Error_Not_Yet_Supported;
        // A row is one entry across all columns. Depths of 8, 12 and 24 take 1, 2 and 3 bytes, so
        // three such columns make a row of 6.
        row += depth > 24 ? 4 : (depth + 7) / 8;
    }
    // The values must lie inside the box and the input before they are allocated.
    uint64_t const values = content + 3 + npc;
    // Checked against the box as well as the input. 256 entries of three 8-bit columns need 768
    // bytes; nothing is allocated if they are not there.
    if (values + ne * row > end || !_JP2_File_Bytes_Present(pCache, values, values + ne * row))
        return JP2_Error_More_Bytes_Required;
    uint64_t size = sizeof(JP2_Palette);
    JP2_Memory_Align_Integer(&size);
    // Two byte tables, depth and sign, and one pointer per column: three columns with 8-byte
    // pointers need 6 + 24 = 30 bytes before alignment.
    uint64_t const tables = 2 * npc + npc * sizeof(int64_t*);
    uint64_t tables_size = tables;
    JP2_Memory_Align_Integer(&tables_size);
    uint64_t const total = size + tables_size + ne * npc * sizeof(int64_t) + 8;
    auto* block = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pHandle->memory, 1, total));
    if (!block)
        return JP2_Error_Failure_Malloc;
    auto* pPalette = reinterpret_cast<JP2_Palette*>(block);
    pPalette->entries = ne;
    pPalette->columns = npc;
    pPalette->depth = block + size;
    pPalette->is_signed = pPalette->depth + npc;
    void* p = pPalette->is_signed + npc;
    // The byte tables end at an arbitrary multiple of two, so the pointer table has to be moved up
    // to an aligned address.
    JP2_Memory_Align_Pointer(&p);
    pPalette->values = static_cast<int64_t**>(p);
    auto* data = reinterpret_cast<int64_t*>(block + size + tables_size);
    for (uint64_t i = 0; i < npc; ++i) {
        pPalette->depth[i] = static_cast<unsigned char>((bytes[i] & 0x7F) + 1);
        pPalette->is_signed[i] = (bytes[i] & 0x80) ? 1 : 0;
        // The values lie column by column in memory, although the file holds them row by row.
        // Reordering the columns later then means moving pointers, not values.
        pPalette->values[i] = data + i * ne;
    }
    unsigned char line[255 * 4];
    for (uint64_t e = 0; e < ne; ++e) {
        if ((result = JP2_Cache_Read(pCache, values + e * row, row, &got, line)) != 0 || got != row) {
            // The record is the start of this block and the handle does not refer to it yet, so
            // one release undoes everything.
            JP2_Memory_Free(pHandle->memory, &block);
            return result != 0 ? result : JP2_Error_More_Bytes_Required;
        }
        unsigned char const* q = line;
        for (uint64_t i = 0; i < npc; ++i) {
            uint64_t const depth = pPalette->depth[i];
            // Must give the same width as the loop that computed row, or q would drift out of step
            // with the columns.
            uint64_t const n = depth > 24 ? 4 : (depth + 7) / 8;
            uint64_t v = 0;
            for (uint64_t k = 0; k < n; ++k)
                v = (v << 8) | *q++;
            // The value is stored without sign extension: 0xFF in a signed 8-bit column is held as
            // 255, and is_signed carries the information.
            pPalette->values[i][e] = static_cast<int64_t>(v);
        }
    }
    // Set last, so the handle never points to a half-filled palette.
    pHandle->palette = pPalette;
    return 0;
}

int64_t _JP2_File_Read_Mapping_Box(JP2_Decomp_Handle* pHandle, uint64_t position, uint64_t header, uint64_t end)
{
    JP2_Cache* pCache = pHandle->cache;
    uint64_t const content = position + header;
    // Four bytes per entry: two for CMP, one each for MTYP and PCOL. Left-over bytes at the end
    // are ignored by the division.
    uint64_t const count = (end - content) / 4;
    if (!_JP2_File_Bytes_Present(pCache, content, content + 4 * count))
        return JP2_Error_Failure_Read;
    // An empty box still gets room for one entry, so that the size asked for is not 0; a mapping
    // pointer on the handle is what marks the box as seen.
    auto* entries = static_cast<JP2_Component_Mapping_Entry*>(
        JP2_Memory_Alloc_Cleared(pHandle->memory, count ? count : 1, sizeof(JP2_Component_Mapping_Entry)));
    if (!entries)
        return JP2_Error_Failure_Malloc;
    // UINT64_MAX means that no channel maps this component directly.
    for (uint64_t i = 0; i < count; ++i)
        entries[i].reverse = UINT64_MAX;
    uint64_t n = 0;
    for (; n < count; ++n) {
        unsigned char b[4];
        uint64_t got = 0;
        int64_t const result = JP2_Cache_Read(pCache, content + 4 * n, 4, &got, b);
        if (result != 0 || got != 4) {
            JP2_Memory_Free(pHandle->memory, &entries);
            return result != 0 ? result : JP2_Error_Failure_Read;
        }
        uint64_t const cmp = (uint64_t(b[0]) << 8) | b[1];
        // A component number not below the entry count ends the table at that point, and the
        // entries before it are kept. The test also keeps the index into entries for reverse
        // inside the block.
        if (cmp >= count)
            break;
        entries[n].CMP = cmp;
        entries[n].MTYP = b[2];
        entries[n].PCOL = b[3];
        // Only direct mappings get a way back from component to channel. If two entries name the
        // same component, the later one stays.
        if (b[2] == 0)
            entries[cmp].reverse = n;
    }
    pHandle->mapping = entries;
    // This is the number of entries accepted, which may be lower than the number the box has room
    // for.
    pHandle->mapping_count = n;
    return 0;
}

int64_t _JP2_File_Read_Definition_Box(JP2_Decomp_Handle* pHandle, uint64_t content, uint64_t end)
{
    JP2_Cache* pCache = pHandle->cache;
    uint64_t n = 0;
    int64_t result = _JP2_Read_Big_Endian(pCache, content, 2, &n);
    if (result != 0)
        return result;
    // Six bytes per definition: Cn, Typ and Asoc with two each. Both the box and the input have to
    // contain all of them before the count is trusted for an allocation.
    if (content + 2 + 6 * n > end || !_JP2_File_Bytes_Present(pCache, content + 2, content + 2 + 6 * n))
        return JP2_Error_More_Bytes_Required;
    auto* entries = static_cast<JP2_Channel_Definition_Entry*>(
        JP2_Memory_Alloc_Cleared(pHandle->memory, n ? n : 1, sizeof(JP2_Channel_Definition_Entry)));
    if (!entries)
        return JP2_Error_Failure_Malloc;
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char b[6];
        uint64_t got = 0;
        if ((result = JP2_Cache_Read(pCache, content + 2 + 6 * i, 6, &got, b)) != 0 || got != 6) {
            JP2_Memory_Free(pHandle->memory, &entries);
            return result != 0 ? result : JP2_Error_More_Bytes_Required;
        }
        entries[i].Cn = (uint64_t(b[0]) << 8) | b[1];
        entries[i].Typ = (uint64_t(b[2]) << 8) | b[3];
        entries[i].Asoc = (uint64_t(b[4]) << 8) | b[5];
    }
    // The pointer is set even for a count of 0. JP2_File_Build_Component_Map tests the pointer, so
    // an empty box still means that definitions were given.
    pHandle->definitions = entries;
    pHandle->definition_count = n;
    return 0;
}

int64_t _JP2_File_Read_Resolution_Box(JP2_Decomp_Handle* pHandle, uint64_t content, uint64_t end)
{
    JP2_Cache* pCache = pHandle->cache;
    // Every sub-box has the same size: an 8-byte header, four two-byte numbers and two one-byte
    // exponents make 18, so the loop can step by a constant.
    for (uint64_t p = content; p < end; p += 18) {
        if (end - p < 18)
            return JP2_Error_Invalid_Resolution_Box;
        unsigned char b[18];
        uint64_t got = 0;
        int64_t const result = JP2_Cache_Read(pCache, p, 18, &got, b);
        if (result != 0 || got != 18)
            return JP2_Error_More_Bytes_Required;
        uint64_t const lbox = (uint64_t(b[0]) << 24) | (uint64_t(b[1]) << 16) | (uint64_t(b[2]) << 8) | b[3];
        uint64_t const type = (uint64_t(b[4]) << 24) | (uint64_t(b[5]) << 16) | (uint64_t(b[6]) << 8) | b[7];
        // Anything but a capture or display resolution of that exact size is an error here, unlike
        // unknown boxes elsewhere, which are skipped.
        if (lbox != 18 || (type != kBoxResc && type != kBoxResd))
            return JP2_Error_Invalid_Resolution_Box;
        // Slot 0 is for resc, slot 1 for resd; a repeated box overwrites the earlier one.
        JP2_Resolution_Info& r = pHandle->resolution[type == kBoxResc ? 0 : 1];
        r.VR_N = static_cast<uint16_t>((b[8] << 8) | b[9]);
        r.VR_D = static_cast<uint16_t>((b[10] << 8) | b[11]);
        r.HR_N = static_cast<uint16_t>((b[12] << 8) | b[13]);
        r.HR_D = static_cast<uint16_t>((b[14] << 8) | b[15]);
        // The exponents are signed: 0xFE means 10 to the power -2.
        r.VR_E = static_cast<int8_t>(b[16]);
        r.HR_E = static_cast<int8_t>(b[17]);
    }
    return 0;
}

int64_t _JP2_File_Read_Header_Box(JP2_Decomp_Handle* pHandle, uint64_t position, uint64_t header, uint64_t lbox)
{
    // The end is the largest position when the header box has length 0; the loop then stops at a
    // sub-box of length 0 or with the error of a failed read.
    uint64_t const end = _JP2_Box_End(position, lbox);
    uint64_t p = position + header;
    while (p < end) {
        uint64_t sub = 0, shead = 0, type = 0;
        int64_t result = _JP2_File_Get_Box_Info(pHandle->cache, p, &sub, &shead, &type);
        if (result != 0)
            return result;
        // A sub-box of length 0 has no known end, so the walk stops before it and its contents are
        // not read.
        if (sub == 0)
            break;
        // A sub-box cannot reach beyond its header box.
        uint64_t const send = p + sub;
        if (send > end)
            return JP2_Error_More_Bytes_Required;
        uint64_t const content = p + shead;
        // Each colour box is added to the list, while palette, mapping and definitions count only
        // the first time; the null tests also prevent an earlier block from being overwritten and
        // lost. Types not named here, ihdr and bpcc among them, are stepped over.
        if (type == kBoxColr)
            result = _JP2_File_Read_Colour_Box(pHandle, p, shead, send);
        else if (type == kBoxPclr && !pHandle->palette)
            result = _JP2_File_Read_Palette_Box(pHandle, content, send);
        else if (type == kBoxCmap && !pHandle->mapping)
            result = _JP2_File_Read_Mapping_Box(pHandle, p, shead, send);
        else if (type == kBoxCdef && !pHandle->definitions)
            result = _JP2_File_Read_Definition_Box(pHandle, content, send);
        else if (type == kBoxRes)
            result = _JP2_File_Read_Resolution_Box(pHandle, content, send);
        if (result != 0)
            return result;
        p = send;
    }
    return 0;
}

void _JP2_File_Keep_Box(JP2_Decomp_Handle* pHandle, uint64_t position, uint64_t header, uint64_t lbox)
{
    // Remembers the box most recently visited; JP2_File_Read_Additional_Boxes starts from these
    // three values.
    pHandle->last_box_position = position;
    pHandle->last_box_header = header;
    pHandle->last_box_length = lbox;
}

} // namespace

// Handles the boxes one by one until jp2c. *pLength is the distance from the start position to the
// first codestream byte: starting at 32, with a jp2c box at 77 and an 8-byte header, it is 77 + 8
// - 32 = 53.
int64_t JP2_File_Read_To_Codestream_Box(JP2_Decomp_Handle* pHandle, uint64_t* pLength, uint64_t position)
{
    uint64_t p = position;
    for (;;) {
        uint64_t lbox = 0, header = 0, type = 0;
        int64_t result = _JP2_File_Get_Box_Info(pHandle->cache, p, &lbox, &header, &type);
        if (result != 0)
            return result;
        // Must come before the jp2c test, so that the codestream box itself is the one remembered
        // and later reading resumes behind it.
        _JP2_File_Keep_Box(pHandle, p, header, lbox);
        if (type == kBoxJp2c) {
            *pLength = p + header - position;
            return 0;
        }
        if (type == kBoxJp2h) {
            result = _JP2_File_Read_Header_Box(pHandle, p, header, lbox);
        } else if (type == kBoxRreq) {
            // A second rreq box replaces the first, so the old record is released before a new one
            // is made.
            JP2_Reader_Req_Delete(&pHandle->reader_requirements, pHandle->memory);
            if ((result = JP2_Reader_Req_New_Create(&pHandle->reader_requirements, pHandle->memory)) == 0) {
                uint64_t read = 0;
                // What a damaged box leaves is kept; it does not stop the decoding.
                JP2_Reader_Req_Read_Box(pHandle->reader_requirements, pHandle->memory, p, pHandle->cache, &read);
            }
        } else {
            uint64_t list = 0, index = 0;
            result = _JP2_File_Process_Metadata_Box(pHandle, type, p, header, lbox, JP2_Meta_No_Parent, 0, &list, &index, 0);
        }
        if (result != 0)
            return result;
        // A box that runs to the end leaves no room for a codestream behind it, so length 0 is an
        // error for any type but jp2c. The second test catches a position that would not move
        // forward.
        if (lbox == 0 || p + lbox <= p)
            return JP2_Error_Fatal;
        p += lbox;
    }
}

// Collects the metadata behind the codestream box. It relies on JP2_File_Read_To_Codestream_Box
// having left that box as the last one visited.
int64_t JP2_File_Read_Additional_Boxes(JP2_Decomp_Handle* pHandle)
{
    // A bare codestream has no boxes, and a finished pass must not run twice, or its entries would
    // be listed twice.
    if (pHandle->additional_boxes_read || pHandle->image->file_format == 0)
        return 0;
    // A last box of length 0 reached the end of the data, so nothing can follow it.
    while (pHandle->last_box_length != 0) {
        uint64_t const p = pHandle->last_box_position + pHandle->last_box_length;
        uint64_t lbox = 0, header = 0, type = 0;
        // Running out of readable boxes is the usual end of a file and no error. The flag stays
        // unset, so a later call tries again from the same place; boxes already recorded lie
        // before it and are not added twice.
        if (_JP2_File_Get_Box_Info(pHandle->cache, p, &lbox, &header, &type) != 0)
            return 0;
        uint64_t list = 0, index = 0;
        int64_t const result =
            _JP2_File_Process_Metadata_Box(pHandle, type, p, header, lbox, JP2_Meta_No_Parent, 0, &list, &index, 0);
        if (result != 0)
            return result;
        // Moved on only after the box was recorded, so after an error the next call begins with
        // the same box.
        _JP2_File_Keep_Box(pHandle, p, header, lbox);
    }
    pHandle->additional_boxes_read = 1;
    return 0;
}

// The number of colour channels, opacity not included. For a profile it is what the last header
// check found. 0 is the answer for codes not listed, JP2_Colorspace_From_Channels among them, so
// that one has to be resolved first.
uint64_t JP2_File_Colour_Channels(JP2_Decomp_Handle const* pHandle, uint64_t code)
{
    switch (code) {
    case JP2_Colorspace_Gray: return 1;
    case JP2_Colorspace_sRGB:
    case JP2_Colorspace_sYCC:
    case JP2_Colorspace_CIELab: return 3;
    case JP2_Colorspace_CMYK: return 4;
    case JP2_Colorspace_ICC: return pHandle->icc_channels;
    default: return 0;
    }
}

// The colour space the number of colour channels stands for, the opacity channels of the
// definitions not counted.
void JP2_File_Colour_From_Channels(JP2_Decomp_Handle* pHandle)
{
    // With a palette its columns are the channels; otherwise the components of the codestream are.
    uint64_t colours = pHandle->palette ? pHandle->palette->columns : pHandle->image->Csiz;
    // Each opacity definition, type 1 or 2, takes one channel away, but at least one colour always
    // remains.
    for (uint64_t i = 0; i < pHandle->definition_count; ++i)
        if ((pHandle->definitions[i].Typ == 1 || pHandle->definitions[i].Typ == 2) && colours > 1)
            --colours;
    // Four components with one opacity channel leave 3 and give sRGB; four without give CMYK. One
    // or two become grey, and five or more are treated as sRGB.
    pHandle->colour_space = colours == 4 ? JP2_Colorspace_CMYK : colours >= 3 ? JP2_Colorspace_sRGB : JP2_Colorspace_Gray;
    // The colour space is no longer that of a profile, so the borrowed pointer and the findings
    // about it are cleared; the list still owns the block.
    pHandle->icc_profile = nullptr;
    pHandle->icc_length = 0;
    pHandle->icc_restricted = 0;
    pHandle->icc_channels = 0;
}

namespace {

// The first channel definition of the association with the type (colour 0) or with an
// opacity type (1 or 2); null when there is none. A colour without an entry of its own
// takes the first colour entry associated with the whole image that no colour took yet
// (grey written as colour for association 0): that channel is a colour all the same.
JP2_Channel_Definition_Entry const* _JP2_File_Find_Definition(JP2_Decomp_Handle const* pHandle, uint64_t association,
                                                              bool opacity)
{
    for (uint64_t i = 0; i < pHandle->definition_count; ++i) {
        JP2_Channel_Definition_Entry const& d = pHandle->definitions[i];
        if (d.Asoc == association && (opacity ? (d.Typ == 1 || d.Typ == 2) : d.Typ == 0))
            return &d;
    }
    // The substitute below is meant for numbered colours only; opacity and the whole image have to
    // be matched exactly.
    if (opacity || association == 0)
        return nullptr;
    // The colours before this one that had no entry of their own used up as many entries.
    uint64_t skip = 0;
    // Suppose colour 1 has its own entry and colours 2 and 3 have none. For 3 the loop counts one
    // earlier colour without an entry, so the second whole-image colour entry is returned, and
    // colour 2 gets the first.
    for (uint64_t c = 1; c < association; ++c) {
        bool own = false;
        for (uint64_t i = 0; i < pHandle->definition_count && !own; ++i)
            own = pHandle->definitions[i].Asoc == c && pHandle->definitions[i].Typ == 0;
        skip += own ? 0 : 1;
    }
    for (uint64_t i = 0; i < pHandle->definition_count; ++i) {
        JP2_Channel_Definition_Entry const& d = pHandle->definitions[i];
        // The decrement comes last in the condition, so only matching entries are counted off. The
        // function returns as soon as skip is 0, before the wrapped value could be used.
        if (d.Asoc == 0 && d.Typ == 0 && skip-- == 0)
            return &d;
    }
    return nullptr;
}

// Merges the opacity definitions of one channel when the box defines more channels than
// there are: the first stays, for the whole image.
void _JP2_File_Merge_Opacity_Definitions(JP2_Decomp_Handle* pHandle, uint64_t channels)
{
    // A list no longer than the number of channels is left exactly as it was read.
    if (pHandle->definition_count <= channels)
        return;
    JP2_Channel_Definition_Entry* d = pHandle->definitions;
    // Take four channels, three colours and one opacity channel defined once for each colour: six
    // entries become four, and the opacity entry left applies to the whole image with association
    // 0.
    for (uint64_t k = 0; k < channels; ++k) {
        bool kept = false;
        uint64_t w = 0;
        for (uint64_t i = 0; i < pHandle->definition_count; ++i) {
            if (d[i].Cn == k && d[i].Typ != 0) {
                if (kept)
                    continue;
                kept = true;
                // 0xFFFF says the channel is associated with no colour, and that meaning is kept.
                if (d[i].Asoc != 0xFFFF)
                    d[i].Asoc = 0;
            }
            // Compacts in place: w never runs ahead of i, so no entry is overwritten before it has
            // been looked at.
            d[w++] = d[i];
        }
        pHandle->definition_count = w;
    }
}

// The colours of an image whose chosen profile cannot be used: the enumerated colour box
// of highest precedence (the first among equals), else the colour space the number of
// colour channels stands for, the opacity channels of the definitions not counted.
int64_t _JP2_File_Colour_Without_Profile(JP2_Decomp_Handle* pHandle)
{
    JP2_CSpec_List const* pList = &pHandle->cspec;
    // An index into the list; -1 means that it holds nothing but profiles, or nothing at all.
    int64_t best = -1;
    for (uint64_t i = 0; i < pList->count; ++i)
        if (pList->code[i] != JP2_Colorspace_ICC && (best < 0 || pList->precedence[i] > pList->precedence[best]))
            best = static_cast<int64_t>(i);
    if (best >= 0) {
        int64_t const result = _JP2_File_CSpec_Choose(pHandle, static_cast<uint64_t>(best));
        // The best box may be one whose colour space the codec does not name; its colours then
        // come from the channel count as well.
        if (result == 0 && pHandle->colour_space == JP2_Colorspace_From_Channels)
            JP2_File_Colour_From_Channels(pHandle);
        return result;
    }
    JP2_File_Colour_From_Channels(pHandle);
    return 0;
}

} // namespace

// Decides which component or palette column each output channel comes from. It writes the
// component order to the format and one record of type and association per channel to the handle:
// colours first, then opacity, then the rest. The boxes and the image's component count and
// precisions must have been read before. Along the way it may replace the colour space, supply a
// missing mapping and reorder the palette columns.
int64_t JP2_File_Build_Component_Map(JP2_Decomp_Handle* pHandle)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Memory* pMemory = pHandle->memory;
    uint64_t const C = pImage->Csiz;
    JP2_Palette* pPalette = pHandle->palette;
    int64_t result = 0;

    // The default Lab offsets follow the depths of the second and third components.
    if (pHandle->lab_default) {
        // A negative precision is turned into its magnitude, and an image with fewer components
        // falls back on component 0.
        auto depth = [&](uint64_t c) -> int64_t {
            int64_t const p = pImage->precision[c < C ? c : 0];
            return p < 0 ? -p : p;
        };
        // Half the range of the component: 8 bits give 1 << 7 = 128.
        pHandle->lab.offset_a = uint64_t(1) << (depth(1) - 1);
        pHandle->lab.offset_b = uint64_t(1) << (depth(2) - 1);
    }

    // A mapping refers to palette columns, so without a palette it has nothing to point to.
    if (pHandle->mapping && !pPalette)
        return JP2_Error_Missing_Palette;
    if (pPalette && pPalette->columns == 0)
        return JP2_Error_Invalid_Palette;
    // A palette without a mapping box gets the plain one: component 0 goes through each column in
    // turn. The code below can then count on a mapping whenever there is a palette.
    if (pPalette && !pHandle->mapping) {
        auto* entries = static_cast<JP2_Component_Mapping_Entry*>(
            JP2_Memory_Alloc_Cleared(pMemory, pPalette->columns, sizeof(JP2_Component_Mapping_Entry)));
        if (!entries)
            return JP2_Error_Failure_Malloc;
        for (uint64_t i = 0; i < pPalette->columns; ++i)
            entries[i] = JP2_Component_Mapping_Entry{0, 1, i, UINT64_MAX};
        pHandle->mapping = entries;
        pHandle->mapping_count = pPalette->columns;
    }
    // The most channels there can be: one component is spread over the palette's columns and the
    // others give one each. Two components and three columns make 2 + 3 - 1 = 4.
    uint64_t const K = pPalette ? C + pPalette->columns - 1 : C;
    if (pHandle->channels && (result = JP2_Memory_Free(pMemory, &pHandle->channels)) != 0)
        return result;
    // Zero until the map is complete, so after an early return nobody reads records that were not
    // written.
    pHandle->channel_count = 0;
    pHandle->channels = static_cast<JP2_Channel_Def*>(JP2_Memory_Alloc_Cleared(pMemory, K, sizeof(JP2_Channel_Def)));
    // One flag per component, set as soon as the component has its place in the order.
    auto* placed_component = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pMemory, C, 1));
    if (!pHandle->channels || !placed_component) {
        if (placed_component)
            JP2_Memory_Free(pMemory, &placed_component);
        return JP2_Error_Failure_Malloc;
    }
    // The many error returns below would each have to free the flags; the destructor does it on
    // every way out.
    struct Release {
        JP2_Memory* memory;
        unsigned char*& block;
        ~Release() { JP2_Memory_Free(memory, &block); }
    } release{pMemory, placed_component};

    // Has to run before the first lookup, since _JP2_File_Find_Definition returns entries of the
    // list as it stands.
    _JP2_File_Merge_Opacity_Definitions(pHandle, K);

    pHandle->icc_unusable = 0;
    if (pHandle->colour_space == JP2_Colorspace_ICC) {
        JP2_ICC_Header header;
        // Repeats the check because JP2_File_CSpec_Add keeps a refused profile as the chosen box
        // without an error.
        int64_t const refused = JP2_ICC_Check(&header, pHandle->icc_profile, pHandle->icc_length,
                                              &pHandle->icc_restricted, &pHandle->icc_channels);
        if (refused != 0) {
            if ((result = _JP2_File_Colour_Without_Profile(pHandle)) != 0)
                return result;
            // Keeps the reason for the refusal, while the handle already describes the replacement
            // colours.
            pHandle->icc_unusable = refused;
        }
    }
    // Reached when an unnamed colour space was chosen while reading the boxes: JP2_File_CSpec_Add
    // leaves it unresolved because the components may not be known then.
    if (pHandle->colour_space == JP2_Colorspace_From_Channels)
        JP2_File_Colour_From_Channels(pHandle);
    uint64_t const n = JP2_File_Colour_Channels(pHandle, pHandle->colour_space);
    bool const defined = pHandle->definitions != nullptr;
    uint64_t* order = pHandle->format->order;
    JP2_Channel_Def* records = pHandle->channels;
    uint64_t r = 0;    // channel records written
    uint64_t pos = 0;  // entries of the component order list

    if (pPalette) {
        uint64_t const npc = pPalette->columns;
        // The column count was read from one byte, so 255 slots are enough for each of the local
        // tables.
        unsigned char column_placed[255] = {};
        unsigned char new_order[255];
        uint64_t placed = 0;
        // Every column once: the columns are permuted, not copied.
        auto place = [&](JP2_Component_Mapping_Entry const& m, uint64_t type, uint64_t association) -> int64_t {
            // Accepts palette mappings only, and each column once: a second use could not be
            // expressed as a permutation.
            if (m.MTYP != 1 || m.PCOL >= npc || column_placed[m.PCOL])
                return JP2_Error_Invalid_Component_Mapping;
            column_placed[m.PCOL] = 1;
            // new_order is indexed by output channel and holds the original column.
            new_order[placed++] = static_cast<unsigned char>(m.PCOL);
            records[r++] = JP2_Channel_Def{type, association};
            return 0;
        };
        if (defined) {
            for (uint64_t c = 1; c <= n && r < K; ++c) {
                JP2_Channel_Definition_Entry const* d = _JP2_File_Find_Definition(pHandle, c, false);
                // With a palette every colour needs a definition, and a missing one is an error;
                // for directly coded components further down it is merely skipped.
                if (!d || d->Cn >= pHandle->mapping_count)
                    return JP2_Error_Invalid_Channel_Definition;
                if ((result = place(pHandle->mapping[d->Cn], 0, c)) != 0)
                    return result;
            }
            // Association 0, opacity for the whole image, comes before opacity tied to a single
            // colour.
            for (uint64_t a = 0; a <= n && r < K; ++a) {
                JP2_Channel_Definition_Entry const* d = _JP2_File_Find_Definition(pHandle, a, true);
                if (!d)
                    continue;
                if (d->Cn >= pHandle->mapping_count)
                    return JP2_Error_Invalid_Channel_Definition;
                // An opacity channel that is coded directly is not an error; it is left for the
                // component part below.
                if (pHandle->mapping[d->Cn].MTYP == 1 && (result = place(pHandle->mapping[d->Cn], d->Typ, a)) != 0)
                    return result;
            }
        } else {
            // Without definitions the first n mapping entries are the colours, in their order,
            // with associations 1 to n.
            for (uint64_t c = 0; c < n && c < pHandle->mapping_count && r < K; ++c)
                if ((result = place(pHandle->mapping[c], 0, c + 1)) != 0)
                    return result;
        }
        // Columns no channel asked for still go along at the end, as unspecified channels. The
        // result of place can be ignored: type, range and first use are all given by the loop.
        for (uint64_t col = 0; col < npc && placed < npc && r < K; ++col)
            if (!column_placed[col])
                place(JP2_Component_Mapping_Entry{0, 1, col, 0}, 0xFFFF, 0);
        // The columns in output-channel order.
        unsigned char depth[255], is_signed[255];
        int64_t* values[255];
        // Goes through copies, because moving columns in place would overwrite ones still needed.
        // With new_order 2, 0, 1 the first column becomes the former third.
        for (uint64_t i = 0; i < placed; ++i) {
            depth[i] = pPalette->depth[new_order[i]];
            is_signed[i] = pPalette->is_signed[new_order[i]];
            values[i] = pPalette->values[new_order[i]];
        }
        for (uint64_t i = 0; i < placed; ++i) {
            pPalette->depth[i] = depth[i];
            pPalette->is_signed[i] = is_signed[i];
            pPalette->values[i] = values[i];
        }
        // The first palette mapping names the component that holds the indexes. It takes the first
        // place in the order, and its flag keeps it from being delivered a second time as a plain
        // component.
        uint64_t i = 0;
        while (i < pHandle->mapping_count && pHandle->mapping[i].MTYP != 1)
            ++i;
        if (i == pHandle->mapping_count || pHandle->mapping[i].CMP >= C)
            return JP2_Error_Invalid_Component_Mapping;
        order[pos++] = pHandle->mapping[i].CMP;
        placed_component[pHandle->mapping[i].CMP] = 1;
    }

    // The directly coded components, through the mapping when there is one.
    auto component_of = [&](JP2_Channel_Definition_Entry const* d, uint64_t* pComponent) -> int64_t {
        *pComponent = UINT64_MAX;
        // Definitions number channels, not components. With a mapping, the channel has to be
        // looked up there first; without one, the two numbers are the same.
        if (pHandle->mapping) {
            if (d->Cn >= pHandle->mapping_count)
                return JP2_Error_Invalid_Channel_Definition;
            JP2_Component_Mapping_Entry const& m = pHandle->mapping[d->Cn];
            // The output stays UINT64_MAX, which append takes as nothing to do.
            if (m.MTYP == 1)
                return 0;  // a palette column, placed above
            if (m.CMP >= C)
                return JP2_Error_Invalid_Component_Mapping;
            *pComponent = m.CMP;
            return 0;
        }
        if (d->Cn >= C)
            return JP2_Error_Invalid_Channel_Definition;
        *pComponent = d->Cn;
        return 0;
    };
    auto append = [&](uint64_t component, uint64_t type, uint64_t association) {
        // The list stays a permutation: a component is delivered once.
        if (component == UINT64_MAX || pos >= C || r >= K || placed_component[component])
            return;
        // The test above has to look at UINT64_MAX before it uses the component as an index into
        // the flags.
        placed_component[component] = 1;
        order[pos++] = component;
        records[r++] = JP2_Channel_Def{type, association};
    };
    // The same order as for the palette: colours 1 to n, then opacity from the whole image up to
    // colour n.
    if (defined) {
        for (uint64_t c = 1; c <= n; ++c) {
            JP2_Channel_Definition_Entry const* d = _JP2_File_Find_Definition(pHandle, c, false);
            uint64_t component = 0;
            if (!d)
                continue;
            if ((result = component_of(d, &component)) != 0)
                return result;
            append(component, 0, c);
        }
        for (uint64_t a = 0; a <= n; ++a) {
            JP2_Channel_Definition_Entry const* d = _JP2_File_Find_Definition(pHandle, a, true);
            uint64_t component = 0;
            if (!d)
                continue;
            if ((result = component_of(d, &component)) != 0)
                return result;
            append(component, d->Typ, a);
        }
    }
    // What is left follows in codestream order. Four components as sRGB without definitions: the
    // first three become colours with associations 1 to 3, the fourth is unspecified. Once
    // definitions exist, no leftover is promoted to a colour.
    for (uint64_t c = 0; c < C && pos < C && r < K; ++c) {
        if (placed_component[c])
            continue;
        if (!defined && r < n)
            append(c, 0, r + 1);
        else
            append(c, 0xFFFF, 0);
    }
    // Published only now, when all records up to r are filled.
    pHandle->channel_count = r;
    return 0;
}
