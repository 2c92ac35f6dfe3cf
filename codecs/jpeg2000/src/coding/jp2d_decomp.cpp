/*
 * Creates and frees the decoder handle and drives decoding from tile-parts to rows. Reading a
 * tile-part parses its header, makes the tile's component records and tree if the tile is wanted,
 * and walks the packets. Decoding a tile then runs in three steps: the first makes a wavelet
 * decoder for each component and the band buffers, the second delivers rows, and the third frees
 * what the first made. Damage in the stream is noted in the handle and ends the reading without an
 * error, so that what was read can still be decoded; lack of memory is returned.
 */
#include "jpeg2000/coding/jp2d_decomp.h"

#include "jpeg2000/image/jp2_adt_band_buffer.h"
#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_markers.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_progression.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2d_codestream.h"
#include "jpeg2000/coding/jp2d_progression.h"
#include "jpeg2000/coding/jp2d_format.h"
#include "jpeg2000/coding/jp2d_partial_decoding.h"
#include "jpeg2000/coding/jp2d_quant.h"
#include "jpeg2000/coding/jp2d_scale.h"
#include "jpeg2000/coding/jp2d_wavelet_lifting.h"
#include "jpeg2000/core/jp2_reader_req.h"
#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_block_array.h"

#include <algorithm>
#include <cmath>

// Size of the one block that holds the handle, the format record and the scale record, in this
// order. JP2_Memory_Decomp_Set_Initial_Memory must lay them out the same way. The extra bytes
// leave room for aligning the pointers.
int64_t JP2_Memory_Decomp_Get_Initial_Requirements(uint64_t* pSize, uint64_t* pComponents, JP2_Cache* pCache)
{
    *pSize = 0;
    *pComponents = 0;
    uint64_t components = 0;
    int64_t const result = JP2_Codestream_Get_Number_Components(pCache, &components);
    if (result != 0)
        return result;
    uint64_t handle = sizeof(JP2_Decomp_Handle), format = 0, scale = 0;
    JP2_Memory_Align_Integer(&handle);
    JP2_Format_Decomp_Get_Initial_Requirements(&format, components);
    JP2_Memory_Align_Integer(&format);
    JP2_Scale_Get_Initial_Requirements(&scale);
    *pSize = handle + format + scale + 7;
    *pComponents = components;
    return 0;
}

int64_t JP2_Memory_Decomp_Set_Initial_Memory(JP2_Decomp_Handle* pHandle, uint64_t, uint64_t components)
{
    void* p = reinterpret_cast<unsigned char*>(pHandle) + sizeof(JP2_Decomp_Handle);
    JP2_Memory_Align_Pointer(&p);
    uint64_t used = 0;
    int64_t result = JP2_Format_Decomp_Set_Initial_Memory(pHandle, p, &used, components);
    if (result != 0)
        return result;
    p = static_cast<unsigned char*>(p) + used;
    JP2_Memory_Align_Pointer(&p);
    pHandle->scale = static_cast<JP2_Scale_Record*>(p);
    if ((result = JP2_Scale_Set_Initial_Memory(pHandle->scale)) != 0)
        return result;
    pHandle->palette = nullptr;
    pHandle->mapping = nullptr;
    pHandle->channels = nullptr;
    // Written last, so the handle passes JP2_Decomp_Check_Handle when its inner records are in
    // place.
    pHandle->magic = JP2_Decomp_Magic;
    return 0;
}

int64_t JP2_Memory_Decomp_Get_Main_Requirements(JP2_Decomp_Handle* pHandle, uint64_t* pSize)
{
    return JP2_Format_Decomp_Get_Main_Requirements(pHandle, pSize);
}

int64_t JP2_Memory_Decomp_Set_Main_Memory(JP2_Decomp_Handle* pHandle, void* pBlock)
{
    uint64_t used = 0;
    return JP2_Format_Decomp_Set_Main_Memory(pHandle, pBlock, &used);
}

