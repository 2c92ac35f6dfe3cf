// The mask and the per-block layer colours of a mixed raster content page: the mask splits
// the page into dark marks and light paper at a threshold taken from the page's colour
// range; each block gets the median colour of its marks and of its paper.
#include <libtiff/tifcompress.h>
#include <libtiff/tifcompress_filters.h>
#include <libtiff/tifocrhelper.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace TIFF {

namespace {

char const kSamplesReadFailed[] = "Couldn't read from samples.";
char const kMaskWriteFailed[] = "Couldn't write to mask stream.";
char const kMaskReadFailed[] = "Couldn't read from mask sample.";

struct SColourRange {
    unsigned char lo[3] = {255, 255, 255};
    unsigned char hi[3] = {0, 0, 0};
};

// The per-channel minimum and maximum over the page; for one sample per pixel (or any
// count other than 3) over the first W bytes of each row. Reads from the start and leaves
// the samples reset.
void AddToRange(unsigned char const* pRow, int32_t nWidth, int32_t nSpp, SColourRange& range)
{
    if (nSpp == 3) {
        // 16 pixels at a time in three vectors of 16 lanes, lane i of vector v holding
        // channel (16 v + i) % 3; the lanes are folded at the end.
        using TVector = unsigned char __attribute__((vector_size(16)));
        TVector lo[3], hi[3];
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 16; ++i) {
                lo[v][i] = range.lo[(16 * v + i) % 3];
                hi[v][i] = range.hi[(16 * v + i) % 3];
            }
        uint64_t const nBytes = static_cast<uint64_t>(nWidth) * 3;
        uint64_t k = 0;
        for (; k + 48 <= nBytes; k += 48)
            for (int v = 0; v < 3; ++v) {
                TVector x;
                std::memcpy(&x, pRow + k + 16 * v, 16);
                lo[v] = x < lo[v] ? x : lo[v];
                hi[v] = x > hi[v] ? x : hi[v];
            }
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 16; ++i) {
                int const c = (16 * v + i) % 3;
                range.lo[c] = std::min<unsigned char>(range.lo[c], lo[v][i]);
                range.hi[c] = std::max<unsigned char>(range.hi[c], hi[v][i]);
            }
        for (; k < nBytes; ++k) {
            int const c = static_cast<int>(k % 3);
            range.lo[c] = std::min(range.lo[c], pRow[k]);
            range.hi[c] = std::max(range.hi[c], pRow[k]);
        }
    } else {
        for (int32_t i = 0; i < nWidth; ++i) {
            range.lo[0] = std::min(range.lo[0], pRow[i]);
            range.hi[0] = std::max(range.hi[0], pRow[i]);
        }
    }
}

bool ReadColourRange(RUV::IBasicStream<unsigned char>* pSamples, int32_t nWidth, int32_t nHeight, int32_t nSpp,
                     SColourRange& range)
{
    uint64_t const nRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nSpp);
    std::vector<unsigned char> row(static_cast<size_t>(nRow));
    pSamples->Reset();
    for (int32_t y = 0; y < nHeight; ++y) {
        if (pSamples->ReadAll(row.data(), nRow) != nRow) {
            RUV_LOG_ERROR(kSamplesReadFailed);
            return false;
        }
        AddToRange(row.data(), nWidth, nSpp, range);
    }
    pSamples->Reset();
    return true;
}

// COcrHelper::CalculateLuminance, here where it runs once per pixel of the page.
inline int32_t Luminance(unsigned char const* p)
{
    return (306 * p[0] + 601 * p[1] + 116 * p[2] + 512) >> 10;
}

// The median of n counted bytes as a sort would give it: the middle value, or the two
// middle values added and halved for an even count.
unsigned char MedianOf(uint32_t const counts[256], uint32_t n)
{
    uint32_t const nLow = (n - 1) / 2, nHigh = n / 2;
    int32_t nLowValue = -1;
    uint32_t nSeen = 0;
    for (int32_t v = 0; v < 256; ++v) {
        nSeen += counts[v];
        if (nLowValue < 0 && nSeen > nLow)
            nLowValue = v;
        if (nSeen > nHigh)
            return static_cast<unsigned char>((nLowValue + v) >> 1);
    }
    return 0;
}

