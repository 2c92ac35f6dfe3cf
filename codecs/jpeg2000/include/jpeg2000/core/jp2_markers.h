// The marker codes of the codestream and what the header readers do with each.
#pragma once

#include <cstdint>

enum : uint16_t {
    JP2_Marker_SOC = 0xFF4F,
    JP2_Marker_SIZ = 0xFF51,
    JP2_Marker_COD = 0xFF52,
    JP2_Marker_COC = 0xFF53,
    JP2_Marker_TLM = 0xFF55,
    JP2_Marker_PLM = 0xFF57,
    JP2_Marker_PLT = 0xFF58,
    JP2_Marker_QCD = 0xFF5C,
    JP2_Marker_QCC = 0xFF5D,
    JP2_Marker_RGN = 0xFF5E,
    JP2_Marker_POC = 0xFF5F,
    JP2_Marker_PPM = 0xFF60,
    JP2_Marker_PPT = 0xFF61,
    JP2_Marker_CRG = 0xFF63,
    JP2_Marker_COM = 0xFF64,
    JP2_Marker_SOT = 0xFF90,
    JP2_Marker_SOP = 0xFF91,
    JP2_Marker_EPH = 0xFF92,
    JP2_Marker_SOD = 0xFF93,
    JP2_Marker_EOC = 0xFFD9,
};

enum JP2_Marker_Action {
    JP2_Marker_Read,            // the segment has a reader
    JP2_Marker_Skip_By_Length,  // the 16-bit value after the marker is taken as its length
    JP2_Marker_Skip_Two_Bytes,  // 0xFF30 to 0xFF3F: no segment
    JP2_Marker_Refuse,          // -19
    JP2_Marker_End,             // SOT ends the main header, SOD a tile-part header
};

JP2_Marker_Action JP2_Marker_Main_Header_Action(uint16_t marker);
JP2_Marker_Action JP2_Marker_Tile_Header_Action(uint16_t marker);
