// The MRC document compressor: copies a TIFF document of scanned pages and turns each
// eligible colour or gray page into mixed raster content (a one-bit mask page with a
// reduced background and foreground layer as sub-images, and each raster picture of the
// page's recognition result cut out at full resolution); every other page is recompressed
// by its image class, optionally resampled and turned gray, or copied unchanged.
#pragma once

#include <libtiff/tifcopy.h>
#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace TIFF {

class CResampleFilter;
class CSegmentationParameters;

// Per-class settings are indexed by TClass.
constexpr int32_t kClassCount = 11;

struct CCompressorParameters {
    CCompressorParameters();

    // False when a class (or the layers) is given a compression that cannot encode it, or
    // a down-sampling factor below 1 or not finite.
    bool IsValid() const;

    double downSamplingFactor[kClassCount];
    double layerDownSamplingFactor = 1.0;
    // TIFF Compression values; 0 copies the pages of that class unchanged.
    int32_t compression[kClassCount];
    // 0 stands for LZW.
    int32_t layerCompression = 0;
    int32_t quality[kClassCount];
    int32_t layerQuality = 10;
    // -1: from the page's colour range.
    int32_t maskThreshold = -1;
    bool recompressLossy = false;
    bool segmentPages = false;
    bool jpegAsNewStyle = false;
    bool convertToGray = false;
};

// A region: left, top, right, bottom in page pixels, right and bottom exclusive.
using TRegion = int32_t[4];
using TRegionBuffer = RUV::CBuffer<TRegion>;

// Collects the boxes of the raster pictures of a result, in document order.
class CPictureRegionComputer : public COcrTraverser {
public:
    using COcrTraverser::Visit;

    explicit CPictureRegionComputer(TRegionBuffer& regions) : m_regions(regions) {}

    void Visit(COcrPicture& picture) override;

private:
    TRegionBuffer& m_regions;
};

class CDocumentCompressor : public CDocumentCopier {
public:
    // The XML form of the page's recognition result (ASCII).
    static constexpr uint16_t kOcrXmlTag = 41202;
    // Block sides beyond this are taken as this: no page needs larger blocks, and the
    // colour pass holds a block row of samples.
    static constexpr int32_t kMaxBlockSize = 1 << 16;

    CDocumentCompressor(CDocument* pTarget, CCompressorParameters const& params);
    ~CDocumentCompressor() override;

    CCompressorParameters const& GetParameters() const noexcept { return m_params; }

    // The one-bit mask of the page (1 = paper) into the parameters' mask stream; the
    // samples are left reset. Width and height are the page's, samples per pixel the
    // parameters'.
    bool ComputeMask(TStreamPtr const& pSamples, CSegmentationParameters& params);
    // The mark and paper colour of every block of blockSize pixels from the samples and
    // the parameters' mask.
    bool ComputeMissingColors(TStreamPtr const& pSamples, CSegmentationParameters& params);

    // The raster picture boxes of the XML form of a result.
    bool GetPictureRegions(TRegionBuffer& regions, RUV::IBasicStream<unsigned char>* pXml);
    // Clips every box to the page and drops the boxes left empty.
    void ClipRegions(TRegionBuffer& regions) const;
    // Whether the boxes cover more than 0.85 of the page (overlaps counted twice).
    bool DecideMRCAbortion(TRegionBuffer const& regions) const;
    // Writes each box as a picture sub-image and makes pSamples an in-memory copy of the
    // page with the boxes filled. The boxes must lie within the page.
    bool CutPictures(CPage* pSource, CPage* pTarget, TStreamPtr& pSamples, TRegionBuffer const& regions);
    // Fills one box of the page copy (3 bytes per pixel): white, with the colours around
    // it continued into its border strips up to the block grid.
    bool FillBehindPicture(TRegion const& region, RUV::IBasicStream<unsigned char>* pCopy);

    // The geometry the steps above work on; set at the start of every page.
    int32_t GetPageWidth() const noexcept { return m_nPageWidth; }
    int32_t GetPageHeight() const noexcept { return m_nPageHeight; }
    int32_t GetBlockSize() const noexcept { return m_nBlockSize; }
    bool GetAbortMRC() const noexcept { return m_bAbortMRC; }
    void SetPageGeometry(int32_t nWidth, int32_t nHeight, int32_t nBlockSize) noexcept;

    // A factor below 1 or not finite is taken as 1; a very large one is bounded so that
    // its sixteenths stay within kMaxBlockSize.
    static double SaneFactor(double dFactor) noexcept;
    // int(16 x factor + 0.5) of the sane factor.
    static int32_t BlockSizeOf(double dFactor) noexcept;

protected:
    bool OnCopyPage(CPage* pTarget, CPage* pSource) override;

private:
    bool CopySegmented(CPage* pTarget, CPage* pSource, bool& bAborted);
    bool CopyByClass(CPage* pTarget, CPage* pSource);
    // ComputeMask, ComputeMissingColors and both reduced layers (foreground, background)
    // in memory, with one pass over the samples after the colour range pass: the page is
    // decoded twice instead of five times, and only a block row of it is held.
    bool ComputeMaskAndLayers(TStreamPtr const& pSamples, CSegmentationParameters& params,
                              CResampleFilter const& cells, uint8_t nTolerance, TStreamPtr pLayers[2]);

    CCompressorParameters m_params;
    RUV::CObjectPtr<CImage> m_pLayerChain;
    bool m_bAbortMRC = false;
    int32_t m_nPageWidth = 0;
    int32_t m_nPageHeight = 0;
    int32_t m_nBlockSize = 16;
};

} // namespace TIFF
