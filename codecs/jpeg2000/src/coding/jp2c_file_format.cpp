/*
 * Builds the JP2 or JPX boxes around a codestream and keeps the file-level state they come from.
 * JP2_File_Write_Boxes assembles everything up to the jp2c header in memory and writes it at
 * offset 0, leaving the codestream length open. Boxes added before that are buffered in a list and
 * emitted with the header, while boxes added after the image is finished go straight to the end of
 * the output. In that case the codestream length is filled in first, since the codestream is then
 * no longer the last box.
 */
#include "jpeg2000/coding/jp2c_file_format.h"

#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_reader_req.h"
#include "jpeg2000/coding/jp2c_compress.h"

#include <cstring>
#include <vector>

namespace {

// Big-endian box bytes built in memory.
struct _JP2_Box_Bytes {
    std::vector<unsigned char> b;
    void U8(uint64_t v) { b.push_back(static_cast<unsigned char>(v)); }
    void U16(uint64_t v)
    {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint64_t v)
    {
        U16(v >> 16);
        U16(v);
    }
    void Type(char const* t) { b.insert(b.end(), t, t + 4); }
    void Bytes(unsigned char const* p, uint64_t n) { b.insert(b.end(), p, p + n); }
    // Appends a complete box. The contents must be finished beforehand, because the length, which
    // includes the 8 header bytes, comes first: 14 bytes of contents give 22.
    void Box(char const* type, _JP2_Box_Bytes const& contents)
    {
        U32(8 + contents.b.size());
        Type(type);
        b.insert(b.end(), contents.b.begin(), contents.b.end());
    }
};

// Maps a colour space code to the feature number listed in the reader requirements box. An
// unlisted code gives 0.
uint64_t _JP2_Colour_Feature(uint64_t code, bool restricted, bool default_lab)
{
    switch (code) {
    case 10: return 46;
    case 20: return 45;
    case 30: return 49;
    case 40: return restricted ? 43 : 44;
    case 50: return 55;
    case 60: return default_lab ? 56 : 57;
    default: return 0;
    }
}

void _JP2_Colour_Box(_JP2_Box_Bytes& out, JP2_Comp_File const* f, uint64_t code, uint64_t precedence,
                     uint64_t approximation)
{
    _JP2_Box_Bytes c;
    // Method 2 is a restricted ICC profile, 3 an unrestricted one and 1 an enumerated colour
    // space.
    c.U8(code == 40 ? (f->restricted ? 2 : 3) : 1);
    c.U8(precedence);
    c.U8(approximation);
    if (code == 40) {
        c.Bytes(f->profile, f->profile_length);
    } else if (code == 60) {
        c.U32(14);
        // The seven Lab parameters are optional; leaving them out tells a reader to use the
        // defaults.
        if (!f->default_lab) {
            uint64_t const v[7] = {f->lab.range_L, f->lab.offset_L, f->lab.range_a, f->lab.offset_a,
                                   f->lab.range_b, f->lab.offset_b, f->lab.illuminant};
            for (uint64_t x : v)
                c.U32(x);
        }
    } else {
        c.U32(code == 10 ? 17 : code == 20 ? 16 : code == 30 ? 18 : 12);
    }
    out.Box("colr", c);
}

// Depth less one with the sign in bit 7: 12 gives 11, and -12 gives 0x8B.
uint64_t _JP2_Bpc(int64_t depth)
{
    return depth < 0 ? 0x80 | static_cast<uint64_t>(-depth - 1) : static_cast<uint64_t>(depth - 1);
}

} // namespace

// The cleared allocation makes pointers null and counts zero, which the other methods read as "not
// set". On failure *ppFile is null.
int64_t JP2_Comp_File_New(JP2_Comp_File** ppFile, JP2_Memory* pMemory)
{
    *ppFile = static_cast<JP2_Comp_File*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Comp_File)));
    if (!*ppFile)
        return JP2_Error_Failure_Malloc;
    (*ppFile)->default_lab = 1;
    (*ppFile)->capture.VR_D = (*ppFile)->capture.HR_D = 1;
    (*ppFile)->display.VR_D = (*ppFile)->display.HR_D = 1;
    return 0;
}

// Accepts a null file. A buffered box shares one allocation with its bytes, so a single free
// releases both.
void JP2_Comp_File_Delete(JP2_Comp_File** ppFile, JP2_Memory* pMemory)
{
    JP2_Comp_File* f = *ppFile;
    if (!f)
        return;
    if (f->profile)
        JP2_Memory_Free(pMemory, &f->profile);
    if (f->palette)
        JP2_Memory_Free(pMemory, &f->palette);
    if (f->channel_defs)
        JP2_Memory_Free(pMemory, &f->channel_defs);
    while (f->boxes) {
        // The link lives inside the node, so it is read before the node is freed.
        JP2_Buffered_Box* next = f->boxes->next;
        JP2_Memory_Free(pMemory, &f->boxes);
        f->boxes = next;
    }
    JP2_Memory_Free(pMemory, ppFile);
}