// *ppHandle stays null until everything has succeeded. The stream is consulted before the
// allocation, because the size of the block depends on the component count.
int64_t JP2_Decomp_New(JP2_Decomp_Handle** ppHandle, JP2_Cache* pCache, JP2_Read_Data* pRead, JP2_Read_Bits* pBits,
                       JP2_Memory* pMemory)
{
    *ppHandle = nullptr;
    uint64_t size = 0;
    uint64_t components = 0;
    int64_t result = JP2_Memory_Decomp_Get_Initial_Requirements(&size, &components, pCache);
    if (result != 0)
        return result;
    // Cleared memory matters: JP2_Decomp_Delete frees pointers such as scratch, parts and
    // spare_components when they are not null, and they are not set here.
    auto* pHandle = static_cast<JP2_Decomp_Handle*>(JP2_Memory_Alloc_Cleared(pMemory, 1, size));
    if (!pHandle)
        return JP2_Error_Failure_Malloc;
    if ((result = JP2_Memory_Decomp_Set_Initial_Memory(pHandle, size, components)) != 0) {
        JP2_Memory_Free(pMemory, &pHandle);
        return result;
    }
    pHandle->memory = pMemory;
    pHandle->cache = pCache;
    pHandle->read = pRead;
    pHandle->bits = pBits;
    pHandle->output_callback = nullptr;
    pHandle->output_parameter = 0;
    pHandle->cache_style = JP2_Cache_Style_Memory;
    if ((result = JP2_Image_New(&pHandle->image, pMemory, components)) != 0) {
        // The format and scale records lie inside the handle's block, so they go with it.
        JP2_Memory_Free(pMemory, &pHandle);
        return result;
    }
    for (JP2_Resolution_Info& r : pHandle->resolution)
        r = JP2_Resolution_Info{0, 1, 0, 0, 1, 0};
    for (JP2_Meta_Data_List& list : pHandle->meta)
        JP2_File_Meta_Data_Init(&list);
    JP2_File_Marker_Init(&pHandle->markers);
    JP2_File_CSpec_Init(&pHandle->cspec);
    *ppHandle = pHandle;
    return 0;
}

// Frees what the handle owns, inner parts before the records that hold them, and returns at the
// first failure with the rest still allocated. Strip decoding is ended first, while image and
// tiles still exist. *ppHandle must not be null.
int64_t JP2_Decomp_Delete(JP2_Decomp_Handle** ppHandle)
{
    JP2_Decomp_Handle* pHandle = *ppHandle;
    JP2_Memory* pMemory = pHandle->memory;
    JP2_Image* pImage = pHandle->image;
    int64_t result = JP2_Image_Decomp_End_Strips(pHandle);
    if (result != 0)
        return result;
    for (JP2_Meta_Data_List& list : pHandle->meta)
        if ((result = JP2_File_Meta_Data_Free(&list, pMemory)) != 0)
            return result;
    if ((result = JP2_File_Marker_Free(&pHandle->markers, pMemory)) != 0)
        return result;
    if (pHandle->scratch && (result = JP2_Memory_Free(pMemory, &pHandle->scratch)) != 0)
        return result;
    pHandle->scratch_capacity = 0;
    if ((result = JP2_File_CSpec_Free(&pHandle->cspec, pMemory)) != 0)
        return result;
    if ((result = JP2_Reader_Req_Delete(&pHandle->reader_requirements, pMemory)) != 0)
        return result;
    if ((result = JP2_File_Palette_Free(&pHandle->palette, pMemory)) != 0)
        return result;
    if (pHandle->mapping && (result = JP2_Memory_Free(pMemory, &pHandle->mapping)) != 0)
        return result;
    if (pHandle->definitions && (result = JP2_Memory_Free(pMemory, &pHandle->definitions)) != 0)
        return result;
    if (pHandle->channels && (result = JP2_Memory_Free(pMemory, &pHandle->channels)) != 0)
        return result;
    // format itself lies in the handle's block; conversion_row is an allocation of its own.
    if (pHandle->format) {
        JP2_Scale_Free_Structure(pHandle);
        if (pHandle->format->conversion_row && (result = JP2_Memory_Free(pMemory, &pHandle->format->conversion_row)) != 0)
            return result;
    }
    if (pImage && pImage->tiles) {
        // Band buffers and trees hang from the component records, and those from the tile array,
        // so they are freed in that order. The loop reads number_of_tiles, which is why the image
        // goes later.
        for (uint64_t t = 0; t < pImage->number_of_tiles; ++t) {
            JP2_Tile* pTile = &pImage->tiles[t];
            if (!pTile->components)
                continue;
            if ((result = JP2_Tile_Free_Band_Buffers(pImage->tiles, pMemory, pImage, t)) != 0 ||
                (result = JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->tiles, pMemory, pImage, t)) != 0 ||
                (result = JP2_Component_Array_Delete(&pTile->components, pMemory)) != 0)
                return result;
        }
        if ((result = JP2_Tile_Array_Delete(&pImage->tiles, pMemory, pImage)) != 0)
            return result;
    }
    if (pImage && pImage->main_components &&
        (result = JP2_Component_Array_Delete(&pImage->main_components, pMemory)) != 0)
        return result;
    if (pHandle->spare_components && (result = JP2_Component_Array_Delete(&pHandle->spare_components, pMemory)) != 0)
        return result;
    if (pHandle->parts && (result = JP2_Memory_Free(pMemory, &pHandle->parts)) != 0)
        return result;
    if (pImage && (result = JP2_Image_Delete(&pHandle->image, pMemory)) != 0)
        return result;
    pHandle->magic = 0;
    return JP2_Memory_Free(pMemory, ppHandle);
}

