/*
 * Parses JPEG 2000 codestream headers into image, tile and component records. The main header
 * reader checks SOC and SIZ, then walks the marker segments up to the first SOT; a tile-part
 * header takes the same walk once its SOT has been read. The walk looks up what to do with a
 * marker, calls the matching reader and moves on by the segment's length. SIZ has to come first,
 * since the tile and component records are made from it and later readers write into them.
 * Precedence numbers kept in the records decide which of several segments wins.
 */
#include "jpeg2000/coding/jp2d_codestream.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_markers.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_decomp.h"
#include "jpeg2000/coding/jp2d_file_format.h"
#include "jpeg2000/coding/jp2d_tlm.h"

#include <cstring>

namespace {

// Rank of a coding or quantisation segment: a component record accepts a segment whose rank is
// equal to or higher than that of the one that last filled it. So a main-header COC (2) holds
// against a main-header COD (1) that follows it, while a COD in a tile-part header (3) replaces
// both. QCD and QCC use the same numbers, kept in a separate field.
enum : uint64_t {
    kMainCOD = 1,
    kMainCOC = 2,
    kTileCOD = 3,
    kTileCOC = 4,
};

// Reads big-endian fields one after the other; the first failure sticks.
struct _JP2_Field_Reader {
    JP2_Cache* cache;
    uint64_t position;
    // While this is non-zero, further reads return 0 and leave the position alone. Callers can
    // therefore read a run of fields and test it once, before they rely on a value.
    int64_t result = 0;

