// The GIF reader and writer: LZW code streams bit by bit, the block walk, the canvas, and
// files read and written by Pillow and ImageMagick.
#include <gif/gif.h>

#include <gtest/gtest.h>

#include <vorlex_test_tools.h>

#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// A memory file: reads from its bytes, writes append to them.
struct SMemoryIO {
    TBytes data;
    std::size_t position = 0;
    std::size_t nWriteLimit = SIZE_MAX;

    static size_t Read(void* io, void* buffer, size_t length)
    {
        auto* self = static_cast<SMemoryIO*>(io);
        std::size_t const n = std::min(length, self->data.size() - self->position);
        if (n > 0)
            std::memcpy(buffer, self->data.data() + self->position, n);
        self->position += n;
        return n;
    }

    static size_t Write(void* io, void* buffer, size_t length)
    {
        auto* self = static_cast<SMemoryIO*>(io);
        std::size_t const n = std::min(length, self->nWriteLimit - std::min(self->nWriteLimit, self->data.size()));
        self->data.insert(self->data.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + n);
        return n;
    }
};

// Errors the handler saw.
std::vector<int> g_errors;
void RecordError(gif_handle* handle)
{
    g_errors.push_back(handle->status);
}

struct SHandle {
    gif_handle* h = nullptr;
    SMemoryIO io;
    SHandle()
    {
        EXPECT_EQ(GIF_SUCCESS, gif_create(&h));
        h->error_handler = RecordError;
        gif_set_io(h, &io, SMemoryIO::Read, SMemoryIO::Write);
        g_errors.clear();
    }
    ~SHandle() { gif_destroy(h); }
};

// An image of colour indices, top row first.
struct SImage {
    int nWidth = 0;
    int nHeight = 0;
    TBytes indices;
};

SImage Pattern(int nWidth, int nHeight, int nColors, unsigned nSeed)
{
    SImage image{nWidth, nHeight, {}};
    unsigned state = nSeed * 2654435761u + 1;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            state = state * 1103515245u + 12345u;
            // Runs and noise: both short and long strings for the dictionary.
            int const v = (x / 7 + y / 5) % 3 == 0 ? static_cast<int>((state >> 16) % nColors) : (x + y) % nColors;
            image.indices.push_back(static_cast<uint8_t>(v));
        }
    return image;
}

TBytes Palette(int nBits)
{
    TBytes palette;
    for (int i = 0; i < (1 << nBits); ++i) {
        palette.push_back(static_cast<uint8_t>(i * 37));
        palette.push_back(static_cast<uint8_t>(255 - i * 11));
        palette.push_back(static_cast<uint8_t>(i * i));
    }
    return palette;
}

// The canvas of the handle (bottom-up rows) as an image, top row first.
SImage Canvas(gif_handle* h)
{
    SImage image{h->width, h->height, {}};
    for (int y = 0; y < h->height; ++y)
        for (int x = 0; x < h->width; ++x)
            image.indices.push_back(h->pixels[static_cast<std::size_t>(h->height - 1 - y) * h->stride + x]);
    return image;
}

// The image as a canvas for gif_set_pixels.
TBytes CanvasOf(SImage const& image)
{
    std::size_t const nStride = (static_cast<std::size_t>(image.nWidth) + 3) & ~std::size_t{3};
    TBytes canvas(nStride * image.nHeight, 0);
    for (int y = 0; y < image.nHeight; ++y)
        std::memcpy(canvas.data() + (image.nHeight - 1 - y) * nStride, image.indices.data() + y * image.nWidth,
                    image.nWidth);
    return canvas;
}

struct SWriteOptions {
    int nBits = 8;
    bool bInterlace = false;
    int nTransparent = -1;
    bool bGif89a = true;
};

TBytes WriteGif(SImage const& image, SWriteOptions const& options = {})
{
    SHandle out;
    gif_set_width(out.h, static_cast<uint16_t>(image.nWidth));
    gif_set_height(out.h, static_cast<uint16_t>(image.nHeight));
    gif_set_transparentcolor(out.h, static_cast<int16_t>(options.nTransparent));
    uint8_t* table = gif_allocate_colortable(options.nBits);
    TBytes const palette = Palette(options.nBits);
    std::memcpy(table, palette.data(), palette.size());
    EXPECT_EQ(GIF_SUCCESS, gif_set_color_table(out.h, options.nBits, table));
    EXPECT_EQ(GIF_SUCCESS, gif_write_header(out.h, options.bGif89a));
    if (options.nTransparent >= 0) {
        gif_write_tag(out.h, GIF_TAG_EXTENSION);
        gif_write_extension(out.h, GIF_EXT_GRAPHIC_CONTROL);
    }
    TBytes const canvas = CanvasOf(image);
    EXPECT_EQ(GIF_SUCCESS, gif_set_pixels(out.h, canvas.data()));
    gif_set_interlace(out.h, options.bInterlace);
    gif_write_tag(out.h, GIF_TAG_IMAGE);
    EXPECT_EQ(GIF_SUCCESS, gif_write_image(out.h));
    gif_write_tag(out.h, GIF_TAG_TRAILER);
    EXPECT_TRUE(g_errors.empty());
    return out.io.data;
}

// Reads every block of a file; returns the canvas after the last image.
SImage ReadGif(TBytes const& file, int* pImages = nullptr, std::vector<int>* pErrors = nullptr)
{
    SHandle in;
    in.io.data = file;
    int nImages = 0;
    if (gif_read_header(in.h) == GIF_SUCCESS) {
        for (int tag = gif_read_tag(in.h); tag != GIF_TAG_TRAILER; tag = gif_read_tag(in.h)) {
            if (tag == GIF_TAG_EXTENSION) {
                if (gif_read_extension(in.h) != GIF_SUCCESS)
                    break;
            } else if (gif_read_image(in.h) == GIF_SUCCESS) {
                ++nImages;
            } else {
                break;
            }
        }
    }
    if (pImages)
        *pImages = nImages;
    if (pErrors)
        *pErrors = g_errors;
    return in.h->pixels ? Canvas(in.h) : SImage{};
}

