/*
 * Writes the marker segments that frame a JPEG 2000 codestream: the main header, the tile-part
 * headers, the deferred TLM lengths and the closing EOC. The main header states tile 0's settings,
 * with component 0 as the default, and tile headers carry only what differs from it. Shared
 * comparison helpers decide which segments are needed, both when a tile header is measured and
 * when it is written. A tile's header must be written before the TLM lengths, because that step
 * records the tile-part length which the TLM entry receives. Output goes through positioned
 * writes, so reserved space can be filled later.
 */
#include "jpeg2000/coding/jp2c_codestream.h"

#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_markers.h"
#include "jpeg2000/coding/jp2c_compress.h"

namespace {

char const kComment[] = "KVD_JP2_212";
// Leaves out the terminating zero, so the COM segment carries just the 11 characters.
constexpr uint64_t kCommentLength = sizeof(kComment) - 1;
constexpr uint64_t kMaxPsot = 0xFFFFFFFF;

// Writes big-endian fields one after the other, stopping at the first failed write.
struct _JP2_Field_Writer {
    JP2_Write_Data* writer;
    // Offset of the next field. It moves only after a successful write, so after a failure it
    // still points at the field that failed.
    uint64_t position;
    // The first error sticks here and turns later calls into no-ops, which lets callers queue a
    // run of fields and test once at the end.
    int64_t result = 0;

