/*
 * Drives a JPEG 2000 decoder through an opaque handle: starting builds the memory object, reader,
 * cache and bit reader, parses up to the main header and sets a full-size output, after which
 * settings, queries and region decoding work on the handle until it is ended. Results are 0 for
 * success, negative for failure and positive for a short read that still delivers data. Metadata
 * boxes are listed on demand, before a list is consulted, and their content is read into one
 * scratch buffer owned by the handle. A pointer into that buffer therefore holds only until the
 * next call that uses it. Memory limits come from a process-wide budget that is copied into each
 * handle at its start.
 */
#include "jpeg2000/api/jp2_decompress.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_read_bits.h"
#include "jpeg2000/core/jp2_reader_req.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2d_codestream.h"
#include "jpeg2000/coding/jp2d_format.h"
#include "jpeg2000/coding/jp2d_partial_decoding.h"
#include "jpeg2000/coding/jp2d_scale.h"

#include <atomic>
#include <cstring>

namespace {

// Block size for the cache made at the start and for one made on a change of style, so both styles
// read in the same units.
constexpr uint64_t kCacheBlock = 10240;

// Compared over all 16 bytes with the identifier of a recorded UUID box; the IPTC calls count and
// return just the entries that match.
unsigned char const kIptcUuid[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                                     0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};

// Releases the caller-facing objects of a handle that JP2_Decomp_Delete leaves: the bit
// reader, the cache, the read channel and the memory object.
struct _JP2_Channels {
    // The other three are allocated through this object, so it has to outlive them.
    JP2_Memory* memory = nullptr;
    JP2_Read_Data* read = nullptr;
    JP2_Cache* cache = nullptr;
    JP2_Read_Bits* bits = nullptr;

    // Deletes in reverse order of creation: the bit reader works over the cache, the cache over
    // the read channel, and the memory object goes last because the others are freed through it.
    // Null members are skipped, so a partly built set can be released too.
    int64_t Release()
    {
        int64_t result = 0;
        // Keeps the first non-zero result and lets the remaining deletions go on: results 0, -5,
        // -7 give -5.
        auto keep = [&](int64_t r) { result = result != 0 ? result : r; };
        if (bits)
            keep(JP2_Read_Bits_Delete(&bits, memory));
        if (cache)
            keep(JP2_Cache_Delete(&cache));
        if (read)
            keep(JP2_Read_Data_Delete(&read, memory));
        if (memory)
            keep(JP2_Memory_Delete(&memory));
        return result;
    }
};

int64_t _JP2_Check(JP2_Decompress_Handle h)
{
    return JP2_Decomp_Check_Handle(h);
}

// Budget for handles yet to be started. It is atomic because it is shared by the whole process,
// while each handle works with its own copy.
std::atomic<uint64_t> g_memory_budget{JP2_Default_Memory_Budget};

// A failure after an allocation the budget refused is reported as the budget's: the
// callers of the allocator name a failed allocation in their own terms (a cache block
// that cannot be had fails as a read).
int64_t _JP2_Budget_Result(JP2_Memory const* pMemory, int64_t result)
{
    // Only negative results are renamed; a positive short read passes unchanged even when the
    // budget refused something on the way.
    return result < 0 && pMemory && pMemory->over_budget ? JP2_Error_Memory_Budget_Exceeded : result;
}

// Clearing the lowest set bit leaves 0 just for a power of two: 8 & 7 is 0, 6 & 5 is 4. The value
// 1 passes, and 0 is excluded by its own test.
bool _JP2_Power_Of_Two(uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// The scratch buffer, at least size bytes.
int64_t _JP2_Scratch(JP2_Decompress_Handle h, uint64_t size)
{
    // A buffer that is large enough is reused as it is. Growing frees the old block first, so
    // neither its content nor pointers handed out earlier survive.
    if (size <= h->scratch_capacity && h->scratch)
        return 0;
    if (h->scratch)
        JP2_Memory_Free(h->memory, &h->scratch);
    // Capacity is cleared before the allocation, so a failure leaves an empty buffer of size 0 and
    // the next call tries afresh.
    h->scratch_capacity = 0;
    // An empty request still asks for 1 byte, so that a null pointer can only mean failure.
    h->scratch = static_cast<unsigned char*>(JP2_Memory_Alloc(h->memory, static_cast<int64_t>(size ? size : 1)));
    if (!h->scratch)
        return JP2_Error_Failure_Malloc;
    h->scratch_capacity = size ? size : 1;
    return 0;
}

// Probes how far the data runs from the position, in steps of 512 bytes.
uint64_t _JP2_Probe_Length(JP2_Cache* pCache, uint64_t start)
{
    // Starts at the size the cache already knows and goes on while the byte at that distance can
    // be read. The result is an upper bound, not the exact length: with known 1000, start 600 and
    // data ending at 1300, the lengths tried are 400 and 912, and 912 is returned though 700 bytes
    // exist.
    uint64_t const known = JP2_Cache_Get_Size(pCache);
    uint64_t length = known > start ? known - start : 512;
    unsigned char b = 0;
    while (JP2_Cache_Read_UChar(pCache, start + length, &b) == 0)
        length += 512;
    return length;
}

// Reads the content of a recorded box (from skip bytes behind its header) into the
// scratch buffer, with room for extra bytes behind it; 10 when fewer bytes arrive than
// asked for. A declared length beyond the data is probed, so that no block is sized from
// a length the input does not back.
int64_t _JP2_Read_Content(JP2_Decompress_Handle h, JP2_Meta_Data_Entry const& e, uint64_t extra,
                          unsigned char const** ppData, uint64_t* pLength)
{
    *ppData = nullptr;
    *pLength = 0;
    JP2_Cache* pCache = h->cache;
    // The recorded offset is that of the box header; the content begins behind it.
    uint64_t const start = e.offset + e.header;
    uint64_t length = 0;
    // A box length of 0 means that the box runs to the end of the file, so there is no declared
    // length and the extent has to be probed.
    if (e.lbox != 0) {
        length = e.lbox - e.header;
        unsigned char b = 0;
        // Reading the last declared byte shows whether the input backs the whole length. Empty
        // content skips this, as there is no last byte to read.
        if (length != 0 && JP2_Cache_Read_UChar(pCache, start + length - 1, &b) != 0) {
            uint64_t const probed = _JP2_Probe_Length(pCache, start);
            // Probing goes in steps and may overshoot, so the smaller of the two lengths counts.
            length = probed < length ? probed : length;
        }
    } else {
        length = _JP2_Probe_Length(pCache, start);
    }
    int64_t result = _JP2_Scratch(h, length + extra);
    if (result != 0)
        return result;
    uint64_t got = 0;
    if ((result = JP2_Cache_Read(pCache, start, length, &got, h->scratch)) != 0)
        return result;
    *ppData = h->scratch;
    *pLength = got;
    // Three cases are short: fewer bytes arrived than asked for, the declared length was cut by
    // probing, or the box has an open end and its length was only probed. Data and length are
    // already set by then, so callers must treat just negative results as failure.
    bool const short_read = got < length || (e.lbox != 0 && length < e.lbox - e.header) || e.lbox == 0;
    return short_read ? JP2_Result_Short_Read : 0;
}

int64_t _JP2_Meta_Count(JP2_Decompress_Handle h, uint64_t list, uint64_t* pCount)
{
    // Backs the calls that count XML, IP, UUID and UUID info boxes; list selects the entry of
    // h->meta.
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pCount)
        return JP2_Error_Invalid_Pointer;
    *pCount = 0;
    // The count means something only after the remaining boxes of the file have been read, so this
    // has to come first.
    if ((result = JP2_File_Read_Additional_Boxes(h)) != 0)
        return result;
    *pCount = h->meta[list].count;
    return 0;
}

int64_t _JP2_Meta_Data(JP2_Decompress_Handle h, uint64_t list, uint64_t index, unsigned char const** ppData,
                       uint64_t* pLength)
{
    // Shared by the calls that return a box by index. The output pointers are cleared before
    // anything can fail later on, so an error leaves null and 0 rather than stale values.
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!ppData || !pLength)
        return JP2_Error_Invalid_Pointer;
    *ppData = nullptr;
    *pLength = 0;
    if ((result = JP2_File_Read_Additional_Boxes(h)) != 0)
        return result;
    // The index can be checked only now, since reading the additional boxes is what fills the
    // list.
    if (index >= h->meta[list].count)
        return JP2_Error_Invalid_Meta_Data_Box_Index;
    return _JP2_Read_Content(h, h->meta[list].entries[index], 0, ppData, pLength);
}