// The image data of a one-image file written by us: the bytes after the descriptor and
// local table, as sub-blocks joined.
TBytes CodeStream(TBytes const& file, int* pMinimumCodeSize)
{
    std::size_t i = 13;
    if (file[10] & 0x80)
        i += std::size_t{3} << ((file[10] & 7) + 1);
    while (file[i] == GIF_TAG_EXTENSION) {
        i += 2;
        while (file[i] != 0)
            i += file[i] + 1u;
        ++i;
    }
    EXPECT_EQ(GIF_TAG_IMAGE, file[i]);
    i += 10;
    *pMinimumCodeSize = file[i++];
    TBytes codes;
    while (file[i] != 0) {
        codes.insert(codes.end(), file.begin() + static_cast<std::ptrdiff_t>(i + 1),
                     file.begin() + static_cast<std::ptrdiff_t>(i + 1 + file[i]));
        i += file[i] + 1u;
    }
    return codes;
}

// Codes of the given widths, least significant bit first.
std::vector<unsigned> Unpack(TBytes const& bytes, std::vector<unsigned> const& widths)
{
    std::vector<unsigned> codes;
    uint64_t accumulator = 0;
    unsigned nBits = 0;
    std::size_t i = 0;
    for (unsigned width : widths) {
        while (nBits < width && i < bytes.size()) {
            accumulator |= static_cast<uint64_t>(bytes[i++]) << nBits;
            nBits += 8;
        }
        codes.push_back(static_cast<unsigned>(accumulator & ((1u << width) - 1)));
        accumulator >>= width;
        nBits -= std::min(nBits, width);
    }
    return codes;
}

// Codes of the given widths packed least significant bit first, in one sub-block.
TBytes Pack(std::vector<unsigned> const& codes, std::vector<unsigned> const& widths)
{
    TBytes bytes;
    uint64_t accumulator = 0;
    unsigned nBits = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        accumulator |= static_cast<uint64_t>(codes[i]) << nBits;
        nBits += widths[i];
        for (; nBits >= 8; nBits -= 8, accumulator >>= 8)
            bytes.push_back(static_cast<uint8_t>(accumulator));
    }
    if (nBits > 0)
        bytes.push_back(static_cast<uint8_t>(accumulator));
    return bytes;
}

TEST(GifLzw, TwoColours)
{
    SImage image{4, 1, {0, 1, 1, 0}};
    TBytes const file = WriteGif(image, {1, false, -1, true});
    EXPECT_EQ(0, file[10] & 7); // a two-entry colour table
    int nMinimum = 0;
    TBytes const codes = CodeStream(file, &nMinimum);
    // The minimum code size is 2 all the same: clear 4; 0 (enters 6 = 0,1); 1 (7 = 1,1);
    // 1 (8 = 1,0: past 3 bits, so 4 bits from here); 0; end 5.
    EXPECT_EQ(2, nMinimum);
    EXPECT_EQ((std::vector<unsigned>{4, 0, 1, 1, 0, 5}), Unpack(codes, {3, 3, 3, 3, 4, 4}));
    EXPECT_EQ(image.indices, ReadGif(file).indices);

    // Data with the minimum code size 1 (clear 2, end 3): the first free code 4 is past
    // 2 bits, so every code after the first is 3 bits wide.
    TBytes one = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                  ',', 0, 0, 0, 0, 4, 0, 1, 0, 0, 1};
    TBytes const data = Pack({2, 0, 1, 1, 0, 3}, {2, 2, 3, 3, 3, 3});
    one.push_back(static_cast<uint8_t>(data.size()));
    one.insert(one.end(), data.begin(), data.end());
    one.push_back(0);
    one.push_back(';');
    std::vector<int> errors;
    EXPECT_EQ(image.indices, ReadGif(one, nullptr, &errors).indices);
    EXPECT_TRUE(errors.empty());
}

TEST(GifLzw, OnePixel)
{
    SImage image{1, 1, {5}};
    TBytes const file = WriteGif(image);
    int nMinimum = 0;
    TBytes const codes = CodeStream(file, &nMinimum);
    EXPECT_EQ(8, nMinimum);
    EXPECT_EQ((std::vector<unsigned>{256, 5, 257}), Unpack(codes, {9, 9, 9}));
    EXPECT_EQ(4u, codes.size()); // 27 bits
    EXPECT_EQ(image.indices, ReadGif(file).indices);
}

// Noise fills the dictionary: a clear code goes out in 12 bits before code 4095 would
// be assigned, and the codes after it are 9 bits wide again.
TEST(GifLzw, ClearCodeWhenTheDictionaryIsFull)
{
    SImage const image = Pattern(300, 200, 256, 7);
    TBytes const file = WriteGif(image);
    int nMinimum = 0;
    TBytes const codes = CodeStream(file, &nMinimum);
    // Walk the stream as a decoder does, counting clear codes in 12 bits.
    std::vector<unsigned> widths;
    unsigned nWidth = 9;
    unsigned nNext = 258;
    uint64_t accumulator = 0;
    unsigned nBits = 0;
    std::size_t i = 0;
    int nClears12 = 0;
    bool bPrevious = false;
    for (;;) {
        while (nBits < nWidth && i < codes.size()) {
            accumulator |= static_cast<uint64_t>(codes[i++]) << nBits;
            nBits += 8;
        }
        ASSERT_GE(nBits, nWidth);
        unsigned const code = static_cast<unsigned>(accumulator & ((1u << nWidth) - 1));
        accumulator >>= nWidth;
        nBits -= nWidth;
        if (code == 257)
            break;
        if (code == 256) {
            if (nWidth == 12) {
                ++nClears12;
                EXPECT_EQ(4095u, nNext);
            }
            nWidth = 9;
            nNext = 258;
            bPrevious = false;
            continue;
        }
        ASSERT_LE(code, nNext);
        if (bPrevious && nNext <= (1u << nWidth) - 1) {
            ++nNext;
            if (nNext > (1u << nWidth) - 1 && nWidth < 12)
                ++nWidth;
        }
        bPrevious = true;
    }
    EXPECT_GE(nClears12, 2);
    EXPECT_EQ(image.indices, ReadGif(file).indices);
}