// Gives a tile its own component records on first use, as copies of the main header's with the
// tile's geometry. A second call returns at once, so values set by tile-part headers are not
// overwritten.
int64_t JP2_Decomp_Make_Tile_Components(JP2_Decomp_Handle* pHandle, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    if (pTile->components)
        return 0;
    if (!pImage->main_components)
        return JP2_Error_Invalid_Stream;
    // The spare array fits whichever tile asks, since it holds Csiz records. Ownership passes to
    // the tile.
    if (pHandle->spare_components) {
        pTile->components = pHandle->spare_components;
        pHandle->spare_components = nullptr;
    } else {
        pTile->components = static_cast<JP2_Component*>(
            JP2_Memory_Alloc(pHandle->memory, static_cast<int64_t>(pImage->Csiz * sizeof(JP2_Component))));
        if (!pTile->components)
            return JP2_Error_Failure_Malloc;
    }
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component& comp = pTile->components[c];
        comp = pImage->main_components[c];
        JP2_Component_Get_Geometry(pImage, tile, c, &comp.tcx0, &comp.tcy0, &comp.tcx1, &comp.tcy1);
        comp.width = comp.tcx1 - comp.tcx0;
        comp.height = comp.tcy1 - comp.tcy0;
        comp.work_width = comp.width;
        comp.work_height = comp.height;
        // The struct copy also took the main record's pointer; the tile must start without a tree
        // and must not share that one.
        comp.resolutions = nullptr;
        JP2_Partial_Decoding_Scale_Component(pHandle, &comp);
    }
    return 0;
}

// Frees the tile's buffers and tree and takes back its component records. Records filled by the
// tile's own headers stay, because a new copy of the main header's would lose those values.
int64_t JP2_Decomp_Release_Tile_Components(JP2_Decomp_Handle* pHandle, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    if (!pTile->components || pTile->own_segments)
        return 0;
    JP2_Memory* pMemory = pHandle->memory;
    int64_t result = 0;
    if ((result = JP2_Tile_Free_Band_Buffers(pImage->tiles, pMemory, pImage, tile)) != 0 ||
        (result = JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->tiles, pMemory, pImage, tile)) != 0)
        return result;
    // One array is kept for the next tile, which saves a free and an allocation; if there is a
    // spare already, this one is deleted.
    if (!pHandle->spare_components) {
        pHandle->spare_components = pTile->components;
        pTile->components = nullptr;
        return 0;
    }
    return JP2_Component_Array_Delete(&pTile->components, pMemory);
}

int64_t JP2_Decomp_Check_Handle(JP2_Decomp_Handle const* pHandle)
{
    if (!pHandle || pHandle->magic != JP2_Decomp_Magic)
        return JP2_Error_Invalid_Handle;
    return 0;
}

uint16_t JP2_Decomp_Get_Output_Component_Index(JP2_Decomp_Handle const* pHandle)
{
    return pHandle->output_component;
}

// index is a position in the output order, not a component number: JP2_Decomp_Decode_Tile_Rows
// passes j, not order[j].
int64_t JP2_Decomp_Set_Output_Component_Index(JP2_Decomp_Handle* pHandle, uint16_t index)
{
    pHandle->output_component = index;
    return 0;
}