// Drops trailing zeros and accepts printable ASCII except / # : ; and ?. A zero between characters
// is rejected, and so is a label with nothing left. *pLength changes only on success: "ab"
// followed by two zeros goes from 4 to 2.
int64_t _JP2_File_Check_Label(unsigned char const* label, uint64_t* pLength)
{
    uint64_t n = *pLength;
    while (n > 0 && label[n - 1] == 0)
        --n;
    if (n == 0)
        return JP2_Error_Invalid_Label;
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char const c = label[i];
        if (c < 0x20 || c > 0x7E || c == '/' || c == '#' || c == ':' || c == ';' || c == '?')
            return JP2_Error_Invalid_Label;
    }
    *pLength = n;
    return 0;
}

int64_t JP2_File_Check_Channel_Defs(JP2_Comp_Handle* h)
{
    JP2_Comp_File* f = h->file;
    if (!f || f->channel_def_count == 0)
        return 0;
    // A palette expands component 0 into its columns while the other components stay as they are:
    // 3 columns and 2 components make 4 channels. The cmap box is built with the same count.
    uint64_t const expected = f->palette ? f->palette->columns + h->image->Csiz - 1 : h->image->Csiz;
    if (f->channel_def_count != expected)
        return JP2_Error_Invalid_Channel_Definition;
    for (uint64_t i = 0; i < f->channel_def_count; ++i) {
        uint64_t const type = f->channel_defs[i].type;
        // Types 0 to 2 and the "unspecified" value 0xFFFF are accepted.
        if (type > 2 && type != 0xFFFF)
            return JP2_Error_Invalid_Channel_Definition;
        if (f->channel_defs[i].association > 0xFFFF)
            return JP2_Error_Invalid_Channel_Definition;
    }
    return 0;
}

