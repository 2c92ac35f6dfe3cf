// Memory, input and output callbacks of the JBIG2 fuzz targets: allocations are capped so
// that a stream asking for a huge page fails cleanly instead of exhausting the machine.
#pragma once

#include <jbig2/jb2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace jb2fuzz {

struct Budget {
    uint64_t used = 0;
};

inline void* Alloc(uint64_t n, void* p)
{
    auto* b = static_cast<Budget*>(p);
    if (n > (16u << 20) || b->used + n > (128u << 20))
        return nullptr;
    auto* block = static_cast<uint64_t*>(std::malloc(n + 16));
    if (!block)
        return nullptr;
    block[0] = n;
    b->used += n;
    return block + 2;
}

inline JB2_Error Free(void* p, void* param)
{
    auto* block = static_cast<uint64_t*>(p) - 2;
    static_cast<Budget*>(param)->used -= block[0];
    std::free(block);
    return 0;
}

struct Input {
    const uint8_t* data;
    size_t size;
};

inline uint64_t Read(unsigned char* buf, uint64_t off, uint64_t n, void* p)
{
    auto const* in = static_cast<Input const*>(p);
    if (off >= in->size)
        return 0;
    if (n > in->size - off)
        n = in->size - off;
    std::memcpy(buf, in->data + off, n);
    return n;
}

inline uint64_t Write(const unsigned char* d, uint64_t off, uint64_t n, void* p)
{
    auto* s = static_cast<std::string*>(p);
    if (off + n > (16u << 20))
        return 0;
    if (s->size() < off + n)
        s->resize(off + n);
    std::memcpy(&(*s)[off], d, n);
    return n;
}

inline void Message(const char* text, uint64_t, void* p) { *static_cast<uint64_t*>(p) += std::strlen(text); }

// Whole pages up to this many bytes are read; larger ones in bands of rows.
constexpr uint64_t kMaxPageBytes = uint64_t{1} << 24;

inline JB2_Error Row(const unsigned char* row, uint64_t, uint64_t w, uint64_t, void* p)
{
    auto* sum = static_cast<uint64_t*>(p);
    for (uint64_t i = 0; i < (w + 7) / 8; ++i)
        *sum += row[i];
    return 0;
}

// Properties, every page whole and in a rectangle, export in format 10 into memory.
inline void Exercise(Input const& in)
{
    Budget budget;
    uint64_t msg = 0;
    JB2_Document_Handle* h = nullptr;
    if (JB2_Document_Start(&h, Alloc, &budget, Free, &budget, Read, const_cast<Input*>(&in), Message, &msg) != 0)
        return;
    uint64_t pages = 0, v = 0;
    JB2_Document_Get_Property(h, cJB2_Prop_Number_Of_Pages, &pages);
    JB2_Document_Get_Property(h, cJB2_Prop_All_Regions_Supported, &v);
    JB2_Document_Set_Property(h, cJB2_Prop_Low_IAID_Context_Base, in.size & 1);
    uint64_t sum = 0;
    for (uint64_t p = 0; p < pages && p < 8; ++p) {
        if (JB2_Document_Set_Page(h, p) != 0)
            break;
        uint64_t w = 0, ht = 0;
        JB2_Document_Get_Property(h, cJB2_Prop_Width, &w);
        JB2_Document_Get_Property(h, cJB2_Prop_Height, &ht);
        JB2_Document_Get_Property(h, cJB2_Prop_X_Resolution, &v);
        // A page is as large as its header says, every row of it delivered (rows past
        // the regions are the default pixel): a few bytes may declare 10^13 pixels, so
        // large pages are read in a band of rows only.
        uint64_t const rowBytes = (w + 7) / 8;
        if (ht == 0 || rowBytes == 0 || rowBytes * ht <= kMaxPageBytes) {
            JB2_Document_Decompress_Page(h, 1, 1, Row, &sum, 0, 0, 0, 0);
            if (w > 2 && ht > 2)
                JB2_Document_Decompress_Page(h, 1, 1, Row, &sum, w / 3, w - 1, ht / 2, ht);
        } else if (w > 2 && ht > 2 && rowBytes <= kMaxPageBytes) {
            uint64_t const rows = std::max<uint64_t>(1, std::min<uint64_t>(ht / 2, kMaxPageBytes / rowBytes));
            JB2_Document_Decompress_Page(h, 1, 1, Row, &sum, 0, w, 0, rows);
            JB2_Document_Decompress_Page(h, 1, 1, Row, &sum, w / 3, w - 1, ht - rows, ht);
        }
    }
    std::string out;
    JB2_Document_Export_Document(h, Write, &out, cJB2_Export_Format_JBIG2);
    if (pages)
        JB2_Document_Export_Page(h, pages - 1, Write, &out, cJB2_Export_Format_JBIG2);
    JB2_Document_End(&h);
}

} // namespace jb2fuzz
