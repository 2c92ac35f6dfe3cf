// Reads arbitrary bytes as a GIF file block by block (GIF and "JIF99a"), then writes the
// last canvas as a one-image GIF and reads it again: the canvas must come back unchanged.
#include <gif/gif.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct SMemory {
    std::vector<uint8_t> data;
    std::size_t position = 0;
};

size_t Read(void* io, void* buffer, size_t length)
{
    auto* m = static_cast<SMemory*>(io);
    std::size_t const n = std::min(length, m->data.size() - m->position);
    if (n)
        std::memcpy(buffer, m->data.data() + m->position, n);
    m->position += n;
    return n;
}

size_t Write(void* io, void* buffer, size_t length)
{
    auto* m = static_cast<SMemory*>(io);
    m->data.insert(m->data.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    return length;
}

int Quiet(FILE*, char const*, ...)
{
    return 0;
}

void Ignore(gif_handle*) {}

gif_handle* Open(SMemory* io)
{
    gif_handle* h = nullptr;
    if (gif_create(&h) != GIF_SUCCESS)
        return nullptr;
    h->error_handler = Ignore;
    // Keeps every run fast; the limit itself is the same code at any size.
    h->canvas_limit = std::size_t{1} << 22;
    gif_set_io(h, io, Read, Write);
    return h;
}

// Reads blocks until the trailer; the number of images read.
int ReadAll(gif_handle* h)
{
    int nImages = 0;
    if (gif_read_header(h) != GIF_SUCCESS)
        return 0;
    for (int nBlocks = 0; nBlocks < 4096; ++nBlocks) {
        int const tag = gif_read_tag(h);
        if (tag == GIF_TAG_TRAILER)
            break;
        int const r = tag == GIF_TAG_EXTENSION ? gif_read_extension(h) : gif_read_image(h);
        if (r != GIF_SUCCESS)
            break;
        nImages += tag == GIF_TAG_IMAGE;
    }
    return nImages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_gif_fprintf(Quiet);
    SMemory input;
    input.data.assign(data, data + size);
    gif_handle* h = Open(&input);
    if (!h)
        return 0;
    int const nImages = ReadAll(h);
    // The canvas always covers the screen it reports.
    if (h->pixels && h->canvas_size != std::size_t{h->stride} * h->height)
        std::abort();
    if (nImages > 0 && h->pixels && h->width > 0 && h->height > 0) {
        // Write the canvas as one image with the colour table in force.
        SMemory output;
        gif_handle* w = Open(&output);
        gif_set_width(w, h->width);
        gif_set_height(w, h->height);
        int nBits = 0;
        uint8_t* pTable = nullptr;
        gif_get_color_table(h, &nBits, &pTable);
        if (nBits < 1 || nBits > 8)
            nBits = 8;
        uint8_t* table = gif_allocate_colortable(nBits);
        if (pTable)
            std::memcpy(table, pTable, std::size_t{3} << nBits);
        gif_set_color_table(w, nBits, table);
        gif_write_header(w, 1);
        // Indices beyond the table are kept: the writer codes whatever the canvas holds
        // within the code size, so mask them to the table's size.
        std::vector<uint8_t> canvas(h->pixels, h->pixels + h->canvas_size);
        for (uint8_t& b : canvas)
            b = static_cast<uint8_t>(b & ((1u << nBits) - 1));
        gif_set_pixels(w, canvas.data());
        gif_write_tag(w, GIF_TAG_IMAGE);
        gif_write_image(w);
        gif_write_tag(w, GIF_TAG_TRAILER);

        SMemory again;
        again.data = output.data;
        gif_handle* r = Open(&again);
        if (ReadAll(r) != 1 || r->canvas_size != canvas.size() || r->width != h->width)
            std::abort();
        // Only the screen's columns are coded, not a row's padding.
        for (std::size_t y = 0; y < h->height; ++y)
            if (std::memcmp(r->pixels + y * r->stride, canvas.data() + y * h->stride, h->width) != 0)
                std::abort();
        gif_destroy(r);
        gif_destroy(w);
    }
    gif_destroy(h);
    return 0;
}