namespace {

// Records a tile's headers may ask for before the data has to back them: enough for any
// codestream of ordinary precincts and code-blocks.
constexpr double kRecordAllowance = 32.0 * 1024 * 1024;
// Beyond the allowance every 64 bytes of records need one byte of codestream behind the
// tile-part: a packet takes at least a byte, a code-block contributing at least one more.
constexpr double kRecordBytesPerDataByte = 64.0;
// Records of up to a byte for every 16 samples of the tile are made without data behind
// them: what decoding such a tile costs is its samples anyway, and a flat tile of
// ordinary code-blocks (a byte of records for about 100 samples) stays a real image at any
// size the budget holds.
constexpr double kSamplesPerFreeRecordByte = 16.0;

// The bytes the precinct, precinct-band and code-block records of a tile would take,
// counted from the headers without allocating them (an upper bound: a precinct cuts at
// most one more code-block across and down in each of its bands), and the tile's samples.
int64_t _JP2_Decomp_Tile_Record_Bytes(JP2_Image const* pImage, JP2_Memory* pMemory, uint64_t tile, double* pBytes,
                                      double* pSamples)
{
    *pBytes = 0;
    *pSamples = 0;
    JP2_Tile const& t = pImage->tiles[tile];
    // Counting in double keeps products of huge header values from wrapping as integers would.
    double const layers = double(t.layers);
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component const& comp = t.components[c];
        JP2_Resolution* pResolutions = nullptr;
        // The resolutions of one component are few, so this array is really made to get the
        // geometry, and deleted again below.
        int64_t const result = JP2_Resolution_Array_New(&pResolutions, pMemory, pImage, tile, c);
        if (result != 0)
            return result;
        double const slots = comp.style_termination ? 88 : comp.style_bypass ? 60 : 1;
        JP2_Resolution const& full = pResolutions[comp.NL];
        *pSamples += double(full.trx1 - full.trx0) * double(full.try1 - full.try0);
        for (uint64_t r = 0; r <= comp.NL; ++r) {
            JP2_Resolution const& res = pResolutions[r];
            double const precincts = double(res.precincts_across) * double(res.precincts_down);
            *pBytes += precincts * (double(sizeof(JP2_Precinct)) + 24 * layers +
                                    double(res.number_of_bands) * double(sizeof(JP2_Band)));
            double const w = double(uint64_t(1) << res.xcb), h = double(uint64_t(1) << res.ycb);
            for (uint64_t k = 0; k < res.number_of_bands; ++k) {
                // Resolution 0 has the LL band at index 0; the bands of higher resolutions start
                // at index 1.
                uint64_t const type = r == 0 ? k : k + 1;
                double const bw = double(res.band_x1[type] - res.band_x0[type]);
                double const bh = double(res.band_y1[type] - res.band_y0[type]);
                if (bw <= 0 || bh <= 0)
                    continue;
                // A band 512 samples wide with blocks of 64 and 2 precincts across counts as 8 + 2
                // = 10 blocks, since a precinct edge may cut a block in two.
                double const blocks = (std::ceil(bw / w) + double(res.precincts_across)) *
                                      (std::ceil(bh / h) + double(res.precincts_down));
                *pBytes += blocks * (2 + 16 + 8 * slots + 17 * layers) + precincts * double(sizeof(JP2_Block_Array));
            }
        }
        JP2_Resolution_Array_Delete(&pResolutions, pMemory);
    }
    return 0;
}

// Whether the codestream holds a byte at the offset, asked of the source itself so that
// the cache keeps no table up to a far offset.
bool _JP2_Decomp_Data_Reaches(JP2_Decomp_Handle const* pHandle, double offset)
{
    // Just below 2^64, about 1.845e19, so the conversion to uint64_t further down stays in range.
    if (offset >= 1.8e19)
        return false;
    unsigned char byte = 0;
    JP2_Read_Data const* pRead = pHandle->read;
    // Without a callback there is nothing to ask, and the data counts as long enough.
    if (!pRead || !pRead->callback)
        return true;
    return pRead->callback(&byte, static_cast<uint64_t>(offset), 1, pRead->parameter) == 1;
}

} // namespace

