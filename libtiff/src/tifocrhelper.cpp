#include <libtiff/tifocrhelper.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace TIFF {

namespace {

char const kReadFailed[] = "Couldn't read from samples.";

// round8(v) of the blank-page test: v to the nearest multiple of 8.
int32_t Round8(double v)
{
    return static_cast<int32_t>((v + 4) * 0.125) * 8;
}

// The first value whose cumulative count reaches nTarget; 0 when none.
int32_t FirstReaching(uint64_t const counts[256], uint64_t nTarget)
{
    uint64_t nSum = 0;
    for (int32_t v = 0; v < 256; ++v) {
        nSum += counts[v];
        if (nSum >= nTarget)
            return v;
    }
    return 0;
}

// Reads exactly nCount bytes.
bool ReadExactly(RUV::IBasicStream<unsigned char>* pStream, unsigned char* pBuffer, uint64_t nCount)
{
    return nCount == 0 || pStream->ReadAll(pBuffer, nCount) == nCount;
}

// A stream shorter than what the test reads fails before any buffer is sized from the
// page's dimensions.
bool LongEnough(RUV::IBasicStream<unsigned char>* pStream, uint64_t nNeeded)
{
    int64_t const nLength = pStream->GetLength();
    return nLength < 0 || static_cast<uint64_t>(nLength) >= nNeeded;
}

} // namespace

int compare_char(void const* a, void const* b)
{
    unsigned char const x = *static_cast<unsigned char const*>(a);
    unsigned char const y = *static_cast<unsigned char const*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

double COcrHelper::CalculateMean(unsigned char const* pSamples, int32_t n)
{
    uint64_t nSum = 0;
    for (int32_t i = 0; i < n; ++i)
        nSum += pSamples[i];
    return static_cast<double>(nSum) / n;
}

double COcrHelper::CalculateVariance(unsigned char const* pSamples, int32_t n)
{
    double const dMean = CalculateMean(pSamples, n);
    double dSum = 0;
    for (int32_t i = 0; i < n; ++i) {
        double const d = pSamples[i] - dMean;
        dSum += d * d;
    }
    return dSum / n;
}

double COcrHelper::CalculateCovariance(unsigned char const* pA, unsigned char const* pB, double dMeanA, double dMeanB,
                                       int32_t n)
{
    double dSum = 0;
    for (int32_t i = 0; i < n; ++i)
        dSum += (pA[i] - dMeanA) * (pB[i] - dMeanB);
    return dSum / n;
}

double COcrHelper::CalculateVarianceFromMean(unsigned char const* pSamples, double dMean)
{
    double dSum = 0;
    for (int32_t i = 0; i < 64; ++i) {
        double const d = pSamples[i] - dMean;
        dSum += d * d;
    }
    return dSum * 0.015625;
}

double COcrHelper::MeanUp(double dMean, double x, int32_t n)
{
    return dMean + (x - dMean) / (n + 1);
}

double COcrHelper::MeanDown(double dMean, double x, int32_t n)
{
    return dMean + (dMean - x) / (n - 1);
}

double COcrHelper::VarianceUp(double dVariance, double dMean, double dNewMean, double x, int32_t n)
{
    return (x * x - dVariance - dMean * dMean) / (n + 1) + dVariance + dMean * dMean - dNewMean * dNewMean;
}

double COcrHelper::VarianceDown(double dVariance, double dMean, double dNewMean, double x, int32_t n)
{
    return (dVariance + dMean * dMean - x * x) / (n - 1) + dVariance + dMean * dMean - dNewMean * dNewMean;
}

int32_t COcrHelper::CalculateLuminance(unsigned char const* pRGB)
{
    return (306 * pRGB[0] + 601 * pRGB[1] + 116 * pRGB[2] + 512) >> 10;
}

double COcrHelper::GetFrobeniusNorm(double const matrix[2][3])
{
    double const* d = matrix[0];
    double const* o = matrix[1];
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 2 * o[0] * o[0] + 2 * o[1] * o[1] + 2 * o[2] * o[2]);
}

