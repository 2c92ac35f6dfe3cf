// The packet reader: walks a tile's packets in a progression order within the current
// progression volume, decodes each header and locates each code-block's bytes.
#pragma once

#include <cstdint>

struct JP2_Decomp_Handle;

int64_t JP2_Prog_Decomp_LRCP(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile);
int64_t JP2_Prog_Decomp_RLCP(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile);
int64_t JP2_Prog_Decomp_RPCL(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile);
int64_t JP2_Prog_Decomp_PCRL(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile);
int64_t JP2_Prog_Decomp_CPRL(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile);
// Reads the packet at the tile's packet position.
int64_t _JP2_Prog_Decomp_Packet(JP2_Decomp_Handle* pHandle, uint64_t bands, uint64_t* pTotal, uint64_t tile);
