/* The GIF reader and writer: blocks, sub-blocks, LZW and the canvas. */
#include <gif/gif.h>

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* Reads and writes GIF streams through two I/O callbacks, holding the decoded picture as colour
   indices in one bottom-up canvas whose rows are padded to 4 bytes. A reader calls
   gif_read_header, then loops on gif_read_tag and passes control to gif_read_extension or
   gif_read_image; a writer goes through header, tag and body in the same order. The state lives in
   gif_handle, and the decoder and encoder share its block buffer and bit accumulator, so an image
   must be finished before the next call starts. gif_read_image copies the compressed data into
   memory and decodes it twice, first to measure and then to draw. Failures normally pass through
   fail, which stores the status and calls the handler. */
gif_fprintf_fn gif_fprintf = fprintf;

/* 2^n - 1: cuts a code of n bits out of the accumulator. */
static uint32_t const masks[16] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F,
                                   0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF};

/* LZW_CODES is the number of 12-bit codes, and since real codes stop at 4095 the decoder also uses
   4096 to mean "no code". The encoder assigns nothing above 4094 and starts a new table instead,
   which keeps 4095 out of its table keys. */
enum { LZW_CODES = 4096, LZW_LAST_ENCODER_CODE = 4094 };

/* First row and row step of the four interlace passes. A 10-row image is stored in the order 0, 8,
   then 4, then 2, 6, then 1, 3, 5, 7, 9. */
static int const pass_start[4] = {0, 4, 2, 1};
static int const pass_step[4] = {8, 8, 4, 2};

void set_gif_fprintf(gif_fprintf_fn function)
{
    /* NULL puts fprintf back, so print_error, which calls the pointer without a test, still has a
       function to call. */
    gif_fprintf = function ? function : fprintf;
}

/* The results are string literals, which the caller must not free or change. */
char const* gif_get_error_text(int code)
{
    switch (code) {
    case GIF_SUCCESS:
        return "Success";
    case GIF_ERROR_HEADER:
        return "Invalid header";
    case GIF_ERROR_MEMORY:
        return "Out of memory";
    case GIF_ERROR_HANDLE:
        return "Invalid handle";
    case GIF_ERROR_TAG:
        return "Invalid tag read";
    case GIF_ERROR_DESCRIPTOR:
        return "Invalid image descriptor";
    case GIF_ERROR_READ:
        return "Error during reading from file or reading beyond end of file";
    case GIF_ERROR_WRITE:
        return "Error during writing to file";
    case GIF_ERROR_DECODE:
        return "Error during decoding";
    case GIF_ERROR_ENCODE:
        return "Error during encoding";
    default:
        return "Unknown error";
    }
}

static void print_error(int code)
{
    gif_fprintf(stderr, "GIF Error: %s\n", gif_get_error_text(code));
}

/* The handler gets no code as an argument and takes it from handle->status, so the status has to
   be stored before the handler runs. */
void gif_standard_error_handler(gif_handle* handle)
{
    if (handle)
        print_error(handle->status);
}

/* Sets the status and tells the handler; returns the code. */
static int fail(gif_handle* handle, int code)
{
    /* Stored first because the handler reads the code from here. */
    handle->status = code;
    if (handle->error_handler)
        handle->error_handler(handle);
    return code;
}

static int succeed(gif_handle* handle)
{
    handle->status = GIF_SUCCESS;
    return GIF_SUCCESS;
}

/* With no handle there is neither a status to set nor a handler to call, so the message is printed
   directly. */
static int invalid_handle(void)
{
    print_error(GIF_ERROR_HANDLE);
    return GIF_ERROR_HANDLE;
}

int gif_create(gif_handle** handle)
{
    if (!handle)
        return invalid_handle();
    *handle = (gif_handle*)calloc(1, sizeof(gif_handle));
    /* On failure the caller's pointer is NULL. On success the zeroed memory leaves the tables,
       canvas, held data and callbacks NULL, which the frees elsewhere and the first ensure_canvas
       rely on. */
    if (!*handle) {
        print_error(GIF_ERROR_MEMORY);
        return GIF_ERROR_MEMORY;
    }
    (*handle)->status = GIF_SUCCESS;
    (*handle)->error_handler = gif_standard_error_handler;
    (*handle)->color_resolution = 8;
    (*handle)->canvas_limit = GIF_MAX_CANVAS_BYTES;
    return GIF_SUCCESS;
}

/* Frees what the handle owns, including tables given to gif_set_color_table, so pointers from
   gif_get_pixels and gif_get_color_table end here. The I/O object is not closed; it stays with the
   caller. */
int gif_destroy(gif_handle* handle)
{
    if (!handle)
        return invalid_handle();
    free(handle->local_table);
    free(handle->global_table);
    free(handle->pixels);
    free(handle->data);
    free(handle);
    return GIF_SUCCESS;
}

static size_t file_read_fn(void* io, void* buffer, size_t length)
{
    /* An item size of 1 makes fread return a byte count, which is what read_bytes compares with
       the length it asked for. */
    return fread(buffer, 1, length, (FILE*)io);
}

static size_t file_write_fn(void* io, void* buffer, size_t length)
{
    return fwrite(buffer, 1, length, (FILE*)io);
}

int gif_set_file(gif_handle* handle, FILE* file)
{
    return gif_set_io(handle, file, file_read_fn, file_write_fn);
}

/* Either callback may be NULL when only one direction is used; read_bytes and write_bytes then
   report failure for any length above 0. */
int gif_set_io(gif_handle* handle, void* io, gif_io_fn read_fn, gif_io_fn write_fn)
{
    if (!handle)
        return invalid_handle();
    handle->io = io;
    handle->read_fn = read_fn;
    handle->write_fn = write_fn;
    return succeed(handle);
}

/* True when all n bytes arrived. */
static int read_bytes(gif_handle* handle, void* buffer, size_t n)
{
    if (n == 0)
        return 1;
    /* The callback has to deliver the full length in one call: a short count is a failure and is
       not retried. */
    return handle->read_fn && handle->read_fn(handle->io, buffer, n) == n;
}

static int write_bytes(gif_handle* handle, void const* buffer, size_t n)
{
    if (n == 0)
        return 1;
    /* Both directions share one callback type, so the const is cast away here; a write callback
       must only read from the buffer. */
    return handle->write_fn && handle->write_fn(handle->io, (void*)buffer, n) == n;
}

static uint16_t le16(uint8_t const* p)
{
    /* Built byte by byte, so the host's byte order and the alignment of p do not matter: 2C 01
       gives 300. */
    return (uint16_t)(p[0] | (p[1] << 8));
}

static void put_le16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)(v >> 8);
}

static size_t table_size(int exponent)
{
    /* Three bytes for each of 2^exponent colours: exponent 8 gives 768 bytes for 256 entries. */
    return (size_t)3 << exponent;
}

/* ------------------------------------------------------------------------------------
 * Headers and tags */

static int is_signature(uint8_t const* bytes)
{
    /* JIF99a marks the variant whose image data is zlib-compressed; gif_read_header records it in
       jif, which then picks gif_inflate over gif_decompress. */
    return memcmp(bytes, "GIF87a", 6) == 0 || memcmp(bytes, "GIF89a", 6) == 0 || memcmp(bytes, "JIF99a", 6) == 0;
}

/* Consumes the 13 header bytes and does not rewind, so a caller who goes on to gif_read_header has
   to move the stream back first. The result is only returned: status and handler are left alone. */
int gif_check_header(gif_handle* handle)
{
    uint8_t bytes[13];
    if (!read_bytes(handle, bytes, sizeof bytes))
        return GIF_ERROR_READ;
    return is_signature(bytes) ? GIF_SUCCESS : GIF_ERROR_HEADER;
}