int64_t JP2_File_Write_Boxes(JP2_Comp_Handle* h, uint64_t* pWritten)
{
    *pWritten = 0;
    JP2_Comp_File* f = h->file;
    JP2_Image* im = h->image;
    uint64_t const form = im->file_format;
    uint64_t const primary = h->colour_space;
    _JP2_Box_Bytes out;
    static unsigned char const signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    out.Bytes(signature, 12);
    // Decides whether a JPX file may also list the jp2 brand: its first colour box must be one
    // that a plain JP2 reader understands. An alternative colour space is written first and so is
    // enough.
    bool const jp2_readable =
        f->alternative != 0 || primary == 10 || primary == 20 || primary == 30 || (primary == 40 && f->restricted);
    _JP2_Box_Bytes ftyp;
    ftyp.Type(form == 2 ? "jpx " : "jp2 ");
    ftyp.U32(0);
    ftyp.Type(form == 2 ? "jpx " : "jp2 ");
    if (form == 2 && jp2_readable)
        ftyp.Type("jp2 ");
    out.Box("ftyp", ftyp);
    int64_t result = 0;
    uint64_t rreq_at = 0, rreq_length = 0;
    JP2_Reader_Req* req = nullptr;
    if (form == 2) {
        // The position of a feature in this list is also its bit in the masks below, so role has
        // to be filled in step with it.
        std::vector<uint16_t> features;
        std::vector<int> role;   // 0 IPR, 1 palette, 2 primary, 3 alternative, 4 extra
        if (f->ipr) {
            features.push_back(35);
            role.push_back(0);
        }
        if (f->palette) {
            features.push_back(42);
            role.push_back(1);
        }
        features.push_back(static_cast<uint16_t>(_JP2_Colour_Feature(primary, f->restricted, f->default_lab)));
        role.push_back(2);
        if (f->alternative) {
            features.push_back(static_cast<uint16_t>(_JP2_Colour_Feature(f->alternative, false, true)));
            role.push_back(3);
        }
        for (uint64_t i = 0; i < f->feature_count; ++i) {
            features.push_back(f->features[i]);
            role.push_back(4);
        }
        uint64_t const N = features.size();
        // Mask size in bytes, one bit per feature, rounded up to 1, 2, 4 or 8: nine features need
        // 2.
        uint8_t const ML = N <= 8 ? 1 : N <= 16 ? 2 : N <= 32 ? 4 : 8;
        if ((result = JP2_Reader_Req_New_Create(&req, h->memory)) != 0)
            return result;
        JP2_Reader_Req_Set_ML(req, ML);
        JP2_Reader_Req_Set_NSF(req, h->memory, static_cast<uint16_t>(N));
        unsigned char fuam[8] = {}, dcm[8] = {};
        for (uint64_t i = 0; i < N; ++i) {
            unsigned char mask[8] = {};
            if (i < 64) {
                // Feature 0 takes the top bit of the first byte; feature 9 takes 0x40 in the
                // second.
                mask[i / 8] = static_cast<unsigned char>(1u << (7 - i % 8));
                JP2_Reader_Req_Set_SF(req, i, features[i]);
            } else {
                JP2_Reader_Req_Set_SF(req, i, 0);
            }
            JP2_Reader_Req_Set_SM(req, i, mask);
            // Fully using the file needs everything but the alternative colour space. Merely
            // displaying it needs the palette and one colour space, the alternative if there is
            // one. For palette, primary and alternative the masks are 0xC0 and 0xA0.
            bool const fu = role[i] == 0 || role[i] == 1 || role[i] == 2 || role[i] == 4;
            bool const dc = role[i] == 1 || role[i] == 3 || (role[i] == 2 && !f->alternative);
            for (int k = 0; k < 8; ++k) {
                if (fu)
                    fuam[k] |= mask[k];
                if (dc)
                    dcm[k] |= mask[k];
            }
        }
        JP2_Reader_Req_Set_FUAM(req, fuam);
        JP2_Reader_Req_Set_DCM(req, dcm);
        // Only space is reserved here; the box itself is written over it after the whole block has
        // gone out.
        rreq_at = out.b.size();
        rreq_length = 8 + JP2_Reader_Req_Get_Contents_Length(req);
        out.b.resize(out.b.size() + rreq_length);
    }
    _JP2_Box_Bytes jp2h;
    _JP2_Box_Bytes ihdr;
    // Height comes before width, and both exclude the image offset.
    ihdr.U32(im->Ysiz - im->YOsiz);
    ihdr.U32(im->Xsiz - im->XOsiz);
    ihdr.U16(im->Csiz);
    bool same = true;
    for (uint64_t c = 1; c < im->Csiz; ++c)
        same = same && im->precision[c] == im->precision[0];
    // 255 says that the depths differ and that a bpcc box lists them.
    ihdr.U8(same ? _JP2_Bpc(im->precision[0]) : 255);
    ihdr.U8(7);
    ihdr.U8(0);
    ihdr.U8(f->ipr ? 1 : 0);
    jp2h.Box("ihdr", ihdr);
    // The IPR byte is the last of ihdr: 8 (jp2h header) + 22 into jp2h.
    uint64_t const jp2h_at = out.b.size();
    // Absolute file offset, valid because nothing is added to out until the jp2h box is. The 21 is
    // the 8-byte ihdr header plus the 13 bytes before the flag.
    f->ipr_position = jp2h_at + 8 + 21;
    if (f->palette) {
        JP2_Palette const* p = f->palette;
        _JP2_Box_Bytes pclr;
        pclr.U16(p->entries);
        pclr.U8(p->columns);
        for (uint64_t k = 0; k < p->columns; ++k)
            pclr.U8((p->depth[k] - 1) | (p->is_signed[k] ? 0x80 : 0));
        for (uint64_t e = 0; e < p->entries; ++e)
            for (uint64_t k = 0; k < p->columns; ++k) {
                // Whole bytes per value, at most four: a 12-bit column uses 2.
                uint64_t const bytes = (p->depth[k] + 7) / 8 > 4 ? 4 : (p->depth[k] + 7) / 8;
                auto const v = static_cast<uint64_t>(p->values[k][e]);
                for (uint64_t i = bytes; i-- > 0;)
                    pclr.U8(v >> (8 * i));
            }
        jp2h.Box("pclr", pclr);
        _JP2_Box_Bytes cmap;
        // The columns are all produced from component 0 through the palette; the remaining
        // components are mapped directly.
        for (uint64_t k = 0; k < p->columns; ++k) {
            cmap.U16(0);
            cmap.U8(1);
            cmap.U8(k);
        }
        for (uint64_t c = 1; c < im->Csiz; ++c) {
            cmap.U16(c);
            cmap.U8(0);
            cmap.U8(0);
        }
        jp2h.Box("cmap", cmap);
    }
    if (f->channel_def_count) {
        _JP2_Box_Bytes cdef;
        cdef.U16(f->channel_def_count);
        for (uint64_t i = 0; i < f->channel_def_count; ++i) {
            cdef.U16(i);
            cdef.U16(f->channel_defs[i].type);
            cdef.U16(f->channel_defs[i].association);
        }
        jp2h.Box("cdef", cdef);
    }
    if (!same) {
        _JP2_Box_Bytes bpcc;
        for (uint64_t c = 0; c < im->Csiz; ++c)
            bpcc.U8(_JP2_Bpc(im->precision[c]));
        jp2h.Box("bpcc", bpcc);
    }
    uint64_t const approx_primary = form == 1 ? 0 : 1;
    if (f->alternative) {
        // Goes first because a plain JP2 reader uses the first colour box and ignores the others.
        _JP2_Colour_Box(jp2h, f, f->alternative, 0, form == 1 ? 0 : 3);
        _JP2_Colour_Box(jp2h, f, primary, 1, approx_primary);
    } else {
        _JP2_Colour_Box(jp2h, f, primary, 0, approx_primary);
    }
    // A resolution counts as set when either numerator is nonzero.
    bool const capture = f->capture.VR_N || f->capture.HR_N;
    bool const display = f->display.VR_N || f->display.HR_N;
    if (capture || display) {
        _JP2_Box_Bytes res;
        auto one = [&](char const* type, JP2_Resolution_Info const& r) {
            _JP2_Box_Bytes b;
            b.U16(r.VR_N);
            b.U16(r.VR_D);
            b.U16(r.HR_N);
            b.U16(r.HR_D);
            // The exponents are signed and stored as two's complement: -2 becomes 0xFE.
            b.U8(static_cast<uint8_t>(r.VR_E));
            b.U8(static_cast<uint8_t>(r.HR_E));
            res.Box(type, b);
        };
        if (capture)
            one("resc", f->capture);
        if (display)
            one("resd", f->display);
        jp2h.Box("res ", res);
    }
    out.Box("jp2h", jp2h);
    // Buffered metadata, oldest first.
    std::vector<JP2_Buffered_Box*> boxes;
    // JP2_File_Add_Box puts new nodes at the front, so inserting at the beginning restores the
    // order of the calls.
    for (JP2_Buffered_Box* b = f->boxes; b; b = b->next)
        boxes.insert(boxes.begin(), b);
    for (JP2_Buffered_Box* b : boxes)
        out.Bytes(b->bytes, b->length);
    // The bytes are already copied into out, so the list can go before the write. It is empty
    // afterwards even if that write fails.
    while (f->boxes) {
        JP2_Buffered_Box* next = f->boxes->next;
        JP2_Memory_Free(h->memory, &f->boxes);
        f->boxes = next;
    }
    // Remembers where the length field lies. The 0 written there means that the box runs to the
    // end of the file, which holds until another box follows.
    f->codestream_box = out.b.size();
    out.U32(0);
    out.Type("jp2c");
    result = JP2_Write_Comp_Array(h->writer, out.b.data(), 0, out.b.size());
    if (result == 0 && req) {
        uint64_t written = 0;
        result = JP2_Reader_Req_Write_Box(req, rreq_at, h->writer, &written);
        // A different size would leave a gap or overwrite the start of jp2h.
        if (result == 0 && written != rreq_length)
            result = JP2_Error_Fatal;
    }
    if (req)
        JP2_Reader_Req_Delete(&req, h->memory);
    if (result != 0)
        return result;
    f->header_written = 1;
    *pWritten = out.b.size();
    return 0;
}