// Replaces the input cache by one of the other style, with the bit reader over it.
int64_t _JP2_Replace_Cache(JP2_Decompress_Handle h, uint64_t style)
{
    // The new pair is built completely before the old one is touched, so a failure leaves the
    // handle with its working cache, bit reader and style.
    JP2_Cache* pCache = nullptr;
    JP2_Read_Bits* pBits = nullptr;
    int64_t result = JP2_Cache_New(&pCache, h->memory, h->read, style, kCacheBlock, nullptr);
    if (result == 0)
        result = JP2_Read_Bits_New(&pBits, h->memory, pCache);
    if (result != 0) {
        // If the bit reader could not be made, the new cache belongs to nobody yet and has to be
        // deleted here.
        if (pCache)
            JP2_Cache_Delete(&pCache);
        return result;
    }
    // The old bit reader goes before the cache it reads from. The read channel h->read stays, as
    // the new cache uses it as well.
    if (h->bits)
        JP2_Read_Bits_Delete(&h->bits, h->memory);
    if (h->cache)
        JP2_Cache_Delete(&h->cache);
    h->cache = pCache;
    h->bits = pBits;
    h->cache_style = style;
    return 0;
}

} // namespace

int64_t JP2_Decompress_Start(JP2_Decompress_Handle* pHandle, JP2_Callback_Alloc allocate, uint64_t allocate_parameter,
                             JP2_Callback_Free release, uint64_t release_parameter, JP2_Callback_Read read,
                             uint64_t read_parameter)
{
    // The handle is set to null at once and filled in only at the very end, so a caller never
    // receives a partly built one.
    if (!pHandle)
        return JP2_Error_Invalid_Pointer;
    *pHandle = nullptr;
    if (!read)
        return JP2_Error_Read_Callback_Undefined;
    // The parameter belongs to the caller's own function, so it is reset together with it.
    // Allocation and release are replaced independently of each other.
    if (!allocate) {
        allocate = JP2_Memory_Default_Malloc;
        allocate_parameter = 0;
    }
    if (!release) {
        release = JP2_Memory_Default_Free;
        release_parameter = 0;
    }
    // Holds the objects while no handle owns them; each step below runs only if the one before
    // succeeded.
    _JP2_Channels channels;
    int64_t result = JP2_Memory_New(&channels.memory, allocate, allocate_parameter, release, release_parameter);
    // Set before the reader, cache, bit reader and handle are allocated, so that these count
    // against the budget too.
    if (result == 0)
        channels.memory->budget = g_memory_budget.load();
    if (result == 0)
        result = JP2_Read_Data_New(&channels.read, channels.memory, read, read_parameter);
    if (result == 0)
        result = JP2_Cache_New(&channels.cache, channels.memory, channels.read, JP2_Cache_Style_Memory, kCacheBlock,
                               nullptr);
    if (result == 0)
        result = JP2_Read_Bits_New(&channels.bits, channels.memory, channels.cache);
    JP2_Decomp_Handle* h = nullptr;
    if (result == 0)
        result = JP2_Decomp_New(&h, channels.cache, channels.read, channels.bits, channels.memory);
    if (result != 0) {
        // The budget flag lives in the memory object, so it has to be consulted before Release
        // deletes that object.
        result = _JP2_Budget_Result(channels.memory, result);
        channels.Release();
        return result;
    }
    // From here the handle owns the channels.
    channels = _JP2_Channels{};
    // Carries the place in the input from the box parser to the main header reader, which
    // continues where the codestream begins.
    uint64_t position = 0;
    result = JP2_Decomp_Read_To_Codestream_Box(h, &position);
    if (result == 0)
        result = JP2_Codestream_Read_Main_Header(h, &position);
    if (result == 0) {
        JP2_Image* pImage = h->image;
        // The transform couples three components: with fewer it has nothing to act on and
        // the components decode as they are.
        if (pImage->Csiz < 3)
            h->multiple_component_transform = 0;
        // With file_format 0 the colour space is derived from the component transform: sRGB when
        // it is on, gray otherwise. The test for fewer than three components must run first, so
        // that a two-component image ends up as gray.
        if (pImage->file_format == 0)
            h->colour_space = h->multiple_component_transform ? JP2_Colorspace_sRGB : JP2_Colorspace_Gray;
        h->format->colour_transform = h->multiple_component_transform ? 1 : 0;
        result = JP2_File_Build_Component_Map(h);
    }
    uint64_t size = 0;
    // Main memory is obtained in two steps: the parsed header gives the size, then one zeroed
    // block is allocated and handed over to be divided up.
    if (result == 0)
        result = JP2_Memory_Decomp_Get_Main_Requirements(h, &size);
    if (result == 0) {
        void* block = JP2_Memory_Alloc_Cleared(h->memory, 1, size + 8);
        result = block ? JP2_Memory_Decomp_Set_Main_Memory(h, block) : JP2_Error_Failure_Malloc;
    }
    // Factors 1 and 1 stand for neither reduction nor enlargement, so the output sizes are valid
    // even if the caller never sets a scale.
    if (result == 0)
        result = JP2_Partial_Decoding_Set_Output_Sizes(h, 1, 1);
    if (result != 0) {
        // As above, the result is translated before the handle and its memory object are gone. The
        // handle owns the channels by now, so ending it releases everything.
        result = _JP2_Budget_Result(h->memory, result);
        JP2_Decompress_End(h);
        return result;
    }
    // Every decoding call starts reading again from here.
    h->ppm_cursor_at_start = h->image->ppm_cursor;
    *pHandle = h;
    return 0;
}