// Handles the tile-part at position. *pNext becomes its end, or 0 if the header cannot be read or
// Psot is 0; *pTileIndex is number_of_tiles, which is no valid index, until a tile is known.
// Damage goes to the handle's damage field and the call still returns 0.
int64_t JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position,
                                                            uint64_t* pNext, uint64_t* pTileIndex)
{
    JP2_Image* pImage = pHandle->image;
    *pNext = 0;
    if (pTileIndex)
        *pTileIndex = pImage->number_of_tiles;
    uint64_t end = 0;
    uint64_t tile = 0;
    int64_t result = 0;
    // A tile-part header that cannot be read ends the reading of tile-parts, not the decoding.
    if ((result = JP2_Codestream_Read_Tile_Header(pHandle, &end, position, &tile)) != 0) {
        // The first damage is the one kept. Running out of memory is the exception and goes back
        // to the caller.
        if (pHandle->damage == 0)
            pHandle->damage = result;
        return result == JP2_Error_Failure_Malloc ? result : 0;
    }
    *pNext = end;
    if (pTileIndex)
        *pTileIndex = tile;
    JP2_Tile* pTile = &pImage->tiles[tile];
    // The header had to be read to learn the tile and the next position. The component records are
    // given back unless the tile's own segments filled them.
    if (!pTile->decode || pTile->finished)
        return JP2_Decomp_Release_Tile_Components(pHandle, tile);
    ++pHandle->tile_parts_read;
    if ((result = JP2_Decomp_Make_Tile_Components(pHandle, tile)) != 0)
        return result;
    // The tile's own headers may have changed its decomposition levels.
    JP2_Partial_Decoding_Init_Components(pHandle, tile);
    // The tree is made at the first tile-part decoded for the tile. From then on arrays_present
    // makes the COD and COC readers refuse a change of geometry.
    if (!pTile->arrays_present) {
        // Headers of a few bytes can declare billions of precincts or code-blocks; records
        // beyond the allowance are made only when the codestream is long enough to fill them,
        // and only when what is left of the budget holds them (refused with its code before
        // any is made).
        double records = 0, samples = 0;
        if ((result = _JP2_Decomp_Tile_Record_Bytes(pImage, pHandle->memory, tile, &records, &samples)) != 0)
            return result;
        // The fixed 32 MiB decide up to 536,870,912 samples in the tile; beyond that a sixteenth
        // of the samples is more.
        double const allowance = std::max(kRecordAllowance, samples / kSamplesPerFreeRecordByte);
        // With an allowance of 32 MiB, 96 MiB of records need the codestream to reach 64 MiB / 64
        // = 1 MiB beyond position.
        if (records > allowance &&
            !_JP2_Decomp_Data_Reaches(pHandle, double(position) + (records - allowance) / kRecordBytesPerDataByte))
            return JP2_Error_Invalid_Stream;
        if (JP2_Memory* const pMemory = pHandle->memory; pMemory && pMemory->budget != 0) {
            // Where in_use has passed the budget, the plain difference would wrap to a huge
            // number.
            uint64_t const left = pMemory->budget > pMemory->in_use ? pMemory->budget - pMemory->in_use : 0;
            if (records > double(left)) {
                pMemory->over_budget = 1;
                return JP2_Error_Memory_Budget_Exceeded;
            }
        }
        if ((result = JP2_Tile_Allocate_Resolution_to_Block_Arrays(pImage->tiles, pHandle->memory, pImage, tile)) != 0)
            return result;
        JP2_Dequant_Calculate_Step_Sizes(pImage, tile);
    }
    // One round for each progression volume. Without order changes there is a single round; with
    // them, a finished volume leads on to the next one within the same tile-part.
    for (;;) {
        // Reduced-resolution decoding leaves out the packets of the levels it drops, in the
        // orders whose resolutions come first.
        uint64_t levels = pImage->max_levels;
        if (pTile->progression == JP2_Progression_RLCP || pTile->progression == JP2_Progression_RPCL ||
            (pTile->progression == JP2_Progression_LRCP && pTile->layers == 1)) {
            levels = 0;
            for (uint64_t c = 0; c < pImage->Csiz; ++c)
                if (pTile->components[c].levels_processed > levels)
                    levels = pTile->components[c].levels_processed;
        }
        // Exclusive end: 5 levels give resolutions 0 to 5, so n is 6.
        uint64_t const n = levels + 1;
        JP2_Prog_Clear_Cursors(pImage, pTile);
        uint64_t order = pTile->progression;
        uint64_t const changes = JP2_Tile_Get_Num_Changes(pImage, pTile);
        if (pTile->change_current < changes) {
            JP2_Progression_Change const* change = JP2_Tile_Get_Change(pImage, pTile, pTile->change_current);
            pTile->volume_resolution_start = change->RSpoc;
            // The ends are cut to what the tile has, since a change may name more: REpoc 33 with n
            // = 6 becomes 6.
            pTile->volume_component_end = change->CEpoc < pImage->Csiz ? change->CEpoc : pImage->Csiz;
            pTile->volume_layer_end = change->LYEpoc < pTile->layers ? change->LYEpoc : pTile->layers;
            pTile->volume_component_start = change->CSpoc;
            pTile->volume_resolution_end = change->REpoc < n ? change->REpoc : n;
            order = change->Ppoc;
        } else {
            pTile->volume_resolution_start = 0;
            pTile->volume_component_end = pImage->Csiz;
            pTile->volume_layer_end = pTile->layers;
            pTile->volume_component_start = 0;
            pTile->volume_resolution_end = n;
        }
        uint64_t finished = 0;
        int64_t walked = 0;
        switch (order) {
        case JP2_Progression_LRCP: walked = JP2_Prog_Decomp_LRCP(pHandle, &finished, tile); break;
        case JP2_Progression_RLCP: walked = JP2_Prog_Decomp_RLCP(pHandle, &finished, tile); break;
        case JP2_Progression_RPCL: walked = JP2_Prog_Decomp_RPCL(pHandle, &finished, tile); break;
        case JP2_Progression_PCRL: walked = JP2_Prog_Decomp_PCRL(pHandle, &finished, tile); break;
        case JP2_Progression_CPRL: walked = JP2_Prog_Decomp_CPRL(pHandle, &finished, tile); break;
        // Ppoc is stored as read, so an order other than the five above ends up here.
        default: return JP2_Error_Fatal;
        }
        // A damaged packet ends the tile-part's packets; memory running out ends the
        // decoding, since the packets left out would be missing without a word.
        if (walked == JP2_Error_Failure_Malloc)
            return walked;
        if (walked != 0 && pHandle->damage == 0)
            pHandle->damage = walked;
        // An unfinished volume leaves change_current as it is, so the tile's next tile-part goes
        // on with the same change. The last change stays current as well.
        if (!finished || changes == 0 || pTile->change_current + 1 >= changes)
            break;
        ++pTile->change_current;
    }
    return 0;
}