    void Short(uint64_t value)
    {
        if (result == 0 && (result = JP2_Write_Comp_Short(writer, value, position)) == 0)
            position += 2;
    }
    void Long(uint64_t value)
    {
        if (result == 0 && (result = JP2_Write_Comp_Long(writer, value, position)) == 0)
            position += 4;
    }
    void Byte(uint64_t value)
    {
        unsigned char const b = static_cast<unsigned char>(value);
        if (result == 0 && (result = JP2_Write_Comp_Array(writer, &b, position, 1)) == 0)
            position += 1;
    }
    void Bytes(unsigned char const* bytes, uint64_t count)
    {
        if (result == 0 && (result = JP2_Write_Comp_Array(writer, bytes, position, count)) == 0)
            position += count;
    }
    // A component index: 8 bits up to 256 components, 16 above.
    void Index(uint64_t index, uint64_t components)
    {
        if (components > 256)
            Short(index);
        else
            Byte(index);
    }
};

// One LL band plus three bands per decomposition level: NL = 5 gives 16.
uint64_t _JP2_Subbands(JP2_Component const* c)
{
    return 3 * uint64_t(c->NL) + 1;
}

// 0xFF is the default, maximal precinct size. A single other value among the NL + 1 resolutions is
// enough to make the segment list the sizes of all of them.
bool _JP2_Uses_Precincts(JP2_Component const* c)
{
    for (uint64_t r = 0; r <= c->NL; ++r)
        if (c->precincts[r] != 0xFF)
            return true;
    return false;
}

// Compares just the values that a segment of this style would carry, so a difference that cannot
// be transmitted does not cause an extra segment.
bool _JP2_Quant_Differs(JP2_Component const* a, JP2_Component const* b)
{
    // The loops below index both components with a's band count, so NL has to match before they
    // run.
    if (a->quant_style != b->quant_style || a->guard_bits != b->guard_bits || a->NL != b->NL)
        return true;
    uint64_t const n = _JP2_Subbands(a);
    switch (a->quant_style) {
    case 0:
        for (uint64_t i = 0; i < n; ++i)
            if (a->exponents[i] != b->exponents[i])
                return true;
        return false;
    case 1:
        // Style 1 transmits one exponent and mantissa pair, from which a decoder derives the other
        // bands; later entries are therefore ignored.
        return a->exponents[0] != b->exponents[0] || a->mantissas[0] != b->mantissas[0];
    default:
        for (uint64_t i = 0; i < n; ++i)
            if (a->exponents[i] != b->exponents[i] || a->mantissas[i] != b->mantissas[i])
                return true;
        return false;
    }
}

// Reads a's NL + 1 entries from both components, so NL must already be known to be equal. Both
// callers test NL earlier in their || chain.
bool _JP2_Precincts_Differ(JP2_Component const* a, JP2_Component const* b)
{
    for (uint64_t r = 0; r <= a->NL; ++r)
        if (a->precincts[r] != b->precincts[r])
            return true;
    return false;
}

// The COC comparison: precinct use, NL, precinct sizes, code-block size, style, transform.
bool _JP2_Coding_Differs(JP2_Component const* a, JP2_Component const* b)
{
    return _JP2_Uses_Precincts(a) != _JP2_Uses_Precincts(b) || a->NL != b->NL || _JP2_Precincts_Differ(a, b) ||
           a->xcb != b->xcb || a->ycb != b->ycb ||
           JP2_Component_Get_Style_Byte(a) != JP2_Component_Get_Style_Byte(b) || a->transform != b->transform;
}

// Covers what a COD segment carries: the tile-wide fields and the coding of component 0. Precinct
// use needs no test of its own here, since equal NL and equal sizes imply it.
bool _JP2_Tile_Coding_Differs(JP2_Tile const* t, JP2_Tile const* t0)
{
    JP2_Component const* a = &t->components[0];
    JP2_Component const* b = &t0->components[0];
    return t->progression != t0->progression || t->layers != t0->layers || t->mct != t0->mct || t->sop != t0->sop ||
           t->eph != t0->eph || a->NL != b->NL || a->xcb != b->xcb || a->ycb != b->ycb || a->transform != b->transform ||
           JP2_Component_Get_Style_Byte(a) != JP2_Component_Get_Style_Byte(b) || _JP2_Precincts_Differ(a, b);
}

// Value of the segment's length field, which counts itself and the style byte but not the marker.
// With NL = 5, style 0 gives 2 + 1 + 16 = 19, style 1 gives 2 + 1 + 2 = 5, and the other case
// gives 2 + 1 + 2 * 16 = 35.
uint64_t _JP2_QCD_Length(JP2_Component const* c)
{
    switch (c->quant_style) {
    case 0:
        return 4 + 3 * uint64_t(c->NL);
    case 1:
        return 5;
    default:
        return 5 + 6 * uint64_t(c->NL);
    }
}

// Bit 0 announces precinct sizes, bit 1 SOP markers and bit 2 EPH markers. The precinct bit
// follows component 0, whose coding the COD segment describes.
uint8_t _JP2_Scod(JP2_Tile const* t)
{
    return static_cast<uint8_t>((_JP2_Uses_Precincts(&t->components[0]) ? 1 : 0) | (t->sop ? 2 : 0) | (t->eph ? 4 : 0));
}

// Full size including the marker, so two more than the length field that _JP2_Codestream_Write_COD
// writes: 14 by default, 20 with precincts and NL = 5. The two must change together.
uint64_t _JP2_COD_Size(JP2_Component const* c)
{
    return _JP2_Uses_Precincts(c) ? 15 + uint64_t(c->NL) : 14;
}

// Counts the marker as well and must agree with _JP2_Codestream_Write_COC; the extra byte above
// 256 components is the wider index.
uint64_t _JP2_COC_Size(JP2_Component const* c, uint64_t components)
{
    return (components > 256 ? 12 : 11) + (_JP2_Uses_Precincts(c) ? uint64_t(c->NL) + 1 : 0);
}

uint64_t _JP2_QCC_Size(JP2_Component const* c, uint64_t components)
{
    return 2 + _JP2_QCD_Length(c) + 1 + (components > 256 ? 1 : 0);
}

// The coding parameters common to COD and COC. The flag must equal the precinct bit the caller has
// already written, as a decoder uses that bit to know whether sizes follow.
void _JP2_Write_SPcod(_JP2_Field_Writer& w, JP2_Component const* c, bool precincts)
{
    w.Byte(c->NL);
    // Code-block dimensions are stored as exponents less 2, so 64 samples (xcb = 6) become 4.
    w.Byte(c->xcb - 2);
    w.Byte(c->ycb - 2);
    w.Byte(JP2_Component_Get_Style_Byte(c));
    w.Byte(c->transform);
    if (precincts)
        for (uint64_t r = 0; r <= c->NL; ++r)
            w.Byte(c->precincts[r]);
}

// The QCC and COC segments of components 1 and up that differ from their reference.
int64_t _JP2_Write_Component_Segments(JP2_Write_Data* pWriter, JP2_Image const* pImage, JP2_Tile const* pTile,
                                      JP2_Component const* pFirstReference, bool quant, uint64_t* pPosition)
{
    JP2_Tile const* t0 = &pImage->tiles[0];
    for (uint64_t c = 1; c < pImage->Csiz; ++c) {
        JP2_Component const* comp = &pTile->components[c];
        // A QCD or COD in a tile header overrides the main header for the whole tile, so the
        // tile's own component 0 is then the reference. With a null argument the main header still
        // applies, and component c is held against component c of tile 0.
        JP2_Component const* ref = pFirstReference ? pFirstReference : &t0->components[c];
        uint64_t written = 0;
        int64_t result = 0;
        if (quant && _JP2_Quant_Differs(comp, ref))
            result = _JP2_Codestream_Write_QCC(pWriter, comp, c, pImage->Csiz, *pPosition, &written);
        else if (!quant && _JP2_Coding_Differs(comp, ref))
            result = _JP2_Codestream_Write_COC(pWriter, comp, c, pImage->Csiz, *pPosition, &written);
        if (result != 0)
            return result;
        *pPosition += written;
    }
    return 0;
}

} // namespace

