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
        unsigned char const* pEnd = pRow + static_cast<uint64_t>(nWidth) * 3;
        for (unsigned char const* p = pRow; p < pEnd; p += 3)
            for (int c = 0; c < 3; ++c) {
                range.lo[c] = std::min(range.lo[c], p[c]);
                range.hi[c] = std::max(range.hi[c], p[c]);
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
    unsigned char mid[3] = {128, 128, 128};
    if (nHeight >= 1)
        for (int c = 0; c < 3; ++c)
            mid[c] = static_cast<unsigned char>(range.lo[c] + (range.hi[c] - range.lo[c]) / 2);
    int32_t nThreshold = m_params.maskThreshold;
    if (nThreshold == -1) {
        int32_t const m = nSpp == 3 ? COcrHelper::CalculateLuminance(mid) : mid[0];
        nThreshold = static_cast<int32_t>(m * 1.2);
    }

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
        std::fill(bits.begin(), bits.end(), 0);
        unsigned char const* p = row.data();
        for (int32_t x = 0; x < nWidth; ++x, p += nSpp) {
            int32_t const v = nSpp == 3 ? Luminance(p) : p[0];
            if (v >= nThreshold)
                bits[static_cast<size_t>(x >> 3)] |= static_cast<unsigned char>(0x80 >> (x & 7));
        }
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
    int32_t const nbx = (nWidth - 1) / nBlock + 1;
    int32_t const nby = nHeight > 0 ? (nHeight - 1) / nBlock + 1 : 0;
    uint64_t const nColours = static_cast<uint64_t>(nbx) * static_cast<uint64_t>(nby) * static_cast<uint64_t>(nSpp);
    params.m_markColors.resize(nColours);
    params.m_paperColors.resize(nColours);
    if (nColours)
        std::memset(params.m_markColors.data(), 0, nColours), std::memset(params.m_paperColors.data(), 0, nColours);

    int32_t const nChannels = nSpp == 3 ? 3 : 1;
    uint64_t const nRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nSpp);
    uint64_t const nMaskRow = (static_cast<uint64_t>(nWidth) + 7) / 8;
    // A block row never holds more rows than the page.
    int32_t const nRowsHeld = std::min(nBlock, std::max(nHeight, 1));
    std::vector<unsigned char> samples(static_cast<size_t>(nRow * static_cast<uint64_t>(nRowsHeld)));
    std::vector<unsigned char> mask(static_cast<size_t>(nMaskRow * static_cast<uint64_t>(nRowsHeld)));
    // Per channel the counts of the block's mark and paper values: their medians are those
    // of the sorted lists.
    uint32_t marks[3][256], paper[3][256];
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
        for (int32_t bx = 0; bx < nbx; ++bx) {
            std::memset(marks, 0, sizeof(marks));
            std::memset(paper, 0, sizeof(paper));
            uint32_t nMarks = 0, nPaper = 0;
            int32_t const x0 = bx * nBlock;
            int32_t const x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x0} + nBlock, nWidth));
            for (int32_t r = 0; r < nRows; ++r) {
                unsigned char const* pRow = samples.data() + nRow * static_cast<uint64_t>(r);
                unsigned char const* pBits = mask.data() + nMaskRow * static_cast<uint64_t>(r);
                for (int32_t x = x0; x < x1; ++x) {
                    unsigned char const* p = pRow + static_cast<uint64_t>(x) * static_cast<uint64_t>(nSpp);
                    bool const bPaper = (pBits[x >> 3] >> (7 - (x & 7))) & 1;
                    uint32_t(*counts)[256] = bPaper ? paper : marks;
                    for (int32_t c = 0; c < nChannels; ++c)
                        ++counts[c][p[c]];
                    ++(bPaper ? nPaper : nMarks);
                }
            }
            uint64_t const nAt = (static_cast<uint64_t>(by) * static_cast<uint64_t>(nbx) + static_cast<uint64_t>(bx)) *
                                 static_cast<uint64_t>(nSpp);
            for (int32_t c = 0; c < nChannels; ++c) {
                if (nPaper)
                    params.m_paperColors[nAt + c] = MedianOf(paper[c], nPaper);
                if (nMarks)
                    params.m_markColors[nAt + c] = MedianOf(marks[c], nMarks);
            }
            empty[static_cast<size_t>(by) * static_cast<size_t>(nbx) + static_cast<size_t>(bx)] =
                static_cast<unsigned char>((nMarks ? 0 : 1) | (nPaper ? 0 : 2));
        }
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

} // namespace TIFF