int64_t JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position)
{
    for (;;) {
        uint64_t next = 0;
        int64_t const result = JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, position, &next);
        if (result != 0)
            return result;
        uint16_t marker = 0;
        // Reading ends with success at EOC, at an offset that cannot be read, and when next is 0,
        // which stands for an unreadable header or a tile-part without a stated end.
        if (next == 0 || JP2_Cache_Read_UShort(pHandle->cache, next, &marker) != 0 || marker == JP2_Marker_EOC)
            return 0;
        position = next;
    }
}

// Finds the offset of the codestream. For format 0 that is 0; otherwise the boxes are read from
// the end of the format check up to the codestream box. If the check fails, *pOffset tells how far
// it got.
int64_t JP2_Decomp_Read_To_Codestream_Box(JP2_Decomp_Handle* pHandle, uint64_t* pOffset)
{
    uint64_t end = 0;
    uint64_t format = 0;
    int64_t result = JP2_File_Check_Format(pHandle, &end, 0, &format);
    if (result != 0) {
        *pOffset = end;
        return result;
    }
    pHandle->image->file_format = format;
    uint64_t start = 0;
    if (format != 0) {
        uint64_t length = 0;
        if ((result = JP2_File_Read_To_Codestream_Box(pHandle, &length, end)) != 0)
            return result;
        start = end + length;
    }
    pHandle->codestream_start = start;
    *pOffset = start;
    return 0;
}

// Chooses 16-bit or 32-bit lines for each component. It looks at the bit planes in the tile's band
// records, so the packets must have been read; JP2_Decomp_Decode_Tile_Begin calls it before it
// makes the wavelet decoders and band buffers.
void JP2_Decomp_Choose_Sample_Widths(JP2_Decomp_Handle* pHandle, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    bool const coupled = pHandle->format->colour_transform && pTile->mct && pImage->Csiz >= 3;
    bool wide_colour = false;
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component* comp = &pTile->components[c];
        // Ends up as the largest number of bit planes in a band of this component in the tile.
        int64_t a = 0;
        for (uint64_t r = 0; comp->resolutions && r <= comp->NL; ++r) {
            JP2_Resolution const* res = &comp->resolutions[r];
            for (uint64_t p = 0; res->precincts && p < res->precincts_across * res->precincts_down; ++p)
                for (uint64_t k = 0; res->precincts[p].bands && k < res->number_of_bands; ++k)
                    a = res->precincts[p].bands[k].bit_planes > a ? res->precincts[p].bands[k].bit_planes : a;
        }
        int64_t const bits = pImage->precision[c] < 0 ? -pImage->precision[c] : pImage->precision[c];
        // Samples of more than 16 bits do not fit the 16-bit lines whatever their planes.
        bool wide = pImage->always_32bit || bits > 16 || (comp->transform == 1 ? a > 13 : a > 16);
        // The 16-bit lines of the 9-7 filter keep 11 - G - B fractional bits of a sample;
        // with fewer than three the rounding of the lifting steps shows in the samples.
        if (comp->transform != 1 && 11 - int64_t(comp->guard_bits) - bits < 3)
            wide = true;
        // For the 9-7 filter, 8-bit samples with 2 guard bits leave 11 - 2 - 8 = 1 fractional bit
        // and go wide; 6-bit samples leave 3 and may stay narrow.
        comp->lines_32bit = wide;
        if (coupled && c <= 2)
            wide_colour = wide_colour || wide;
    }
    // The component transform couples components 0 to 2: one sample width for the three.
    if (coupled)
        for (uint64_t c = 0; c <= 2; ++c)
            pTile->components[c].lines_32bit = wide_colour;
}

