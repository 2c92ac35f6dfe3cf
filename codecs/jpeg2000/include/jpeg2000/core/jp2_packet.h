// Packet headers: what each code-block of a precinct contributes to one layer.
#pragma once

#include <cstdint>

struct JP2_Image;
struct JP2_Memory;
struct JP2_Precinct;
struct JP2_Buffer;
struct JP2_Read_Bits;

enum : uint64_t { JP2_Packet_Header_Capacity = 0x190000 };

// The body length of the packet (its code-block bytes in this layer), with the header
// length (SOP and EPH included) in the out value; negative when the header cannot be built
// (-1 no tag tree storage, -3 the header does not fit), the header length then 0. Layers
// 0, 1, 2 … of a precinct must be made in turn.
int64_t JP2_Packet_Make_Header(JP2_Image* pImage, JP2_Memory* pMemory, uint64_t tile, uint64_t component,
                               uint64_t resolution, uint64_t precinct, uint64_t layer, uint64_t* pHeaderLength,
                               unsigned char* buffer);
int64_t _JP2_Packet_AddNumCodingPassesBits(uint64_t passes, JP2_Buffer* pWriter);
// Reads one packet header; the reader stands at the packet (or its packed header) and is
// left after the header. The ROI shift bounds the passes a code-block may receive.
int64_t JP2_Packet_Decode_Header(JP2_Precinct* pPrecinct, JP2_Memory* pMemory, uint64_t bands, uint64_t layer,
                                 bool termination, bool bypass, bool sop, bool eph, uint64_t layers,
                                 JP2_Read_Bits* pReader, uint64_t roi_shift);