    uint64_t Byte()
    {
        unsigned char v = 0;
        if (result == 0) {
            if (JP2_Cache_Read_UChar(cache, position, &v) != 0)
                result = JP2_Error_Failure_Read_Byte;
            ++position;
        }
        return v;
    }
    uint64_t Short()
    {
        uint16_t v = 0;
        if (result == 0 && (result = JP2_Cache_Read_UShort(cache, position, &v)) == 0)
            position += 2;
        return v;
    }
    // Takes four bytes but returns 64 bits, so sums such as XTOsiz + XTsiz cannot wrap.
    uint64_t Long()
    {
        uint64_t v = 0;
        if (result == 0 && (result = JP2_Cache_Read_ULong(cache, position, &v)) == 0)
            position += 4;
        return v;
    }
    uint64_t Index(JP2_Image const* pImage)
    {
        return pImage->Csiz > 256 ? Short() : Byte();
    }
};

constexpr uint8_t kStyleHighThroughput = 0x40;

// The coding parameters of one COD or COC segment.
struct _JP2_Coding {
    uint8_t NL;
    uint8_t xcb, ycb;
    uint8_t style;
    uint8_t transform;
    uint8_t precincts_defined;
    // One byte for each resolution, with the width exponent in the low four bits and the height
    // exponent in the high four.
    uint8_t precincts[JP2_Max_Levels + 1];
};

// Reads what COD and COC have in common: five fixed bytes, then NL + 1 precinct bytes if the
// segment defines them. After an error pCoding may be half filled, so the callers return before
// applying it.
int64_t _JP2_Read_SPcod(_JP2_Field_Reader& r, _JP2_Coding* pCoding, bool precincts)
{
    pCoding->NL = static_cast<uint8_t>(r.Byte());
    // The stream holds the exponent less 2: a byte of 4 gives 6, a side of 64 samples. The sum
    // stays 64 bits wide until the range test, as a byte of 255 gives 257, which 8 bits would turn
    // into 1.
    uint64_t const xcb = r.Byte() + 2;
    uint64_t const ycb = r.Byte() + 2;
    pCoding->style = static_cast<uint8_t>(r.Byte());
    pCoding->transform = static_cast<uint8_t>(r.Byte());
    // A failed read yields zeros, which could pass the range tests below, so the error is returned
    // first.
    if (r.result != 0)
        return r.result;
    // This bound has to come before the precinct loop, which writes entries 0 to NL of an array of
    // JP2_Max_Levels + 1.
    if (pCoding->NL > JP2_Max_Levels)
        return JP2_Error_Invalid_Stream;
    // Code-blocks of the High-Throughput coder: another block coder altogether.
    if (pCoding->style & kStyleHighThroughput)
        return JP2_Error_Not_Yet_Supported;
    // Code-blocks of 4 to 1024 samples a side and at most 4096 samples.
    if (xcb > 10 || ycb > 10 || xcb + ycb > 12)
        return JP2_Error_Invalid_Stream;
    // Both exponents are at most 10 here. A block of 1024 by 4 passes (10 + 2 = 12), one of 128 by
    // 64 does not (7 + 6 = 13).
    pCoding->xcb = static_cast<uint8_t>(xcb);
    pCoding->ycb = static_cast<uint8_t>(ycb);
    pCoding->precincts_defined = precincts;
    // 0xFF is exponent 15 both ways, the largest precinct, and stands when the segment gives none.
    // Filling the whole array also means that the later copy and comparison read defined bytes.
    std::memset(pCoding->precincts, 0xFF, sizeof(pCoding->precincts));
    if (precincts) {
        for (uint64_t res = 0; res <= pCoding->NL; ++res) {
            uint8_t const pp = static_cast<uint8_t>(r.Byte());
            // Precincts of one sample a side exist only at resolution 0.
            if (res > 0 && ((pp & 15) == 0 || (pp >> 4) == 0))
                return JP2_Error_Invalid_Stream;
            pCoding->precincts[res] = pp;
        }
    }
    return r.result;
}

// Compares what the tile's tree of precincts and code-blocks depends on. Style and transform are
// left out, so a later segment may still change those on a tile that has its tree.
bool _JP2_Geometry_Differs(JP2_Component const* c, _JP2_Coding const* coding)
{
    if (c->NL != coding->NL || c->xcb != coding->xcb || c->ycb != coding->ycb)
        return true;
    return std::memcmp(c->precincts, coding->precincts, coding->NL + 1u) != 0;
}

void _JP2_Apply_Coding(JP2_Component* c, _JP2_Coding const* coding, uint64_t precedence)
{
    c->cod_precedence = precedence;
    c->NL = coding->NL;
    // Back to the full count. For a tile, the tile-part reader calls
    // JP2_Partial_Decoding_Init_Components after the headers, since they may have changed this.
    c->levels_processed = coding->NL;
    c->xcb = coding->xcb;
    c->ycb = coding->ycb;
    c->transform = coding->transform;
    JP2_Component_Set_Style_Byte(c, coding->style);
    c->precincts_defined = coding->precincts_defined;
    std::memcpy(c->precincts, coding->precincts, sizeof(c->precincts));
}

// Applies coding parameters to one component record, subject to its precedence. A tile
// whose tree exists already keeps its geometry: a segment that would change it is refused,
// since the tree was built for it.
int64_t _JP2_Coding_To_Component(JP2_Component* comp, bool arrays_present, _JP2_Coding const* coding,
                                 uint64_t precedence)
{
    // A lower-ranked segment is ignored and is not an error. Equal ranks go through, so the later
    // of two segments of one kind wins.
    if (precedence < comp->cod_precedence)
        return 0;
    if (arrays_present && _JP2_Geometry_Differs(comp, coding))
        return JP2_Error_Invalid_Stream;
    _JP2_Apply_Coding(comp, coding, precedence);
    return 0;
}

// The component records a segment fills: the main header's, or those of the tile whose
// tile-part header holds it (which it keeps from then on).
JP2_Component* _JP2_Segment_Components(JP2_Image* pImage, uint64_t in_tile, uint64_t tile)
{
    if (!in_tile)
        return pImage->main_components;
    // The mark stops JP2_Decomp_Release_Tile_Components from discarding records that the main
    // header alone could not restore. The records must exist already: _JP2_Read_Segments makes
    // them before it calls a reader that comes here.
    pImage->tiles[tile].own_segments = 1;
    return pImage->tiles[tile].components;
}

struct _JP2_Quant {
    uint8_t style;
    uint8_t guard_bits;
    uint64_t count;
    int64_t exponents[JP2_Max_Subbands];
    int64_t mantissas[JP2_Max_Subbands];
};

void _JP2_Quant_To_Component(JP2_Component* c, _JP2_Quant const* q, uint64_t precedence)
{
    // Tested against qcd_precedence, not cod_precedence, so coding and quantisation segments do
    // not outrank one another.
    if (precedence < c->qcd_precedence)
        return;
    c->qcd_precedence = precedence;
    c->quant_style = q->style;
    c->guard_bits = q->guard_bits;
    for (uint64_t i = 0; i < q->count; ++i) {
        c->exponents[i] = static_cast<int16_t>(q->exponents[i]);
        c->mantissas[i] = static_cast<int16_t>(q->mantissas[i]);
    }
}

// Sqcd or Sqcc and the step sizes; body is the length of what follows the index.
int64_t _JP2_Read_Quant(_JP2_Field_Reader& r, uint64_t body, _JP2_Quant* q)
{
    // The low five bits are the style and the high three the guard bits: 0x42 is style 2 with 2
    // guard bits. The callers make sure that body is at least 2, so the subtractions below do not
    // wrap.
    uint64_t const s = r.Byte();
    if (r.result != 0)
        return r.result;
    q->style = static_cast<uint8_t>(s & 0x1F);
    q->guard_bits = static_cast<uint8_t>(s >> 5);
    uint64_t levels = 0;
    switch (q->style) {
    case 1:
        if (body != 3)
            return JP2_Error_Invalid_Stream;
        q->count = 1;
        break;
    case 0:
        // One byte for each of 3 * levels + 1 subbands. A body of 17 is the style byte and 16
        // steps: 16 / 3 = 5 levels, and 3 * 5 + 1 gives the 16 back.
        levels = (body - 1) / 3;
        // The cap keeps the loop below inside the arrays. Steps beyond it stay unread; the segment
        // walk goes by the length, so it is not thrown off.
        q->count = 3 * levels + 1 < JP2_Max_Subbands ? 3 * levels + 1 : JP2_Max_Subbands;
        break;
    case 2:
        // Two bytes for each subband: a body of 33 gives (33 - 2) / 6 = 5 levels, again 16 steps.
        levels = (body - 2) / 6;
        q->count = 3 * levels + 1 < JP2_Max_Subbands ? 3 * levels + 1 : JP2_Max_Subbands;
        break;
    default:
        return JP2_Error_Invalid_Stream;
    }
    for (uint64_t i = 0; i < q->count; ++i) {
        if (q->style == 0) {
            q->exponents[i] = static_cast<int64_t>(r.Byte() >> 3);
            q->mantissas[i] = 1;
        } else {
            uint64_t const v = r.Short();
            // Five bits of exponent above eleven of mantissa: 0x6F00 gives 13 and 0x700.
            q->exponents[i] = static_cast<int64_t>(v >> 11);
            q->mantissas[i] = static_cast<int64_t>(v & 0x7FF);
        }
    }
    return r.result;
}

// Notes where the packet headers of a PPM or PPT segment lie, without copying them. The index byte
// in front chooses the slot, so segments need not arrive in order; base puts those of a later
// tile-part behind the slots already taken.
int64_t _JP2_Read_Packed_Slot(JP2_Cache* pCache, JP2_Memory* pMemory, JP2_Packed_Header_Slots* pSlots, uint64_t base,
                              uint64_t length, uint64_t position)
{
    unsigned char z = 0;
    if (JP2_Cache_Read_UChar(pCache, position, &z) != 0)
        return JP2_Error_Failure_Read_Byte;
    uint64_t const slot = base + z;
    int64_t const result = JP2_Packed_Header_Slots_Grow(pSlots, pMemory, slot);
    if (result != 0)
        return result;
    // The length counts its own two bytes and the index byte: 103 leaves 100 bytes of headers,
    // which start right after the index.
    pSlots->lengths[slot] = length - 3;
    pSlots->positions[slot] = position + 1;
    return 0;
}

} // namespace