int gif_read_header(gif_handle* handle)
{
    uint8_t bytes[13];
    if (!handle)
        return invalid_handle();
    if (!read_bytes(handle, bytes, sizeof bytes))
        return fail(handle, GIF_ERROR_READ);
    if (!is_signature(bytes))
        return fail(handle, GIF_ERROR_HEADER);
    handle->jif = memcmp(bytes, "JIF99a", 6) == 0;
    handle->width = le16(bytes + 6);
    handle->height = le16(bytes + 8);
    /* Kept apart from height because gif_read_image may set height to fewer rows than the header
       declared, yet must still measure later images against the declared value. */
    handle->declared_height = handle->height;
    /* Bits 0-2 hold the table exponent less 1, bit 3 the sorted flag, bits 4-6 the colour
       resolution less 1 and bit 7 says a table follows. 0xF7 gives a 256-entry table, unsorted,
       with resolution 8. */
    uint8_t const packed = bytes[10];
    handle->background = bytes[11];
    handle->aspect = bytes[12];
    handle->global_bits = (uint16_t)((packed & 7) + 1);
    handle->sorted = (packed >> 3) & 1;
    handle->color_resolution = (uint16_t)(((packed >> 4) & 7) + 1);
    if (packed & 0x80) {
        /* A handle may read a second header, so the table of the first is released before the
           pointer is replaced. */
        free(handle->global_table);
        handle->global_table = (uint8_t*)malloc(table_size(handle->global_bits));
        if (!handle->global_table)
            return fail(handle, GIF_ERROR_MEMORY);
        if (!read_bytes(handle, handle->global_table, table_size(handle->global_bits)))
            return fail(handle, GIF_ERROR_READ);
    }
    return succeed(handle);
}

int gif_write_header(gif_handle* handle, int gif89a)
{
    if (!handle)
        return invalid_handle();
    uint8_t bytes[13];
    /* The jif flag wins over the gif89a argument. */
    memcpy(bytes, handle->jif ? "JIF99a" : gif89a ? "GIF89a" : "GIF87a", 6);
    put_le16(bytes + 6, handle->width);
    put_le16(bytes + 8, handle->height);
    uint8_t packed = 0;
    if (handle->global_bits != 0)
        packed |= (uint8_t)((handle->global_bits - 1) & 7);
    if (handle->sorted)
        packed |= 0x08;
    if (handle->color_resolution != 0)
        packed |= (uint8_t)(((handle->color_resolution - 1) & 7) << 4);
    /* The same pointer test decides the flag here and the write of the table below, so a reader
       finds a table exactly when the flag announces one. */
    if (handle->global_table)
        packed |= 0x80;
    bytes[10] = packed;
    bytes[11] = handle->background;
    bytes[12] = handle->aspect;
    if (!write_bytes(handle, bytes, sizeof bytes))
        return fail(handle, GIF_ERROR_WRITE);
    if (handle->global_table && !write_bytes(handle, handle->global_table, table_size(handle->global_bits)))
        return fail(handle, GIF_ERROR_WRITE);
    /* From now on gif_set_color_table makes local tables, since the global one has already gone
       out. A global table must therefore be set before this call. */
    handle->header_written = 1;
    return succeed(handle);
}

int gif_read_tag(gif_handle* handle)
{
    if (!handle)
        return invalid_handle();
    uint8_t tag = 0;
    /* The end of the data and a zero byte both count as the trailer and raise no error, so a
       stream without a trailer still ends a caller's tag loop. */
    if (!read_bytes(handle, &tag, 1) || tag == 0)
        return GIF_TAG_TRAILER;
    if (tag == GIF_TAG_EXTENSION || tag == GIF_TAG_IMAGE || tag == GIF_TAG_TRAILER)
        return tag;
    /* An unknown byte is reported, yet the trailer is returned, so the tag loop stops here too
       instead of reading on from an unknown position. */
    fail(handle, GIF_ERROR_TAG);
    return GIF_TAG_TRAILER;
}

/* Writes the tag byte alone. gif_write_extension and gif_write_image begin with what follows it,
   so this call has to come before them. */
int gif_write_tag(gif_handle* handle, int tag)
{
    uint8_t const byte = (uint8_t)tag;
    if (!write_bytes(handle, &byte, 1))
        return fail(handle, GIF_ERROR_WRITE);
    return succeed(handle);
}

/* ------------------------------------------------------------------------------------
 * Sub-blocks */

/* Image data bytes: from the file, or from the copy held in memory when replaying (which
 * ends as the file did). */
static int read_data(gif_handle* handle, void* buffer, size_t n)
{
    if (!handle->replaying)
        return read_bytes(handle, buffer, n);
    /* The position never passes the size, so this subtraction cannot wrap, whereas adding n to the
       position first could overflow. */
    if (n > handle->data_size - handle->data_position)
        return 0;
    memcpy(buffer, handle->data + handle->data_position, n);
    handle->data_position += n;
    return 1;
}

/* Loads the next data sub-block: 1, 0 for the terminator, or -6. */
static int gif_fill(gif_handle* handle)
{
    uint8_t length = 0;
    /* Both are cleared before the read, so after a terminator or a failure the block counts as
       empty and append_comment adds nothing from stale bytes. */
    handle->blockindex = 0;
    handle->blocklength = 0;
    if (!read_data(handle, &length, 1))
        return GIF_ERROR_READ;
    if (length == 0)
        return 0;
    if (!read_data(handle, handle->block, length))
        return GIF_ERROR_READ;
    /* Set only when the whole sub-block has arrived, so a partly filled block is never taken for
       data. */
    handle->blocklength = length;
    return 1;
}

/* Reads and drops sub-blocks up to the terminator: 1, or -6. */
static int skip_sub_blocks(gif_handle* handle)
{
    for (;;) {
        /* Each round overwrites handle->block, so a caller must have taken what it needs from the
           current sub-block. */
        int const r = gif_fill(handle);
        if (r <= 0)
            return r == 0 ? 1 : r;
    }
}

/* Steps over an extension or image using local buffers only: the canvas, tables, comment and
   status stay as they were, and errors are returned without calling the handler. The tag itself
   must already have been read. */
int gif_skip_block(gif_handle* handle, int tag)
{
    if (!handle)
        return invalid_handle();
    uint8_t bytes[9];
    if (tag == GIF_TAG_EXTENSION) {
        if (!read_bytes(handle, bytes, 1))
            return GIF_ERROR_READ;
    } else if (tag == GIF_TAG_IMAGE) {
        if (!read_bytes(handle, bytes, 9))
            return GIF_ERROR_READ;
        if (bytes[8] & 0x80) {
            /* Large enough for the biggest local table: the exponent is at most 7 + 1 = 8, and 3
               << 8 is 768. */
            uint8_t table[768];
            if (!read_bytes(handle, table, table_size((bytes[8] & 7) + 1)))
                return GIF_ERROR_READ;
        }
        /* The code size byte stands between the table and the sub-blocks; without this read it
           would be taken for the first sub-block's length. */
        if (!read_bytes(handle, bytes, 1))
            return GIF_ERROR_READ;
    } else {
        return GIF_ERROR_TAG;
    }
    uint8_t length = 0;
    uint8_t block[255];
    for (;;) {
        if (!read_bytes(handle, &length, 1))
            return GIF_ERROR_READ;
        if (length == 0)
            return GIF_SUCCESS;
        if (!read_bytes(handle, block, length))
            return GIF_ERROR_READ;
    }
}

/* Appends the text of a sub-block to the comment, which stays NUL-terminated. */
static void append_comment(gif_handle* handle, size_t* used, uint8_t const* text, size_t n)
{
    /* One byte is kept for the NUL. *used never exceeds GIF_COMMENT_SIZE - 1, so the subtraction
       cannot wrap, and once room is 0 further text is dropped while the caller goes on reading
       sub-blocks. */
    size_t const room = GIF_COMMENT_SIZE - 1 - *used;
    if (n > room)
        n = room;
    memcpy(handle->comment + *used, text, n);
    *used += n;
    handle->comment[*used] = 0;
}