namespace {

struct _JP2_Tile_Wavelets {
    JP2_Decomp_Handle* handle;
    JP2_Wavelet_Decomp** table = nullptr;
    uint64_t count = 0;

    // There is no destructor, so JP2_Decomp_Decode_Tile_Finish has to call this. A decoder that
    // fails to delete does not stop the others, and the first error is returned. Null entries come
    // from a tile whose set-up stopped early.
    int64_t Release()
    {
        int64_t result = 0;
        if (!table)
            return 0;
        for (uint64_t c = 0; c < count; ++c)
            if (table[c]) {
                int64_t const r = JP2_Wavelet_Decomp_Delete(&table[c], handle->memory);
                result = result != 0 ? result : r;
            }
        int64_t const r = JP2_Memory_Free(handle->memory, &table);
        return result != 0 ? result : r;
    }
};

// Whether the inverse component transform applies to the tile: the switch is on, the tile
// was coded with it, and components 0 to 2 have one geometry and one sample format.
bool _JP2_Tile_Transform_Applies(JP2_Decomp_Handle const* pHandle, JP2_Tile const* pTile)
{
    if (!pHandle->format->colour_transform || !pTile->mct || pHandle->image->Csiz < 3)
        return false;
    JP2_Component const* c = pTile->components;
    // A mismatch turns the transform off for the tile and is not an error. Sample widths are
    // compared too, so they must have been chosen before.
    for (int k = 1; k <= 2; ++k) {
        if (c[k].tcx0 != c[0].tcx0 || c[k].tcy0 != c[0].tcy0 || c[k].output_width != c[0].output_width ||
            c[k].output_height != c[0].output_height || c[k].levels_processed != c[0].levels_processed ||
            c[k].step != c[0].step || c[k].residual_scale != c[0].residual_scale ||
            c[k].lines_32bit != c[0].lines_32bit || c[k].transform != c[0].transform)
            return false;
    }
    return true;
}

} // namespace

// After a failure the table, perhaps partly filled, stays with the caller, and
// JP2_Decomp_Decode_Tile_Finish must release it. Cleared entries show which decoders were not
// made. If the table itself cannot be allocated, *ppTable is null.
int64_t JP2_Decomp_Decode_Tile_Begin(JP2_Decomp_Handle* pHandle, uint64_t tile, JP2_Wavelet_Decomp*** ppTable)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    JP2_Memory* pMemory = pHandle->memory;
    *ppTable = static_cast<JP2_Wavelet_Decomp**>(JP2_Memory_Alloc_Cleared(pMemory, pImage->Csiz, sizeof(void*)));
    if (!*ppTable)
        return JP2_Error_Failure_Malloc;
    JP2_Wavelet_Decomp** table = *ppTable;
    JP2_Decomp_Choose_Sample_Widths(pHandle, tile);
    int64_t result = 0;
    for (uint64_t c = 0; c < pImage->Csiz && result == 0; ++c) {
        pTile->components[c].line_counter = 0;
        result = JP2_Wavelet_Decomp_New(&table[c], pMemory, pHandle, tile, c);
    }
    if (result == 0)
        result = JP2_Tile_Allocate_Band_Buffers(pImage->tiles, pMemory, pImage, tile);
    if (result == 0) {
        pTile->mct_active = _JP2_Tile_Transform_Applies(pHandle, pTile);
        pTile->mct_rows[0] = pTile->mct_rows[1] = pTile->mct_rows[2] = nullptr;
        uint64_t const* order = pHandle->format->order;
        pTile->mct_last_output = 0;
        // Finds the last place in the output order that belongs to components 0 to 2: an order of
        // 3, 0, 1, 2 gives 3.
        for (uint64_t j = 0; j < pImage->Csiz; ++j)
            if (order[j] <= 2)
                pTile->mct_last_output = j;
    }
    return result;
}