// Writes only the style byte and the step sizes, without marker or length, so that QCD and QCC can
// share it. The caller writes the length from _JP2_QCD_Length, which counts the same bytes. On
// failure *pWritten still tells how many bytes succeeded.
int64_t _JP2_Codestream_Write_QCD(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint64_t,
                                  uint64_t position, uint64_t* pWritten)
{
    _JP2_Field_Writer w{pWriter, position};
    // The guard bits sit above the five style bits: 2 guard bits with style 2 give 66.
    w.Byte(uint64_t(pComponent->guard_bits) * 32 + pComponent->quant_style);
    uint64_t const n = _JP2_Subbands(pComponent);
    if (pComponent->quant_style == 0) {
        // Without quantization only the exponent is sent, in the top five bits of a byte: exponent
        // 9 becomes 72.
        for (uint64_t i = 0; i < n; ++i)
            w.Byte(static_cast<uint64_t>(pComponent->exponents[i]) * 8);
    } else {
        uint64_t const count = pComponent->quant_style == 1 ? 1 : n;
        // The exponent fills the top 5 bits and the mantissa the low 11: 9 and 100 give 9 * 2048 +
        // 100 = 18532.
        for (uint64_t i = 0; i < count; ++i)
            w.Short(static_cast<uint64_t>(pComponent->exponents[i]) * 2048 + static_cast<uint64_t>(pComponent->mantissas[i]));
    }
    *pWritten = w.position - position;
    return w.result;
}

int64_t _JP2_Codestream_Write_QCC(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint64_t index,
                                  uint64_t components, uint64_t position, uint64_t* pWritten)
{
    _JP2_Field_Writer w{pWriter, position};
    w.Short(JP2_Marker_QCC);
    // The QCD length plus the component index of one or two bytes: style 0 with NL = 5 in a
    // 3-component image gives 20.
    w.Short(_JP2_QCD_Length(pComponent) + 1 + (components > 256 ? 1 : 0));
    w.Index(index, components);
    uint64_t body = 0;
    if (w.result == 0) {
        // The body is written through a separate field writer, so its byte count has to be added
        // to this one's position.
        w.result = _JP2_Codestream_Write_QCD(pWriter, pComponent, components, w.position, &body);
        w.position += body;
    }
    *pWritten = w.position - position;
    return w.result;
}

int64_t _JP2_Codestream_Write_COD(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint8_t scod,
                                  uint8_t progression, uint16_t layers, uint8_t mct, uint64_t position,
                                  uint64_t* pWritten)
{
    _JP2_Field_Writer w{pWriter, position};
    // Bit 0 of scod alone decides about precinct sizes, which keeps the flag, the length and the
    // body in step.
    bool const precincts = scod & 1;
    w.Short(JP2_Marker_COD);
    // The 12 bytes are the length field, scod, four bytes of progression, layers and mct, and five
    // coding parameters. Precincts add NL + 1 more.
    w.Short(precincts ? 13 + uint64_t(pComponent->NL) : 12);
    w.Byte(scod);
    w.Byte(progression);
    w.Short(layers);
    w.Byte(mct);
    _JP2_Write_SPcod(w, pComponent, precincts);
    *pWritten = w.position - position;
    return w.result;
}