int64_t _JP2_Codestream_Read_SIZ(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t,
                                 uint64_t* pUsed, uint64_t position, uint64_t)
{
    if (length <= 40)
        return JP2_Error_Invalid_Stream;
    _JP2_Field_Reader r{pCache, position};
    uint64_t const Rsiz = r.Short();
    // Each declarator is completed before the next one starts, so the fields are read in stream
    // order; arguments of one function call would have no such order.
    uint64_t const Xsiz = r.Long(), Ysiz = r.Long(), XOsiz = r.Long(), YOsiz = r.Long();
    uint64_t const XTsiz = r.Long(), YTsiz = r.Long(), XTOsiz = r.Long(), YTOsiz = r.Long();
    uint64_t const Csiz = r.Short();
    if (r.result != 0)
        return r.result;
    // Bit 14 of the capabilities: High-Throughput code-blocks, which this decoder lacks.
    if (Rsiz & 0x4000)
        return JP2_Error_Not_Yet_Supported;
    if (Csiz == 0 || Csiz > JP2_Max_Components)
        return JP2_Error_Invalid_Number_Of_Components;
    if (length != 38 + 3 * Csiz)
        return JP2_Error_Invalid_Stream;
    // The handle and the image were sized for the number of components found before
    // (a JP2 file's image header): the per-component tables hold no more.
    if (Csiz != pImage->Csiz)
        return JP2_Error_Invalid_Stream;
    for (uint64_t c = 0; c < Csiz; ++c) {
        uint64_t const ssiz = r.Byte();
        uint64_t const dx = r.Byte();
        uint64_t const dy = r.Byte();
        if (r.result != 0)
            return r.result;
        // The low seven bits hold the depth less 1 and the top bit marks signed samples, which are
        // stored as a negative precision: 0x07 becomes 8 and 0x87 becomes -8.
        uint64_t const depth = (ssiz & 0x7F) + 1;
        if (dx == 0 || dy == 0 || depth > 38)
            return JP2_Error_Invalid_SIZ;
        pImage->precision[c] = static_cast<int8_t>(ssiz & 0x80 ? -static_cast<int64_t>(depth) : static_cast<int64_t>(depth));
        pImage->XRsiz[c] = static_cast<uint8_t>(dx);
        pImage->YRsiz[c] = static_cast<uint8_t>(dy);
    }
    // The first tile has to start at or before the image origin and reach beyond it. This also
    // rules out a tile size of 0, which cannot reach beyond it, and so keeps a zero divisor from
    // JP2_Ceil_Div below.
    if (XTOsiz > XOsiz || YTOsiz > YOsiz || XTOsiz + XTsiz <= XOsiz || YTOsiz + YTsiz <= YOsiz)
        return JP2_Error_Invalid_SIZ;
    // An empty image area leaves no tile.
    if (Xsiz <= XOsiz || Ysiz <= YOsiz)
        return JP2_Error_Invalid_SIZ;
    // Counted from the origin of the tile grid, not of the image: Xsiz 1000, XTOsiz 0 and XTsiz
    // 256 give 4 tiles across, the last one partly filled.
    uint64_t const across = JP2_Ceil_Div(Xsiz - XTOsiz, XTsiz);
    uint64_t const down = JP2_Ceil_Div(Ysiz - YTOsiz, YTsiz);
    // Isot addresses at most 65535 tiles.
    if (across > JP2_Max_Tiles || down > JP2_Max_Tiles || across * down > JP2_Max_Tiles)
        return JP2_Error_Invalid_SIZ;
    pImage->Rsiz = static_cast<uint16_t>(Rsiz);
    pImage->Xsiz = Xsiz;
    pImage->Ysiz = Ysiz;
    pImage->XOsiz = XOsiz;
    pImage->YOsiz = YOsiz;
    pImage->XTsiz = XTsiz;
    pImage->YTsiz = YTsiz;
    pImage->XTOsiz = XTOsiz;
    pImage->YTOsiz = YTOsiz;
    pImage->tiles_across = across;
    pImage->tiles_down = down;
    pImage->number_of_tiles = across * down;
    *pUsed = r.position - position;
    return 0;
}