int64_t JP2_Decompress_End(JP2_Decompress_Handle h)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    // The four pointers are taken out of the handle first, because JP2_Decomp_Delete ends the
    // handle but leaves these objects. If that deletion fails they are not released, and its error
    // is returned.
    _JP2_Channels channels;
    channels.memory = h->memory;
    channels.read = h->read;
    channels.cache = h->cache;
    channels.bits = h->bits;
    if ((result = JP2_Decomp_Delete(&h)) != 0)
        return result;
    return channels.Release();
}

// The strip sequence is ended before the key is examined, so even a refused key or value closes
// it. Keys that can be set return from the switch; the rest are sorted below into read-only,
// compression-only and unknown.
int64_t JP2_Decompress_SetProp(JP2_Decompress_Handle h, uint64_t key, uint64_t value)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    // Any setting may change what the rows of a strip sequence are.
    if ((result = JP2_Image_Decomp_End_Strips(h)) != 0)
        return result;
    JP2_Image* pImage = h->image;
    switch (key) {
    case JP2_Prop_High_Precision:
        pImage->always_32bit = value != 0;
        return 0;
    case JP2_Prop_Bilevel_Expand:
        pImage->further_flag = value != 0;
        return 0;
    // This does not convert anything: it only confirms the space the image already has. With
    // colour space 20, the value 20 succeeds, 30 gives JP2_Error_Invalid_Colorspace and 25 gives
    // JP2_Error_Invalid_Property_Value.
    case JP2_Prop_Colour_Space:
        if (value != 10 && value != 20 && value != 30 && value != 40 && value != 50 && value != 60)
            return JP2_Error_Invalid_Property_Value;
        return value == h->colour_space ? 0 : JP2_Error_Invalid_Colorspace;
    case JP2_Prop_Output_Byte_Order:
        if (value > 1)
            return JP2_Error_Invalid_Property_Value;
        h->format->requested_byte_order = value;
        return 0;
    case JP2_Prop_Scale_Down:
        // Accepts 1, 2, 4 and so on and refuses 0. The other factor is passed as 1, so reducing
        // and enlarging are not combined and the later setting counts.
        if (!_JP2_Power_Of_Two(value))
            return JP2_Error_Invalid_Property_Value;
        return JP2_Partial_Decoding_Set_Output_Sizes(h, value, 1);
    case JP2_Prop_Scale_Up:
        // The limit is tested before the form, so 64 is reported as too large and 3 as an invalid
        // value. Unlike for reduction, 0 is let through to the size calculation.
        if (value > 32)
            return JP2_Error_Scale_Factor_Is_Too_Large;
        if (value != 0 && !_JP2_Power_Of_Two(value))
            return JP2_Error_Invalid_Property_Value;
        return JP2_Partial_Decoding_Set_Output_Sizes(h, 1, value);
    case JP2_Prop_Cache_Style: {
        // Any non-zero value selects the memory style. Asking for the style in use does nothing
        // and keeps the present cache.
        uint64_t const style = value != 0 ? JP2_Cache_Style_Memory : JP2_Cache_Style_Direct;
        return style == h->cache_style ? 0 : _JP2_Replace_Cache(h, style);
    }
    case JP2_Prop_Output_Callback:
        // Callbacks travel through the integer property value and are cast back here, so the
        // caller must have cast a function of exactly this type.
        h->output_callback = reinterpret_cast<JP2_Callback_Output>(value);
        return 0;
    case JP2_Prop_Output_Parameter:
        h->output_parameter = value;
        return 0;
    case JP2_Prop_Cancel_Callback:
        h->cancel_callback = reinterpret_cast<JP2_Callback_Cancel>(value);
        return 0;
    case JP2_Prop_Cancel_Parameter:
        h->cancel_parameter = value;
        return 0;
    default:
        break;
    }
    // Reached only by keys the switch did not handle, so a key that can be set is not caught by
    // these ranges.
    if ((key >= 1 && key <= 7) || (key >= 9 && key <= 15) || (key >= 60 && key <= 62) || (key >= 70 && key <= 76))
        return JP2_Error_Read_Only_Property;
    if ((key >= 40 && key <= 43) || key == 65 || key == 67)
        return JP2_Error_Compression_Only_Property;
    return JP2_Error_Invalid_Property_Key;
}

