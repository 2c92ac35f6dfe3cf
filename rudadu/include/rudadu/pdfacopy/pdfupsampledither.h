// Up-sampling ordered dithering: 8-bit gray samples to a 1-bit image n times as wide and
// n times as high, every source sample an n x n block filled by a Bayer matrix (n 4 or 8).
//
// The soft-mask conversion for PDF/A-1 places it over the samples of a soft mask shown at
// a low resolution, so that the stencil mask that stands for it keeps its gray levels as
// dot density. The filter holds one source row and reads each source row once.
#pragma once

#include <rudadu/image/pdfimagefilter.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

namespace PDF {

// The enlarged stencil masks the converter makes stay below this many pixels (4 pages at
// 600 dpi); a larger one is dithered at the mask's own size instead.
inline constexpr std::uint64_t c_nMaxStencilPixels = std::uint64_t(1) << 27;

// Colour space, bits per component, width and height of the source as the colour
// conversions take them; the scale asks for the block size, and the filter writes back
// the block size and the output size (0 by 0 when a row or the height would not fit in
// 32 bits).
class CUpsamplingDitheringParameters : public CColorConversionParameters {
public:
    // In: the requested factor (6 or more gives 8 x 8 blocks, less 4 x 4). Out: n.
    std::int32_t m_nScale = 0;
    // Out: width x n and height x n.
    std::int32_t m_nOutputWidth = 0;
    std::int32_t m_nOutputHeight = 0;
};

// Rows of output-width pixels, most significant bit first, (output width + 7) / 8 bytes
// each with the unused low bits 0; light samples give 1 (white) pixels. Valid only over
// 8-bit DeviceGray samples with sizes that fit.
class CUpsamplingDitheringFilter : public RUV::CBufferedDecodeFilter {
public:
    // The record gets n and the output size.
    CUpsamplingDitheringFilter(RUV::IBasicStream<unsigned char>* pSource, CUpsamplingDitheringParameters& parameters);
    ~CUpsamplingDitheringFilter() override;

    // The two Bayer matrices, [row in block][column in block].
    static std::uint8_t const c_aBayer4[4][4];
    static std::uint8_t const c_aBayer8[8][8];

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    // As many whole output rows as fit in 8192 bytes, at least one.
    std::uint64_t OnGetPreferredBufferSize() const override;
    std::uint64_t OnRead(unsigned char* pBuffer, std::uint64_t nCount) override;

private:
    std::uint64_t RowBytes() const noexcept { return (std::uint64_t(m_parameters.m_nOutputWidth) + 7) / 8; }

    CUpsamplingDitheringParameters m_parameters;
    int m_n = 4;
    // One source row; empty unless the source is 8-bit DeviceGray of a size that fits.
    RUV::CBuffer<unsigned char, false, 1> m_line;
    std::uint64_t m_nLineSize = 0;
    // The source row in the line buffer, -1 for none.
    std::int64_t m_nSourceRow = -1;
    // The pixels of one sample in each block row: [y][v], the n bits in the low bits.
    std::uint8_t m_aPattern[8][256] = {};
};

} // namespace PDF