int gif_read_extension(gif_handle* handle)
{
    if (!handle)
        return invalid_handle();
    uint8_t label = 0;
    if (!read_bytes(handle, &label, 1))
        return fail(handle, GIF_ERROR_READ);
    int r = gif_fill(handle);
    if (r < 0)
        return fail(handle, r);
    /* Tells whether the terminator is still to come. It must stay exact: skipping after the
       terminator would eat the next tag, and not skipping before it would leave data to be read as
       tags. */
    int more = r > 0;
    size_t used = 0;
    switch (label) {
    case GIF_EXT_COMMENT:
    case GIF_EXT_PLAIN_TEXT:
        /* A first block of 12 bytes or fewer has no text after its 12 leading bytes; the stored
           comment then stays as it was and the rest is skipped after the switch. */
        if (label == GIF_EXT_PLAIN_TEXT && handle->blocklength <= 12)
            break;
        handle->comment[0] = 0;
        if (label == GIF_EXT_COMMENT)
            append_comment(handle, &used, handle->block, handle->blocklength);
        else
            append_comment(handle, &used, handle->block + 12, handle->blocklength - 12u);
        while (more) {
            r = gif_fill(handle);
            if (r < 0)
                return fail(handle, r);
            /* When this fill met the terminator, blocklength is 0 and the append below adds
               nothing. */
            more = r > 0;
            append_comment(handle, &used, handle->block, handle->blocklength);
        }
        break;
    case GIF_EXT_GRAPHIC_CONTROL:
        /* Four bytes are needed; a shorter block leaves the earlier settings in force. */
        if (handle->blocklength > 3) {
            handle->transparent = handle->block[0] & 1;
            /* The old value is saved before it is overwritten, because gif_read_image clears the
               canvas according to the disposal of the frame before. */
            handle->previous_disposal = handle->disposal;
            /* A first byte of 0x09 gives transparent = 1 and disposal = 2, the reverse of what
               gif_write_extension packs. */
            handle->disposal = (uint8_t)((handle->block[0] >> 2) & 7);
            handle->delaytime = le16(handle->block + 1);
            handle->transparentcolor = handle->block[3];
        }
        break;
    case GIF_EXT_APPLICATION:
        /* The loop count sits in the sub-block after the name: a byte 1, then the count in
           little-endian order, so 01 05 00 sets loopcount to 5. Other application blocks fall
           through to the skipping below. */
        if (handle->blocklength == 11 && memcmp(handle->block, "NETSCAPE2.0", 11) == 0 && more) {
            r = gif_fill(handle);
            if (r < 0)
                return fail(handle, r);
            more = r > 0;
            if (handle->blocklength == 3 && handle->block[0] == 1)
                handle->loopcount = le16(handle->block + 1);
        }
        break;
    default:
        break;
    }
    if (more) {
        r = skip_sub_blocks(handle);
        if (r < 0)
            return fail(handle, r);
    }
    return succeed(handle);
}

/* One data sub-block: length byte, then the bytes. */
static int write_sub_block(gif_handle* handle, uint8_t const* data, size_t n)
{
    /* n must be 1 to 255: a larger value would be cut to its low byte, and a length of 0 would
       read as the terminator. */
    uint8_t const length = (uint8_t)n;
    return write_bytes(handle, &length, 1) && write_bytes(handle, data, n);
}

/* Starts with the label, as the extension tag is written by gif_write_tag. Once a write fails, ok
   stays 0 and the remaining writes are passed over. A label without a case of its own gives an
   empty extension: label and terminator. */
int gif_write_extension(gif_handle* handle, int label)
{
    if (!handle)
        return invalid_handle();
    uint8_t const byte = (uint8_t)label;
    int ok = write_bytes(handle, &byte, 1);
    switch (label) {
    case GIF_EXT_COMMENT: {
        size_t const n = strlen(handle->comment);
        /* Sub-blocks carry at most 255 bytes, so a 600-character comment goes out as 255, 255 and
           90. An empty comment writes none. */
        for (size_t i = 0; ok && i < n; i += 255)
            ok = write_sub_block(handle, (uint8_t const*)handle->comment + i, n - i < 255 ? n - i : 255);
        break;
    }
    case GIF_EXT_APPLICATION: {
        uint8_t loop[3] = {1, 0, 0};
        put_le16(loop + 1, handle->loopcount);
        ok = ok && write_sub_block(handle, (uint8_t const*)"NETSCAPE2.0", 11) && write_sub_block(handle, loop, 3);
        break;
    }
    case GIF_EXT_GRAPHIC_CONTROL: {
        uint8_t control[4];
        /* Disposal 2 with transparency on gives 9. */
        control[0] = (uint8_t)((handle->disposal << 2) | (handle->transparent ? 1 : 0));
        put_le16(control + 1, handle->delaytime);
        control[3] = handle->transparentcolor;
        ok = ok && write_sub_block(handle, control, 4);
        break;
    }
    default:
        break;
    }
    uint8_t const terminator = 0;
    ok = ok && write_bytes(handle, &terminator, 1);
    if (!ok)
        return fail(handle, GIF_ERROR_WRITE);
    return succeed(handle);
}

/* ------------------------------------------------------------------------------------
 * The canvas */

static uint32_t stride_of(uint32_t width)
{
    /* Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. */
    return (width + 3u) & ~3u;
}

/* Makes the canvas cover the screen, keeping what a smaller canvas showed at the same
 * screen positions; new bytes hold the transparent colour when one is in force, else the
 * background. */
static int ensure_canvas(gif_handle* handle)
{
    uint32_t const stride = stride_of(handle->width);
    uint32_t const rows = handle->height;
    /* Widths 5 and 7 share stride 8, so a change between them keeps the buffer and the pointers
       callers hold to it. */
    if (handle->pixels && handle->stride == stride && handle->canvas_rows == rows)
        return GIF_SUCCESS;
    size_t const size = (size_t)stride * rows;
    /* Tested before anything changes: here, and when malloc fails, the old canvas with its stride
       and row count stays whole. The caller reports the error, since the status is not set here. */
    if (size > handle->canvas_limit)
        return GIF_ERROR_MEMORY;
    /* A size of 0 still allocates a byte, so NULL means only that memory ran out. */
    uint8_t* const pixels = (uint8_t*)malloc(size ? size : 1);
    if (!pixels)
        return GIF_ERROR_MEMORY;
    memset(pixels, handle->transparent ? handle->transparentcolor : handle->background, size);
    if (handle->pixels) {
        uint32_t const keep_rows = handle->canvas_rows < rows ? handle->canvas_rows : rows;
        uint32_t const keep_bytes = handle->stride < stride ? handle->stride : stride;
        /* Rows are stored bottom-up, so keeping a screen row in place means moving it in memory:
           when 2 rows grow to 3, screen row 0 goes from slot 1 to slot 2. */
        for (uint32_t y = 0; y < keep_rows; ++y)
            memcpy(pixels + (size_t)(rows - 1 - y) * stride,
                   handle->pixels + (size_t)(handle->canvas_rows - 1 - y) * handle->stride, keep_bytes);
        free(handle->pixels);
    }
    handle->pixels = pixels;
    handle->stride = stride;
    handle->canvas_rows = rows;
    handle->canvas_size = size;
    return GIF_SUCCESS;
}

static uint8_t* canvas_row(gif_handle* handle, uint32_t screen_row)
{
    /* Screen row 0 is the last row in memory, slot 9 of 10. screen_row must be below canvas_rows,
       or the subtraction wraps. */
    return handle->pixels + (size_t)(handle->canvas_rows - 1 - screen_row) * handle->stride;
}