// Works in two stages: image-wide keys are answered at once, the others need a valid channel and,
// unless they concern the channel alone, a valid tile. The value is cleared first, so every error
// after that leaves 0.
int64_t JP2_Decompress_GetProp(JP2_Decompress_Handle h, uint64_t key, uint64_t* pValue, int64_t tile, int16_t channel)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pValue)
        return JP2_Error_Invalid_Pointer;
    *pValue = 0;
    JP2_Image const* pImage = h->image;
    if ((key >= 40 && key <= 43) || (key >= 63 && key <= 65) || key == 67)
        return JP2_Error_Compression_Only_Property;
    if (key == JP2_Prop_Scale_Down || key == JP2_Prop_Scale_Up || key == JP2_Prop_Cache_Style)
        return JP2_Error_Set_Only_Property;
    // The image-wide keys answer whatever tile and channel are given.
    switch (key) {
    case JP2_Prop_Number_Of_Components: *pValue = pImage->Csiz; return 0;
    case JP2_Prop_Tile_Width: *pValue = pImage->XTsiz; return 0;
    case JP2_Prop_Tile_Height: *pValue = pImage->YTsiz; return 0;
    case JP2_Prop_Number_Of_Tiles: *pValue = pImage->number_of_tiles; return 0;
    case JP2_Prop_File_Format: *pValue = pImage->file_format; return 0;
    case JP2_Prop_Grid_Width: *pValue = pImage->Xsiz; return 0;
    case JP2_Prop_Grid_Height: *pValue = pImage->Ysiz; return 0;
    case JP2_Prop_Image_Offset_X: *pValue = pImage->XOsiz; return 0;
    case JP2_Prop_Image_Offset_Y: *pValue = pImage->YOsiz; return 0;
    case JP2_Prop_Tile_Offset_X: *pValue = pImage->XTOsiz; return 0;
    case JP2_Prop_Tile_Offset_Y: *pValue = pImage->YTOsiz; return 0;
    case JP2_Prop_High_Precision: *pValue = pImage->always_32bit; return 0;
    // A palette is signalled by adding 1 to the colour space, so 20 is reported as 21. The sum is
    // not a value that setting the colour space accepts.
    case JP2_Prop_Colour_Space: *pValue = h->colour_space + (h->palette ? 1 : 0); return 0;
    case JP2_Prop_Output_Byte_Order: *pValue = h->format->requested_byte_order; return 0;
    case JP2_Prop_Bilevel_Expand: *pValue = pImage->further_flag; return 0;
    case JP2_Prop_Output_Callback: *pValue = reinterpret_cast<uint64_t>(h->output_callback); return 0;
    case JP2_Prop_Output_Parameter: *pValue = h->output_parameter; return 0;
    default: break;
    }
    // Channel keys hold for the whole image and ignore the tile given; tile keys can differ from
    // tile to tile.
    bool const channel_key = key == 1 || key == 2 || key == 4 || key == 5;
    bool const tile_key = key == 52 || key == 53 || (key >= 60 && key <= 62) || (key >= 70 && key <= 76);
    if (!channel_key && !tile_key)
        return JP2_Error_Invalid_Property_Key;
    if (channel < 0 || static_cast<uint64_t>(channel) >= pImage->Csiz)
        return JP2_Error_Invalid_Component_Index;
    // The caller counts channels in output order; this table turns the channel into the codestream
    // component that the lookups below use.
    uint64_t const c = h->format->order[channel];
    // Tile 0 stands in for the whole image here, so a channel key works with any tile argument,
    // even a negative one.
    if (channel_key)
        tile = 0;
    else if (tile < 0 || static_cast<uint64_t>(tile) >= pImage->number_of_tiles)
        return JP2_Error_Invalid_Tile_Index;
    // Working storage for the component view. The pointer returned may refer to it, so it has to
    // stay in scope as long as comp is used.
    JP2_Component scratch;
    JP2_Component const* comp = pImage->tiles ? JP2_Component_View(pImage, static_cast<uint64_t>(tile), c, &scratch) : nullptr;
    if (!comp)
        return JP2_Error_Invalid_Handle;
    JP2_Tile const* pTile = &pImage->tiles[tile];
    // The sign of the stored precision marks signed samples and its magnitude is the bit depth:
    // -12 is reported as 12 bits and signed, 8 as 8 bits and unsigned.
    int64_t const precision = pImage->precision[c];
    switch (key) {
    case JP2_Prop_Component_Width: *pValue = h->format->out_width[c]; return 0;
    case JP2_Prop_Component_Height: *pValue = h->format->out_height[c]; return 0;
    case JP2_Prop_Bits_Per_Sample: *pValue = static_cast<uint64_t>(precision < 0 ? -precision : precision); return 0;
    case JP2_Prop_Signed_Samples: *pValue = precision < 0; return 0;
    // The cancel keys are answered in this second switch, so unlike the output callback they can
    // be read only with a valid channel index.
    case JP2_Prop_Cancel_Callback: *pValue = reinterpret_cast<uint64_t>(h->cancel_callback); return 0;
    case JP2_Prop_Cancel_Parameter: *pValue = h->cancel_parameter; return 0;
    // A bit mask: 1 for SOP markers, 2 for EPH markers, 3 for both.
    case JP2_Prop_Packet_Markers: *pValue = (pTile->sop ? 1u : 0u) | (pTile->eph ? 2u : 0u); return 0;
    case JP2_Prop_Progression_Order: *pValue = pTile->progression; return 0;
    case JP2_Prop_Quality_Layers: *pValue = pTile->layers; return 0;
    case JP2_Prop_Guard_Bits: *pValue = comp->guard_bits; return 0;
    case JP2_Prop_Reversible: *pValue = comp->transform == 1; return 0;
    case JP2_Prop_Decomposition_Levels: *pValue = comp->NL; return 0;
    // Code block sizes are kept as exponents, so xcb 6 is reported as 64.
    case JP2_Prop_Code_Block_Width: *pValue = uint64_t(1) << comp->xcb; return 0;
    case JP2_Prop_Code_Block_Height: *pValue = uint64_t(1) << comp->ycb; return 0;
    case JP2_Prop_Code_Block_Style: *pValue = JP2_Component_Get_Style_Byte(comp); return 0;
    case JP2_Prop_Quantisation_Style: *pValue = comp->quant_style; return 0;
    default: return JP2_Error_Invalid_Property_Key;
    }
}

// Hands out the handle's own palette, not a copy: it must not be used after the handle has ended.
// Null with result 0 means that the image has no palette.
int64_t JP2_Decompress_GetPalette(JP2_Decompress_Handle h, JP2_Palette** ppPalette)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!ppPalette)
        return JP2_Error_Invalid_Pointer;
    *ppPalette = h->palette;
    return 0;
}

// The array belongs to the handle; the caller reads *pCount entries and must not free it.
int64_t JP2_Decompress_GetChannelDefs(JP2_Decompress_Handle h, JP2_Channel_Def const** ppChannels, uint64_t* pCount)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!ppChannels || !pCount)
        return JP2_Error_Invalid_Pointer;
    *ppChannels = h->channels;
    *pCount = h->channel_count;
    return 0;
}