// Images whose last data code leaves the next free code at a power of two end with a
// wider end code; every size from 1 to 600 pixels in a line reads back.
TEST(GifLzw, EveryLengthReadsBack)
{
    for (int n = 1; n <= 600; ++n) {
        SImage const image = Pattern(n, 1, 16, static_cast<unsigned>(n));
        ASSERT_EQ(image.indices, ReadGif(WriteGif(image, {4, false, -1, true})).indices) << n;
    }
}

// The textbook greedy encoder with an ordered map for its dictionary: longest matches,
// widths growing past each power of two, a clear code once code 4094 has been assigned.
TBytes GreedyCodes(std::vector<uint8_t> const& pixels, unsigned nMinimum)
{
    unsigned const nClear = 1u << nMinimum;
    std::map<std::pair<unsigned, unsigned>, unsigned> dictionary;
    std::vector<unsigned> codes{nClear}, widths{nMinimum + 1};
    unsigned nWidth = nMinimum + 1, nNext = nClear + 2;
    auto put = [&](unsigned code) {
        codes.push_back(code);
        widths.push_back(nWidth);
    };
    unsigned prefix = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        auto const found = dictionary.find({prefix, pixels[i]});
        if (found != dictionary.end()) {
            prefix = found->second;
            continue;
        }
        put(prefix);
        if (nNext > (1u << nWidth) - 1)
            ++nWidth;
        if (nNext > 4094) {
            put(nClear);
            dictionary.clear();
            nWidth = nMinimum + 1;
            nNext = nClear + 2;
        } else {
            dictionary[{prefix, pixels[i]}] = nNext++;
        }
        prefix = pixels[i];
    }
    put(prefix);
    if (nNext > (1u << nWidth) - 1)
        ++nWidth;
    put(nClear + 1);
    return Pack(codes, widths);
}

// The code stream is exactly the greedy one, through long strings, short ones and
// several dictionary clears, over rows of every kind of length.
TEST(GifLzw, CodesAreTheGreedyLongestMatches)
{
    struct SCase {
        int nWidth, nHeight, nColors, nBits;
    } const cases[] = {{300, 200, 256, 8}, {997, 61, 16, 4}, {1, 500, 2, 1}, {64, 64, 4, 2}, {2000, 40, 128, 7}};
    for (SCase const& c : cases) {
        SImage const image = Pattern(c.nWidth, c.nHeight, c.nColors, static_cast<unsigned>(c.nWidth));
        int nMinimum = 0;
        TBytes const codes = CodeStream(WriteGif(image, {c.nBits, false, -1, true}), &nMinimum);
        EXPECT_EQ(GreedyCodes(image.indices, static_cast<unsigned>(nMinimum)), codes) << c.nWidth << "x" << c.nHeight;
    }
}

TEST(GifLzw, InterlacedRowsComeBackInScreenOrder)
{
    for (int nHeight : {1, 2, 3, 5, 8, 9, 17, 33}) {
        SImage image = Pattern(13, nHeight, 16, 3);
        TBytes const file = WriteGif(image, {4, true, -1, true});
        ASSERT_EQ(image.indices, ReadGif(file).indices) << nHeight;
    }
    // The coded order: rows 0, 8, 16, then 4, 12, then 2, 6, 10, 14, then the odd rows.
    SImage image{1, 17, {}};
    for (int y = 0; y < 17; ++y)
        image.indices.push_back(static_cast<uint8_t>(y));
    int nMinimum = 0;
    TBytes const codes = CodeStream(WriteGif(image, {5, true, -1, true}), &nMinimum);
    std::vector<unsigned> const order =
        Unpack(codes, std::vector<unsigned>(18, 6)); // no string repeats: every pixel is a code
    EXPECT_EQ((std::vector<unsigned>{32, 0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}), order);
}

// Where the minimum code size of a file we wrote lies: after the header, the 256-entry
// global table and the image descriptor.
constexpr std::size_t kMinimumCodeSizeAt = 13 + 768 + 10;

TEST(GifLzw, FirstCodeNotClearIsReportedAndTheImageStillEnds)
{
    SImage const image{3, 1, {1, 2, 3}};
    TBytes file = WriteGif(image);
    ASSERT_EQ(8, file[kMinimumCodeSizeAt]);
    // The first 9-bit code, clear (256), becomes 1.
    file[kMinimumCodeSizeAt + 2] = 0x01;
    file[kMinimumCodeSizeAt + 3] &= 0xFE;
    SHandle in;
    in.io.data = file;
    ASSERT_EQ(GIF_SUCCESS, gif_read_header(in.h));
    ASSERT_EQ(GIF_TAG_IMAGE, gif_read_tag(in.h));
    EXPECT_EQ(GIF_SUCCESS, gif_read_image(in.h));
    EXPECT_EQ(std::vector<int>{GIF_ERROR_DECODE}, g_errors);
    EXPECT_EQ(GIF_TAG_TRAILER, gif_read_tag(in.h));
}