// The mark and paper colours of the blocks of block row by from its rows of samples and
// mask; per block 1 in pEmpty[bx] when it has no marks, 2 when it has no paper.
void BlockRowColours(unsigned char const* pSamples, unsigned char const* pMaskRows, int32_t nWidth, int32_t nRows,
                     int32_t nBlock, int32_t nSpp, int32_t by, CSegmentationParameters& params, unsigned char* pEmpty)
{
    int32_t const nChannels = nSpp == 3 ? 3 : 1;
    uint64_t const nRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nSpp);
    uint64_t const nMaskRow = (static_cast<uint64_t>(nWidth) + 7) / 8;
    int32_t const nbx = (nWidth - 1) / nBlock + 1;
    // Per channel the counts of the block's mark and paper values: their medians are those
    // of the sorted lists.
    uint32_t marks[3][256], paper[3][256];
    for (int32_t bx = 0; bx < nbx; ++bx) {
        std::memset(marks, 0, sizeof(marks));
        std::memset(paper, 0, sizeof(paper));
        uint32_t nMarks = 0, nPaper = 0;
        int32_t const x0 = bx * nBlock;
        int32_t const x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x0} + nBlock, nWidth));
        for (int32_t r = 0; r < nRows; ++r) {
            unsigned char const* pRow = pSamples + nRow * static_cast<uint64_t>(r);
            unsigned char const* pBits = pMaskRows + nMaskRow * static_cast<uint64_t>(r);
            if (nChannels == 3 && nSpp == 3) {
                unsigned char const* p = pRow + static_cast<uint64_t>(x0) * 3;
                for (int32_t x = x0; x < x1; ++x, p += 3) {
                    bool const bPaper = (pBits[x >> 3] >> (7 - (x & 7))) & 1;
                    uint32_t(*counts)[256] = bPaper ? paper : marks;
                    ++counts[0][p[0]];
                    ++counts[1][p[1]];
                    ++counts[2][p[2]];
                    nPaper += bPaper;
                }
                continue;
            }
            for (int32_t x = x0; x < x1; ++x) {
                unsigned char const* p = pRow + static_cast<uint64_t>(x) * static_cast<uint64_t>(nSpp);
                bool const bPaper = (pBits[x >> 3] >> (7 - (x & 7))) & 1;
                uint32_t(*counts)[256] = bPaper ? paper : marks;
                for (int32_t c = 0; c < nChannels; ++c)
                    ++counts[c][p[c]];
                nPaper += bPaper;
            }
        }
        nMarks = static_cast<uint32_t>(x1 - x0) * static_cast<uint32_t>(nRows) - nPaper;
        uint64_t const nAt = (static_cast<uint64_t>(by) * static_cast<uint64_t>(nbx) + static_cast<uint64_t>(bx)) *
                             static_cast<uint64_t>(nSpp);
        for (int32_t c = 0; c < nChannels; ++c) {
            if (nPaper)
                params.m_paperColors[nAt + c] = MedianOf(paper[c], nPaper);
            if (nMarks)
                params.m_markColors[nAt + c] = MedianOf(marks[c], nMarks);
        }
        pEmpty[bx] = static_cast<unsigned char>((nMarks ? 0 : 1) | (nPaper ? 0 : 2));
    }
}

// The threshold of the mask: the one asked for, or 1.2 times the luminance (sample value
// for gray) of the middle of the page's colour range.
int32_t MaskThreshold(int32_t nAsked, SColourRange const& range, int32_t nHeight, int32_t nSpp)
{
    unsigned char mid[3] = {128, 128, 128};
    if (nHeight >= 1)
        for (int c = 0; c < 3; ++c)
            mid[c] = static_cast<unsigned char>(range.lo[c] + (range.hi[c] - range.lo[c]) / 2);
    if (nAsked != -1)
        return nAsked;
    int32_t const m = nSpp == 3 ? COcrHelper::CalculateLuminance(mid) : mid[0];
    return static_cast<int32_t>(m * 1.2);
}