/* Where decoded bytes go: the image rectangle row by row, in screen or interlaced order;
 * bytes outside the canvas are dropped. */
typedef struct {
    /* The next column within the rectangle. It is kept between calls because a decoded string may
       end in the middle of a row. */
    uint32_t x;
    uint32_t row; /* rows written so far */
    /* Index into pass_start and pass_step; it matters only for interlaced images. */
    int pass;
    uint32_t y; /* the image row being written */
} pixel_cursor;

static void cursor_start(gif_handle* handle, pixel_cursor* cursor)
{
    cursor->x = 0;
    cursor->row = 0;
    cursor->pass = 0;
    cursor->y = 0;
    /* Row 0 exists in any rectangle that has rows, so the loop below moves on only for height 0,
       and there cursor_full stops the callers at once. */
    if (handle->interlace) {
        /* The first pass with rows in it. */
        while (cursor->pass < 3 && (uint32_t)pass_start[cursor->pass] >= handle->image_height)
            ++cursor->pass;
        cursor->y = (uint32_t)pass_start[cursor->pass];
    }
}

static int cursor_full(gif_handle* handle, pixel_cursor const* cursor)
{
    /* Counts finished rows rather than looking at y, which jumps back and forth in an interlaced
       image. */
    return cursor->row >= handle->image_height || handle->image_width == 0;
}

static void cursor_next_row(gif_handle* handle, pixel_cursor* cursor)
{
    cursor->x = 0;
    ++cursor->row;
    if (!handle->interlace) {
        cursor->y = cursor->row;
        return;
    }
    cursor->y += (uint32_t)pass_step[cursor->pass];
    /* Passes without rows are stepped over. With 3 rows, y goes from 0 to 8, pass 1 would start at
       row 4, so pass 2 takes row 2 and pass 3 row 1. After the last pass y may lie past the image,
       which cursor_full catches through row. */
    while (cursor->y >= handle->image_height && cursor->pass < 3) {
        ++cursor->pass;
        cursor->y = (uint32_t)pass_start[cursor->pass];
    }
}

/* Writes count bytes at the cursor, in order when forwards, else last byte first (the
 * decoder's stack holds a string that way). Bytes off the canvas and, when a transparent
 * colour is set, bytes of that colour leave the canvas as it was; the result is how many
 * bytes were left over when the rectangle filled. */
static size_t put_pixels(gif_handle* handle, pixel_cursor* cursor, uint8_t const* bytes, size_t count, int forwards)
{
    /* Keeps pixels out of the padding at the end of a row, and within the buffer if the width was
       changed after the canvas was made. */
    uint32_t const limit = handle->width < handle->stride ? handle->width : handle->stride;
    while (count > 0 && !cursor_full(handle, cursor)) {
        /* One round covers at most the rest of the current row, so a long string is split at row
           ends. */
        uint32_t const run_length = handle->image_width - cursor->x;
        uint32_t const n = count < run_length ? (uint32_t)count : run_length;
        uint32_t const sx = (uint32_t)handle->left + cursor->x;
        uint32_t const sy = (uint32_t)handle->top + cursor->y;
        uint32_t valid = 0;
        /* Notes the lowest image row touched, also in the counting run and for pixels off the
           canvas; gif_read_image sizes the canvas from it. In an interlaced image it can be near
           the full height after the first pass. */
        if (n > 0 && cursor->y + 1 > handle->reached_rows)
            handle->reached_rows = cursor->y + 1;
        handle->decoded_pixels += n;
        /* sx < limit has to be tested before limit - sx is formed, as that would wrap. */
        if (handle->pixels && !handle->counting && sy < handle->canvas_rows && sx < limit)
            valid = n < limit - sx ? n : limit - sx;
        if (valid > 0) {
            uint8_t* const out = canvas_row(handle, sy) + sx;
            /* Backwards, the next pixel is the last byte still left, and as count shrinks this
               start moves down. For the stack c, b, a with 2 columns left, a and b are written
               first, then c starts the next row. */
            uint8_t const* const in = forwards ? bytes : bytes + count - 1;
            int const step = forwards ? 1 : -1;
            if (handle->transparent) {
                uint8_t const clear = handle->transparentcolor;
                for (uint32_t i = 0; i < valid; ++i) {
                    uint8_t const v = in[(ptrdiff_t)i * step];
                    if (v != clear)
                        out[i] = v;
                }
            } else if (forwards) {
                memcpy(out, in, valid);
            } else {
                for (uint32_t i = 0; i < valid; ++i)
                    out[i] = in[-(ptrdiff_t)i];
            }
        }
        /* Only the forward case moves the pointer; the backward one is driven by count alone. */
        if (forwards)
            bytes += n;
        count -= n;
        cursor->x += n;
        if (cursor->x >= handle->image_width)
            cursor_next_row(handle, cursor);
    }
    return count;
}

/* ------------------------------------------------------------------------------------
 * LZW decoding */

/* Reads one code of codesize bits: 1, 0 when the data ends at a terminator, or -6. */
static int gif_get_code(gif_handle* handle, uint32_t* code, int* terminated)
{
    /* Codes are packed from the low bit up and may span bytes and sub-blocks: a 9-bit code takes
       one byte and the low bit of the next, and the other 7 bits wait in the accumulator. */
    while (handle->bitcount < handle->codesize) {
        if (handle->blockindex >= handle->blocklength) {
            int const r = gif_fill(handle);
            /* The terminator and a failed read both return GIF_ERROR_READ; this flag tells them
               apart, so gif_decompress knows that the terminator has already been consumed. */
            if (r == 0)
                *terminated = 1;
            if (r <= 0)
                return GIF_ERROR_READ;
        }
        /* At most 11 bits are pending when a byte is added, so the accumulator never holds more
           than 19. */
        handle->accumulator |= (uint32_t)handle->block[handle->blockindex++] << handle->bitcount;
        handle->bitcount = (uint16_t)(handle->bitcount + 8);
    }
    *code = handle->accumulator & masks[handle->codesize];
    handle->accumulator >>= handle->codesize;
    handle->bitcount = (uint16_t)(handle->bitcount - handle->codesize);
    return 1;
}

/* Decodes the image data into the rectangle; errors go to the handler, and the result is
 * the status once the data's terminator has been read. */