// Hostile code streams: any byte of the image data changed (codes beyond the next free
// one, strings past the rectangle, sub-block lengths), data ending too early, an oversized
// minimum code size. Each read ends, with a report where the data is wrong.
TEST(GifLzw, DamagedStreamsEnd)
{
    SImage const image = Pattern(20, 10, 256, 5);
    TBytes const good = WriteGif(image);
    for (std::size_t k = kMinimumCodeSizeAt + 1; k + 1 < good.size(); ++k) {
        TBytes file = good;
        file[k] ^= 0xA5;
        ReadGif(file);
    }
    std::vector<int> errors;
    ReadGif(TBytes(good.begin(), good.end() - 8), nullptr, &errors);
    EXPECT_FALSE(errors.empty());
    TBytes bad = good;
    bad[kMinimumCodeSizeAt] = 12;
    ReadGif(bad, nullptr, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(GIF_ERROR_DECODE, errors.front());
}

TEST(GifCanvas, TransparentPixelsCropAndKeepTheCanvas)
{
    SHandle out;
    gif_set_width(out.h, 10);
    gif_set_height(out.h, 6);
    gif_set_transparentcolor(out.h, 3);
    SImage image{10, 6, TBytes(60, 3)};
    image.indices[2 * 10 + 4] = 1;
    image.indices[4 * 10 + 7] = 2;
    TBytes canvas = CanvasOf(image);
    ASSERT_EQ(GIF_SUCCESS, gif_set_pixels(out.h, canvas.data()));
    EXPECT_EQ(4, out.h->left);
    EXPECT_EQ(2, out.h->top);
    EXPECT_EQ(4, out.h->image_width);
    EXPECT_EQ(3, out.h->image_height);
    EXPECT_EQ(2, out.h->disposal);

    std::fill(canvas.begin(), canvas.end(), 3);
    ASSERT_EQ(GIF_SUCCESS, gif_set_pixels(out.h, canvas.data()));
    EXPECT_EQ(0, out.h->left);
    EXPECT_EQ(0, out.h->top);
    EXPECT_EQ(1, out.h->image_width);
    EXPECT_EQ(1, out.h->image_height);

    // With a local colour table the frame is never cropped.
    gif_write_header(out.h, 1);
    uint8_t* table = gif_allocate_colortable(2);
    table[0] = 9;
    gif_set_color_table(out.h, 2, table);
    ASSERT_NE(nullptr, out.h->local_table);
    canvas[5] = 1;
    gif_set_pixels(out.h, canvas.data());
    EXPECT_EQ(10, out.h->image_width);
    EXPECT_EQ(6, out.h->image_height);
}

TEST(GifCanvas, ColourTablesBeforeAndAfterTheHeader)
{
    SHandle out;
    uint8_t* global = gif_allocate_colortable(3);
    global[4] = 7;
    gif_set_color_table(out.h, 3, global);
    EXPECT_EQ(global, out.h->global_table);
    EXPECT_EQ(3, out.h->global_bits);
    gif_write_header(out.h, 1);
    // A table equal to the global table's first entries is freed, not kept as local.
    uint8_t* same = gif_allocate_colortable(2);
    same[4] = 7;
    gif_set_color_table(out.h, 2, same);
    EXPECT_EQ(nullptr, out.h->local_table);
    EXPECT_EQ(2, out.h->bits);
    int nExponent = 0;
    uint8_t* pTable = nullptr;
    gif_get_color_table(out.h, &nExponent, &pTable);
    EXPECT_EQ(3, nExponent);
    EXPECT_EQ(global, pTable);
    uint8_t* other = gif_allocate_colortable(2);
    other[0] = 1;
    gif_set_color_table(out.h, 2, other);
    EXPECT_EQ(other, out.h->local_table);
    gif_get_color_table(out.h, &nExponent, &pTable);
    EXPECT_EQ(2, nExponent);
    EXPECT_EQ(other, pTable);
}

// Frames composite over each other; a frame beyond the screen is reported and the screen
// grows, keeping what was drawn at its place.
TEST(GifCanvas, FramesCompositeAndTheScreenGrows)
{
    TBytes file = WriteGif(SImage{4, 2, {1, 1, 1, 1, 2, 2, 2, 2}}, {2, false, -1, true});
    TBytes const second = WriteGif(SImage{2, 2, {3, 3, 3, 3}}, {2, false, -1, true});
    // The second file's image block, moved to (3, 1): beyond the 4 x 2 screen.
    std::size_t const nImage = 13 + 12;
    ASSERT_EQ(GIF_TAG_IMAGE, second[nImage]);
    TBytes block(second.begin() + nImage, second.end() - 1);
    block[1] = 3;
    block[3] = 1;
    file.pop_back();
    file.insert(file.end(), block.begin(), block.end());
    file.push_back(GIF_TAG_TRAILER);

    int nImages = 0;
    std::vector<int> errors;
    SImage const read = ReadGif(file, &nImages, &errors);
    EXPECT_EQ(2, nImages);
    EXPECT_EQ((std::vector<int>{GIF_ERROR_DESCRIPTOR, GIF_ERROR_DESCRIPTOR}), errors);
    EXPECT_EQ(5, read.nWidth);
    EXPECT_EQ(3, read.nHeight);
    // The new area holds the background (0).
    EXPECT_EQ((TBytes{1, 1, 1, 1, 0, 2, 2, 2, 3, 3, 0, 0, 0, 3, 3}), read.indices);
}

// A screen descriptor of 65535 x 65535 asks for a 4 GiB canvas: refused as out of memory.
TEST(GifCanvas, HugeScreensAreRefused)
{
    TBytes file = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                   ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 8, 2, 0x00, 0x01, 0, ';'};
    std::vector<int> errors;
    ReadGif(file, nullptr, &errors);
    EXPECT_EQ(std::vector<int>{GIF_ERROR_MEMORY}, errors);
}