// Takes the precinct flag from the component itself. Progression, layers, mct, SOP and EPH are
// tile-wide and have no place in this segment.
int64_t _JP2_Codestream_Write_COC(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint64_t index,
                                  uint64_t components, uint64_t position, uint64_t* pWritten)
{
    _JP2_Field_Writer w{pWriter, position};
    bool const precincts = _JP2_Uses_Precincts(pComponent);
    w.Short(JP2_Marker_COC);
    w.Short((components > 256 ? 10 : 9) + (precincts ? uint64_t(pComponent->NL) + 1 : 0));
    w.Index(index, components);
    w.Byte(precincts ? 1 : 0);
    _JP2_Write_SPcod(w, pComponent, precincts);
    *pWritten = w.position - position;
    return w.result;
}

// Writes the main header from *pPosition on, using tile 0 as the source of the coding parameters.
// On return *pPosition stands after the last complete segment, also when a later one failed.
int64_t JP2_Codestream_Write_Main_Header(JP2_Comp_Handle* pHandle, uint64_t* pPosition)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Write_Data* pWriter = pHandle->writer;
    JP2_Tile const* t0 = &pImage->tiles[0];
    JP2_Component const* c0 = &t0->components[0];
    uint64_t const Csiz = pImage->Csiz;
    int64_t result = 0;
    uint64_t written = 0;
    _JP2_Field_Writer w{pWriter, *pPosition};
    // Each segment starts where the last one ended; a failure leaves the position there.
    auto segment_done = [&]() {
        if (w.result == 0)
            *pPosition = w.position;
        return w.result;
    };

    w.Short(JP2_Marker_SOC);
    if ((result = segment_done()) != 0)
        return result;

    w.Short(JP2_Marker_SIZ);
    // The fixed fields take 38 bytes and each component three: 47 for three components.
    w.Short(38 + 3 * Csiz);
    w.Short(pImage->Rsiz);
    w.Long(pImage->Xsiz);
    w.Long(pImage->Ysiz);
    w.Long(pImage->XOsiz);
    w.Long(pImage->YOsiz);
    w.Long(pImage->XTsiz);
    w.Long(pImage->YTsiz);
    w.Long(pImage->XTOsiz);
    w.Long(pImage->YTOsiz);
    w.Short(Csiz);
    for (uint64_t c = 0; c < Csiz && w.result == 0; ++c) {
        // A negative precision means signed samples. The stored byte is the depth less one with
        // the sign in bit 7: 8 gives 7, and -8 gives 0x87.
        int const depth = pImage->precision[c];
        unsigned char const fields[3] = {
            static_cast<unsigned char>(depth < 0 ? 0x80 | (-depth - 1) : depth - 1), pImage->XRsiz[c], pImage->YRsiz[c]};
        w.Bytes(fields, 3);
    }
    if ((result = segment_done()) != 0)
        return result;

    w.Short(JP2_Marker_QCD);
    w.Short(_JP2_QCD_Length(c0));
    if (w.result == 0 && (w.result = _JP2_Codestream_Write_QCD(pWriter, c0, Csiz, w.position, &written)) == 0)
        w.position += written;
    if ((result = segment_done()) != 0)
        return result;
    if ((result = _JP2_Write_Component_Segments(pWriter, pImage, t0, c0, true, pPosition)) != 0)
        return result;

    if ((result = _JP2_Codestream_Write_COD(pWriter, c0, _JP2_Scod(t0), t0->progression, t0->layers, t0->mct,
                                            *pPosition, &written)) != 0)
        return result;
    *pPosition += written;
    if ((result = _JP2_Write_Component_Segments(pWriter, pImage, t0, c0, false, pPosition)) != 0)
        return result;

    // The COD, QCC and COC writers moved only *pPosition, so w still stands at the end of QCD and
    // must catch up. Without this, the next segments would overwrite those already written.
    w.position = *pPosition;
    for (uint64_t c = 0; c < Csiz; ++c) {
        uint8_t const shift = t0->components[c].roi_shift;
        if (shift == 0)
            continue;
        w.Short(JP2_Marker_RGN);
        w.Short(Csiz > 256 ? 6 : 5);
        w.Index(c, Csiz);
        w.Byte(0);
        w.Byte(shift);
        if ((result = segment_done()) != 0)
            return result;
    }

    w.Short(JP2_Marker_COM);
    // Two bytes of length, two of registration value and the 11 characters: 15.
    w.Short(4 + kCommentLength);
    w.Short(1);
    w.Bytes(reinterpret_cast<unsigned char const*>(kComment), kCommentLength);
    if ((result = segment_done()) != 0)
        return result;

    if (pHandle->tlm_option) {
        // Room for one 32-bit tile-part length per tile, filled in when the tiles are done;
        // tiles beyond one segment's reach are indexed by further segments.
        pHandle->tlm_position = *pPosition;
        uint64_t const tiles = pImage->number_of_tiles;
        // The implicit form stores no tile numbers, so entry i belongs to tile i. It is used when
        // one segment can hold every tile; otherwise each entry carries a 16-bit tile index too.
        bool const implicit = tiles <= JP2_TLM_Implicit_Entries;
        uint64_t const per_segment = implicit ? JP2_TLM_Implicit_Entries : JP2_TLM_Indexed_Entries;
        for (uint64_t z = 0, first = 0; first < tiles; ++z, first += per_segment) {
            uint64_t const entries = tiles - first < per_segment ? tiles - first : per_segment;
            w.Short(JP2_Marker_TLM);
            w.Short(4 + entries * (implicit ? 4 : 6));
            w.Byte(z);
            // Both values announce 32-bit lengths; 0x60 also announces the 16-bit tile index.
            w.Byte(implicit ? 0x40 : 0x60);
            if (implicit) {
                // Skips the reserved lengths and writes just their last byte, so that the output
                // and highest_end extend over the gap. Three tiles reserve 12 bytes: 11 are
                // skipped and one is written.
                w.position += 4 * entries - 1;
                w.Byte(0);
            } else {
                for (uint64_t i = 0; i < entries; ++i) {
                    w.Short(first + i);
                    // Leaves the four length bytes after each index for later.
                    w.position += 4;
                }
                // Steps back onto the last reserved byte, which is written for the same reason as
                // in the implicit form.
                w.position -= 1;
                w.Byte(0);
            }
            if ((result = segment_done()) != 0)
                return result;
        }
    }
    return 0;
}

