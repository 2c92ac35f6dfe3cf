// The image sample filters: the image's decoded samples (packed 1 to 16 bits per component,
// possibly palette indexes) turned into rows of one byte per component in the renderer's
// convention (0 to 255, CMYK complemented), and a box filter on top that averages an image
// down to a smaller size.
//
// Both are decoding streams over a counted source and give exactly one output row per read.
// Short or missing source data never fails a read: bytes not delivered keep what the row
// buffer held before (zeros before the first read).
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>
#include <vector>

namespace PDF {
class CColorSpace;
class CImage;
} // namespace PDF

namespace RENDOC {

class CUnpackFilter : public RUV::CDecodeFilter {
public:
    // Rows of more bytes than this (packed or unpacked) are not read: the filter delivers
    // nothing, so a hostile width cannot make a row of gigabytes.
    static constexpr uint64_t c_nMaxRowBytes = uint64_t(1) << 26;
    // The most source bytes one filter reads (1 GiB by default): a decoder that makes rows
    // from almost nothing (CCITT, run-length) for an image of enormous height ends there,
    // the later rows repeating the last one. Returns the previous limit; fuzz targets lower
    // it.
    static uint64_t SetReadLimit(uint64_t nBytes) noexcept;

    // The image's width, height, bits per component and colour space describe the source.
    // bColor: one byte per component of the colour space (the base's for Indexed, the
    // lookup applied), else one byte per pixel. bComplement: every output byte is 255 minus
    // itself; a CMYK colour read (also ICCBased over CMYK, Indexed over CMYK) complements
    // always.
    CUnpackFilter(PDF::CImage& image, RUV::IBasicStream<unsigned char>* pSource, bool bColor, bool bComplement,
                  RUV::IErrorContext* pErrorContext);
    // The same with the layout given: a mask of 8 bits made by a filter, say.
    CUnpackFilter(int32_t nWidth, int32_t nHeight, int32_t nBitsPerComponent, PDF::CColorSpace* pColorSpace,
                  RUV::IBasicStream<unsigned char>* pSource, bool bColor, bool bComplement,
                  RUV::IErrorContext* pErrorContext);
    ~CUnpackFilter() override;

    int32_t GetWidth() const noexcept { return m_nWidth; }
    int32_t GetHeight() const noexcept { return m_nHeight; }
    int32_t GetComponents() const noexcept { return m_nComponents; }
    bool IsIndexed() const noexcept { return m_bIndexed; }
    bool IsComplemented() const noexcept { return m_bComplement; }
    uint64_t GetPackedRowSize() const noexcept { return m_packed.size(); }
    // Width × components: the bytes of one output row (0 for an unusable layout).
    uint64_t GetRowSize() const noexcept { return m_nRowSize; }
    // Whether the source has delivered its last byte.
    bool IsSourceAtEnd() const noexcept { return m_bSourceEnd; }

protected:
    // Width × components × height.
    int64_t OnGetLength() const override;
    bool OnReset() override;
    // One output row; 0 when the buffer is smaller than a row.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    void Setup(PDF::CColorSpace* pColorSpace, bool bColor);

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nComponents = 1;
    int32_t m_nHighestIndex = 0;
    // Borrowed from the Indexed space; (highest index + 1) × components bytes, or null.
    unsigned char const* m_pLookup = nullptr;
    bool m_bIndexed = false;
    bool m_bComplement = false;
    bool m_bSourceEnd = false;
    uint64_t m_nRowSize = 0;
    uint64_t m_nRead = 0;
    std::vector<unsigned char> m_packed;
};

class CImageFilter : public CUnpackFilter {
public:
    // The targets are held between 1 and the image's width and height.
    CImageFilter(PDF::CImage& image, RUV::IBasicStream<unsigned char>* pSource, int32_t nTargetWidth,
                 int32_t nTargetHeight, bool bColor, bool bComplement, RUV::IErrorContext* pErrorContext);
    CImageFilter(int32_t nWidth, int32_t nHeight, int32_t nBitsPerComponent, PDF::CColorSpace* pColorSpace,
                 RUV::IBasicStream<unsigned char>* pSource, int32_t nTargetWidth, int32_t nTargetHeight, bool bColor,
                 bool bComplement, RUV::IErrorContext* pErrorContext);
    ~CImageFilter() override;

    // n spans over s sources (1 <= n <= s): g(k) = s × k / n rounded down, span k - 1 =
    // g(k) - g(k - 1), the last s - g(n - 1). 10 over 4 gives 2, 3, 2, 3.
    static std::vector<int32_t> Spans(int32_t s, int32_t n);

    int32_t GetTargetWidth() const noexcept { return m_nTargetWidth; }
    int32_t GetTargetHeight() const noexcept { return m_nTargetHeight; }
    std::vector<int32_t> const& GetColumnSpans() const noexcept { return m_columnSpans; }
    std::vector<int32_t> const& GetRowSpans() const noexcept { return m_rowSpans; }

protected:
    // Target width × components × target height.
    int64_t OnGetLength() const override;
    // One averaged target row; past the last row the row length with nothing written.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    void Build();
    // Adds n times the current unpacked row into the sums; once the source has ended,
    // through the row's column sums kept from the first time.
    void Accumulate(int64_t n);
    void Add(int64_t n);

    int32_t m_nTargetWidth = 0;
    int32_t m_nTargetHeight = 0;
    int32_t m_nCurrentRow = 0;
    std::vector<int32_t> m_columnSpans;
    std::vector<int32_t> m_rowSpans;
    // For each source column the index of its column's first sum (span index × components).
    std::vector<uint32_t> m_sumOfColumn;
    // 1 / (r × span) of each column for the row span r they were made for (0: none yet).
    std::vector<double> m_inverses;
    int32_t m_nInverseRows = 0;
    std::vector<unsigned char> m_unpacked;
    // 64 bits: a hostile image's spans can multiply past 2^31 / 255.
    std::vector<int64_t> m_sums;
    std::vector<int64_t> m_atEnd;
    // A target row made wholly after the source ended: every later one is the same, and
    // a header may claim a hundred thousand of them.
    std::vector<unsigned char> m_endRow;
};

} // namespace RENDOC
