// Numeric helpers of the scanned-page side: statistics over byte samples and their running
// updates, the two-class split of an 8 x 8 block, luminance, the ring-weighted smoothing
// kernel and its convolution, median colours, the filler that marks picture regions in a
// one-bit mask, and the blank-page test.
#pragma once

#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace TIFF {

class CPage;

// Byte comparison for qsort: -1, 0 or 1 as *a is below, equal to or above *b (unsigned).
int compare_char(void const* a, void const* b);

class COcrHelper {
public:
    // n is the sample count; callers pass a positive one where it divides.
    static double CalculateMean(unsigned char const* pSamples, int32_t n);
    // Population variance.
    static double CalculateVariance(unsigned char const* pSamples, int32_t n);
    static double CalculateCovariance(unsigned char const* pA, unsigned char const* pB, double dMeanA, double dMeanB,
                                      int32_t n);
    // Over exactly 64 samples.
    static double CalculateVarianceFromMean(unsigned char const* pSamples, double dMean);
    // The mean after adding x to n values / removing x from n values.
    static double MeanUp(double dMean, double x, int32_t n);
    static double MeanDown(double dMean, double x, int32_t n);
    static double VarianceUp(double dVariance, double dMean, double dNewMean, double x, int32_t n);
    static double VarianceDown(double dVariance, double dMean, double dNewMean, double x, int32_t n);
    // (306 R + 601 G + 116 B + 512) >> 10 of the three bytes R, G, B.
    static int32_t CalculateLuminance(unsigned char const* pRGB);
    // A symmetric 3 x 3 matrix as its diagonal (row 0) and off-diagonal entries (row 1).
    static double GetFrobeniusNorm(double const matrix[2][3]);
    // The smallest within-class variance of the 64 samples split into a lower and an upper
    // group; nSplit (the index of the last sorted sample of the lower group) is written only
    // when a split beats the variance of the whole block. The samples are not changed.
    static double GetDoubleVariance(unsigned char const* pSamples, int32_t& nSplit);
    // The first value whose cumulative count reaches q percent of nTotal; 0 when none.
    static int32_t CalculateQuantileFromFrequency(int32_t nPercent, int32_t nTotal, int32_t const pFrequency[256]);
    // The median byte; sorts the samples in place.
    static unsigned char GetMedianColor(unsigned char* pSamples, int32_t n);
    // The (2s - 1) x (2s - 1) smoothing kernel whose rings each carry about 1/s of 255;
    // sizes outside 1 .. 32 leave an empty matrix.
    static void GetFilterMatrix(CMatrix<unsigned char>& matrix, int32_t nSize);
    // Convolves the image in place with the square odd-sized kernel, leaving a border of
    // the kernel's radius: threshold -1 gives the weighted mean (sum / 255), any other
    // value 1 where the sum exceeds it and 0 elsewhere.
    static void Filtering(CMatrix<unsigned char>& image, CMatrix<unsigned char> const& kernel, int32_t nThreshold);
    // The per-channel median colour of the page's samples (three bytes for three samples
    // per pixel, else only the first); false when the samples cannot be read.
    static bool GetMedianColor(unsigned char pColor[3], CPage* pPage);

    // Whether hardly anything on the central area of the page (a margin of 0 to 0.5 of the
    // size left out on every side) differs from its paper. True when the test ran or the
    // page kind is not supported (bBlank then holds the verdict or is left unchanged);
    // false for a bad margin or unreadable samples.
    static bool CheckPageIsBlank(CPage* pPage, bool& bBlank, double dMargin);
    static bool CheckPageIsBlank(COCRImage* pImage, bool& bBlank, double dMargin);
    // Samples: rows top first, nWidth x nSamplesPerPixel bytes for 8 bits per sample,
    // (nWidth + 7) / 8 bytes for 1 bit (leftmost pixel in the most significant bit).
    static bool OnCheckPageIsBlank(int32_t nWidth, int32_t nHeight, int32_t nBitsPerSample, int32_t nSamplesPerPixel,
                                   RUV::IBasicStream<unsigned char>* pStream, bool& bBlank, double dMargin);
};

// Sets the bits of the raster pictures of a result in a one-bit image.
class CPictureMaskFiller : public COcrTraverser {
public:
    using COcrTraverser::Visit;

    // Walks the result, marking every raster picture's box in pImage; false for a missing
    // result or image.
    bool Fill(COCRResult* pResult, COCRImage* pImage);
    // Sets the bits of the box (right and bottom exclusive, clipped to the image); vector
    // pictures and captions are left alone.
    void Visit(COcrPicture& picture) override;

private:
    COCRImage* m_pImage = nullptr;
};

} // namespace TIFF