int64_t _JP2_Codestream_Read_COD(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t in_tile,
                                 uint64_t* pUsed, uint64_t position, uint64_t tile)
{
    if (length < 12)
        return JP2_Error_Invalid_Stream;
    _JP2_Field_Reader r{pCache, position};
    uint64_t const scod = r.Byte();
    uint64_t const progression = r.Byte();
    uint64_t const layers = r.Short();
    uint64_t const mct = r.Byte();
    if (r.result != 0)
        return r.result;
    if (progression > JP2_Progression_CPRL)
        return JP2_Error_Invalid_Stream;
    _JP2_Coding coding;
    unsigned char nl = 0;
    // Looks ahead at the levels byte without moving r, because the exact length depends on it and
    // _JP2_Read_SPcod reads it again.
    if (JP2_Cache_Read_UChar(pCache, r.position, &nl) != 0)
        return JP2_Error_Failure_Read_Byte;
    bool const precincts = scod & 1;
    // Precincts add nl + 1 bytes to the 12: 5 levels need 18. A level count above the limit skips
    // this test and is refused in _JP2_Read_SPcod.
    if (nl <= JP2_Max_Levels && length != (precincts ? 13u + nl : 12u))
        return JP2_Error_Invalid_Stream;
    int64_t result = _JP2_Read_SPcod(r, &coding, precincts);
    if (result != 0)
        return result;
    uint64_t const precedence = in_tile ? kTileCOD : kMainCOD;
    uint64_t const first = in_tile ? tile : 0;
    uint64_t const last = in_tile ? tile + 1 : pImage->number_of_tiles;
    for (uint64_t t = first; t < last; ++t) {
        JP2_Tile* pTile = &pImage->tiles[t];
        if (pTile->cod_precedence <= precedence) {
            // The records of a tile that has its tree depend on the number of layers, so that
            // number may not change any more.
            if (pTile->arrays_present && pTile->layers != layers)
                return JP2_Error_Invalid_Stream;
            pTile->progression = static_cast<uint8_t>(progression);
            pTile->layers = static_cast<uint16_t>(layers);
            pTile->mct = static_cast<uint8_t>(mct);
            pTile->sop = (scod >> 1) & 1;
            pTile->eph = (scod >> 2) & 1;
            pTile->cod_precedence = kTileCOD;
        }
    }
    JP2_Component* comps = _JP2_Segment_Components(pImage, in_tile, tile);
    bool const arrays = in_tile && pImage->tiles[tile].arrays_present;
    for (uint64_t c = 0; c < pImage->Csiz; ++c)
        if ((result = _JP2_Coding_To_Component(&comps[c], arrays, &coding, precedence)) != 0)
            return result;
    // Holds the highest level count met in the image and is not lowered when a tile uses fewer;
    // the packet walk takes its default resolution limit from it.
    if (coding.NL > pImage->max_levels)
        pImage->max_levels = coding.NL;
    if (!in_tile)
        pImage->has_cod = 1;
    *pUsed = r.position - position;
    return 0;
}

// Coding parameters of a single component; progression, layers and transform switch stay as COD
// set them. Its higher rank makes it win over a COD of the same header in either order.
int64_t _JP2_Codestream_Read_COC(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t in_tile,
                                 uint64_t* pUsed, uint64_t position, uint64_t tile)
{
    uint64_t const wide = pImage->Csiz > 256 ? 1 : 0;
    if (length < 9 + wide)
        return JP2_Error_Invalid_Stream;
    _JP2_Field_Reader r{pCache, position};
    uint64_t const index = r.Index(pImage);
    uint64_t const scoc = r.Byte();
    unsigned char nl = 0;
    if (r.result != 0)
        return r.result;
    if (JP2_Cache_Read_UChar(pCache, r.position, &nl) != 0)
        return JP2_Error_Failure_Read_Byte;
    bool const precincts = scoc & 1;
    if (nl <= JP2_Max_Levels && length != (precincts ? 10 + wide + nl : 9 + wide))
        return JP2_Error_Invalid_Stream;
    if (index >= pImage->Csiz)
        return JP2_Error_Invalid_Stream;
    _JP2_Coding coding;
    int64_t result = _JP2_Read_SPcod(r, &coding, precincts);
    if (result != 0)
        return result;
    uint64_t const precedence = in_tile ? kTileCOC : kMainCOC;
    JP2_Component* comps = _JP2_Segment_Components(pImage, in_tile, tile);
    bool const arrays = in_tile && pImage->tiles[tile].arrays_present;
    if ((result = _JP2_Coding_To_Component(&comps[index], arrays, &coding, precedence)) != 0)
        return result;
    if (coding.NL > pImage->max_levels)
        pImage->max_levels = coding.NL;
    *pUsed = r.position - position;
    return 0;
}

