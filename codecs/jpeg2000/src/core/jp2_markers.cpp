/*
 * Tells a codestream parser what to do with a marker, with one table for the main header and one
 * for tile-part headers. A marker is read, skipped, refused as out of place, or taken as the end
 * of the header: SOT ends the main header and SOD a tile-part header.
 */
#include "jpeg2000/core/jp2_markers.h"

JP2_Marker_Action JP2_Marker_Main_Header_Action(uint16_t marker)
{
    // Markers 0xFF30 to 0xFF3F have no length field, so skipping by length would take the
    // following bytes for a size.
    if (marker >= 0xFF30 && marker <= 0xFF3F)
        return JP2_Marker_Skip_Two_Bytes;
    switch (marker) {
    case JP2_Marker_SIZ:
    case JP2_Marker_COD:
    case JP2_Marker_COC:
    case JP2_Marker_TLM:
    case JP2_Marker_QCD:
    case JP2_Marker_QCC:
    case JP2_Marker_RGN:
    case JP2_Marker_POC:
    case JP2_Marker_PPM:
    case JP2_Marker_COM:
        return JP2_Marker_Read;
    case JP2_Marker_SOC:
    case JP2_Marker_PLT:
    case JP2_Marker_PPT:
    case JP2_Marker_SOP:
    case JP2_Marker_SOD:
    case JP2_Marker_EOC:
        return JP2_Marker_Refuse;
    case JP2_Marker_SOT:
        return JP2_Marker_End;
    default:
        return JP2_Marker_Skip_By_Length;
    }
}

JP2_Marker_Action JP2_Marker_Tile_Header_Action(uint16_t marker)
{
    if (marker >= 0xFF30 && marker <= 0xFF3F)
        return JP2_Marker_Skip_Two_Bytes;
    switch (marker) {
    case JP2_Marker_COD:
    case JP2_Marker_COC:
    case JP2_Marker_QCD:
    case JP2_Marker_QCC:
    case JP2_Marker_RGN:
    case JP2_Marker_POC:
    case JP2_Marker_PPT:
    case JP2_Marker_COM:
        return JP2_Marker_Read;
    case JP2_Marker_SOC:
    case JP2_Marker_SIZ:
    case JP2_Marker_TLM:
    case JP2_Marker_PLM:
    case JP2_Marker_PPM:
    case JP2_Marker_SOT:
    case JP2_Marker_SOP:
    case JP2_Marker_EOC:
        return JP2_Marker_Refuse;
    case JP2_Marker_SOD:
        return JP2_Marker_End;
    // PLT arrives here, as PLM does in the main header: packet lengths are passed over, not read.
    default:
        return JP2_Marker_Skip_By_Length;
    }
}
