// The compressor's JP2 and JPX box writer: the file header up to the contiguous codestream
// box, the metadata boxes (buffered before compression, appended after it), and the
// fix-ups of the codestream box length and the intellectual-property flag.
#pragma once

#include "jpeg2000/coding/jp2d_file_format.h"

#include <cstdint>

struct JP2_Comp_Handle;
struct JP2_Memory;

struct JP2_Buffered_Box {
    uint64_t length;
    unsigned char* bytes;
    JP2_Buffered_Box* next;
};

struct JP2_Labeled_XML {
    unsigned char const* label;
    uint64_t label_length;
    unsigned char const* xml;
    uint64_t xml_length;
};

struct JP2_Comp_File {
    uint64_t ipr;                // the image header's IPR flag
    uint64_t ipr_position;       // of the IPR byte, once written
    uint64_t ipr_patched;
    uint64_t header_written;
    uint64_t codestream_box;     // position of the jp2c box header
    uint64_t codestream_length;  // LBox pending for the jp2c box
    uint64_t length_pending;
    uint64_t alternative;        // alternative enumerated colour space, 0 when absent
    uint64_t restricted;
    uint64_t channels;
    unsigned char* profile;
    uint64_t profile_length;
    JP2_Lab_Parameters lab;
    uint64_t default_lab;
    JP2_Resolution_Info capture, display;
    JP2_Palette* palette;        // one block
    JP2_Channel_Def* channel_defs;
    uint64_t channel_def_count;
    uint16_t features[1024];
    uint64_t feature_count;
    JP2_Buffered_Box* boxes;     // newest first
};

int64_t JP2_Comp_File_New(JP2_Comp_File** ppFile, JP2_Memory* pMemory);
void JP2_Comp_File_Delete(JP2_Comp_File** ppFile, JP2_Memory* pMemory);

// Checks (or makes, when none were given) the channel definitions against the image.
int64_t JP2_File_Check_Channel_Defs(JP2_Comp_Handle* pHandle);
// Signature, file type, reader requirements (JPX), JP2 header, buffered boxes and the
// header of the codestream box from position 0; the bytes written.
int64_t JP2_File_Write_Boxes(JP2_Comp_Handle* pHandle, uint64_t* pWritten);
int64_t JP2_File_Write_Codestream_Length(JP2_Comp_Handle* pHandle);
// Takes a complete box: buffered before the header is written, else appended at the end
// after the codestream length fix-up.
int64_t JP2_File_Add_Box(JP2_Comp_Handle* pHandle, unsigned char* bytes, uint64_t length);
int64_t _JP2_File_Check_Label(unsigned char const* label, uint64_t* pLength);