// Replaces the open length of the jp2c box. It does nothing when file_format is 0 or no length is
// pending, and the pending mark is cleared only on success, so a failed call can be repeated.
int64_t JP2_File_Write_Codestream_Length(JP2_Comp_Handle* h)
{
    JP2_Comp_File* f = h->file;
    if (h->image->file_format == 0 || !f->length_pending)
        return 0;
    int64_t const result = JP2_Write_Comp_Long(h->writer, f->codestream_length, f->codestream_box);
    if (result == 0)
        f->length_pending = 0;
    return result;
}

// The bytes must form a complete box with its own header, as they are written unchanged. Before
// the image is finished they are copied, so the caller keeps its buffer.
int64_t JP2_File_Add_Box(JP2_Comp_Handle* h, unsigned char* bytes, uint64_t length)
{
    JP2_Comp_File* f = h->file;
    if (h->finished) {
        int64_t result = JP2_File_Write_Codestream_Length(h);
        if (result == 0)
            result = JP2_Write_Comp_Array(h->writer, bytes, h->writer->highest_end, length);
        return result;
    }
    auto* node = static_cast<JP2_Buffered_Box*>(JP2_Memory_Alloc(h->memory, static_cast<int64_t>(sizeof(JP2_Buffered_Box) + length)));
    if (!node)
        return JP2_Error_Failure_Malloc;
    node->length = length;
    // The copy lies directly behind the node in the same allocation.
    node->bytes = reinterpret_cast<unsigned char*>(node + 1);
    std::memcpy(node->bytes, bytes, length);
    node->next = f->boxes;
    f->boxes = node;
    return 0;
}
