// The encoder's writer of the main header, the tile-part headers, the tile-part length
// index and the end of the codestream.
#pragma once

#include <cstdint>

struct JP2_Comp_Handle;
struct JP2_Component;
struct JP2_Write_Data;

// Entries of one TLM segment: 16,382 with 32-bit lengths and no tile indices; more tiles
// are indexed by several segments with 16-bit tile indices, 10,921 entries each.
enum : uint64_t {
    JP2_TLM_Implicit_Entries = 16382,
    JP2_TLM_Indexed_Entries = 10921,
};

int64_t JP2_Codestream_Write_Main_Header(JP2_Comp_Handle* pHandle, uint64_t* pPosition);
int64_t JP2_Codestream_Get_Tile_Header_Size(JP2_Comp_Handle* pHandle, uint64_t tile, uint64_t* pSize);
int64_t JP2_Codestream_Write_Tile_Header(JP2_Comp_Handle* pHandle, uint64_t tile, uint64_t data_length,
                                         uint64_t position, uint64_t* pHeaderLength);
int64_t JP2_Codestream_Write_TLM_Lengths(JP2_Comp_Handle* pHandle);
int64_t JP2_Codestream_Write_Final_Marker(JP2_Comp_Handle* pHandle, uint64_t* pLength);

int64_t _JP2_Codestream_Write_COD(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint8_t scod,
                                  uint8_t progression, uint16_t layers, uint8_t mct, uint64_t position,
                                  uint64_t* pWritten);
int64_t _JP2_Codestream_Write_COC(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint64_t index,
                                  uint64_t components, uint64_t position, uint64_t* pWritten);
int64_t _JP2_Codestream_Write_QCD(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint64_t components,
                                  uint64_t position, uint64_t* pWritten);
int64_t _JP2_Codestream_Write_QCC(JP2_Write_Data* pWriter, JP2_Component const* pComponent, uint64_t index,
                                  uint64_t components, uint64_t position, uint64_t* pWritten);
