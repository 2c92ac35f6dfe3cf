// Printer font metrics (PFM files, little-endian): the record a Type 1 font's metrics
// are written into beside the font, and read back from. Every numeric field of the file
// is held as a signed 32-bit value in file order, whatever its width in the file; the
// strings and the width table follow. Callers set the public fields and call Write.
#pragma once

#include <cstdint>

namespace RUV {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace RUV

namespace PFM {

class CPFM {
public:
    CPFM();
    virtual ~CPFM();

    // Writes the record as a PFM file at the stream's position: the 117-byte header, the
    // 30-byte extension, the 52 bytes of extended text metrics, the device, face and
    // driver names and the widths of the first to the last character. The name and
    // table offsets are computed from the names written. False for a missing or invalid
    // stream and when the stream did not take every byte.
    bool Write(RUV::CBufferedOutputStream* pOutput);
    // Reads a PFM file from the start of the stream. Values beyond the end of the data
    // read as -1 (notice bytes as 0xFF); two-byte values are unsigned; the names and the
    // widths are read at the offsets the file gives; kerning is never read. False only for a missing stream or one that cannot be rewound.
    bool Read(RUV::CBufferedInputStream* pInput);

    // --- header
    int32_t m_nVersion;
    int32_t m_nSize;
    unsigned char m_notice[60];
    int32_t m_nType;
    int32_t m_nPoints;
    int32_t m_nVertRes;
    int32_t m_nHorizRes;
    int32_t m_nAscent;
    int32_t m_nInternalLeading;
    int32_t m_nExternalLeading;
    int32_t m_nItalic;
    int32_t m_nUnderline;
    int32_t m_nStrikeOut;
    int32_t m_nWeight;
    int32_t m_nCharSet;
    int32_t m_nPixWidth;
    int32_t m_nPixHeight;
    int32_t m_nPitchAndFamily;
    int32_t m_nAvgWidth;
    int32_t m_nMaxWidth;
    int32_t m_nFirstChar;
    int32_t m_nLastChar;
    int32_t m_nDefaultChar;
    int32_t m_nBreakChar;
    int32_t m_nWidthBytes;
    int32_t m_nDevice;
    int32_t m_nFace;
    int32_t m_nBitsPointer;
    int32_t m_nBitsOffset;
    // --- extension
    int32_t m_nSizeFields;
    int32_t m_nExtMetricsOffset;
    int32_t m_nExtentTable;
    int32_t m_nOriginTable;
    int32_t m_nPairKernTable;
    int32_t m_nTrackKernTable;
    int32_t m_nDriverInfo;
    int32_t m_nReserved;
    // --- extended text metrics
    int32_t m_nEtmSize;
    int32_t m_nEtmPointSize;
    int32_t m_nEtmOrientation;
    int32_t m_nEtmMasterHeight;
    int32_t m_nEtmMinScale;
    int32_t m_nEtmMaxScale;
    int32_t m_nEtmMasterUnits;
    int32_t m_nEtmCapHeight;
    int32_t m_nEtmXHeight;
    int32_t m_nEtmLowerCaseAscent;
    int32_t m_nEtmLowerCaseDescent;
    int32_t m_nEtmSlant;
    int32_t m_nEtmSuperScript;
    int32_t m_nEtmSubScript;
    int32_t m_nEtmSuperScriptSize;
    int32_t m_nEtmSubScriptSize;
    int32_t m_nEtmUnderlineOffset;
    int32_t m_nEtmUnderlineWidth;
    int32_t m_nEtmDoubleUpperUnderlineOffset;
    int32_t m_nEtmDoubleLowerUnderlineOffset;
    int32_t m_nEtmDoubleUpperUnderlineWidth;
    int32_t m_nEtmDoubleLowerUnderlineWidth;
    int32_t m_nEtmStrikeOutOffset;
    int32_t m_nEtmStrikeOutWidth;
    int32_t m_nEtmKernPairs;
    int32_t m_nEtmKernTracks;
    // --- names and widths
    char m_szDeviceName[60];
    char m_szFaceName[256];
    char m_szDriverName[256]; // the font's PostScript name
    int32_t m_nWidths[256];   // by character code
};

} // namespace PFM