double COcrHelper::GetDoubleVariance(unsigned char const* pSamples, int32_t& nSplit)
{
    unsigned char sorted[64];
    std::memcpy(sorted, pSamples, sizeof(sorted));
    // Sorted inline: qsort's call per comparison cost more than the split itself.
    std::sort(sorted, sorted + 64);
    double dUpperMean = CalculateMean(sorted, 64);
    double dUpperVariance = CalculateVarianceFromMean(sorted, dUpperMean);
    double dLowerMean = 0;
    double dLowerVariance = 0;
    double dBest = dUpperVariance;
    for (int32_t i = 0; i < 63; ++i) {
        double const x = sorted[i];
        double const dNewLowerMean = MeanUp(dLowerMean, x, i);
        dLowerVariance = VarianceUp(dLowerVariance, dLowerMean, dNewLowerMean, x, i);
        dLowerMean = dNewLowerMean;
        double const dNewUpperMean = MeanDown(dUpperMean, x, 64 - i);
        dUpperVariance = VarianceDown(dUpperVariance, dUpperMean, dNewUpperMean, x, 64 - i);
        dUpperMean = dNewUpperMean;
        double const dWithin = ((63 - i) * dUpperVariance + (i + 1) * dLowerVariance) / 64;
        if (dWithin < dBest) {
            dBest = dWithin;
            nSplit = i;
        }
    }
    return dBest;
}

int32_t COcrHelper::CalculateQuantileFromFrequency(int32_t nPercent, int32_t nTotal, int32_t const pFrequency[256])
{
    int64_t const nTarget = static_cast<int64_t>(nPercent) * nTotal / 100;
    int64_t nSum = 0;
    for (int32_t v = 0; v < 256; ++v) {
        nSum += pFrequency[v];
        if (nSum >= nTarget)
            return v;
    }
    return 0;
}

unsigned char COcrHelper::GetMedianColor(unsigned char* pSamples, int32_t n)
{
    if (n <= 0)
        return 0;
    std::sort(pSamples, pSamples + n);
    if (n % 2 != 0)
        return pSamples[n / 2];
    return static_cast<unsigned char>((pSamples[n / 2 - 1] + pSamples[n / 2]) >> 1);
}

void COcrHelper::GetFilterMatrix(CMatrix<unsigned char>& matrix, int32_t nSize)
{
    if (nSize < 1 || nSize > 32) {
        matrix.Resize(0, 0);
        return;
    }
    int32_t const s = nSize;
    int32_t const nWidth = 2 * s - 1;
    matrix.Resize(nWidth, nWidth);
    int32_t weights[32] = {};
    int32_t nRings = 0;
    for (int32_t k = 1; k < s; ++k) {
        weights[k] = (255 + 4 * s * k) / (8 * s * k);
        nRings += weights[k] * 8 * k;
    }
    // At sizes 8 and 9 the rounded rings alone pass 255; the centre then weighs nothing
    // rather than wrapping round to a large byte.
    weights[0] = std::max(255 - nRings, 0);
    for (int32_t y = 0; y < nWidth; ++y)
        for (int32_t x = 0; x < nWidth; ++x)
            matrix.At(x, y) = static_cast<unsigned char>(weights[std::max(std::abs(x - (s - 1)), std::abs(y - (s - 1)))]);
}

void COcrHelper::Filtering(CMatrix<unsigned char>& image, CMatrix<unsigned char> const& kernel, int32_t nThreshold)
{
    int32_t const K = kernel.GetWidth();
    if (K < 1 || K % 2 == 0 || kernel.GetHeight() != K)
        return;
    int32_t const r = (K - 1) / 2;
    int32_t const s = r + 1;
    int32_t const nWidth = image.GetWidth();
    int32_t const nHeight = image.GetHeight();
    if (nWidth < K || nHeight < K)
        return;
    int32_t const nInner = nWidth - 2 * r;
    // Row y's results wait in the ring until row y + s is computed: by then no window
    // reads row y any more.
    std::vector<unsigned char> ring(static_cast<size_t>(s) * static_cast<size_t>(nInner));
    auto flush = [&](int32_t y) {
        unsigned char const* pSlot = ring.data() + static_cast<size_t>(y % s) * static_cast<size_t>(nInner);
        std::memcpy(&image.At(r, y), pSlot, static_cast<size_t>(nInner));
    };
    unsigned char const* pKernel = kernel.GetData();
    for (int32_t y = r; y < nHeight - r; ++y) {
        if (y - s >= r)
            flush(y - s);
        unsigned char* pSlot = ring.data() + static_cast<size_t>(y % s) * static_cast<size_t>(nInner);
        for (int32_t x = r; x < nWidth - r; ++x) {
            int32_t nSum = 0;
            for (int32_t ky = 0; ky < K; ++ky) {
                unsigned char const* pRow = &image.At(x - r, y - r + ky);
                unsigned char const* pWeights = pKernel + static_cast<size_t>(ky) * static_cast<size_t>(K);
                for (int32_t kx = 0; kx < K; ++kx)
                    nSum += pRow[kx] * pWeights[kx];
            }
            unsigned char v;
            if (nThreshold == -1)
                v = static_cast<unsigned char>(std::min(nSum / 255, 255));
            else
                v = nThreshold < nSum ? 1 : 0;
            pSlot[x - r] = v;
        }
    }
    for (int32_t y = std::max(r, nHeight - r - s); y < nHeight - r; ++y)
        flush(y);
}