int64_t _JP2_Codestream_Read_QCD(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t in_tile,
                                 uint64_t* pUsed, uint64_t position, uint64_t tile)
{
    if (length < 4)
        return JP2_Error_Invalid_Stream;
    _JP2_Field_Reader r{pCache, position};
    _JP2_Quant q;
    int64_t const result = _JP2_Read_Quant(r, length - 2, &q);
    if (result != 0)
        return result;
    uint64_t const precedence = in_tile ? kTileCOD : kMainCOD;
    JP2_Component* comps = _JP2_Segment_Components(pImage, in_tile, tile);
    for (uint64_t c = 0; c < pImage->Csiz; ++c)
        _JP2_Quant_To_Component(&comps[c], &q, precedence);
    if (!in_tile)
        pImage->has_qcd = 1;
    *pUsed = r.position - position;
    return 0;
}

int64_t _JP2_Codestream_Read_QCC(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t in_tile,
                                 uint64_t* pUsed, uint64_t position, uint64_t tile)
{
    uint64_t const wide = pImage->Csiz > 256 ? 1 : 0;
    if (length <= 4 + wide)
        return JP2_Error_Invalid_Stream;
    _JP2_Field_Reader r{pCache, position};
    uint64_t const index = r.Index(pImage);
    if (r.result != 0)
        return r.result;
    if (index >= pImage->Csiz)
        return JP2_Error_Invalid_Stream;
    _JP2_Quant q;
    // What follows the index: the length less its own two bytes and one or two index bytes.
    int64_t const result = _JP2_Read_Quant(r, length - 3 - wide, &q);
    if (result != 0)
        return result;
    uint64_t const precedence = in_tile ? kTileCOC : kMainCOC;
    _JP2_Quant_To_Component(&_JP2_Segment_Components(pImage, in_tile, tile)[index], &q, precedence);
    *pUsed = r.position - position;
    return 0;
}

// Stores a region-of-interest shift. There is no rank here: a later segment overwrites an earlier
// one. A tile's records start as copies of the main header's, so a shift in a tile-part header
// replaces the main one for that tile.
int64_t _JP2_Codestream_Read_RGN(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t in_tile,
                                 uint64_t* pUsed, uint64_t position, uint64_t tile)
{
    if (length != 5 && length != 6)
        return JP2_Error_Invalid_Stream;
    _JP2_Field_Reader r{pCache, position};
    uint64_t const index = length == 6 ? r.Short() : r.Byte();
    uint64_t const style = r.Byte();
    uint64_t const shift = r.Byte();
    if (r.result != 0)
        return r.result;
    if (style != 0)
        return JP2_Error_Invalid_ROI;
    if (index >= pImage->Csiz)
        return JP2_Error_Invalid_Stream;
    _JP2_Segment_Components(pImage, in_tile, tile)[index].roi_shift = static_cast<uint8_t>(shift);
    *pUsed = r.position - position;
    return 0;
}

int64_t _JP2_Codestream_Read_POC(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, uint64_t length,
                                 uint64_t in_tile, uint64_t* pUsed, uint64_t position, uint64_t tile)
{
    if (length < 2)
        return JP2_Error_Invalid_Stream;
    bool const wide = pImage->Csiz > 256;
    // An entry takes 7 bytes, or 9 with two-byte component bounds: a length of 16 holds (16 - 2) /
    // 7 = 2 entries. A remainder is ignored.
    uint64_t const n = (length - 2) / (wide ? 9 : 7);
    if (n == 0) {
        *pUsed = 0;
        return 0;
    }
    // References, so that the new pointer and count land in whichever owner was chosen.
    JP2_Progression_Change*& list = in_tile ? pImage->tiles[tile].changes : pImage->main_changes;
    uint64_t& count = in_tile ? pImage->tiles[tile].change_count : pImage->main_change_count;
    uint64_t const size = sizeof(JP2_Progression_Change);
    list = static_cast<JP2_Progression_Change*>(JP2_Memory_Realloc(pMemory, list, count * size, (count + n) * size));
    if (!list) {
        count = 0;
        return JP2_Error_Failure_Malloc;
    }
    _JP2_Field_Reader r{pCache, position};
    for (uint64_t i = 0; i < n; ++i) {
        JP2_Progression_Change& change = list[count + i];
        change.RSpoc = r.Byte();
        change.CSpoc = wide ? r.Short() : r.Byte();
        change.LYEpoc = r.Short();
        change.REpoc = r.Byte();
        change.CEpoc = wide ? r.Short() : r.Byte();
        // An 8-bit CEpoc of 0 stands for 256.
        if (!wide && change.CEpoc == 0)
            change.CEpoc = 256;
        change.Ppoc = r.Byte();
    }
    if (r.result != 0)
        return r.result;
    // Raised after the fields have been read, so entries of a failed read are not counted.
    count += n;
    if (in_tile) {
        pImage->tiles[tile].change_insert = count;
        pImage->tiles[tile].change_capacity = count;
    }
    *pUsed = r.position - position;
    return 0;
}

// The index in the segment runs over the whole main header, hence base 0. The shortest length
// covers its own two bytes, the index byte and one four-byte Nppm.
int64_t _JP2_Codestream_Read_PPM(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, uint64_t length, uint64_t,
                                 uint64_t* pUsed, uint64_t position, uint64_t)
{
    if (length < 7)
        return JP2_Error_Invalid_Stream;
    *pUsed = length - 2;
    return _JP2_Read_Packed_Slot(pCache, pMemory, &pImage->ppm, 0, length, position);
}