static int gif_decompress(gif_handle* handle)
{
    /* The string table as linked lists: suffix holds a code's last byte and prefix the code of the
       string before it. Following prefix gives the bytes in reverse, so they are gathered on the
       stack. */
    uint16_t prefix[LZW_CODES] = {0};
    uint8_t suffix[LZW_CODES] = {0};
    uint8_t stack[LZW_CODES];
    uint8_t m = 0;
    int terminated = 0;
    handle->reached_rows = 0;
    handle->decoded_pixels = 0;
    if (!read_data(handle, &m, 1))
        return fail(handle, GIF_ERROR_READ);
    handle->accumulator = 0;
    handle->bitcount = 0;
    handle->blocklength = 0;
    handle->blockindex = 0;

    int error = 0;
    /* With a bad code size the loop below is never entered, but the data is still skipped, so the
       stream ends up at the next tag. */
    if (m < 1 || m > 8) {
        fail(handle, GIF_ERROR_DECODE);
        error = 1;
    }
    /* The masking keeps this shift and the masks index below in range even for a rejected size,
       since both are worked out before the loop. For m = 8, clear is 256, end 257, the first free
       code 258, and codes start at 9 bits. */
    uint32_t const clear = 1u << (m & 15);
    uint32_t const end = clear + 1;
    uint32_t next = clear + 2;
    uint32_t previous = LZW_CODES; /* none */
    uint8_t first_of_previous = 0;
    handle->codesize = (uint16_t)(m + 1);
    uint32_t largest = masks[handle->codesize & 15];
    for (uint32_t i = 0; i < clear && i < LZW_CODES; ++i) {
        prefix[i] = (uint16_t)LZW_CODES;
        suffix[i] = (uint8_t)i;
    }
    pixel_cursor cursor;
    cursor_start(handle, &cursor);

    int first = 1;
    while (!error) {
        uint32_t code = 0;
        int const r = gif_get_code(handle, &code, &terminated);
        if (r < 0) {
            fail(handle, r);
            break;
        }
        /* The data must open with a clear code, as gif_compress writes it. */
        if (first && code != clear) {
            fail(handle, GIF_ERROR_DECODE);
            break;
        }
        first = 0;
        if (code == end)
            break;
        /* The old strings need not be erased: a code above next is not looked up, and entries are
           rewritten as next climbs again. With previous unset, the first code after a clear adds
           no entry. */
        if (code == clear) {
            handle->codesize = (uint16_t)(m + 1);
            largest = masks[handle->codesize];
            next = clear + 2;
            previous = LZW_CODES;
            continue;
        }
        if (code > next) {
            /* Reported, but decoding goes on as though the next free code had been read, which the
               branch below can expand. */
            fail(handle, GIF_ERROR_DECODE);
            code = next;
        }
        /* The string of the code, last byte first on the stack. */
        size_t depth = 0;
        uint32_t walk = code;
        /* The encoder may use a code in the step right after creating it, before the decoder has
           it. Its string is then the previous string plus that string's own first byte: for aaa
           with m = 8 the codes are 97, 258, and 258 expands to aa. */
        if (code == next) {
            if (previous == LZW_CODES || next >= LZW_CODES) {
                fail(handle, GIF_ERROR_DECODE);
                break;
            }
            stack[depth++] = first_of_previous;
            walk = previous;
        }
        /* Walks back until a code below clear, which is a plain byte. The depth limit keeps the
           stack within its array and leaves room for that last byte. */
        while (walk >= clear && walk < LZW_CODES && depth < LZW_CODES) {
            stack[depth++] = suffix[walk];
            walk = prefix[walk];
        }
        if (walk >= clear || depth >= LZW_CODES) {
            fail(handle, GIF_ERROR_DECODE);
            break;
        }
        /* A code below clear is its own byte value, and it is the first byte of the string, which
           the next table entry needs. */
        stack[depth++] = (uint8_t)walk;
        uint8_t const first_byte = (uint8_t)walk;

        if (cursor_full(handle, &cursor)) {
            fail(handle, GIF_ERROR_DECODE);
            break;
        }
        /* Left-over bytes mean the data holds more pixels than the rectangle; those that fit have
           been drawn. */
        if (put_pixels(handle, &cursor, stack, depth, 0) > 0) {
            fail(handle, GIF_ERROR_DECODE);
            break;
        }

        /* The new string is the previous one plus the first byte of this one. When next reaches
           4096 it exceeds largest and the table stays frozen until a clear code. */
        if (previous != LZW_CODES && next <= largest) {
            prefix[next] = (uint16_t)previous;
            suffix[next] = first_byte;
            ++next;
        }
        /* Checked after every code, not only after an entry: with a minimum code size of 1
         * the first free code (4) is already past 2 bits, and the encoder widens its codes
         * right after the first one. */
        if (next > largest && handle->codesize <= 11) {
            ++handle->codesize;
            largest = masks[handle->codesize];
        }
        previous = code;
        first_of_previous = first_byte;
    }
    /* Drop what is left of the data up to its terminator. */
    if (!terminated) {
        int const r = skip_sub_blocks(handle);
        if (r < 0)
            return fail(handle, r);
    }
    /* Errors inside the codes have gone to the handler by now. The pixels drawn so far stay, and
       success is returned because the stream stands at the next tag. */
    return succeed(handle);
}

/* The zlib-compressed variant: one byte, then sub-blocks that inflate to the rectangle's
 * bytes, top to bottom. */
static int gif_inflate(gif_handle* handle)
{
    uint8_t ignored = 0;
    handle->reached_rows = 0;
    handle->decoded_pixels = 0;
    if (!read_data(handle, &ignored, 1))
        return fail(handle, GIF_ERROR_READ);
    size_t const pixels = (size_t)handle->image_width * handle->image_height;
    /* The rectangle's size comes straight from the file, so it is checked before two buffers of
       that order are allocated. */
    if (pixels > handle->canvas_limit)
        return fail(handle, GIF_ERROR_MEMORY);
    /* No more than the data held: it all goes into this buffer. */
    size_t capacity = pixels + 1000;
    if (handle->replaying && handle->data_size < capacity)
        capacity = handle->data_size ? handle->data_size : 1;
    uint8_t* const compressed = (uint8_t*)malloc(capacity);
    uint8_t* const inflated = (uint8_t*)malloc(pixels ? pixels : 1);
    if (!compressed || !inflated) {
        /* One of the two may have been allocated; free ignores the NULL one. */
        free(compressed);
        free(inflated);
        return fail(handle, GIF_ERROR_MEMORY);
    }
    size_t used = 0;
    for (;;) {
        int const r = gif_fill(handle);
        if (r < 0) {
            free(compressed);
            free(inflated);
            return fail(handle, r);
        }
        if (r == 0)
            break;
        /* Data beyond the buffer is dropped: it cannot belong to the rectangle's bytes. */
        size_t const n = handle->blocklength < capacity - used ? handle->blocklength : capacity - used;
        memcpy(compressed + used, handle->block, n);
        used += n;
    }
    /* Goes in as the room in the output buffer and comes back as the number of bytes produced,
       which is what put_pixels draws. */
    uLongf length = (uLongf)pixels;
    int const z = uncompress(inflated, &length, compressed, (uLong)used);
    free(compressed);
    /* Short data fills what it covers; the rest of the rectangle keeps the canvas. */
    if (z != Z_OK && !(z == Z_BUF_ERROR && length > 0)) {
        free(inflated);
        return fail(handle, GIF_ERROR_DECODE);
    }
    int const interlace = handle->interlace;
    /* cursor_start and put_pixels take the row order from the handle, and these rows come top to
       bottom, so the flag is off while they run. It is put back afterwards to keep what the
       descriptor said. */
    handle->interlace = 0;
    pixel_cursor cursor;
    cursor_start(handle, &cursor);
    put_pixels(handle, &cursor, inflated, length, 1);
    handle->interlace = interlace;
    free(inflated);
    return succeed(handle);
}

/* Appends bytes to the image data held in memory; 0 when memory runs out. */
static int keep_data(gif_handle* handle, uint8_t const* bytes, size_t n)
{
    if (n > handle->data_capacity - handle->data_size) {
        size_t capacity = handle->data_capacity ? handle->data_capacity : 4096;
        /* Doubling keeps the number of reallocations low: a need of 10000 bytes takes 4096 to 8192
           to 16384. */
        while (capacity - handle->data_size < n)
            capacity *= 2;
        /* The result goes into its own variable so that on failure the handle still owns the old
           buffer, which drop_data frees. */
        uint8_t* const data = (uint8_t*)realloc(handle->data, capacity);
        if (!data)
            return 0;
        handle->data = data;
        handle->data_capacity = capacity;
    }
    memcpy(handle->data + handle->data_size, bytes, n);
    handle->data_size += n;
    return 1;
}

/* Reads the image data (the code size byte and the sub-blocks up to the terminator) into
 * memory; where the file ends, the copy ends too. 1 or -2. */