// One mask row (1 = paper, leftmost pixel in the top bit, padding 0) from a row of samples.
void MaskRow(unsigned char const* pRow, int32_t nWidth, int32_t nSpp, int32_t nThreshold, unsigned char* pBits)
{
    int32_t x = 0;
    if (nSpp == 3) {
        // Eight pixels to a byte.
        for (; x + 8 <= nWidth; x += 8, pRow += 24) {
            unsigned v = 0;
            for (int k = 0; k < 8; ++k)
                v = (v << 1) | (Luminance(pRow + 3 * k) >= nThreshold ? 1u : 0u);
            pBits[x >> 3] = static_cast<unsigned char>(v);
        }
    }
    if (x < nWidth)
        std::fill(pBits + (x >> 3), pBits + (static_cast<size_t>(nWidth) + 7) / 8, 0);
    for (unsigned char const* p = pRow; x < nWidth; ++x, p += nSpp) {
        int32_t const v = nSpp == 3 ? Luminance(p) : p[0];
        if (v >= nThreshold)
            pBits[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
}

// The page's grid of blocks, with the mark and paper colour lists sized to it and cleared.
struct SBlockGrid {
    int32_t nbx;
    int32_t nby;
};

SBlockGrid ClearBlockColours(int32_t nWidth, int32_t nHeight, int32_t nBlock, int32_t nSpp,
                             CSegmentationParameters& params)
{
    int32_t const nbx = (nWidth - 1) / nBlock + 1;
    int32_t const nby = nHeight > 0 ? (nHeight - 1) / nBlock + 1 : 0;
    uint64_t const nColours = static_cast<uint64_t>(nbx) * static_cast<uint64_t>(nby) * static_cast<uint64_t>(nSpp);
    params.m_markColors.resize(nColours);
    params.m_paperColors.resize(nColours);
    if (nColours)
        std::memset(params.m_markColors.data(), 0, nColours), std::memset(params.m_paperColors.data(), 0, nColours);
    return {nbx, nby};
}

} // namespace

bool CDocumentCompressor::ComputeMask(TStreamPtr const& pSamples, CSegmentationParameters& params)
{
    int32_t const nWidth = m_nPageWidth, nHeight = m_nPageHeight;
    int32_t const nSpp = params.m_nSamplesPerPixel;
    if (!pSamples || nWidth < 1 || nHeight < 0 || nSpp < 1) {
        RUV_LOG_ERROR(kSamplesReadFailed);
        return false;
    }
    SColourRange range;
    if (!ReadColourRange(pSamples.get(), nWidth, nHeight, nSpp, range))
        return false;
    int32_t const nThreshold = MaskThreshold(m_params.maskThreshold, range, nHeight, nSpp);

    RUV::CObjectPtr<RUV::CMemoryStream> pMask(new RUV::CMemoryStream(0UL, 8192UL));
    params.m_pMask = pMask.get();
    uint64_t const nRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nSpp);
    uint64_t const nMaskRow = (static_cast<uint64_t>(nWidth) + 7) / 8;
    std::vector<unsigned char> row(static_cast<size_t>(nRow));
    std::vector<unsigned char> bits(static_cast<size_t>(nMaskRow));
    for (int32_t y = 0; y < nHeight; ++y) {
        if (pSamples->ReadAll(row.data(), nRow) == 0) {
            RUV_LOG_ERROR(kSamplesReadFailed);
            return false;
        }
        MaskRow(row.data(), nWidth, nSpp, nThreshold, bits.data());
        if (pMask->Write(bits.data(), nMaskRow) == 0) {
            RUV_LOG_ERROR(kMaskWriteFailed);
            return false;
        }
    }
    pSamples->Reset();
    return true;
}