// ppt_base must already be set for the current tile-part; JP2_Codestream_Read_Tile_Header does so
// before it walks the segments.
int64_t _JP2_Codestream_Read_PPT(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, uint64_t length, uint64_t,
                                 uint64_t* pUsed, uint64_t position, uint64_t tile)
{
    if (length < 4)
        return JP2_Error_Invalid_Stream;
    *pUsed = length - 2;
    JP2_Tile* pTile = &pImage->tiles[tile];
    // Zppt counts the segments of one tile-part header; those of later tile-parts follow
    // the earlier ones.
    return _JP2_Read_Packed_Slot(pCache, pMemory, &pTile->ppt, pTile->ppt_base, length, position);
}

int64_t _JP2_Codestream_Read_TLM(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t,
                                 uint64_t* pUsed, uint64_t position, uint64_t)
{
    *pUsed = length - 2;
    return JP2_TLM_Marker_Array_Read_and_Add_Marker(pImage->tlm, pCache, position, length);
}

int64_t _JP2_Codestream_Read_COM(JP2_Image*, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t,
                                 uint64_t* pUsed, uint64_t position, uint64_t)
{
    if (length < 4)
        return JP2_Error_Invalid_Stream;
    uint16_t rcom = 0;
    int64_t const result = JP2_Cache_Read_UShort(pCache, position, &rcom);
    if (result != 0)
        return result;
    if (rcom > 1)
        return JP2_Error_Invalid_Stream;
    *pUsed = length - 2;
    return 0;
}

// Called directly by JP2_Codestream_Read_Tile_Header and not through _JP2_Reader_Of, because it
// hands back two more values: the tile and the end of the tile-part.
int64_t _JP2_Codestream_Read_SOT(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, uint64_t length, uint64_t,
                                 uint64_t* pUsed, uint64_t position, uint64_t, uint64_t* pEnd, uint64_t* pTile)
{
    if (length != 10)
        return JP2_Error_Invalid_Stream;
    _JP2_Field_Reader r{pCache, position};
    uint64_t const isot = r.Short();
    // Psot counts from the first byte of the SOT marker, and position is four bytes past that:
    // position 104 and Psot 5000 end the tile-part at 5100. Psot 0 gives an end of 0, at which
    // JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets stops.
    uint64_t const psot = r.Long();
    // TPsot and TNsot: tile-parts of a tile may come in any number; the decoder takes the
    // last announced one as the end of the tile.
    uint64_t const tpsot = r.Byte();
    uint64_t const tnsot = r.Byte();
    if (r.result != 0)
        return r.result;
    if (isot >= pImage->number_of_tiles)
        return JP2_Error_Invalid_Stream;
    // TPsot starts at 0, so part 2 of 3 is the last. With TNsot 0 the number is not announced, and
    // the tile does not count as complete.
    if (pImage->tiles)
        pImage->tiles[isot].parts_complete = tnsot != 0 && tpsot + 1 >= tnsot;
    *pTile = isot;
    *pEnd = psot == 0 ? 0 : position - 4 + psot;
    *pUsed = r.position - position;
    return 0;
}

namespace {

// A marker for which the action tables answer JP2_Marker_Read needs a case here, since
// _JP2_Read_Segments calls what it gets directly.
JP2_Segment_Reader _JP2_Reader_Of(uint16_t marker)
{
    switch (marker) {
    case JP2_Marker_SIZ: return _JP2_Codestream_Read_SIZ;
    case JP2_Marker_COD: return _JP2_Codestream_Read_COD;
    case JP2_Marker_COC: return _JP2_Codestream_Read_COC;
    case JP2_Marker_QCD: return _JP2_Codestream_Read_QCD;
    case JP2_Marker_QCC: return _JP2_Codestream_Read_QCC;
    case JP2_Marker_RGN: return _JP2_Codestream_Read_RGN;
    case JP2_Marker_POC: return _JP2_Codestream_Read_POC;
    case JP2_Marker_PPM: return _JP2_Codestream_Read_PPM;
    case JP2_Marker_PPT: return _JP2_Codestream_Read_PPT;
    case JP2_Marker_TLM: return _JP2_Codestream_Read_TLM;
    case JP2_Marker_COM: return _JP2_Codestream_Read_COM;
    default: return nullptr;
    }
}

int64_t _JP2_Make_Tiles(JP2_Image* pImage, JP2_Memory* pMemory)
{
    int64_t const result = JP2_Tile_Array_New(&pImage->tiles, pMemory, pImage, nullptr);
    if (result != 0)
        return result;
    // The main header's records, with tile 0's geometry (tiles take their own).
    return JP2_Component_Array_New(&pImage->main_components, pMemory, pImage, 0, nullptr);
}

// Where the packet headers of the tile-part that starts after SOD are read.
int64_t _JP2_Set_Header_Source(JP2_Decomp_Handle* pHandle, JP2_Tile* pTile, uint64_t data, uint64_t end)
{
    JP2_Image* pImage = pHandle->image;
    pTile->body_position = data;
    pTile->tile_part_end = end;
    if (pImage->ppm.count != 0) {
        // Nppm, then this tile-part's headers, in the PPM data taken in segment order.
        pTile->header_source = JP2_Header_Source_PPM;
        // The cursor runs over the PPM data of the whole image and moves on by one tile-part per
        // call, so the calls have to follow the order of the codestream.
        uint64_t const cursor = pImage->ppm_cursor;
        uint64_t nppm = 0;
        for (uint64_t i = 0; i < 4; ++i) {
            unsigned char b = 0;
            if (JP2_Packed_Read_Byte(pHandle->cache, &pImage->ppm, cursor + i, &b) != 0) {
                // PPM data that has run out gives an empty header range and no error.
                pTile->header_position = pTile->header_end = cursor;
                return 0;
            }
            nppm = nppm << 8 | b;
        }
        // Nppm bytes 00 00 01 2C are 300: with the cursor at 0 the headers span 4 to 304, and the
        // next tile-part starts at 304.
        pTile->header_position = cursor + 4;
        pTile->header_end = cursor + 4 + nppm;
        pImage->ppm_cursor = pTile->header_end;
        return 0;
    }
    if (pTile->ppt.count != 0) {
        pTile->header_source = JP2_Header_Source_PPT;
        // A tile-part that brought PPT segments starts at the first of its own. One without them
        // keeps the position reached in the tile's earlier headers.
        if (pTile->ppt.count > pTile->ppt_base)
            pTile->header_position = JP2_Packed_Slot_Start(&pTile->ppt, pTile->ppt_base);
        pTile->header_end = JP2_Packed_Total(&pTile->ppt);
        return 0;
    }
    pTile->header_source = JP2_Header_Source_Data;
    pTile->header_position = data;
    pTile->header_end = end;
    return 0;
}

} // namespace