// Resolutions are stored as N / D * 10^E grid points per metre and are converted to whole numbers
// per inch (unit 0), per centimetre (unit 1) or per metre (unit 2). kind picks one of the two
// stored records.
int64_t JP2_Decompress_GetResolution(JP2_Decompress_Handle h, uint64_t* pVertical, uint64_t* pHorizontal,
                                     JP2_Resolution_Info* pRecord, uint64_t unit, uint64_t kind)
{
    if (!h)
        return JP2_Error_Invalid_Handle;
    if (!pVertical || !pHorizontal)
        return JP2_Error_Invalid_Pointer;
    *pVertical = 0;
    *pHorizontal = 0;
    if (kind > 1)
        return JP2_Error_Invalid_Resolution_Type;
    JP2_Resolution_Info const& r = h->resolution[kind];
    // The raw record is copied out before the unit is looked at, so the caller has it even when
    // the unit is refused.
    if (pRecord)
        *pRecord = r;
    // A zero denominator means that there is no usable resolution. Both values stay 0 and the call
    // succeeds, whatever the unit.
    if (r.VR_D == 0 || r.HR_D == 0)
        return 0;
    if (unit > 2)
        return JP2_Error_Invalid_Resolution_Unit;
    // Per inch means times 0.0254, done as times 254 and four off the exponent to stay in
    // integers. For 11811 / 1 * 10^0, unit 0 gives (2999994 + 5000) / 10000 = 300 and unit 1 gives
    // (11811 + 50) / 100 = 118.
    auto value = [unit](uint64_t N, uint64_t D, int64_t E) -> uint64_t {
        if (unit == 0) {
            N *= 254;
            E -= 4;
        } else if (unit == 1) {
            E -= 2;
        }
        // The power is built from the magnitude of E; its sign decides below whether it multiplies
        // the numerator or the denominator.
        uint64_t p = 1;
        for (int64_t i = 0; i < (E < 0 ? -E : E); ++i)
            p *= 10;
        // Rounded to the nearest, half up: adding D / 2 (adding (D + 1) / 2 would turn
        // 0 / 1 into 1 and every whole value of denominator 1 into the next).
        if (E >= 0)
            return (N * p + D / 2) / D;
        // The product is taken modulo 2^64. As 10^64 is a multiple of 2^64, p is exactly 0 from 64
        // steps on, which is the case caught next.
        uint64_t const d = D * p;
        // A denominator that wraps to 0 stands for a resolution too fine to count.
        return d == 0 ? 0 : (N + d / 2) / d;
    };
    *pVertical = value(r.VR_N, r.VR_D, r.VR_E);
    *pHorizontal = value(r.HR_N, r.HR_D, r.HR_E);
    return 0;
}

// An image without reader requirements answers 0 with a successful result, the same as one whose
// requirements lack the feature.
int64_t JP2_Decompress_ContainsFeature(JP2_Decompress_Handle h, uint16_t feature, uint64_t* pAnswer)
{
    if (!h)
        return JP2_Error_Invalid_Handle;
    if (!pAnswer)
        return JP2_Error_Invalid_Pointer;
    *pAnswer = h->reader_requirements ? JP2_Reader_Req_Contains_Standard_Feature(h->reader_requirements, feature) : 0;
    return 0;
}

// Returns records of three values each: colour space (plus 1 with a palette), precedence and
// approximation. Record 1 thus starts at output[3]. The array belongs to the handle and is written
// again by each call.
int64_t JP2_Decompress_GetColorSpec(JP2_Decompress_Handle h, uint64_t* pCount, int64_t const** ppRecords)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pCount || !ppRecords)
        return JP2_Error_Invalid_Pointer;
    JP2_CSpec_List* pList = &h->cspec;
    for (uint64_t i = 0; i < pList->count; ++i) {
        pList->output[3 * i] = static_cast<int64_t>(JP2_File_Listed_Colour_Space(pList->code[i]) + (h->palette ? 1 : 0));
        pList->output[3 * i + 1] = pList->precedence[i];
        pList->output[3 * i + 2] = static_cast<int64_t>(pList->approximation[i]);
    }
    *pCount = pList->count;
    *ppRecords = pList->output;
    return 0;
}

int64_t JP2_Decompress_SetColorSpec(JP2_Decompress_Handle h, uint64_t index)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    // Another colour specification may change the decoded rows, so a strip sequence under way is
    // ended first, as for any property.
    if ((result = JP2_Image_Decomp_End_Strips(h)) != 0)
        return result;
    return JP2_File_CSpec_Set(h, index);
}

int64_t JP2_Decompress_GetICC(JP2_Decompress_Handle h, unsigned char** ppProfile, uint64_t* pLength)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!ppProfile || !pLength)
        return JP2_Error_Invalid_Pointer;
    *ppProfile = nullptr;
    *pLength = 0;
    // The outputs are already null and 0 here, so an image in another colour space leaves nothing
    // for the caller to misread.
    if (h->colour_space != JP2_Colorspace_ICC)
        return JP2_Error_Invalid_Colorspace;
    // An ICC colour space without a profile at hand succeeds with a null pointer, so callers must
    // test the pointer and not just the result.
    if (!h->icc_profile || h->icc_length == 0)
        return 0;
    // The caller gets a copy in the upper half of the block and may change it.
    std::memcpy(h->icc_profile + h->icc_length, h->icc_profile, h->icc_length);
    *ppProfile = h->icc_profile + h->icc_length;
    *pLength = h->icc_length;
    return 0;
}

// The record is reset to its defaults first, so after JP2_Error_Invalid_Colorspace the caller
// holds those rather than old values.
int64_t JP2_Decompress_GetLAB(JP2_Decompress_Handle h, JP2_Lab_Parameters* pLab)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pLab)
        return JP2_Error_Invalid_Pointer;
    *pLab = JP2_Lab_Parameters{};
    if (h->colour_space != JP2_Colorspace_CIELab)
        return JP2_Error_Invalid_Colorspace;
    *pLab = h->lab;
    return 0;
}

int64_t JP2_Decompress_GetCOM_Num(JP2_Decompress_Handle h, uint64_t* pCount)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    // Comments are recorded as codestream markers, not as boxes, so the additional boxes need not
    // be read for this count.
    if (!pCount)
        return JP2_Error_Invalid_Pointer;
    *pCount = h->markers.count;
    return 0;
}

int64_t JP2_Decompress_GetCOM_Data(JP2_Decompress_Handle h, uint64_t index, uint16_t* pRegistration,
                                   unsigned char const** ppData, uint64_t* pLength)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pRegistration || !ppData || !pLength)
        return JP2_Error_Invalid_Pointer;
    *pRegistration = 0;
    *ppData = nullptr;
    *pLength = 0;
    if (index >= h->markers.count)
        return JP2_Error_Invalid_Meta_Data_Box_Index;
    JP2_File_Marker const& m = h->markers.entries[index];
    // The marker's length counts its own two bytes, and the content starts with a two-byte
    // registration value. A length of 10 means 8 bytes read: 2 for the registration and 6 of
    // comment. Lengths below 2 are treated as empty.
    uint64_t const length = m.length >= 2 ? m.length - 2 : 0;
    if ((result = _JP2_Scratch(h, length)) != 0)
        return result;
    uint64_t got = 0;
    if ((result = JP2_Cache_Read(h->cache, m.position + m.header_size, length, &got, h->scratch)) != 0)
        return result;
    // With fewer than two bytes there is no complete registration value, and all outputs keep
    // their zeros.
    if (got >= 2) {
        *pRegistration = static_cast<uint16_t>((h->scratch[0] << 8) | h->scratch[1]);
        *ppData = h->scratch + 2;
        *pLength = got - 2;
    }
    return got < length ? JP2_Result_Short_Read : 0;
}