// Predicts the exact number of bytes JP2_Codestream_Write_Tile_Header will produce. Psot is
// written before the segments it counts, so any segment added to one method must be added to the
// other.
int64_t JP2_Codestream_Get_Tile_Header_Size(JP2_Comp_Handle* pHandle, uint64_t tile, uint64_t* pSize)
{
    JP2_Image const* pImage = pHandle->image;
    JP2_Tile const* t = &pImage->tiles[tile];
    JP2_Tile const* t0 = &pImage->tiles[0];
    uint64_t const Csiz = pImage->Csiz;
    // SOT takes 12 bytes and SOD 2. Tile 0 is compared with itself, so its header has just this
    // size.
    uint64_t size = 14;
    bool const qcd = _JP2_Quant_Differs(&t->components[0], &t0->components[0]);
    if (qcd)
        size += 2 + _JP2_QCD_Length(&t->components[0]);
    for (uint64_t c = 1; c < Csiz; ++c) {
        JP2_Component const* ref = qcd ? &t->components[0] : &t0->components[c];
        if (_JP2_Quant_Differs(&t->components[c], ref))
            size += _JP2_QCC_Size(&t->components[c], Csiz);
    }
    bool const cod = _JP2_Tile_Coding_Differs(t, t0);
    if (cod)
        size += _JP2_COD_Size(&t->components[0]);
    for (uint64_t c = 1; c < Csiz; ++c) {
        JP2_Component const* ref = cod ? &t->components[0] : &t0->components[c];
        if (_JP2_Coding_Differs(&t->components[c], ref))
            size += _JP2_COC_Size(&t->components[c], Csiz);
    }
    *pSize = size;
    return 0;
}