static int hold_data(gif_handle* handle)
{
    handle->data_size = 0;
    handle->data_position = 0;
    handle->data_cut = 0;
    /* Room for a length byte and 255 data bytes. They are stored together, so the copy has the
       layout of the file and gif_fill can replay it. */
    uint8_t bytes[256];
    if (!read_bytes(handle, bytes, 1)) {
        handle->data_cut = 1;
        return GIF_SUCCESS;
    }
    if (!keep_data(handle, bytes, 1))
        return GIF_ERROR_MEMORY;
    for (;;) {
        if (!read_bytes(handle, bytes, 1)) {
            handle->data_cut = 1;
            return GIF_SUCCESS;
        }
        uint8_t const length = bytes[0];
        /* A sub-block cut short is left out with its length byte. Success is still returned: the
           replay then runs out at this point and reports the error itself. */
        if (length > 0 && !read_bytes(handle, bytes + 1, length)) {
            handle->data_cut = 1;
            return GIF_SUCCESS;
        }
        if (!keep_data(handle, bytes, (size_t)length + 1))
            return GIF_ERROR_MEMORY;
        if (length == 0)
            return GIF_SUCCESS;
    }
}

/* Also clears replaying, which turns read_data back to the file. Once hold_data has run, every way
   out of gif_read_image passes through here. */
static void drop_data(gif_handle* handle)
{
    free(handle->data);
    handle->data = NULL;
    handle->data_size = 0;
    handle->data_capacity = 0;
    handle->data_position = 0;
    handle->replaying = 0;
    handle->counting = 0;
}

int gif_read_image(gif_handle* handle)
{
    if (!handle)
        return invalid_handle();
    uint8_t bytes[9];
    if (!read_bytes(handle, bytes, sizeof bytes))
        return fail(handle, GIF_ERROR_READ);
    handle->left = le16(bytes);
    handle->top = le16(bytes + 2);
    handle->image_width = le16(bytes + 4);
    handle->image_height = le16(bytes + 6);
    uint8_t const packed = bytes[8];
    /* A rectangle beyond the screen is reported and the screen grown to hold it (as far as
     * 16 bits go; what lies beyond is dropped) once the canvas can grow with it. */
    uint32_t const right = (uint32_t)handle->left + handle->image_width;
    uint32_t const bottom = (uint32_t)handle->top + handle->image_height;
    uint16_t const screen_width = handle->width;
    uint16_t const screen_height = handle->height;
    /* An earlier image may have left height below the declared value, so the larger of the two is
       the bound. */
    uint16_t const declared_height = handle->declared_height > screen_height ? handle->declared_height : screen_height;
    uint16_t grown_width = screen_width;
    uint16_t grown_height = declared_height;
    /* fail only reports here; reading goes on with a wider screen. Left 300 and width 100 on a
       320-wide screen grow it to 400. */
    if (right > screen_width) {
        fail(handle, GIF_ERROR_DESCRIPTOR);
        grown_width = (uint16_t)(right > 0xFFFF ? 0xFFFF : right);
    }
    if (bottom > declared_height) {
        fail(handle, GIF_ERROR_DESCRIPTOR);
        grown_height = (uint16_t)(bottom > 0xFFFF ? 0xFFFF : bottom);
    }
    /* Sorted is bit 5 here, not bit 3 as in the file header. 0xC1 means a local table of 4 entries
       and interlaced rows. */
    handle->bits = (uint16_t)((packed & 7) + 1);
    handle->sorted = (packed >> 5) & 1;
    handle->interlace = (packed >> 6) & 1;
    /* The table of the image before is dropped, so without a new one gif_get_color_table falls
       back to the global table. */
    free(handle->local_table);
    handle->local_table = NULL;
    if (packed & 0x80) {
        handle->local_table = (uint8_t*)malloc(table_size(handle->bits));
        if (!handle->local_table)
            return fail(handle, GIF_ERROR_MEMORY);
        if (!read_bytes(handle, handle->local_table, table_size(handle->bits)))
            return fail(handle, GIF_ERROR_READ);
    }
    /* The data is decoded once without a canvas to learn how far it reaches, then again
     * into the canvas. */
    int r = hold_data(handle);
    /* Only lack of memory ends here; a file that stops early just gives a shorter copy. */
    if (r < 0) {
        drop_data(handle);
        return fail(handle, r);
    }
    /* The handler is silenced for the measuring run, otherwise an error in the data would be
       reported twice. */
    gif_error_fn const handler = handle->error_handler;
    handle->error_handler = NULL;
    handle->replaying = 1;
    /* Makes put_pixels count rows and pixels without touching the canvas of the frames before. */
    handle->counting = 1;
    if (handle->jif)
        gif_inflate(handle);
    else
        gif_decompress(handle);
    handle->error_handler = handler;
    handle->counting = 0;
    /* Wipes what the measuring run left; the second run sets the status that counts. */
    handle->status = GIF_SUCCESS;
    /* The screen row just below the lowest one the data touched: top 10 with 5 rows reached gives
       15. */
    uint32_t const reached = handle->top + handle->reached_rows;
    uint64_t const decoded = handle->decoded_pixels;
    uint32_t const old_rows = handle->pixels ? handle->canvas_rows : 0;
    uint32_t rows = grown_height;
    if ((uint64_t)stride_of(grown_width) * grown_height > GIF_FREE_CANVAS_BYTES) {
        /* A large screen holds the rows the data reaches (and those shown before). */
        rows = reached > old_rows ? reached : old_rows;
        if (rows > grown_height)
            rows = grown_height;
        uint64_t const bytes = (uint64_t)stride_of(grown_width) * rows;
        /* Refuses a first canvas for data without a single pixel, and growth past the free size
           that costs over 64 bytes per decoded pixel. A canvas of 64,000,000 bytes above that size
           needs 1,000,000 pixels. */
        if ((old_rows == 0 && decoded == 0) ||
            (rows > old_rows && bytes > GIF_FREE_CANVAS_BYTES && bytes / 64 > decoded)) {
            drop_data(handle);
            return fail(handle, GIF_ERROR_MEMORY);
        }
    }
    /* ensure_canvas takes its size from these two fields, so they are set first and put back if it
       fails. */
    handle->width = grown_width;
    handle->height = (uint16_t)rows;
    r = ensure_canvas(handle);
    if (r < 0) {
        /* The screen stays as large as the canvas that holds it. */
        handle->width = screen_width;
        handle->height = screen_height;
        drop_data(handle);
        return fail(handle, r);
    }
    /* The full height is remembered even when the canvas holds fewer rows, so a later image within
       it is not reported as out of bounds. */
    handle->declared_height = grown_height;
    /* Disposal 2 of the earlier frame clears the whole canvas, not just that frame's rectangle. It
       has to happen after the canvas is resized and before the new image is drawn. */
    if (handle->previous_disposal == 2)
        memset(handle->pixels, handle->transparentcolor, handle->canvas_size);
    /* Rewinds the copy for the drawing run; replaying is still set, so the data again comes from
       memory. */
    handle->data_position = 0;
    r = handle->jif ? gif_inflate(handle) : gif_decompress(handle);
    drop_data(handle);
    return r;
}

/* ------------------------------------------------------------------------------------
 * LZW encoding */

static int put_byte(gif_handle* handle, uint8_t byte)
{
    /* A full block goes out only when another byte arrives, so the last one waits for gif_flush
       and no empty block, which would read as the terminator, is written. While writing,
       blockindex is the fill level. */
    if (handle->blockindex == 255) {
        if (!write_sub_block(handle, handle->block, 255))
            return 0;
        handle->blockindex = 0;
    }
    handle->block[handle->blockindex++] = byte;
    return 1;
}