int64_t JP2_Decompress_GetXML_Num(JP2_Decompress_Handle h, uint64_t* pCount)
{
    return _JP2_Meta_Count(h, JP2_Meta_XML, pCount);
}

int64_t JP2_Decompress_GetXML_Data(JP2_Decompress_Handle h, uint64_t index, unsigned char const** ppData,
                                   uint64_t* pLength)
{
    return _JP2_Meta_Data(h, JP2_Meta_XML, index, ppData, pLength);
}

int64_t JP2_Decompress_GetLabeledXML_Data(JP2_Decompress_Handle h, unsigned char const* label, uint64_t label_length,
                                          unsigned char const** ppData, uint64_t* pLength)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!ppData || !pLength || (!label && label_length))
        return JP2_Error_Invalid_Pointer;
    *ppData = nullptr;
    *pLength = 0;
    // Trailing zeros are dropped, so a caller may count the terminator of a C string or leave it
    // out. A label that is empty afterwards is refused.
    while (label_length > 0 && label[label_length - 1] == 0)
        --label_length;
    if (label_length == 0)
        return JP2_Error_Invalid_Label;
    if ((result = JP2_File_Read_Additional_Boxes(h)) != 0)
        return result;
    JP2_Meta_Data_List const& labels = h->meta[JP2_Meta_Label];
    for (uint64_t i = 0; i < labels.count; ++i) {
        JP2_Meta_Data_Entry const& e = labels.entries[i];
        // Comparing the declared length first spares a read for labels that cannot match. A box
        // with an open end has no declared length and is passed over.
        if (e.lbox == 0 || e.lbox - e.header != label_length)
            continue;
        unsigned char const* content = nullptr;
        uint64_t length = 0;
        if ((result = _JP2_Read_Content(h, e, 0, &content, &length)) < 0)
            return result;
        // A short read came through as a positive result, so the length has to be checked again
        // before the bytes are compared.
        if (length != label_length || std::memcmp(content, label, label_length) != 0)
            continue;
        JP2_Meta_Data_List const& xml = h->meta[JP2_Meta_XML];
        // An XML box belongs to the label when its recorded parent is entry i of the label list;
        // the first such box is returned. Reading it reuses the scratch buffer, which is fine
        // because the label text is no longer needed.
        for (uint64_t j = 0; j < xml.count; ++j)
            if (xml.entries[j].parent_list == JP2_Meta_Label && xml.entries[j].parent_index == i)
                return _JP2_Read_Content(h, xml.entries[j], 0, ppData, pLength);
        // The first matching label decides, and later ones with the same text are not tried. This
        // case and an unknown label both return 0 with a null pointer, so the caller has to test
        // *ppData.
        return 0;
    }
    return 0;
}

int64_t JP2_Decompress_GetIP_Num(JP2_Decompress_Handle h, uint64_t* pCount)
{
    return _JP2_Meta_Count(h, JP2_Meta_IP, pCount);
}

int64_t JP2_Decompress_GetIP_Data(JP2_Decompress_Handle h, uint64_t index, unsigned char const** ppData,
                                  uint64_t* pLength)
{
    return _JP2_Meta_Data(h, JP2_Meta_IP, index, ppData, pLength);
}

int64_t JP2_Decompress_GetUUID_Num(JP2_Decompress_Handle h, uint64_t* pCount)
{
    return _JP2_Meta_Count(h, JP2_Meta_UUID, pCount);
}

// Copies the identifier out, so it stays valid after later calls, unlike the data. pUuid must have
// room for 16 bytes.
int64_t JP2_Decompress_GetUUID_Id(JP2_Decompress_Handle h, uint64_t index, unsigned char* pUuid)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pUuid)
        return JP2_Error_Invalid_Pointer;
    if ((result = JP2_File_Read_Additional_Boxes(h)) != 0)
        return result;
    if (index >= h->meta[JP2_Meta_UUID].count)
        return JP2_Error_Invalid_Meta_Data_Box_Index;
    unsigned char const* uuid = h->meta[JP2_Meta_UUID].entries[index].uuid;
    if (!uuid)
        return JP2_Error_Fatal;
    std::memcpy(pUuid, uuid, 16);
    return 0;
}

int64_t JP2_Decompress_GetUUID_Data(JP2_Decompress_Handle h, uint64_t index, unsigned char const** ppData,
                                    uint64_t* pLength)
{
    // Takes the whole box content, identifier included, and then moves the pointer past it: 100
    // bytes read become 84 bytes of data. A short read is positive, goes through the same steps
    // and is returned at the end.
    int64_t const result = _JP2_Meta_Data(h, JP2_Meta_UUID, index, ppData, pLength);
    if (result < 0)
        return result;
    // The data follow the 16-byte identifier.
    if (*pLength < 16) {
        *ppData = nullptr;
        *pLength = 0;
        return JP2_Result_Short_Read;
    }
    *ppData += 16;
    *pLength -= 16;
    return result;
}

int64_t JP2_Decompress_GetUUID_Info_Num(JP2_Decompress_Handle h, uint64_t* pCount)
{
    return _JP2_Meta_Count(h, JP2_Meta_UUID_Info, pCount);
}