bool COcrHelper::GetMedianColor(unsigned char pColor[3], CPage* pPage)
{
    if (!pPage) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    int32_t const nWidth = pPage->GetWidth();
    int32_t const nHeight = pPage->GetHeight();
    int32_t const nSpp = pPage->GetSamplesPerPixel();
    TStreamPtr pSamples = pPage->GetSamples();
    if (!pSamples || nWidth < 0 || nHeight < 0 || nSpp < 1) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    uint64_t const nRowBytes = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nSpp);
    if (!pSamples->Reset() || !LongEnough(pSamples.get(), nRowBytes * static_cast<uint64_t>(nHeight))) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    uint64_t counts[3][256] = {};
    // Each row is read exactly, in pieces of a whole number of pixels, so that no buffer
    // grows with the page's claimed width.
    uint64_t const nPiece = nSpp == 3 ? 65535 : 65536;
    std::vector<unsigned char> piece(static_cast<size_t>(std::min(nRowBytes, nPiece)));
    // Rows of no bytes count nothing, however many the page claims.
    for (int32_t y = 0; y < nHeight && nRowBytes > 0; ++y) {
        for (uint64_t nDone = 0; nDone < nRowBytes;) {
            uint64_t const n = std::min(nRowBytes - nDone, nPiece);
            if (!ReadExactly(pSamples.get(), piece.data(), n)) {
                RUV_LOG_ERROR(kReadFailed);
                return false;
            }
            if (nSpp == 3) {
                for (uint64_t i = 0; i + 2 < n; i += 3) {
                    ++counts[0][piece[i]];
                    ++counts[1][piece[i + 1]];
                    ++counts[2][piece[i + 2]];
                }
            } else {
                uint64_t const nEnd = std::min(n, nDone < static_cast<uint64_t>(nWidth) ? nWidth - nDone : 0);
                for (uint64_t i = 0; i < nEnd; ++i)
                    ++counts[0][piece[i]];
            }
            nDone += n;
        }
    }
    uint64_t const nTarget = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nHeight) * 50 / 100;
    int32_t const nChannels = nSpp == 3 ? 3 : 1;
    for (int32_t c = 0; c < nChannels; ++c)
        pColor[c] = static_cast<unsigned char>(FirstReaching(counts[c], nTarget));
    return true;
}

bool COcrHelper::CheckPageIsBlank(CPage* pPage, bool& bBlank, double dMargin)
{
    if (!pPage)
        return false;
    int32_t const nPhotometric = pPage->GetPhotometric();
    int32_t const nSpp = pPage->GetSamplesPerPixel();
    int32_t const nBps = pPage->GetBitsPerSample();
    bool const bColor = (nPhotometric == 2 || nPhotometric == 6) && nSpp == 3 && nBps == 8;
    bool const bGray = nPhotometric == 1 && nSpp == 1 && (nBps == 8 || nBps == 1);
    if (!bColor && !bGray) {
        RUV_LOG_INFO("For given image, checking if page is blank is not supported.");
        return true;
    }
    int32_t const nWidth = pPage->GetWidth();
    int32_t const nHeight = pPage->GetHeight();
    TStreamPtr pSamples = pPage->GetSamples();
    if (!pSamples || nWidth < 0 || nHeight < 0) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    if (dynamic_cast<RUV::CMemoryStream*>(pSamples.get()) != nullptr)
        return OnCheckPageIsBlank(nWidth, nHeight, nBps, nSpp, pSamples.get(), bBlank, dMargin);

    uint64_t nSize = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nHeight) * static_cast<uint64_t>(nSpp);
    // The initial room is only a hint: a page that claims a huge size grows as it is read.
    if (nSize > COCRImage::kMaxSampleBytes)
        nSize = 0;
    RUV::CObjectPtr<RUV::CMemoryStream> pCopy(new RUV::CMemoryStream(nSize, 8192));
    if (!pSamples->Reset()) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    std::vector<unsigned char> chunk(65536);
    for (;;) {
        uint64_t const nGot = pSamples->Read(chunk.data(), chunk.size());
        if (nGot == 0)
            break;
        if (pCopy->Write(chunk.data(), nGot) != nGot) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
    }
    return OnCheckPageIsBlank(nWidth, nHeight, nBps, nSpp, pCopy.get(), bBlank, dMargin);
}