static inline int put_code(gif_handle* handle, uint32_t code, unsigned size)
{
    /* Fewer than 8 bits are pending on entry and codes have at most 12, so 32 bits are ample. The
       9-bit code 256 sends the byte 0x00 and leaves a single 1 bit waiting. */
    handle->accumulator |= code << handle->bitcount;
    handle->bitcount = (uint16_t)(handle->bitcount + size);
    while (handle->bitcount >= 8) {
        if (!put_byte(handle, (uint8_t)(handle->accumulator & 0xFF)))
            return 0;
        handle->accumulator >>= 8;
        handle->bitcount = (uint16_t)(handle->bitcount - 8);
    }
    return 1;
}

/* Writes the pending bits and sub-block and the terminator. */
static int gif_flush(gif_handle* handle)
{
    /* The last bits go out as one byte with zeros above them. This must come before the block is
       written, as it may add a byte to it. */
    if (handle->bitcount > 0) {
        if (!put_byte(handle, (uint8_t)(handle->accumulator & 0xFF)))
            return 0;
        handle->accumulator = 0;
        handle->bitcount = 0;
    }
    if (handle->blockindex > 0 && !write_sub_block(handle, handle->block, handle->blockindex))
        return 0;
    handle->blockindex = 0;
    uint8_t const terminator = 0;
    return write_bytes(handle, &terminator, 1);
}

/* The pixels of the rectangle's row y (counted from its top) that lie on the canvas: the
 * row's first *count pixels start at the result; the rest of the row reads as 0. */
static uint8_t const* rect_row(gif_handle* handle, uint32_t y, uint32_t* count)
{
    uint32_t const sy = (uint32_t)handle->top + y;
    uint32_t limit = handle->width < handle->stride ? handle->width : handle->stride;
    *count = 0;
    /* NULL comes with a count of 0, so a caller has to check the count before using the row. The
       test on left also keeps the subtraction below from wrapping. */
    if (!handle->pixels || sy >= handle->canvas_rows || handle->left >= limit)
        return NULL;
    limit -= handle->left;
    *count = handle->image_width < limit ? handle->image_width : limit;
    return canvas_row(handle, sy) + handle->left;
}

/* The string table: a string's code under the key (last pixel << 12 | prefix code), both
 * packed in one word (key in the low 20 bits). The table holds at most 4094 - 257 strings,
 * so at twice that size linear probing stays short; the empty word is no key (no prefix
 * code is 4095). */
enum { LZW_TABLE_BITS = 13, LZW_TABLE_SIZE = 1 << LZW_TABLE_BITS, LZW_EMPTY = 0xFFFFFFFFu };

static uint32_t lzw_slot(uint32_t key)
{
    /* The product wraps at 32 bits and its top 13 bits give a slot from 0 to 8191. */
    return (key * 2654435761u) >> (32 - LZW_TABLE_BITS);
}

static int gif_compress(gif_handle* handle)
{
    uint32_t table[LZW_TABLE_SIZE];
    /* bits is set by gif_set_color_table or by reading an image; a handle that had neither still
       holds 0 and is refused here. */
    if (handle->bits < 1 || handle->bits > 8)
        return fail(handle, GIF_ERROR_ENCODE);
    /* The format asks for a minimum code size of 2 even for two colours, and decoders
     * disagree on how the codes of size 1 grow; 2 is what every decoder reads. */
    unsigned const m = handle->bits < 2 ? 2 : handle->bits;
    uint8_t const min_size = (uint8_t)m;
    if (!write_bytes(handle, &min_size, 1))
        return fail(handle, GIF_ERROR_WRITE);
    handle->accumulator = 0;
    handle->bitcount = 0;
    handle->blockindex = 0;

    uint32_t const clear = 1u << m;
    uint32_t const end = clear + 1;
    uint32_t next = clear + 2;
    unsigned size = m + 1;
    uint32_t largest = masks[size];
    /* Filling with 0xFF bytes sets each word to LZW_EMPTY. */
    memset(table, 0xFF, sizeof table);
    int ok = put_code(handle, clear, size);

    uint32_t const width = handle->image_width;
    if (width > 0 && handle->image_height > 0) {
        pixel_cursor cursor;
        cursor_start(handle, &cursor);
        /* The code of the longest known string that matches the pixels so far. It carries over row
           ends, so strings may span rows. */
        uint32_t prefix = 0;
        uint32_t x = 1; /* the first pixel starts the first string */
        while (ok && !cursor_full(handle, &cursor)) {
            uint32_t count;
            uint8_t const* const row = rect_row(handle, cursor.y, &count);
            if (cursor.row == 0)
                prefix = count > 0 ? row[0] : 0;
            for (; ok && x < width; ++x) {
                uint32_t const k = x < count ? row[x] : 0;
                /* Pixel 5 after the string with code 258 gives 5 * 4096 + 258 = 20738. */
                uint32_t const key = (k << 12) | prefix;
                uint32_t slot = lzw_slot(key);
                uint32_t entry;
                /* Takes the next slot, wrapping at the end, until the key or an empty slot turns
                   up. */
                while ((entry = table[slot]) != LZW_EMPTY && (entry & 0xFFFFF) != key)
                    slot = (slot + 1) & (LZW_TABLE_SIZE - 1);
                /* The longer string is known: it becomes the new prefix and nothing is written
                   yet. */
                if (entry != LZW_EMPTY) {
                    prefix = entry >> 20;
                    continue;
                }
                /* The longer string is new, so the code of the known part goes out, and the pixel
                   that did not fit starts the next string. */
                ok = put_code(handle, prefix, size);
                /* Tested before this step's entry is added, because the decoder's table runs one
                   entry behind. With m = 8, the code written while next is 512 still has 9 bits;
                   reading it brings the decoder's next to 512, and both go on with 10. */
                if (next > largest) {
                    ++size;
                    largest = masks[size];
                }
                /* When 4095 would be assigned, the table starts over. The clear code still has the
                   old width, so size is reset only after it is written. */
                if (next > LZW_LAST_ENCODER_CODE) {
                    ok = ok && put_code(handle, clear, size);
                    memset(table, 0xFF, sizeof table);
                    size = m + 1;
                    largest = masks[size];
                    next = clear + 2;
                } else {
                    /* The code takes the top 12 bits and the key the low 20, so one compare and
                       one shift get both back. */
                    table[slot] = key | (next++ << 20);
                }
                prefix = k;
            }
            /* Only the first row starts at column 1; later rows start at 0. */
            x = 0;
            cursor_next_row(handle, &cursor);
        }
        /* The string still being matched when the pixels ran out. The decoder may widen its codes
           after reading it, so the end code below must follow the same rule. */
        ok = ok && put_code(handle, prefix, size);
        if (next > largest)
            ++size;
    }
    ok = ok && put_code(handle, end, size) && gif_flush(handle);
    if (!ok)
        return fail(handle, GIF_ERROR_WRITE);
    return succeed(handle);
}

int gif_write_image(gif_handle* handle)
{
    if (!handle)
        return invalid_handle();
    uint8_t bytes[10];
    bytes[0] = GIF_TAG_IMAGE;
    put_le16(bytes + 1, handle->left);
    put_le16(bytes + 3, handle->top);
    put_le16(bytes + 5, handle->image_width);
    put_le16(bytes + 7, handle->image_height);
    uint8_t packed = 0;
    if (handle->bits != 0)
        packed |= (uint8_t)((handle->bits - 1) & 7);
    if (handle->sorted)
        packed |= 0x20;
    if (handle->interlace)
        packed |= 0x40;
    if (handle->local_table)
        packed |= 0x80;
    bytes[9] = packed;
    /* The caller has written the "," tag. */
    if (!write_bytes(handle, bytes + 1, 9))
        return fail(handle, GIF_ERROR_WRITE);
    /* The table is written once and then released, even if the write failed, so the next image
       uses the global table unless gif_set_color_table is called again. */
    if (handle->local_table) {
        int const ok = write_bytes(handle, handle->local_table, table_size(handle->bits));
        free(handle->local_table);
        handle->local_table = NULL;
        if (!ok)
            return fail(handle, GIF_ERROR_WRITE);
    }
    if (handle->jif)
        return succeed(handle);
    return gif_compress(handle);
}