// A 16384 x 16384 screen and image with one pixel of data: the canvas holds the row the
// data reaches, not the 256 MiB the descriptors ask for. The same pixel at the screen's
// far corner would need the whole screen for it: refused as out of memory.
TEST(GifCanvas, LargeScreensHoldTheRowsTheDataReaches)
{
    // Code size 2: clear (4), index 1, end (5) in 3-bit codes.
    TBytes file = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                   ',', 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    ASSERT_EQ(35u, file.size());
    int nImages = 0;
    std::vector<int> errors;
    SImage const read = ReadGif(file, &nImages, &errors);
    EXPECT_EQ(1, nImages);
    EXPECT_EQ(16384, read.nWidth);
    EXPECT_EQ(1, read.nHeight);
    ASSERT_EQ(16384u, read.indices.size());
    EXPECT_EQ(1, read.indices[0]);
    EXPECT_EQ(0, read.indices[1]);
    // A small screen keeps its rows below the data.
    TBytes small = file;
    small[8] = small[26] = 8;
    small[9] = small[27] = 0;
    small[6] = small[24] = 8;
    small[7] = small[25] = 0;
    SImage const eight = ReadGif(small, &nImages, &errors);
    EXPECT_EQ(8, eight.nWidth);
    EXPECT_EQ(8, eight.nHeight);
    // One pixel at (16383, 16383): its image starts at the last row.
    TBytes corner = file;
    corner[20] = corner[22] = 0xFF;
    corner[21] = corner[23] = 0x3F;
    corner[24] = corner[26] = 1;
    corner[25] = corner[27] = 0;
    ReadGif(corner, &nImages, &errors);
    EXPECT_EQ(0, nImages);
    EXPECT_EQ(std::vector<int>{GIF_ERROR_MEMORY}, errors);
}

TEST(GifBlocks, ExtensionsRoundTrip)
{
    SHandle out;
    gif_set_width(out.h, 1);
    gif_set_height(out.h, 1);
    gif_write_header(out.h, 1);
    std::string const comment(5000, 'c');
    gif_set_comment(out.h, comment.c_str());
    EXPECT_EQ(4095u, std::strlen(gif_get_comment(out.h)));
    gif_write_tag(out.h, GIF_TAG_EXTENSION);
    gif_write_extension(out.h, GIF_EXT_COMMENT);
    gif_write_tag(out.h, GIF_TAG_EXTENSION);
    gif_write_extension(out.h, GIF_EXT_APPLICATION);
    gif_set_delaytime(out.h, 250);
    gif_set_transparentcolor(out.h, 7);
    out.h->disposal = 3;
    gif_write_tag(out.h, GIF_TAG_EXTENSION);
    gif_write_extension(out.h, GIF_EXT_GRAPHIC_CONTROL);
    gif_write_tag(out.h, GIF_TAG_TRAILER);
    TBytes const& file = out.io.data;
    // The comment: 16 sub-blocks of 255 bytes and one of 15.
    std::size_t i = 13 + 2;
    int nBlocks = 0;
    while (file[i] != 0) {
        EXPECT_EQ(nBlocks < 16 ? 255 : 15, file[i]);
        i += file[i] + 1u;
        ++nBlocks;
    }
    EXPECT_EQ(17, nBlocks);
    // The loop count 0 goes out as the sub-block 1, 0, 0.
    TBytes const loop = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    EXPECT_TRUE(std::search(file.begin(), file.end(), loop.begin(), loop.end()) != file.end());

    SHandle in;
    in.io.data = file;
    ASSERT_EQ(GIF_SUCCESS, gif_read_header(in.h));
    in.h->loopcount = 99;
    while (gif_read_tag(in.h) == GIF_TAG_EXTENSION)
        ASSERT_EQ(GIF_SUCCESS, gif_read_extension(in.h));
    EXPECT_EQ(std::string(4095, 'c'), gif_get_comment(in.h));
    EXPECT_EQ(0, in.h->loopcount);
    uint16_t nDelay = 0;
    gif_get_delaytime(in.h, &nDelay);
    EXPECT_EQ(250, nDelay);
    int16_t nTransparent = 0;
    gif_get_transparentcolor(in.h, &nTransparent);
    EXPECT_EQ(7, nTransparent);
    EXPECT_EQ(3, in.h->disposal);
    gif_set_transparentcolor(in.h, -1);
    gif_get_transparentcolor(in.h, &nTransparent);
    EXPECT_EQ(-1, nTransparent);
    EXPECT_TRUE(g_errors.empty());
}

std::string g_printed;
int PrintToString(FILE*, char const* szFormat, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, szFormat);
    int const n = std::vsnprintf(buffer, sizeof buffer, szFormat, arguments);
    va_end(arguments);
    g_printed += buffer;
    return n;
}

TEST(GifBlocks, HeadersAndTags)
{
    struct {
        char const* szBytes;
        int nCheck;
    } const cases[] = {
        {"GIF87a\1\0\1\0\0\0\0", GIF_SUCCESS},
        {"GIF89a\1\0\1\0\0\0\0", GIF_SUCCESS},
        {"JIF99a\1\0\1\0\0\0\0", GIF_SUCCESS},
        {"GIF90a\1\0\1\0\0\0\0", GIF_ERROR_HEADER},
        {"GIF89a", GIF_ERROR_READ},
    };
    for (auto const& c : cases) {
        SHandle h;
        std::size_t const n = std::strlen(c.szBytes) > 6 ? 13 : 6;
        h.io.data.assign(c.szBytes, c.szBytes + n);
        EXPECT_EQ(c.nCheck, gif_check_header(h.h)) << c.szBytes;
        EXPECT_TRUE(g_errors.empty());
        h.io.position = 0;
        EXPECT_EQ(c.nCheck, gif_read_header(h.h)) << c.szBytes;
    }
    // An exhausted input and a 0 byte end the tags quietly; another byte is reported.
    SHandle h;
    EXPECT_EQ(GIF_TAG_TRAILER, gif_read_tag(h.h));
    EXPECT_EQ(GIF_SUCCESS, h.h->status);
    h.io.data = {0, 'x', ','};
    EXPECT_EQ(GIF_TAG_TRAILER, gif_read_tag(h.h));
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(GIF_TAG_TRAILER, gif_read_tag(h.h));
    EXPECT_EQ(std::vector<int>{GIF_ERROR_TAG}, g_errors);
    EXPECT_EQ(GIF_TAG_IMAGE, gif_read_tag(h.h));
    // A null handle is reported through the library's printer (the text of this run only:
    // the printer's buffer outlives the test).
    g_printed.clear();
    set_gif_fprintf(PrintToString);
    EXPECT_EQ(GIF_ERROR_HANDLE, gif_get_width(nullptr));
    EXPECT_EQ(nullptr, gif_get_comment(nullptr));
    set_gif_fprintf(nullptr);
    EXPECT_EQ("GIF Error: Invalid handle\n", g_printed);
    EXPECT_STREQ("Unknown error", gif_get_error_text(42));
}

