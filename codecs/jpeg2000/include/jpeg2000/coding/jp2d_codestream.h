// The decoder's reader of the main header and of tile-part headers.
#pragma once

#include <cstdint>

struct JP2_Decomp_Handle;
struct JP2_Image;
struct JP2_Cache;
struct JP2_Memory;

int64_t JP2_Codestream_Read_Main_Header(JP2_Decomp_Handle* pHandle, uint64_t* pPosition);
// Takes its start by value and hands back two results, pEnd and pTile, the same pair that the SOT
// reader below has as extra outputs.
int64_t JP2_Codestream_Read_Tile_Header(JP2_Decomp_Handle* pHandle, uint64_t* pEnd, uint64_t position, uint64_t* pTile);
// Needs a cache but no handle, so the count can be had before a handle exists.
int64_t JP2_Codestream_Get_Number_Components(JP2_Cache* pCache, uint64_t* pCount);

// Segment readers: (image, cache, memory, Lxxx, tile-part header flag, out bytes used,
// position of the first byte after Lxxx, tile index).
typedef int64_t (*JP2_Segment_Reader)(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, uint64_t length,
                                      uint64_t in_tile, uint64_t* pUsed, uint64_t position, uint64_t tile);
// Lxxx counts its own two bytes, so length − 2 bytes follow position: a SIZ of three components
// has length 38 + 3 × 3 = 47, of which 45 are left to read.
int64_t _JP2_Codestream_Read_SIZ(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_COD(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
// A COC outranks the COD of the same header, but a tile's COD outranks a main header COC, hence
// in_tile; QCC and QCD relate likewise.
int64_t _JP2_Codestream_Read_COC(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_QCD(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_QCC(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_RGN(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_POC(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_PPM(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_PPT(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_TLM(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
int64_t _JP2_Codestream_Read_COM(JP2_Image*, JP2_Cache*, JP2_Memory*, uint64_t, uint64_t, uint64_t*, uint64_t, uint64_t);
// The two extra outputs keep this reader from matching JP2_Segment_Reader, so it can't be called
// through that type. Psot counts from the SOT marker, four bytes before position.
int64_t _JP2_Codestream_Read_SOT(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, uint64_t length,
                                 uint64_t in_tile, uint64_t* pUsed, uint64_t position, uint64_t tile, uint64_t* pEnd,
                                 uint64_t* pTile);
