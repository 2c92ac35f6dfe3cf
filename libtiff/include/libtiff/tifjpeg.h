// JPEG data in TIFF. The extractor rebuilds one self-contained JPEG stream from an
// old-style (compression 6) image: its strips, and tables from an interchange stream or
// from tags. The copier copies a JPEG stream into a TIFF file being written, dropping
// application and comment segments, and records where the frame, the tables and the
// entropy-coded segments landed. ScanJPEG is a marker scanner whose flags also judge
// JPEG streams embedded elsewhere.
#pragma once

#include <libtiff/tifpage.h>

#include <cstdint>
#include <vector>

namespace TIFF {

class CJPEGExtractor {
public:
    enum TMarkerFlags : int32_t {
        eSOI = 0x001,
        eEOI = 0x002,
        eHuffmanFrame = 0x004,
        eDQT = 0x008,
        eDHT = 0x010,
        eDRI = 0x020,
        eSOS = 0x040,
        eDamaged = 0x080,
        eArithmeticFrame = 0x100,
    };

    explicit CJPEGExtractor(CImage* pImage);
    ~CJPEGExtractor();

    // The rebuilt stream (built once), or null when it cannot be built.
    TStreamPtr GetStream();

    // Scans [offset, offset + length): fills the flags and returns the position after
    // the last byte examined; 0 when the range is shorter than 2 bytes, cannot be
    // reached or does not start with SOI.
    static int64_t ScanJPEG(RUV::CBufferedInputStream* pInput, int64_t nOffset, int64_t nLength, int32_t& nFlags);

private:
    TStreamPtr Build();

    TStreamPtr m_pStream;
    RUV::CObjectPtr<CImage> m_pImage;
    bool m_bBuilt = false;
};

class CJPEGCopier {
public:
    struct SComponent {
        int32_t m_nId = 0;
        int32_t m_nHorizontal = 0;
        int32_t m_nVertical = 0;
        int32_t m_nQuantTable = 0;
        int32_t m_nDCTable = 0;
        int32_t m_nACTable = 0;
    };

    explicit CJPEGCopier(CImage* pImage);
    ~CJPEGCopier();

    // Rows of one strip when each entropy-coded segment is a strip: the height rounded
    // up to whole MCU rows, shared among the segments; 0 without segments.
    int32_t GetRowsPerSegment() const;

    // Copies the JPEG stream into the output (null: parse only) and fills the records.
    bool Copy(RUV::CBufferedOutputStream* pOutput, RUV::IBasicStream<unsigned char>* pJPEG);

    RUV::CObjectPtr<CImage> m_pImage;
    SComponent m_aComponents[8];
    int32_t m_anQuantTables[4] = {};
    int32_t m_anDCTables[4] = {};
    int32_t m_anACTables[4] = {};
    double m_dXResolution = 96.0;
    double m_dYResolution = 96.0;
    std::vector<int32_t> m_segmentOffsets;
    std::vector<int32_t> m_segmentByteCounts;
    int32_t m_nJPEGStart = 0;
    int32_t m_nJPEGLength = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nComponents = 0;
    int32_t m_nPrecision = 0;
    int32_t m_nRestartInterval = 0;
    int32_t m_nColorTransform = 0;
    // Whether the resolution came from a JFIF segment.
    bool m_bHasDensity = false;
};

} // namespace TIFF