// Write failures are reported and answered, also by the extension writer.
TEST(GifBlocks, WriteFailures)
{
    SHandle out;
    out.io.nWriteLimit = 5;
    gif_set_width(out.h, 1);
    gif_set_height(out.h, 1);
    EXPECT_EQ(GIF_ERROR_WRITE, gif_write_header(out.h, 1));
    EXPECT_EQ(GIF_ERROR_WRITE, gif_write_extension(out.h, GIF_EXT_COMMENT));
    EXPECT_EQ((std::vector<int>{GIF_ERROR_WRITE, GIF_ERROR_WRITE}), g_errors);
}

// "JIF99a": the image data is one ignored byte and sub-blocks of zlib data.
TEST(GifJif, InflatedImages)
{
    SImage const image = Pattern(17, 9, 200, 2);
    std::string const folder = vorlex_test::NewScratchFolder("jif");
    vorlex_test::WriteFile(folder + "/rows", std::string(image.indices.begin(), image.indices.end()));
    int status = 0;
    std::string const deflated = vorlex_test::RunCommand(
        "python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1],\"rb\").read()))' " +
            vorlex_test::ShellQuote(folder + "/rows"),
        &status);
    ASSERT_EQ(0, status);
    auto jif = [&](std::string const& data) {
        TBytes file = {'J', 'I', 'F', '9', '9', 'a', 17, 0, 9, 0, 0, 0, 0, ',', 0, 0, 0, 0, 17, 0, 9, 0, 0, 8};
        for (std::size_t i = 0; i < data.size(); i += 255) {
            std::size_t const n = std::min<std::size_t>(255, data.size() - i);
            file.push_back(static_cast<uint8_t>(n));
            file.insert(file.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                        data.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        file.push_back(0);
        file.push_back(';');
        return file;
    };
    int nImages = 0;
    std::vector<int> errors;
    EXPECT_EQ(image.indices, ReadGif(jif(deflated), &nImages, &errors).indices);
    EXPECT_EQ(1, nImages);
    EXPECT_TRUE(errors.empty());
    ReadGif(jif("not zlib data"), &nImages, &errors);
    EXPECT_EQ(std::vector<int>{GIF_ERROR_DECODE}, errors);
}

// --- Peers -----------------------------------------------------------------------------

class GifPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null", &status);
        if (status != 0)
            GTEST_SKIP() << "Pillow (python3-pil, /usr/bin/python3) is needed";
        m_folder = vorlex_test::NewScratchFolder("gif-peers");
    }

    std::string Peer(std::string const& arguments)
    {
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/gif_peer.py") + " " + arguments,
            &status);
        EXPECT_EQ(0, status) << arguments;
        return out;
    }

    std::string Path(std::string const& name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

TEST_F(GifPeers, PillowReadsWhatWeWrite)
{
    struct {
        int nWidth, nHeight, nBits;
        bool bInterlace;
    } const cases[] = {{1, 1, 1, false}, {7, 3, 1, false}, {64, 64, 2, false}, {333, 211, 8, false}, {100, 77, 8, true}, {1000, 3, 4, false}};
    int n = 0;
    for (auto const& c : cases) {
        SImage const image = Pattern(c.nWidth, c.nHeight, 1 << c.nBits, static_cast<unsigned>(c.nWidth));
        std::string const gif = Path("ours" + std::to_string(++n) + ".gif");
        TBytes const file = WriteGif(image, {c.nBits, c.bInterlace, -1, true});
        vorlex_test::WriteFile(gif, std::string(file.begin(), file.end()));
        Peer("read " + vorlex_test::ShellQuote(gif) + " " + vorlex_test::ShellQuote(gif + ".raw"));
        std::string const theirs = vorlex_test::ReadFile(gif + ".raw");
        EXPECT_EQ(std::string(image.indices.begin(), image.indices.end()), theirs) << gif;
    }
}

TEST_F(GifPeers, WeReadWhatPillowWrites)
{
    struct {
        int nWidth, nHeight, nBits;
        char const* szOptions;
    } const cases[] = {{1, 1, 1, ""}, {31, 17, 3, ""}, {400, 300, 8, ""}, {123, 45, 8, "interlace"},
                       {50, 40, 4, "transparency=3"}};
    int n = 0;
    for (auto const& c : cases) {
        SImage const image = Pattern(c.nWidth, c.nHeight, 1 << c.nBits, static_cast<unsigned>(c.nHeight));
        std::string const base = Path("pil" + std::to_string(++n));
        vorlex_test::WriteFile(base + ".raw", std::string(image.indices.begin(), image.indices.end()));
        TBytes const palette = Palette(c.nBits);
        vorlex_test::WriteFile(base + ".pal", std::string(palette.begin(), palette.end()));
        Peer("write " + base + ".raw " + base + ".pal " + std::to_string(c.nWidth) + " " + std::to_string(c.nHeight) +
             " " + base + ".gif " + c.szOptions);
        std::string const file = vorlex_test::ReadFile(base + ".gif");
        std::vector<int> errors;
        SImage read = ReadGif(TBytes(file.begin(), file.end()), nullptr, &errors);
        EXPECT_TRUE(errors.empty()) << base;
        // Transparent pixels are not drawn: the canvas holds the transparent colour there.
        EXPECT_EQ(image.indices, read.indices) << base;
    }
}

// An animation from ImageMagick (three frames of different sizes with offsets and
// disposal): our canvas after each frame equals the frame Pillow composites.
TEST_F(GifPeers, ImageMagickAnimation)
{
    if (!vorlex_test::HaveTool("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick's convert (package imagemagick) is needed";
    std::string const gif = Path("anim.gif");
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/convert -size 40x30 xc:navy \\( -size 10x8 xc:red \\) -geometry +5+4 "
                            "-composite \\( -size 40x30 xc:navy -fill yellow -draw 'rectangle 20,10 35,25' \\) "
                            "-loop 0 -delay 10 -layers Optimize " +
                                vorlex_test::ShellQuote(gif),
                            &status);
    ASSERT_EQ(0, status);
    Peer("frames " + vorlex_test::ShellQuote(gif) + " " + vorlex_test::ShellQuote(gif + ".rgb"));
    std::string const theirs = vorlex_test::ReadFile(gif + ".rgb");
    std::string const file = vorlex_test::ReadFile(gif);
    SHandle in;
    in.io.data.assign(file.begin(), file.end());
    ASSERT_EQ(GIF_SUCCESS, gif_read_header(in.h));
    std::size_t nFrame = 0;
    for (int tag = gif_read_tag(in.h); tag != GIF_TAG_TRAILER; tag = gif_read_tag(in.h)) {
        if (tag == GIF_TAG_EXTENSION) {
            ASSERT_EQ(GIF_SUCCESS, gif_read_extension(in.h));
            continue;
        }
        ASSERT_EQ(GIF_SUCCESS, gif_read_image(in.h));
        int nExponent = 0;
        uint8_t* pTable = nullptr;
        gif_get_color_table(in.h, &nExponent, &pTable);
        SImage const canvas = Canvas(in.h);
        std::string rgb;
        for (uint8_t index : canvas.indices)
            rgb.append(reinterpret_cast<char const*>(pTable) + 3 * index, 3);
        ASSERT_LE((nFrame + 1) * rgb.size(), theirs.size());
        EXPECT_EQ(theirs.substr(nFrame * rgb.size(), rgb.size()), rgb) << "frame " << nFrame;
        ++nFrame;
    }
    EXPECT_GE(nFrame, 1u);
    EXPECT_EQ(nFrame * 40 * 30 * 3, theirs.size());
}

} // namespace

namespace {

// The images of a file as giftopnm gives them (-image=all): one PPM per image, each of
// the image's own rectangle.
std::vector<std::string> Giftopnm(std::string const& gif)
{
    int status = 0;
    std::string const all = vorlex_test::RunCommand("giftopnm -image=all " + vorlex_test::ShellQuote(gif), &status);
    EXPECT_EQ(0, status) << gif;
    std::vector<std::string> images;
    std::size_t i = 0;
    while (i + 2 < all.size() && all[i] == 'P' && all[i + 1] == '6') {
        std::size_t j = i + 2;
        long fields[3] = {0, 0, 0};
        for (long& field : fields) {
            while (j < all.size() && std::isspace(static_cast<unsigned char>(all[j])))
                ++j;
            field = std::strtol(all.c_str() + j, nullptr, 10);
            while (j < all.size() && std::isdigit(static_cast<unsigned char>(all[j])))
                ++j;
        }
        ++j;
        std::size_t const n = static_cast<std::size_t>(fields[0] * fields[1] * 3);
        images.push_back(all.substr(j, n));
        i = j + n;
    }
    return images;
}

// The RGB of the canvas within a rectangle, through a colour table.
std::string Rgb(gif_handle* h, int nLeft, int nTop, int nWidth, int nHeight, uint8_t const* pTable)
{
    SImage const canvas = Canvas(h);
    std::string rgb;
    for (int y = nTop; y < nTop + nHeight; ++y)
        for (int x = nLeft; x < nLeft + nWidth; ++x)
            rgb.append(reinterpret_cast<char const*>(pTable) + 3 * canvas.indices[y * canvas.nWidth + x], 3);
    return rgb;
}

char const kGifbuildDescription[] = R"(screen width 8
screen height 6
screen colors 4
screen background 1
pixel aspect byte 0
screen map
	rgb 000 000 000 is 0
	rgb 255 255 255 is 1
	rgb 255 000 000 is 2
	rgb 000 000 255 is 3
end
comment
A comment made by gifbuild
end
graphics control
	disposal mode 1
	user input flag off
	delay 25
	transparent index 3
end
image # 1
image left 0
image top 0
image bits 8 by 6
00112233
01230123
33333333
22221111
01010101
32103210
graphics control
	disposal mode 0
	user input flag off
	delay 5
	transparent index -1
end
image # 2
image left 2
image top 1
image interlaced
image map
	rgb 010 020 030 is 0
	rgb 040 050 060 is 1
	rgb 070 080 090 is 2
	rgb 100 110 120 is 3
end
image bits 4 by 5
0123
1230
2301
3012
0000
)";

} // namespace

