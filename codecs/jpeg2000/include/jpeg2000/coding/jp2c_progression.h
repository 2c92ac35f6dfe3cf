// The packet emitter: writes a tile's packets, headers from the header cache and
// code-block bytes from the code-block data cache, in the tile's progression order.
#pragma once

#include <cstdint>

struct JP2_Comp_Handle;
struct JP2_Precinct;

int64_t JP2_Prog_Comp_LRCP(JP2_Comp_Handle* pHandle, uint64_t tile);
int64_t JP2_Prog_Comp_RLCP(JP2_Comp_Handle* pHandle, uint64_t tile);
int64_t JP2_Prog_Comp_RPCL(JP2_Comp_Handle* pHandle, uint64_t tile);
int64_t JP2_Prog_Comp_PCRL(JP2_Comp_Handle* pHandle, uint64_t tile);
int64_t JP2_Prog_Comp_CPRL(JP2_Comp_Handle* pHandle, uint64_t tile);
int64_t _JP2_Prog_Comp_Packet(JP2_Comp_Handle* pHandle, JP2_Precinct* pPrecinct, uint64_t bands, uint64_t layer,
                              uint64_t tile);