// Writes SOT, the segments that differ from the main header, and SOD. On failure *pHeaderLength
// counts the bytes up to the last complete segment, or is 0 if SOT itself failed.
int64_t JP2_Codestream_Write_Tile_Header(JP2_Comp_Handle* pHandle, uint64_t tile, uint64_t data_length,
                                         uint64_t position, uint64_t* pHeaderLength)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Write_Data* pWriter = pHandle->writer;
    JP2_Tile* t = &pImage->tiles[tile];
    JP2_Tile const* t0 = &pImage->tiles[0];
    *pHeaderLength = 0;
    uint64_t header = 0;
    JP2_Codestream_Get_Tile_Header_Size(pHandle, tile, &header);
    // Psot has 32 bits: a longer tile-part cannot be described.
    if (data_length > kMaxPsot - header)
        return JP2_Error_Fatal;
    uint64_t const psot = data_length + header;
    // Kept for JP2_Codestream_Write_TLM_Lengths, which reads it once the tiles are done.
    t->tile_part_length = psot;

    _JP2_Field_Writer w{pWriter, position};
    w.Short(JP2_Marker_SOT);
    w.Short(10);
    w.Short(tile);
    w.Long(psot);
    // Tile-part index 0 of a total of 1: a tile is written as a single tile-part.
    w.Byte(0);
    w.Byte(1);
    if (w.result != 0)
        return w.result;
    uint64_t pos = w.position;
    int64_t result = 0;
    uint64_t written = 0;

    bool const qcd = _JP2_Quant_Differs(&t->components[0], &t0->components[0]);
    if (qcd) {
        w.position = pos;
        w.Short(JP2_Marker_QCD);
        w.Short(_JP2_QCD_Length(&t->components[0]));
        if (w.result == 0 &&
            (w.result = _JP2_Codestream_Write_QCD(pWriter, &t->components[0], pImage->Csiz, w.position, &written)) == 0)
            w.position += written;
        if (w.result != 0) {
            *pHeaderLength = pos - position;
            return w.result;
        }
        pos = w.position;
    }
    // The reference must match the one in the size calculation: the tile's component 0 after a
    // tile QCD, else tile 0's component c.
    if ((result = _JP2_Write_Component_Segments(pWriter, pImage, t, qcd ? &t->components[0] : nullptr, true, &pos)) != 0) {
        *pHeaderLength = pos - position;
        return result;
    }
    bool const cod = _JP2_Tile_Coding_Differs(t, t0);
    if (cod) {
        if ((result = _JP2_Codestream_Write_COD(pWriter, &t->components[0], _JP2_Scod(t), t->progression, t->layers,
                                                t->mct, pos, &written)) != 0) {
            *pHeaderLength = pos - position;
            return result;
        }
        pos += written;
    }
    if ((result = _JP2_Write_Component_Segments(pWriter, pImage, t, cod ? &t->components[0] : nullptr, false, &pos)) != 0) {
        *pHeaderLength = pos - position;
        return result;
    }
    if ((result = JP2_Write_Comp_Short(pWriter, JP2_Marker_SOD, pos)) != 0) {
        *pHeaderLength = pos - position;
        return result;
    }
    *pHeaderLength = pos + 2 - position;
    return 0;
}

// Fills the space reserved by the main header. Call it after the tile headers, which set the
// lengths. These writes go back to earlier offsets, so the write callback has to accept them out
// of order.
int64_t JP2_Codestream_Write_TLM_Lengths(JP2_Comp_Handle* pHandle)
{
    if (!pHandle->tlm_option)
        return 0;
    JP2_Image const* pImage = pHandle->image;
    uint64_t const tiles = pImage->number_of_tiles;
    bool const implicit = tiles <= JP2_TLM_Implicit_Entries;
    for (uint64_t i = 0; i < tiles; ++i) {
        uint64_t position = 0;
        if (implicit) {
            // Six bytes of marker, length, segment index and style come before the entries: tile 3
            // lands at 6 + 12 = 18.
            position = pHandle->tlm_position + 6 + 4 * i;
        } else {
            uint64_t const segment = i / JP2_TLM_Indexed_Entries;
            uint64_t const entry = i % JP2_TLM_Indexed_Entries;
            // Only the last segment can be partly filled, so the ones before it have a fixed
            // stride. The final 2 steps over the entry's tile index.
            position = pHandle->tlm_position + segment * (6 + 6 * JP2_TLM_Indexed_Entries) + 6 + 6 * entry + 2;
        }
        int64_t const result = JP2_Write_Comp_Long(pHandle->writer, pImage->tiles[i].tile_part_length, position);
        if (result != 0)
            return result;
    }
    return 0;
}

int64_t JP2_Codestream_Write_Final_Marker(JP2_Comp_Handle* pHandle, uint64_t* pLength)
{
    *pLength = 0;
    // Appends at the highest offset written so far, so filling in TLM lengths beforehand does not
    // move it. Nothing that belongs after the codestream may have been written yet.
    int64_t const result = JP2_Write_Comp_Short(pHandle->writer, JP2_Marker_EOC, pHandle->writer->highest_end);
    if (result == 0)
        *pLength = 2;
    return result;
}