// giflib's gifbuild makes a file with a comment, graphic controls, transparency and a
// second, interlaced image with a local table at an offset: every image as giftopnm
// gives it; gifsicle's interlacing, transparency and loop count read back.
TEST_F(GifPeers, GiflibAndGifsicleFiles)
{
    for (char const* szTool : {"gifbuild", "gifsicle", "giftopnm"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " (giflib-tools, gifsicle, netpbm) is needed";
    std::string const built = Path("built.gif");
    vorlex_test::WriteFile(Path("built.txt"), kGifbuildDescription);
    int status = 0;
    vorlex_test::RunCommand("gifbuild " + Path("built.txt") + " > " + built, &status);
    ASSERT_EQ(0, status);
    std::vector<std::string> const theirs = Giftopnm(built);
    ASSERT_EQ(2u, theirs.size());
    {
        std::string const file = vorlex_test::ReadFile(built);
        SHandle in;
        in.io.data.assign(file.begin(), file.end());
        ASSERT_EQ(GIF_SUCCESS, gif_read_header(in.h));
        std::vector<std::string> ours;
        for (int tag = gif_read_tag(in.h); tag != GIF_TAG_TRAILER; tag = gif_read_tag(in.h)) {
            if (tag == GIF_TAG_EXTENSION) {
                ASSERT_EQ(GIF_SUCCESS, gif_read_extension(in.h));
                continue;
            }
            ASSERT_EQ(GIF_SUCCESS, gif_read_image(in.h));
            int nExponent = 0;
            uint8_t* pTable = nullptr;
            gif_get_color_table(in.h, &nExponent, &pTable);
            // Transparent pixels are not drawn: the canvas holds the transparent index,
            // whose colour giftopnm shows.
            ours.push_back(Rgb(in.h, in.h->left, in.h->top, in.h->image_width, in.h->image_height, pTable));
            if (ours.size() == 1) {
                EXPECT_EQ(25, in.h->delaytime);
                EXPECT_STREQ("A comment made by gifbuild", gif_get_comment(in.h));
            }
        }
        EXPECT_EQ(theirs, ours);
        EXPECT_EQ(1, in.h->interlace);
        EXPECT_EQ(5, in.h->delaytime);
        EXPECT_TRUE(g_errors.empty());
    }

    std::string const processed = Path("gifsicle.gif");
    vorlex_test::RunCommand("gifsicle -i --transparent=2 --loopcount=5 " + built + " -o " + processed, &status);
    ASSERT_EQ(0, status);
    std::string const file = vorlex_test::ReadFile(processed);
    SHandle in;
    in.io.data.assign(file.begin(), file.end());
    ASSERT_EQ(GIF_SUCCESS, gif_read_header(in.h));
    ASSERT_EQ(GIF_TAG_EXTENSION, gif_read_tag(in.h));
    ASSERT_EQ(GIF_SUCCESS, gif_read_extension(in.h));
    EXPECT_EQ(5, in.h->loopcount);
    int tag = 0;
    while ((tag = gif_read_tag(in.h)) == GIF_TAG_EXTENSION)
        ASSERT_EQ(GIF_SUCCESS, gif_read_extension(in.h));
    ASSERT_EQ(GIF_TAG_IMAGE, tag);
    ASSERT_EQ(GIF_SUCCESS, gif_read_image(in.h));
    EXPECT_EQ(1, in.h->interlace);
    int16_t nTransparent = 0;
    gif_get_transparentcolor(in.h, &nTransparent);
    EXPECT_EQ(2, nTransparent);
    int nExponent = 0;
    uint8_t* pTable = nullptr;
    gif_get_color_table(in.h, &nExponent, &pTable);
    // Pixels of index 2 are not drawn over the canvas, which starts filled with index 2.
    EXPECT_EQ(Giftopnm(processed).front(), Rgb(in.h, 0, 0, 8, 6, pTable));
}

// Our files as giftopnm and giftext read them: pixels, comment, graphic control.
TEST_F(GifPeers, GiflibReadsWhatWeWrite)
{
    for (char const* szTool : {"giftext", "giftopnm"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " (giflib-tools, netpbm) is needed";
    SImage const image = Pattern(97, 61, 64, 9);
    SHandle out;
    gif_set_width(out.h, 97);
    gif_set_height(out.h, 61);
    uint8_t* table = gif_allocate_colortable(6);
    TBytes const palette = Palette(6);
    std::memcpy(table, palette.data(), palette.size());
    gif_set_color_table(out.h, 6, table);
    gif_write_header(out.h, 1);
    gif_set_comment(out.h, "made by the GIF writer");
    gif_write_tag(out.h, GIF_TAG_EXTENSION);
    gif_write_extension(out.h, GIF_EXT_COMMENT);
    gif_set_delaytime(out.h, 42);
    gif_set_transparentcolor(out.h, 63);
    gif_write_tag(out.h, GIF_TAG_EXTENSION);
    gif_write_extension(out.h, GIF_EXT_GRAPHIC_CONTROL);
    TBytes const canvas = CanvasOf(image);
    gif_set_pixels(out.h, canvas.data());
    gif_set_interlace(out.h, 1);
    gif_write_tag(out.h, GIF_TAG_IMAGE);
    ASSERT_EQ(GIF_SUCCESS, gif_write_image(out.h));
    gif_write_tag(out.h, GIF_TAG_TRAILER);
    std::string const gif = Path("ours-giflib.gif");
    vorlex_test::WriteFile(gif, std::string(out.io.data.begin(), out.io.data.end()));

    std::string const rgb = Rgb(out.h, out.h->left, out.h->top, out.h->image_width, out.h->image_height, palette.data());
    EXPECT_EQ(std::vector<std::string>{rgb}, Giftopnm(gif));
    int status = 0;
    std::string const text = vorlex_test::RunCommand("giftext " + vorlex_test::ShellQuote(gif), &status);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, text.find("made by the GIF")) << text;
    EXPECT_NE(std::string::npos, text.find("DelayTime: 42")) << text;
    EXPECT_NE(std::string::npos, text.find("Transparent Index: 63")) << text;
    EXPECT_NE(std::string::npos, text.find("Image is Interlaced")) << text;
}