namespace {

constexpr uint16_t kMarkerCapabilities = 0xFF50;
constexpr uint64_t kCapabilityHighThroughput = 0x00020000;

// The marker segments of a header from the marker at p up to SOT (main header) or SOD
// (tile-part header), which the position is left at; every segment is skipped by its length.
int64_t _JP2_Read_Segments(JP2_Decomp_Handle* pHandle, uint64_t* pPosition, bool in_tile, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Cache* pCache = pHandle->cache;
    uint64_t p = *pPosition;
    for (;;) {
        uint16_t marker = 0;
        int64_t result = JP2_Cache_Read_UShort(pCache, p, &marker);
        if (result != 0)
            return result;
        JP2_Marker_Action const action = in_tile ? JP2_Marker_Tile_Header_Action(marker) : JP2_Marker_Main_Header_Action(marker);
        // A marker without a segment: no length follows that could be read.
        if (action == JP2_Marker_Skip_Two_Bytes) {
            p += 2;
            continue;
        }
        if (action == JP2_Marker_Refuse)
            return JP2_Error_Invalid_Stream;
        if (action == JP2_Marker_End)
            break;
        uint16_t length = 0;
        if ((result = JP2_Cache_Read_UShort(pCache, p + 2, &length)) != 0)
            return result;
        // The length includes its own two bytes. A smaller value would make the length - 2 in the
        // readers wrap.
        if (length < 2)
            return JP2_Error_Invalid_Stream;
        // Capabilities that announce the High-Throughput block coder change how every
        // code-block is coded; decoding them as ordinary data would deliver noise. Other
        // capabilities are skipped like any unknown segment.
        if (marker == kMarkerCapabilities && length >= 6) {
            uint64_t pcap = 0;
            if ((result = JP2_Cache_Read_ULong(pCache, p + 4, &pcap)) != 0)
                return result;
            if (pcap & kCapabilityHighThroughput)
                return JP2_Error_Not_Yet_Supported;
        }
        // The equality below refuses a second SIZ (both sides true) as well as another segment
        // before the first SIZ (both sides false).
        if (action == JP2_Marker_Read) {
            // SIZ comes once, first; every later segment has the tiles to fill.
            if (!in_tile && (marker == JP2_Marker_SIZ) == (pImage->has_siz != 0))
                return JP2_Error_Invalid_Stream;
            // A tile-part header's coding, quantisation or region shift goes into records
            // of the tile's own, made from the main header's then.
            bool const sets_records = marker == JP2_Marker_COD || marker == JP2_Marker_COC || marker == JP2_Marker_QCD ||
                                      marker == JP2_Marker_QCC || marker == JP2_Marker_RGN;
            // Must come before the reader, which indexes the tile's component records. POC and PPT
            // are not among these markers, as they store into the tile itself.
            if (in_tile && sets_records && (result = JP2_Decomp_Make_Tile_Components(pHandle, tile)) != 0)
                return result;
            uint64_t used = 0;
            if ((result = _JP2_Reader_Of(marker)(pImage, pCache, pHandle->memory, length, in_tile, &used, p + 4, tile)) != 0)
                return result;
            if (marker == JP2_Marker_SIZ) {
                // The tiles and main records follow at once, because a COD or QCD right behind SIZ
                // writes into them.
                pImage->has_siz = 1;
                if ((result = _JP2_Make_Tiles(pImage, pHandle->memory)) != 0)
                    return result;
            } else if (marker == JP2_Marker_COM && !in_tile) {
                if ((result = JP2_File_Marker_Add(pHandle, &pHandle->markers, JP2_Marker_COM, p, 4, length)) != 0)
                    return result;
            }
        }
        // The length does not count the marker, hence the 2: a segment at 2 with length 47 leads
        // to 51.
        p += 2 + uint64_t(length);
    }
    *pPosition = p;
    return 0;
}

} // namespace