bool COcrHelper::CheckPageIsBlank(COCRImage* pImage, bool& bBlank, double dMargin)
{
    if (!pImage || !pImage->m_pSamples || pImage->m_nWidth < 0 || pImage->m_nHeight < 0) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    int32_t nBps = 8;
    int32_t nSpp = 1;
    uint64_t const nWidth = static_cast<uint64_t>(pImage->m_nWidth);
    uint64_t nRowBytes = nWidth;
    if (pImage->m_nBitsPerPixel == 1) {
        nBps = 1;
        nRowBytes = (nWidth + 7) / 8;
    } else if (pImage->m_nBitsPerPixel == 24) {
        nSpp = 3;
        nRowBytes = nWidth * 3;
    }
    uint64_t const nBytes = nRowBytes * static_cast<uint64_t>(pImage->m_nHeight);
    // The wrapped stream covers no more than the image owns.
    if (nBytes > pImage->GetSampleSize()) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    RUV::CObjectPtr<COcrImageSamplesStream> pStream(new COcrImageSamplesStream(pImage->m_pSamples, nBytes));
    return OnCheckPageIsBlank(pImage->m_nWidth, pImage->m_nHeight, nBps, nSpp, pStream.get(), bBlank, dMargin);
}

bool COcrHelper::OnCheckPageIsBlank(int32_t nWidth, int32_t nHeight, int32_t nBitsPerSample, int32_t nSamplesPerPixel,
                                    RUV::IBasicStream<unsigned char>* pStream, bool& bBlank, double dMargin)
{
    if (!(dMargin >= 0 && dMargin <= 0.5)) {
        RUV_LOG_ERROR("The BlankPageMargin parameter is outside of the allowed range of 0 to 0.5.");
        return false;
    }
    if (nWidth < 0 || nHeight < 0 || !pStream || (nBitsPerSample != 1 && nBitsPerSample != 8)) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    int32_t const mx = Round8(nWidth * dMargin);
    int32_t iw = std::max(0, Round8(nWidth * (1 - 2 * dMargin)));
    if (mx + iw > nWidth)
        iw = std::max(0, iw - 8);
    int32_t const my = Round8(nHeight * dMargin);
    int32_t ih = std::max(0, Round8(nHeight * (1 - 2 * dMargin)));
    if (my + ih > nHeight)
        ih = std::max(0, ih - 8);
    int32_t const nBlocksX = iw / 8;
    int32_t const nBlocksY = ih / 8;

    if (nBitsPerSample == 8) {
        if (nSamplesPerPixel != 1 && nSamplesPerPixel != 3)
            return true;
        int32_t const spp = nSamplesPerPixel;
        uint64_t const nRowBytes = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(spp);
        uint64_t const nStart = static_cast<uint64_t>(my) * nRowBytes;
        if (ih >= 8 && (8 * nRowBytes > COCRImage::kMaxSampleBytes ||
                        !LongEnough(pStream, nStart + static_cast<uint64_t>(ih) * nRowBytes))) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        if (!pStream->Reset() || !pStream->Seek(static_cast<int64_t>(nStart))) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        uint64_t counts[3][256] = {};
        std::vector<unsigned char> band;
        // A page without columns has rows of no bytes: nothing to read, however many rows
        // it claims.
        if (ih >= 8 && nRowBytes > 0) {
            try {
                band.resize(static_cast<size_t>(8 * nRowBytes));
            } catch (std::bad_alloc const&) {
                RUV_LOG_ERROR(kReadFailed);
                return false;
            }
            for (int32_t y = 0; y < ih; ++y) {
                if (!ReadExactly(pStream, band.data(), nRowBytes)) {
                    RUV_LOG_ERROR(kReadFailed);
                    return false;
                }
                unsigned char const* p = band.data() + static_cast<size_t>(mx) * static_cast<size_t>(spp);
                for (int32_t x = 0; x < iw; ++x)
                    for (int32_t c = 0; c < spp; ++c)
                        ++counts[c][*p++];
            }
        }
        uint64_t const nTarget = static_cast<uint64_t>(iw) * static_cast<uint64_t>(ih) * 50 / 100;
        int32_t median[3] = {};
        for (int32_t c = 0; c < spp; ++c)
            median[c] = FirstReaching(counts[c], nTarget);

        if (!pStream->Reset() || !pStream->Seek(static_cast<int64_t>(nStart))) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        int64_t const nLimit = static_cast<int64_t>(nBlocksX * 0.002 * nBlocksY);
        if (ih < 8) {
            bBlank = true;
            return true;
        }
        int64_t nContent = 0;
        for (int32_t by = 0; by < nBlocksY && nRowBytes > 0; ++by) {
            if (!ReadExactly(pStream, band.data(), 8 * nRowBytes)) {
                RUV_LOG_ERROR(kReadFailed);
                return false;
            }
            if (iw < 8)
                continue;
            for (int32_t bx = 0; bx < nBlocksX; ++bx) {
                bool bContent = false;
                for (int32_t c = 0; c < spp && !bContent; ++c) {
                    uint32_t hist[256] = {};
                    for (int32_t y = 0; y < 8; ++y) {
                        unsigned char const* p = band.data() + static_cast<size_t>(y) * nRowBytes +
                                                 (static_cast<size_t>(mx) + 8 * static_cast<size_t>(bx)) * spp + c;
                        for (int32_t x = 0; x < 8; ++x, p += spp)
                            ++hist[*p];
                    }
                    // low: the 3rd smallest value, high: the 60th smallest.
                    int32_t nLow = -1;
                    int32_t nHigh = -1;
                    uint32_t nSum = 0;
                    for (int32_t v = 0; v < 256 && nHigh < 0; ++v) {
                        nSum += hist[v];
                        if (nLow < 0 && nSum > 2)
                            nLow = v;
                        if (nSum > 59)
                            nHigh = v;
                    }
                    bContent = nLow + 35 <= median[c] || nHigh - 35 >= median[c];
                }
                if (bContent && ++nContent > nLimit) {
                    bBlank = false;
                    return true;
                }
            }
        }
        bBlank = true;
        return true;
    }

    // One bit per sample.
    uint64_t const nRowBytes = (static_cast<uint64_t>(nWidth) + 7) / 8;
    uint64_t const nStart = static_cast<uint64_t>(my) * nRowBytes;
    if (ih >= 8 && (8 * nRowBytes > COCRImage::kMaxSampleBytes ||
                    !LongEnough(pStream, nStart + static_cast<uint64_t>(nBlocksY) * 8 * nRowBytes))) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    if (!pStream->Reset() || !pStream->Seek(static_cast<int64_t>(nStart))) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    int64_t nFull = 0;
    int64_t nEmpty = 0;
    if (ih >= 8 && nRowBytes > 0) {
        std::vector<unsigned char> band;
        try {
            band.resize(static_cast<size_t>(8 * nRowBytes));
        } catch (std::bad_alloc const&) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        for (int32_t by = 0; by < nBlocksY; ++by) {
            if (!ReadExactly(pStream, band.data(), 8 * nRowBytes)) {
                RUV_LOG_ERROR(kReadFailed);
                return false;
            }
            if (iw < 8)
                continue;
            for (int32_t bx = 0; bx < nBlocksX; ++bx) {
                uint64_t nWord = 0;
                for (int32_t y = 0; y < 8; ++y)
                    nWord = (nWord << 8) |
                            band[static_cast<size_t>(y) * nRowBytes + static_cast<size_t>(mx / 8 + bx)];
                int32_t const nOnes = std::popcount(nWord);
                if (nOnes > 61)
                    ++nFull;
                else if (nOnes < 3)
                    ++nEmpty;
            }
        }
    }
    if (1000 * std::max(nFull, nEmpty) > 995 * static_cast<int64_t>(nBlocksX) * nBlocksY)
        bBlank = true;
    return true;
}

bool CPictureMaskFiller::Fill(COCRResult* pResult, COCRImage* pImage)
{
    if (!pResult || !pImage)
        return false;
    m_pImage = pImage;
    pResult->Accept(*this);
    return true;
}

void CPictureMaskFiller::Visit(COcrPicture& picture)
{
    if (picture.m_nKind != 0 || !m_pImage || !m_pImage->m_pSamples || m_pImage->m_nBitsPerPixel != 1)
        return;
    int32_t const nLeft = std::max(picture.m_nLeft, 0);
    int32_t const nTop = std::max(picture.m_nTop, 0);
    int32_t const nRight = std::min(picture.m_nRight, m_pImage->m_nWidth);
    int32_t const nBottom = std::min(picture.m_nBottom, m_pImage->m_nHeight);
    if (nLeft >= nRight || nTop >= nBottom || m_pImage->m_nBytesPerRow < (nRight + 7) / 8)
        return;
    for (int32_t y = nTop; y < nBottom; ++y) {
        unsigned char* pRow =
            m_pImage->m_pSamples + static_cast<size_t>(y) * static_cast<size_t>(m_pImage->m_nBytesPerRow);
        for (int32_t x = nLeft; x < nRight; ++x)
            pRow[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

} // namespace TIFF