bool CDocumentCompressor::ComputeMissingColors(TStreamPtr const& pSamples, CSegmentationParameters& params)
{
    int32_t const nWidth = m_nPageWidth, nHeight = m_nPageHeight, nBlock = m_nBlockSize;
    int32_t const nSpp = params.m_nSamplesPerPixel;
    if (!pSamples || nWidth < 1 || nHeight < 0 || nSpp < 1 || nBlock < 1) {
        RUV_LOG_ERROR(kSamplesReadFailed);
        return false;
    }
    // The page's colour range is taken in the same pass as the blocks: it only stands in
    // for the empty lists, which are filled in at the end.
    SColourRange range;
    if (!pSamples->Reset()) {
        RUV_LOG_ERROR(kSamplesReadFailed);
        return false;
    }
    RUV::IBasicStream<unsigned char>* pMask = params.m_pMask.get();
    if (!pMask || !pMask->Reset()) {
        RUV_LOG_ERROR(kMaskReadFailed);
        return false;
    }
    auto const [nbx, nby] = ClearBlockColours(nWidth, nHeight, nBlock, nSpp, params);

    int32_t const nChannels = nSpp == 3 ? 3 : 1;
    uint64_t const nRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nSpp);
    uint64_t const nMaskRow = (static_cast<uint64_t>(nWidth) + 7) / 8;
    // A block row never holds more rows than the page.
    int32_t const nRowsHeld = std::min(nBlock, std::max(nHeight, 1));
    std::vector<unsigned char> samples(static_cast<size_t>(nRow * static_cast<uint64_t>(nRowsHeld)));
    std::vector<unsigned char> mask(static_cast<size_t>(nMaskRow * static_cast<uint64_t>(nRowsHeld)));
    // Per block: 1 when it has no marks, 2 when it has no paper.
    std::vector<unsigned char> empty(static_cast<size_t>(nbx) * static_cast<size_t>(nby));
    for (int32_t by = 0; by < nby; ++by) {
        int32_t const nRows = std::min(nBlock, nHeight - by * nBlock);
        // Every row whole, as the colour range needs it.
        if (pSamples->ReadAll(samples.data(), nRow * static_cast<uint64_t>(nRows)) != nRow * static_cast<uint64_t>(nRows)) {
            RUV_LOG_ERROR(kSamplesReadFailed);
            return false;
        }
        for (int32_t r = 0; r < nRows; ++r)
            AddToRange(samples.data() + nRow * static_cast<uint64_t>(r), nWidth, nSpp, range);
        if (pMask->ReadAll(mask.data(), nMaskRow * static_cast<uint64_t>(nRows)) == 0) {
            RUV_LOG_ERROR(kMaskReadFailed);
            return false;
        }
        BlockRowColours(samples.data(), mask.data(), nWidth, nRows, nBlock, nSpp, by, params,
                        empty.data() + static_cast<size_t>(by) * static_cast<size_t>(nbx));
    }
    // Empty paper lists take the page maximum, empty mark lists the page minimum.
    for (size_t k = 0; k < empty.size(); ++k)
        for (int32_t c = 0; c < nChannels; ++c) {
            if (empty[k] & 1)
                params.m_markColors[k * static_cast<size_t>(nSpp) + c] = range.lo[c];
            if (empty[k] & 2)
                params.m_paperColors[k * static_cast<size_t>(nSpp) + c] = range.hi[c];
        }
    pMask->Reset();
    pSamples->Reset();
    return true;
}

