/* A small GIF reader and writer (GIF87a, GIF89a and the zlib-compressed "JIF99a"
 * variant, read only). The caller walks the file: the header, then tag by tag the
 * extensions and images, then the trailer. One 8-bit palette-indexed canvas of the
 * logical screen persists across frames; each decoded image is composited into it and an
 * image to write is encoded out of it.
 *
 * Canvas layout: height rows of stride bytes (width rounded up to a multiple of 4), one
 * colour index per byte, rows bottom-up: screen pixel (x, y), y = 0 at the top, is byte
 * (height - 1 - y) * stride + x.
 *
 * Results: 1 for success or one of the negative codes below; a failure with a handle sets
 * its status and calls its error handler. */
#ifndef GIF_GIF_H
#define GIF_GIF_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GIF_SUCCESS = 1,
    GIF_ERROR_HEADER = -1,
    GIF_ERROR_MEMORY = -2,
    GIF_ERROR_HANDLE = -3,
    GIF_ERROR_TAG = -4,
    GIF_ERROR_DESCRIPTOR = -5,
    GIF_ERROR_READ = -6,
    GIF_ERROR_WRITE = -7,
    GIF_ERROR_DECODE = -8,
    GIF_ERROR_ENCODE = -9
};

/* Tags between the blocks of a file. */
enum { GIF_TAG_EXTENSION = 0x21, GIF_TAG_IMAGE = 0x2C, GIF_TAG_TRAILER = 0x3B };

/* Extension labels. */
enum { GIF_EXT_PLAIN_TEXT = 0x01, GIF_EXT_GRAPHIC_CONTROL = 0xF9, GIF_EXT_COMMENT = 0xFE, GIF_EXT_APPLICATION = 0xFF };

/* The default of a handle's canvas_limit: the largest canvas (and "JIF99a" image) it
 * allocates, so that a hostile screen descriptor cannot make it claim gigabytes (the
 * allocation fails with GIF_ERROR_MEMORY). 256 MiB holds a 16384 x 16384 screen. */
#define GIF_MAX_CANVAS_BYTES ((size_t)1 << 28)

/* A canvas up to this size covers the screen as declared; a larger one covers only the
 * rows that the images' data reach, and an image that decodes no pixel, or too few to
 * fill 1/64 of a larger canvas it would grow, is refused (GIF_ERROR_MEMORY): a few bytes
 * of data cannot claim a huge screen. */
#define GIF_FREE_CANVAS_BYTES ((size_t)1 << 22)

#define GIF_COMMENT_SIZE 4096

typedef struct gif_handle gif_handle;

/* I/O functions: (I/O object, buffer, length) -> bytes transferred. */
typedef size_t (*gif_io_fn)(void* io, void* buffer, size_t length);
typedef void (*gif_error_fn)(gif_handle* handle);
typedef int (*gif_fprintf_fn)(FILE* stream, char const* format, ...);

struct gif_handle {
    gif_error_fn error_handler;
    int32_t status;
    void* io;
    gif_io_fn read_fn;
    gif_io_fn write_fn;
    uint16_t width;
    uint16_t height;
    uint16_t left;
    uint16_t top;
    uint16_t image_width;
    uint16_t image_height;
    /* Wider than the screen's 16 bits: a width of 65533 or more rounds up to 65536. */
    uint32_t stride;
    uint16_t global_bits;
    uint16_t bits;
    uint16_t color_resolution;
    uint8_t background;
    uint8_t aspect;
    int32_t interlace;
    int32_t sorted;
    uint8_t* global_table;
    uint8_t* local_table;
    uint8_t* pixels;
    int32_t header_written;
    uint16_t delaytime;
    uint8_t previous_disposal;
    uint8_t disposal;
    uint16_t loopcount;
    int32_t transparent;
    uint8_t transparentcolor;
    char comment[GIF_COMMENT_SIZE];
    int32_t jif;
    /* LZW and sub-block state. */
    uint32_t accumulator;
    uint16_t bitcount;
    uint16_t codesize;
    uint8_t blocklength;
    uint16_t blockindex;
    uint8_t block[255];
    /* Rows of the canvas (its height) and its size in bytes: the screen can grow after the
     * canvas was made. */
    uint32_t canvas_rows;
    size_t canvas_size;
    size_t canvas_limit;
    /* Reading an image: its data (code size byte and sub-blocks) held in memory and read
     * again from there, so that the canvas is made only as tall as the data reaches; cut
     * when the file ended inside it. */
    uint8_t* data;
    size_t data_size;
    size_t data_capacity;
    size_t data_position;
    int32_t data_cut;
    int32_t replaying;
    int32_t counting;
    /* Image rows (from the rectangle's top) and pixels the last decoding reached. */
    uint32_t reached_rows;
    uint64_t decoded_pixels;
    /* The screen's height as the header (or a grown rectangle) gave it; height is what
     * the canvas covers. */
    uint16_t declared_height;
};

/* The printer of the library's messages (default: the C library's fprintf). */
extern gif_fprintf_fn gif_fprintf;
void set_gif_fprintf(gif_fprintf_fn function);

int gif_create(gif_handle** handle);
int gif_destroy(gif_handle* handle);
int gif_set_file(gif_handle* handle, FILE* file);
int gif_set_io(gif_handle* handle, void* io, gif_io_fn read_fn, gif_io_fn write_fn);
char const* gif_get_error_text(int code);
void gif_standard_error_handler(gif_handle* handle);

int gif_check_header(gif_handle* handle);
int gif_read_header(gif_handle* handle);
int gif_write_header(gif_handle* handle, int gif89a);
int gif_read_tag(gif_handle* handle);
int gif_write_tag(gif_handle* handle, int tag);
int gif_read_extension(gif_handle* handle);
int gif_write_extension(gif_handle* handle, int label);
int gif_read_image(gif_handle* handle);
/* Reads past the extension or image whose tag was just read, changing nothing of the
 * handle's state (its errors are answered, not reported): 1, -4 or -6. */
int gif_skip_block(gif_handle* handle, int tag);
int gif_write_image(gif_handle* handle);

int gif_set_pixels(gif_handle* handle, uint8_t const* pixels);
uint8_t* gif_get_pixels(gif_handle* handle);
uint8_t* gif_allocate_colortable(int exponent);
int gif_set_color_table(gif_handle* handle, int exponent, uint8_t* table);
int gif_get_color_table(gif_handle* handle, int* exponent, uint8_t** table);

int gif_set_width(gif_handle* handle, uint16_t width);
int gif_set_height(gif_handle* handle, uint16_t height);
int gif_get_width(gif_handle* handle);
int gif_get_height(gif_handle* handle);
int gif_set_interlace(gif_handle* handle, int flag);
int gif_set_delaytime(gif_handle* handle, uint16_t hundredths);
int gif_get_delaytime(gif_handle* handle, uint16_t* hundredths);
int gif_set_transparentcolor(gif_handle* handle, int16_t index);
int gif_get_transparentcolor(gif_handle* handle, int16_t* index);
int gif_set_comment(gif_handle* handle, char const* text);
char const* gif_get_comment(gif_handle* handle);

#ifdef __cplusplus
}
#endif

#endif