/* ------------------------------------------------------------------------------------
 * Pixels and colour tables */

int gif_set_pixels(gif_handle* handle, uint8_t const* pixels)
{
    if (!handle)
        return invalid_handle();
    /* The canvas is sized from the current width and height, so those have to be set before this
       call. */
    int const r = ensure_canvas(handle);
    if (r < 0)
        return fail(handle, r);
    /* The source must hold canvas_size bytes in the canvas layout: bottom row first, rows padded
       to 4 bytes. NULL keeps the canvas, for a caller who has drawn into the buffer from
       gif_get_pixels. */
    if (pixels)
        memcpy(handle->pixels, pixels, handle->canvas_size);
    /* Asks viewers to clear this frame before the next. Cropping depends on it, since transparent
       pixels left out of a later rectangle would otherwise show the old frame. The graphic control
       extension must be written after this call to carry the value. */
    handle->disposal = 2;
    handle->left = 0;
    handle->top = 0;
    handle->image_width = handle->width;
    handle->image_height = handle->height;
    /* Shrinks the image to the box around its non-transparent pixels: first its rows, then its
       columns within those rows. Pixels only in columns 3 to 6 give left 3 and width 4. */
    if (handle->transparent && !handle->local_table) {
        uint32_t top = UINT32_MAX, bottom = 0, left = UINT32_MAX, right = 0;
        for (uint32_t y = 0; y < handle->height; ++y) {
            uint8_t const* row = canvas_row(handle, y);
            for (uint32_t x = 0; x < handle->width; ++x)
                if (row[x] != handle->transparentcolor) {
                    if (top == UINT32_MAX)
                        top = y;
                    bottom = y;
                }
        }
        /* No visible pixel was found, so a single transparent pixel in the corner stands for the
           frame. */
        if (top == UINT32_MAX) {
            handle->image_width = 1;
            handle->image_height = 1;
        } else {
            for (uint32_t y = top; y <= bottom; ++y) {
                uint8_t const* row = canvas_row(handle, y);
                for (uint32_t x = 0; x < handle->width; ++x)
                    if (row[x] != handle->transparentcolor) {
                        if (x < left)
                            left = x;
                        if (x > right)
                            right = x;
                    }
            }
            handle->left = (uint16_t)left;
            handle->top = (uint16_t)top;
            handle->image_width = (uint16_t)(right - left + 1);
            handle->image_height = (uint16_t)(bottom - top + 1);
        }
    }
    return succeed(handle);
}

/* The buffer belongs to the handle and is NULL until a canvas exists. Reading an image or setting
   pixels after a size change may replace it, so fetch the pointer again then. */
uint8_t* gif_get_pixels(gif_handle* handle)
{
    return handle ? handle->pixels : NULL;
}

/* The entries start at zero, which is black. The caller owns the table until it is handed to
   gif_set_color_table. */
uint8_t* gif_allocate_colortable(int exponent)
{
    if (exponent < 0 || exponent > 8) {
        print_error(GIF_ERROR_MEMORY);
        return NULL;
    }
    uint8_t* const table = (uint8_t*)calloc(table_size(exponent), 1);
    if (!table)
        print_error(GIF_ERROR_MEMORY);
    return table;
}

int gif_set_color_table(gif_handle* handle, int exponent, uint8_t* table)
{
    if (!handle)
        return invalid_handle();
    /* Also the code size that gif_compress starts from, so it is set for global and local tables
       alike. */
    handle->bits = (uint16_t)exponent;
    if (!handle->header_written) {
        /* A caller may pass back the table the handle already holds; freeing it here would leave
           the handle with a dead pointer. */
        if (handle->global_table != table)
            free(handle->global_table);
        handle->global_table = table;
        handle->global_bits = (uint16_t)exponent;
        return succeed(handle);
    }
    if (handle->local_table != table)
        free(handle->local_table);
    handle->local_table = NULL;
    /* A local table that repeats the start of the global one is freed and the global one is used
       instead. The size test comes first so that memcmp stays inside the global table. As the
       handle may free the table at once, callers must not use it after this call. */
    if (table && handle->global_table && handle->global_bits >= exponent &&
        memcmp(handle->global_table, table, table_size(exponent)) == 0)
        free(table);
    else
        handle->local_table = table;
    return succeed(handle);
}

int gif_get_color_table(gif_handle* handle, int* exponent, uint8_t** table)
{
    if (!handle)
        return invalid_handle();
    /* The local table wins over the global one. The pointer is the handle's own table, not a copy,
       and is NULL when neither is set. */
    if (handle->local_table) {
        *exponent = handle->bits;
        *table = handle->local_table;
    } else {
        *exponent = handle->global_bits;
        *table = handle->global_table;
    }
    return succeed(handle);
}

/* ------------------------------------------------------------------------------------
 * Accessors */

int gif_set_width(gif_handle* handle, uint16_t width)
{
    if (!handle)
        return invalid_handle();
    /* Also resets the image rectangle to the full width. The canvas keeps its old size until
       gif_set_pixels or gif_read_image calls ensure_canvas. */
    handle->width = width;
    handle->image_width = width;
    handle->left = 0;
    return succeed(handle);
}

int gif_set_height(gif_handle* handle, uint16_t height)
{
    if (!handle)
        return invalid_handle();
    handle->height = height;
    handle->image_height = height;
    handle->top = 0;
    return succeed(handle);
}

int gif_get_width(gif_handle* handle)
{
    /* For a NULL handle the error code comes back in place of a width. */
    return handle ? handle->width : invalid_handle();
}

int gif_get_height(gif_handle* handle)
{
    return handle ? handle->height : invalid_handle();
}

int gif_set_interlace(gif_handle* handle, int flag)
{
    if (!handle)
        return invalid_handle();
    /* Sets both the descriptor flag and the row order gif_compress uses. Reading an image
       overwrites it. */
    handle->interlace = flag;
    return succeed(handle);
}

int gif_set_delaytime(gif_handle* handle, uint16_t hundredths)
{
    if (!handle)
        return invalid_handle();
    handle->delaytime = hundredths;
    return succeed(handle);
}

int gif_get_delaytime(gif_handle* handle, uint16_t* hundredths)
{
    if (!handle)
        return invalid_handle();
    *hundredths = handle->delaytime;
    return succeed(handle);
}

int gif_set_transparentcolor(gif_handle* handle, int16_t index)
{
    if (!handle)
        return invalid_handle();
    /* A negative index turns transparency off; others keep their low byte, so 300 becomes 44. */
    if (index < 0) {
        handle->transparent = 0;
    } else {
        handle->transparentcolor = (uint8_t)(index & 0xFF);
        handle->transparent = 1;
    }
    return succeed(handle);
}

int gif_get_transparentcolor(gif_handle* handle, int16_t* index)
{
    if (!handle)
        return invalid_handle();
    *index = handle->transparent ? (int16_t)handle->transparentcolor : (int16_t)-1;
    return succeed(handle);
}

int gif_set_comment(gif_handle* handle, char const* text)
{
    if (!handle)
        return invalid_handle();
    size_t n = text ? strlen(text) : 0;
    /* Longer text is cut so that the NUL fits; NULL gives an empty comment. */
    if (n > GIF_COMMENT_SIZE - 1)
        n = GIF_COMMENT_SIZE - 1;
    if (n)
        memcpy(handle->comment, text, n);
    handle->comment[n] = 0;
    return succeed(handle);
}

char const* gif_get_comment(gif_handle* handle)
{
    /* Points into the handle, so the text changes when gif_read_extension reads another comment,
       and it ends with gif_destroy. */
    return handle ? handle->comment : NULL;
}