// y runs on the reference grid, and a component delivers where y is a multiple of its spacing:
// with spacings 1 and 2, both do at y = 0 but just the first at y = 1. *pY follows along, so a
// caller can continue from it with a higher limit.
int64_t JP2_Decomp_Decode_Tile_Rows(JP2_Decomp_Handle* pHandle, uint64_t tile, JP2_Wavelet_Decomp** table,
                                    uint64_t* pY, uint64_t limit)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    uint64_t const* order = pHandle->format->order;
    int64_t result = 0;
    for (uint64_t y = *pY; y < limit && result == 0;) {
        uint64_t next = limit;
        for (uint64_t j = 0; j < pImage->Csiz && result == 0; ++j) {
            uint64_t const c = order[j];
            JP2_Component const* comp = &pTile->components[c];
            // Zero factors count as 1, which keeps the divisor from being 0.
            uint64_t const spacing = uint64_t(pImage->YRsiz[c] ? pImage->YRsiz[c] : 1) * (comp->step ? comp->step : 1);
            if (y % spacing == 0) {
                JP2_Decomp_Set_Output_Component_Index(pHandle, static_cast<uint16_t>(j));
                result = JP2_Format_Decomp(table[c], pHandle, tile, c, j);
            }
            // Rows at which no component is due are jumped over: spacings of 2 and 4 take y
            // through 0, 2 and 4.
            uint64_t const following = (y / spacing + 1) * spacing;
            next = following < next ? following : next;
        }
        y = next;
        *pY = y;
    }
    return result;
}

// Ends a tile whether or not decoding succeeded. After a failure it frees the trees of all tiles
// that have one, and the scale structure, and returns the caller's error; after success it frees
// the tree of this tile alone.
int64_t JP2_Decomp_Decode_Tile_Finish(JP2_Decomp_Handle* pHandle, uint64_t tile, JP2_Wavelet_Decomp*** ppTable,
                                      int64_t result)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Memory* pMemory = pHandle->memory;
    _JP2_Tile_Wavelets wavelets{pHandle};
    wavelets.table = *ppTable;
    wavelets.count = pImage->Csiz;
    *ppTable = nullptr;
    // Both releases run before either result is looked at, so a failure in one does not keep the
    // other from freeing.
    int64_t const released = wavelets.Release();
    int64_t const freed = JP2_Tile_Free_Band_Buffers(pImage->tiles, pMemory, pImage, tile);
    if (result != 0) {
        for (uint64_t t = 0; t < pImage->number_of_tiles; ++t)
            if (pImage->tiles[t].arrays_present)
                JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->tiles, pMemory, pImage, t);
        JP2_Scale_Free_Structure(pHandle);
        return result;
    }
    if (released != 0)
        return released;
    if (freed != 0)
        return freed;
    return JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->tiles, pMemory, pImage, tile);
}

int64_t JP2_Decomp_Decode_Tile(JP2_Decomp_Handle* pHandle, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    // A tile without a tree has nothing to decode, and that counts as success.
    if (!pTile->arrays_present)
        return 0;
    JP2_Wavelet_Decomp** table = nullptr;
    int64_t result = JP2_Decomp_Decode_Tile_Begin(pHandle, tile, &table);
    if (result == 0) {
        // Rows up to the window's bottom, one row group more when the output is scaled.
        JP2_Scale_Record const* scale = pHandle->scale;
        uint64_t limit = pImage->window_y1;
        if (!scale->native && (scale->down > 1 || scale->up > 1)) {
            uint64_t dy = 1;
            for (uint64_t c = 0; c < pImage->Csiz; ++c)
                dy = pImage->YRsiz[c] > dy ? pImage->YRsiz[c] : dy;
            // The extra group is the largest vertical sampling step: YRsiz values of 1, 2 and 2
            // add 2 rows.
            limit += dy;
        }
        limit = limit < pTile->ty1 ? limit : pTile->ty1;
        uint64_t y = pTile->ty0;
        result = JP2_Decomp_Decode_Tile_Rows(pHandle, tile, table, &y, limit);
    }
    // The table itself could not be allocated, so there is nothing to hand on for release.
    if (!table && result != 0)
        return result;
    return JP2_Decomp_Decode_Tile_Finish(pHandle, tile, &table, result);
}
