// The reader requirements box of JPX files: the features a reader must support to open
// the file fully or to display it, kept as read or as the box writer fills it.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Cache;
struct JP2_Write_Data;

struct JP2_Reader_Req {
    uint8_t ML;               // mask length in bytes: 1, 2, 4 or 8; 0 when not set
    uint16_t NSF;
    uint16_t NVF;
    unsigned char FUAM[8];    // the first ML bytes as they stand in the box, the rest 0
    unsigned char DCM[8];
    uint16_t* SF;
    unsigned char* SM;        // 8 bytes per standard feature
    unsigned char* VF;        // 16 bytes per vendor feature
    unsigned char* VM;        // 8 bytes per vendor feature
};

int64_t JP2_Reader_Req_New_Create(JP2_Reader_Req** ppReq, JP2_Memory* pMemory);
int64_t JP2_Reader_Req_Delete(JP2_Reader_Req** ppReq, JP2_Memory* pMemory);

uint8_t JP2_Reader_Req_Get_ML(JP2_Reader_Req const* pReq);
int64_t JP2_Reader_Req_Set_ML(JP2_Reader_Req* pReq, uint8_t ml);
int64_t JP2_Reader_Req_Get_FUAM(JP2_Reader_Req const* pReq, unsigned char* pMask);
int64_t JP2_Reader_Req_Get_DCM(JP2_Reader_Req const* pReq, unsigned char* pMask);
int64_t JP2_Reader_Req_Set_FUAM(JP2_Reader_Req* pReq, unsigned char const* mask);
int64_t JP2_Reader_Req_Set_DCM(JP2_Reader_Req* pReq, unsigned char const* mask);

uint16_t JP2_Reader_Req_Get_NSF(JP2_Reader_Req const* pReq);
int64_t JP2_Reader_Req_Set_NSF(JP2_Reader_Req* pReq, JP2_Memory* pMemory, uint16_t count);
int64_t JP2_Reader_Req_Get_SF(JP2_Reader_Req const* pReq, uint64_t index, uint16_t* pFeature);
int64_t JP2_Reader_Req_Set_SF(JP2_Reader_Req* pReq, uint64_t index, uint16_t feature);
int64_t JP2_Reader_Req_Get_SM(JP2_Reader_Req const* pReq, uint64_t index, unsigned char* pMask);
int64_t JP2_Reader_Req_Set_SM(JP2_Reader_Req* pReq, uint64_t index, unsigned char const* mask);

uint16_t JP2_Reader_Req_Get_NVF(JP2_Reader_Req const* pReq);
int64_t JP2_Reader_Req_Set_NVF(JP2_Reader_Req* pReq, JP2_Memory* pMemory, uint16_t count);
int64_t JP2_Reader_Req_Get_VF(JP2_Reader_Req const* pReq, uint64_t index, unsigned char* pUuid);
int64_t JP2_Reader_Req_Set_VF(JP2_Reader_Req* pReq, uint64_t index, unsigned char const* uuid);
int64_t JP2_Reader_Req_Get_VM(JP2_Reader_Req const* pReq, uint64_t index, unsigned char* pMask);
int64_t JP2_Reader_Req_Set_VM(JP2_Reader_Req* pReq, uint64_t index, unsigned char const* mask);

// The box length without its 8-byte header; 0 while ML is not set.
uint64_t JP2_Reader_Req_Get_Contents_Length(JP2_Reader_Req const* pReq);
int64_t JP2_Reader_Req_Write_Box(JP2_Reader_Req const* pReq, uint64_t offset, JP2_Write_Data* pWriter,
                                 uint64_t* pWritten);
int64_t JP2_Reader_Req_Read_Box(JP2_Reader_Req* pReq, JP2_Memory* pMemory, uint64_t offset, JP2_Cache* pCache,
                                uint64_t* pRead);
// 1 when the feature is listed with a mask that shares a bit with FUAM or DCM, else 0.
int64_t JP2_Reader_Req_Contains_Standard_Feature(JP2_Reader_Req const* pReq, uint16_t feature);