// The content holds two boxes in a row: a list box with an 8-byte header, a 2-byte count and the
// 16-byte identifiers, then the location box. Both returned pointers lie in the scratch buffer.
int64_t JP2_Decompress_GetUUID_Info_Data(JP2_Decompress_Handle h, uint64_t index, unsigned char const** ppUuids,
                                         uint16_t* pCount, unsigned char const** ppLocation, uint64_t* pLength)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!ppUuids || !pCount || !ppLocation || !pLength)
        return JP2_Error_Invalid_Pointer;
    *ppUuids = nullptr;
    *pCount = 0;
    *ppLocation = nullptr;
    *pLength = 0;
    if ((result = JP2_File_Read_Additional_Boxes(h)) != 0)
        return result;
    if (index >= h->meta[JP2_Meta_UUID_Info].count)
        return JP2_Error_Invalid_Meta_Data_Box_Index;
    JP2_Meta_Data_Entry const& e = h->meta[JP2_Meta_UUID_Info].entries[index];
    unsigned char const* content = nullptr;
    uint64_t length = 0;
    if ((result = _JP2_Read_Content(h, e, 0, &content, &length)) < 0)
        return result;
    int64_t status = result;
    // The list's header and count take 10 bytes; with fewer, neither can be read and the outputs
    // stay empty.
    if (length < 10)
        return JP2_Result_Short_Read;
    // Length of the list box, big-endian, counted from the start of its own header; it also tells
    // where the location box begins.
    uint64_t const ulst = (uint64_t(content[0]) << 24) | (uint64_t(content[1]) << 16) | (uint64_t(content[2]) << 8) |
                          content[3];
    uint64_t nu = (uint64_t(content[8]) << 8) | content[9];
    // The identifiers must lie inside the list box and inside what was read.
    uint64_t const inside = ulst < length ? ulst : length;
    // Number of whole identifiers that fit. With a list box of 42 bytes inside 100 bytes read,
    // room is (42 - 10) / 16 = 2, so a declared count of 3 is cut to 2 and reported as a short
    // read.
    uint64_t const room = inside > 10 ? (inside - 10) / 16 : 0;
    if (nu > room) {
        nu = room;
        status = JP2_Result_Short_Read;
    }
    // The identifiers are copied behind the content, to a 16-byte boundary.
    uint64_t const needed = length + 32 + 16 * nu;
    // _JP2_Scratch would discard the content when growing, so the larger block is allocated here,
    // filled from the old one, and only then is the old one freed.
    if (needed > h->scratch_capacity) {
        auto* block = static_cast<unsigned char*>(JP2_Memory_Alloc(h->memory, static_cast<int64_t>(needed)));
        if (!block)
            return JP2_Error_Failure_Malloc;
        std::memcpy(block, h->scratch, length);
        JP2_Memory_Free(h->memory, &h->scratch);
        h->scratch = block;
        h->scratch_capacity = needed;
        // content still points into the freed block and has to follow the move, since the
        // identifiers and the location are taken from it below.
        content = block;
    }
    unsigned char* base = h->scratch;
    uint64_t offset = length;
    // The address itself is aligned, not the offset, because the block need not start on a 16-byte
    // boundary.
    while ((reinterpret_cast<uintptr_t>(base + offset) & 15) != 0)
        ++offset;
    // Source and target cannot overlap: the identifiers end within length, and the copy starts at
    // length or later.
    std::memcpy(base + offset, content + 10, 16 * nu);
    *ppUuids = nu ? base + offset : nullptr;
    *pCount = static_cast<uint16_t>(nu);
    // The location box follows the list directly: its header, version and flags, then the
    // characters with their terminating zero.
    if (ulst >= 10 && ulst + 12 <= length) {
        *ppLocation = content + ulst + 12;
        *pLength = length - ulst - 12;
    }
    return status;
}

int64_t JP2_Decompress_GetIPTC_Num(JP2_Decompress_Handle h, uint64_t* pCount)
{
    // Used for its checks and for reading the boxes; the count of all UUID boxes it stores is then
    // replaced by the number that match.
    int64_t const result = _JP2_Meta_Count(h, JP2_Meta_UUID, pCount);
    if (result != 0)
        return result;
    uint64_t n = 0;
    JP2_Meta_Data_List const& list = h->meta[JP2_Meta_UUID];
    for (uint64_t i = 0; i < list.count; ++i)
        n += list.entries[i].uuid && std::memcmp(list.entries[i].uuid, kIptcUuid, 16) == 0;
    *pCount = n;
    return 0;
}

int64_t JP2_Decompress_GetIPTC_Data(JP2_Decompress_Handle h, uint64_t index, unsigned char const** ppData,
                                    uint64_t* pLength)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!ppData || !pLength)
        return JP2_Error_Invalid_Pointer;
    *ppData = nullptr;
    *pLength = 0;
    if ((result = JP2_File_Read_Additional_Boxes(h)) != 0)
        return result;
    JP2_Meta_Data_List const& list = h->meta[JP2_Meta_UUID];
    // index counts only matching boxes, while i counts all UUID boxes and is what the data call
    // expects.
    for (uint64_t i = 0; i < list.count; ++i) {
        if (!list.entries[i].uuid || std::memcmp(list.entries[i].uuid, kIptcUuid, 16) != 0)
            continue;
        // Counts down on each match: with index 1 the first match lowers it to 0 and the second is
        // returned. If the matches run out, the loop ends and the index is reported as invalid.
        if (index-- == 0)
            return JP2_Decompress_GetUUID_Data(h, i, ppData, pLength);
    }
    return JP2_Error_Invalid_Meta_Data_Box_Index;
}

int64_t JP2_Decompress_GetPrecinct(JP2_Decompress_Handle h, uint64_t* pPPx, uint64_t* pPPy, int64_t tile,
                                   int16_t channel, uint64_t level)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pPPx || !pPPy)
        return JP2_Error_Invalid_Pointer;
    *pPPx = 0;
    *pPPy = 0;
    JP2_Image const* pImage = h->image;
    if (channel < 0 || static_cast<uint64_t>(channel) >= pImage->Csiz)
        return JP2_Error_Invalid_Component_Index;
    if (tile < 0 || static_cast<uint64_t>(tile) >= pImage->number_of_tiles)
        return JP2_Error_Invalid_Tile_Index;
    JP2_Component scratch;
    JP2_Component const* comp =
        pImage->tiles ? JP2_Component_View(pImage, static_cast<uint64_t>(tile), static_cast<uint64_t>(channel), &scratch)
                      : nullptr;
    if (!comp)
        return JP2_Error_Invalid_Handle;
    // Levels run from 0 to NL inclusive, so a component with 5 decompositions has 6 valid ones.
    if (level > comp->NL)
        return JP2_Error_Invalid_Resolution_Level;
    // The results are exponents. Without defined precincts both are 15, that is 32768 samples.
    // Otherwise one byte per level holds PPx in the low four bits and PPy in the high four: 0x87
    // gives 7 and 8, a precinct of 128 by 256.
    if (!comp->precincts_defined) {
        *pPPx = 15;
        *pPPy = 15;
        return 0;
    }
    *pPPx = comp->precincts[level] & 15;
    *pPPy = comp->precincts[level] >> 4;
    return 0;
}