bool CDocumentCompressor::ComputeMaskAndLayers(TStreamPtr const& pSamples, CSegmentationParameters& params,
                                               CResampleFilter const& cells, uint8_t nTolerance,
                                               TStreamPtr pLayers[2])
{
    int32_t const nWidth = m_nPageWidth, nHeight = m_nPageHeight, nBlock = m_nBlockSize;
    int32_t const nSpp = params.m_nSamplesPerPixel;
    if (!pSamples || nWidth < 1 || nHeight < 0 || nSpp < 1 || nBlock < 1) {
        RUV_LOG_ERROR(kSamplesReadFailed);
        return false;
    }
    // The threshold needs the colour range of the whole page, so that pass comes first;
    // it is also the colour of the blocks without marks or paper.
    SColourRange range;
    if (!ReadColourRange(pSamples.get(), nWidth, nHeight, nSpp, range))
        return false;
    int32_t const nThreshold = MaskThreshold(m_params.maskThreshold, range, nHeight, nSpp);

    auto const [nbx, nby] = ClearBlockColours(nWidth, nHeight, nBlock, nSpp, params);

    RUV::CObjectPtr<RUV::CMemoryStream> pMask(new RUV::CMemoryStream(0UL, 8192UL));
    params.m_pMask = pMask.get();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut[2];
    for (auto& p : pOut)
        p = new RUV::CMemoryStream(0UL, 8192UL);
    // Foreground first, as the layers are written.
    CBoxReducer foreground(cells, pOut[0].get()), background(cells, pOut[1].get());

    int32_t const nChannels = nSpp == 3 ? 3 : 1;
    int32_t const nPixelSize = nSpp == 3 ? 3 : 1;
    uint64_t const nRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nSpp);
    uint64_t const nLayerRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nPixelSize);
    uint64_t const nMaskRow = (static_cast<uint64_t>(nWidth) + 7) / 8;
    int32_t const nRowsHeld = std::min(nBlock, std::max(nHeight, 1));
    // One block row of samples and mask at a time, and one row of each layer.
    std::vector<unsigned char> samples(static_cast<size_t>(nRow * static_cast<uint64_t>(nRowsHeld)));
    std::vector<unsigned char> mask(static_cast<size_t>(nMaskRow * static_cast<uint64_t>(nRowsHeld)));
    std::vector<unsigned char> empty(static_cast<size_t>(nbx));
    std::vector<unsigned char> layerRow(static_cast<size_t>(nLayerRow));
    for (int32_t by = 0; by < nby; ++by) {
        int32_t const nRows = std::min(nBlock, nHeight - by * nBlock);
        uint64_t const nWant = nRow * static_cast<uint64_t>(nRows);
        if (pSamples->ReadAll(samples.data(), nWant) != nWant) {
            RUV_LOG_ERROR(kSamplesReadFailed);
            return false;
        }
        for (int32_t r = 0; r < nRows; ++r)
            MaskRow(samples.data() + nRow * static_cast<uint64_t>(r), nWidth, nSpp, nThreshold,
                    mask.data() + nMaskRow * static_cast<uint64_t>(r));
        uint64_t const nMaskBytes = nMaskRow * static_cast<uint64_t>(nRows);
        if (pMask->Write(mask.data(), nMaskBytes) != nMaskBytes) {
            RUV_LOG_ERROR(kMaskWriteFailed);
            return false;
        }
        BlockRowColours(samples.data(), mask.data(), nWidth, nRows, nBlock, nSpp, by, params, empty.data());
        uint64_t const nAt = static_cast<uint64_t>(by) * static_cast<uint64_t>(nbx);
        // Empty paper lists take the page maximum, empty mark lists the page minimum.
        for (int32_t bx = 0; bx < nbx; ++bx)
            for (int32_t c = 0; c < nChannels; ++c) {
                uint64_t const k = (nAt + static_cast<uint64_t>(bx)) * static_cast<uint64_t>(nSpp) + c;
                if (empty[static_cast<size_t>(bx)] & 1)
                    params.m_markColors[k] = range.lo[c];
                if (empty[static_cast<size_t>(bx)] & 2)
                    params.m_paperColors[k] = range.hi[c];
            }
        // The layer filters take a pixel as nPixelSize bytes of the row and their colours
        // at nPixelSize bytes a block.
        uint64_t const nColourAt = nAt * static_cast<uint64_t>(nPixelSize);
        for (int32_t r = 0; r < nRows; ++r) {
            unsigned char const* pRow = samples.data() + nRow * static_cast<uint64_t>(r);
            unsigned char const* pBits = mask.data() + nMaskRow * static_cast<uint64_t>(r);
            for (bool const bForeground : {true, false}) {
                unsigned char const* pColours =
                    (bForeground ? params.m_markColors : params.m_paperColors).data() + nColourAt;
                CSegmentationFilter::SegmentRow(pRow, pBits, nWidth, nPixelSize, nBlock, pColours, bForeground,
                                                nTolerance, layerRow.data());
                if (!(bForeground ? foreground : background).AddRow(layerRow.data()))
                    return false;
            }
        }
    }
    pSamples->Reset();
    for (int i = 0; i < 2; ++i) {
        pOut[i]->Reset();
        pLayers[i] = pOut[i].get();
    }
    return true;
}

} // namespace TIFF