int64_t JP2_Codestream_Read_Main_Header(JP2_Decomp_Handle* pHandle, uint64_t* pPosition)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Cache* pCache = pHandle->cache;
    uint16_t marker = 0;
    int64_t result = JP2_Cache_Read_UShort(pCache, *pPosition, &marker);
    if (result != 0)
        return result;
    if (marker != JP2_Marker_SOC)
        return JP2_Error_Invalid_Stream;
    // Just a look at the next marker; the walk starts at SIZ itself, two bytes on, and reads it
    // again.
    if ((result = JP2_Cache_Read_UShort(pCache, *pPosition + 2, &marker)) != 0)
        return result;
    if (marker != JP2_Marker_SIZ)
        return JP2_Error_Invalid_Stream;
    uint64_t p = *pPosition + 2;
    if ((result = _JP2_Read_Segments(pHandle, &p, false, 0)) != 0)
        return result;
    *pPosition = p;
    pHandle->first_tile_part = p;
    uint64_t mct = 0;
    for (uint64_t t = 0; t < pImage->number_of_tiles; ++t)
        mct |= pImage->tiles[t].mct;
    pHandle->multiple_component_transform = mct != 0;
    // Tested after the walk, because the two may come in either order behind SIZ.
    if (!pImage->has_cod || !pImage->has_qcd)
        return JP2_Error_Invalid_Stream;
    return 0;
}

// Reads a tile-part header from SOT to SOD and chooses the source of its packet headers. The
// outputs are written after the segments have been accepted. A cache failure at SOT also comes
// back as an invalid stream.
int64_t JP2_Codestream_Read_Tile_Header(JP2_Decomp_Handle* pHandle, uint64_t* pEnd, uint64_t position, uint64_t* pTileIndex)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Cache* pCache = pHandle->cache;
    uint16_t marker = 0;
    uint16_t length = 0;
    if (JP2_Cache_Read_UShort(pCache, position, &marker) != 0 || marker != JP2_Marker_SOT ||
        JP2_Cache_Read_UShort(pCache, position + 2, &length) != 0)
        return JP2_Error_Invalid_Stream;
    uint64_t used = 0;
    uint64_t end = 0;
    uint64_t tile = 0;
    if (_JP2_Codestream_Read_SOT(pImage, pCache, pHandle->memory, length, 1, &used, position + 4, 0, &end, &tile) != 0)
        return JP2_Error_Invalid_Stream;
    JP2_Tile* pTile = &pImage->tiles[tile];
    // Has to be taken before the walk: if earlier tile-parts left 2 slots, index 0 of this header
    // goes to slot 2.
    pTile->ppt_base = pTile->ppt.count;
    uint64_t p = position + 2 + length;
    int64_t const result = _JP2_Read_Segments(pHandle, &p, true, tile);
    if (result != 0)
        return result;
    ++pTile->tile_parts_read;
    *pEnd = end;
    *pTileIndex = tile;
    // p is at SOD, so the data begins two bytes on.
    return _JP2_Set_Header_Source(pHandle, pTile, p + 2, end);
}

// Needs no handle, because the size of the handle depends on the count found here. The JP2 boxes
// are tried first, then a bare codestream.
int64_t JP2_Codestream_Get_Number_Components(JP2_Cache* pCache, uint64_t* pCount)
{
    uint64_t count = 0;
    if (!JP2_File_Get_Number_Components(pCache, &count)) {
        // Byte 40 holds Csiz only behind SOC (and SIZ, which the header reader checks). A file with the JP2 signature whose
        // image header cannot be found gets one component, so that the box walk reports
        // what is wrong (a codestream declaring another count is refused by SIZ); data that
        // is neither has no format.
        unsigned char head[12];
        uint64_t got = 0;
        static unsigned char const signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
        // Four bytes are enough to go on; with fewer than twelve the signature just cannot match.
        if (JP2_Cache_Read(pCache, 0, 12, &got, head) != 0 || got < 4)
            return JP2_Error_Failure_Read;
        if (got == 12 && std::memcmp(head, signature, 12) == 0) {
            *pCount = 1;
            return 0;
        }
        uint16_t csiz = 0;
        // Csiz lies behind the SOC and SIZ markers (2 + 2), Lsiz and Rsiz (2 + 2) and eight
        // four-byte fields (32), which makes 40.
        if (JP2_Cache_Read_UShort(pCache, 40, &csiz) != 0)
            return JP2_Error_Failure_Read;
        if (head[0] != 0xFF || head[1] != 0x4F)
            return JP2_Error_Invalid_Header;
        count = csiz;
    } else if (uint64_t coded = 0; JP2_File_Get_Codestream_Components(pCache, &coded) && coded != count && coded != 0 &&
                                   coded <= JP2_Max_Components) {
        // The image header and the codestream disagree: the codestream's count is the one
        // the samples are coded with (as other decoders read it); the handle reports it.
        count = coded;
    }
    if (count == 0 || count > JP2_Max_Components)
        return JP2_Error_Invalid_Number_Of_Components;
    *pCount = count;
    return 0;
}