int64_t JP2_Decompress_GetComponentRegion(JP2_Decompress_Handle h, uint64_t* pRegion, int16_t channel, uint64_t x0,
                                          uint64_t x1, uint64_t y0, uint64_t y1)
{
    int64_t result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pRegion)
        return JP2_Error_Invalid_Pointer;
    std::memset(pRegion, 0, 4 * sizeof(uint64_t));
    if (channel < 0 || static_cast<uint64_t>(channel) >= h->image->Csiz)
        return JP2_Error_Invalid_Component_Index;
    // Computes the regions of the components into h->format->region, four values each, from which
    // one set is copied out. The call thus overwrites regions stored there earlier.
    if ((result = JP2_Partial_Decoding_Calculate_Regions(h, x0, x1, y0, y1)) != 0)
        return result;
    std::memcpy(pRegion, h->format->region + 4 * channel, 4 * sizeof(uint64_t));
    return 0;
}

// Gives the tile's place in the scaled output as x0, x1, y0, y1, measured from the upper left
// corner of tile 0. pRegion must have room for four values.
int64_t JP2_Decompress_GetTileComponentRegion(JP2_Decompress_Handle h, int64_t tile, uint64_t* pRegion, int16_t channel)
{
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    if (!pRegion)
        return JP2_Error_Invalid_Pointer;
    std::memset(pRegion, 0, 4 * sizeof(uint64_t));
    JP2_Image const* pImage = h->image;
    if (channel < 0 || static_cast<uint64_t>(channel) >= pImage->Csiz)
        return JP2_Error_Invalid_Component_Index;
    if (tile < 0 || static_cast<uint64_t>(tile) >= pImage->number_of_tiles)
        return JP2_Error_Invalid_Tile_Index;
    if (!pImage->tiles || !pImage->main_components)
        return JP2_Error_Invalid_Handle;
    // Only the geometry counts here, which every tile has with or without records.
    uint64_t const c = static_cast<uint64_t>(channel);
    struct {
        uint64_t tcx0, tcy0, tcx1, tcy1;
    } tc{}, tc0{};
    JP2_Component_Get_Geometry(pImage, static_cast<uint64_t>(tile), c, &tc.tcx0, &tc.tcy0, &tc.tcx1, &tc.tcy1);
    JP2_Component_Get_Geometry(pImage, 0, c, &tc0.tcx0, &tc0.tcy0, &tc0.tcx1, &tc0.tcy1);
    auto const* comp = &tc;
    auto const* first = &tc0;
    JP2_Scale_Record const* s = h->scale;
    // Bounds are scaled the way the output is: left alone when native is set, multiplied when
    // enlarging, divided and rounded up when reducing.
    auto scaled = [s](uint64_t v) -> uint64_t {
        if (s->native)
            return v;
        if (s->up > 1)
            return v * s->up;
        return s->down > 1 ? JP2_Ceil_Div(v, s->down) : v;
    };
    // Each bound is scaled before the origin is subtracted, so neighbouring tiles share an edge.
    // At a reduction of 2, tiles from 0 to 101 and from 101 to 201 become 0 to 51 and 51 to 101.
    pRegion[0] = scaled(comp->tcx0) - scaled(first->tcx0);
    pRegion[1] = scaled(comp->tcx1) - scaled(first->tcx0);
    pRegion[2] = scaled(comp->tcy0) - scaled(first->tcy0);
    pRegion[3] = scaled(comp->tcy1) - scaled(first->tcy0);
    return 0;
}

int64_t JP2_Decompress_Image(JP2_Decompress_Handle h)
{
    // Checked here because h->format is read before the region call gets to make its own check.
    int64_t const result = _JP2_Check(h);
    if (result != 0)
        return result;
    // The area is given in output samples, after scaling, and is taken from the first component.
    return JP2_Decompress_Region(h, 0, h->format->out_width[0], 0, h->format->out_height[0]);
}

int64_t JP2_Decompress_Region(JP2_Decompress_Handle h, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1)
{
    // A handle that fails the check is still passed on, so the decoder determines the error; its
    // memory object must not be touched here.
    if (_JP2_Check(h) != 0)
        return JP2_Image_Decomp_Region(h, x0, x1, y0, y1);
    // The flag stays set once an allocation was refused. Clearing it keeps an earlier refusal from
    // renaming an unrelated failure of this call.
    h->memory->over_budget = 0;
    return _JP2_Budget_Result(h->memory, JP2_Image_Decomp_Region(h, x0, x1, y0, y1));
}

void JP2_Decompress_SetMemoryBudget(uint64_t bytes)
{
    // Takes effect for handles started afterwards; those already running keep the budget they
    // copied.
    g_memory_budget.store(bytes);
}

uint64_t JP2_Decompress_GetMemoryBudget()
{
    return g_memory_budget.load();
}

int64_t JP2_Decompress_LimitMemoryBudget(JP2_Decompress_Handle h, uint64_t bytes, uint64_t* pBudget)
{
    if (int64_t const result = _JP2_Check(h); result != 0)
        return result;
    JP2_Memory* const pMemory = h->memory;
    if (!pMemory)
        return JP2_Error_Invalid_Handle;
    // A handle's budget can be lowered but not raised: from 1000, asking for 500 gives 500, and
    // asking for 800 then changes nothing. A budget of 0 counts as unlimited, so any limit
    // replaces it, while bytes of 0 just queries the present value.
    if (bytes != 0 && (pMemory->budget == 0 || bytes < pMemory->budget))
        pMemory->budget = bytes;
    if (pBudget)
        *pBudget = pMemory->budget;
    return 0;
}

int64_t JP2_Decompress_GetRefusedICC(JP2_Decompress_Handle h)
{
    // An invalid handle answers 0 here and not an error, so 0 alone does not show that the handle
    // is good.
    return _JP2_Check(h) != 0 ? 0 : h->icc_unusable;
}

int64_t JP2_Decompress_GetHeaderFacts(JP2_Decompress_Handle h, JP2_Header_Facts* pFacts)
{
    if (int64_t const result = _JP2_Check(h); result != 0)
        return result;
    if (!pFacts)
        return JP2_Error_Invalid_Pointer;
    // The facts are read through the handle's cache; the call returns a truth value, which is
    // turned into a result code here.
    return JP2_File_Get_Header_Facts(h->cache, pFacts) ? 0 : JP2_Error_Fatal;
}

// Compares the component count in the file header with the one in the codestream. 0 means that no
// mismatch was found, which includes an invalid handle and a header that yields no count.
int64_t JP2_Decompress_GetHeaderComponentMismatch(JP2_Decompress_Handle h)
{
    if (_JP2_Check(h) != 0)
        return 0;
    uint64_t header = 0;
    if (!JP2_File_Get_Number_Components(h->cache, &header))
        return 0;
    return header != h->image->Csiz ? JP2_Error_Invalid_Number_Of_Components : 0;
}
