// The MRC compressor's sample filters over geometry, depths, masks and samples from the
// input: the resample filter (with a factor from the input, sometimes a step that does
// not match it), the gray filter, and the segmentation filter alone or followed by a
// resample filter as the compressor chains them. Whatever the parameters, a filter
// either is invalid or yields whole rows, never more than its geometry holds, and the
// same bytes again after a reset.
//
// Input: the filter (byte 0 mod 4), then its parameters (below), then the bytes the
// parameters do not use as samples.
#include "tif_fuzz_common.h"

#include <libtiff/tifcompress_filters.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace tiffuzz;

constexpr uint64_t kMaxOutput = uint64_t{1} << 22;

struct SInput {
    uint8_t const* p;
    size_t n;
    int Byte() { return n ? (--n, *p++) : 0; }
    int Short() { return Byte() << 8 | Byte(); }
};

// Reads the whole stream in calls of nChunk (at least a row), checks it against the row
// size and row count, and reads it again after a reset.
void CheckRows(RUV::IBasicStream<unsigned char>* pFilter, uint64_t nRow, uint64_t nRows, uint64_t nChunk)
{
    if (!pFilter->IsValid())
        return;
    // A call shorter than a row produces nothing.
    unsigned char scratch[1];
    if (nRow > 1 && pFilter->Read(scratch, 1) != 0)
        __builtin_trap();
    nChunk = std::max(nChunk, nRow);
    TBytes const first = ReadSome(pFilter, kMaxOutput, nChunk);
    if (nRow == 0 || first.size() % nRow != 0 || first.size() > nRow * nRows)
        __builtin_trap();
    if (!pFilter->Reset())
        __builtin_trap();
    // In calls of the same size: a mask too short for a call fails the whole call.
    TBytes const again = ReadSome(pFilter, kMaxOutput, nChunk);
    if (again != first)
        __builtin_trap();
}

void FuzzResample(SInput& in, uint64_t nChunk)
{
    TIFF::CResampleParameters p;
    p.m_nWidth = in.Short() % 160;
    p.m_nHeight = in.Short() % 160;
    p.m_nBitsPerSample = in.Byte() % 18;
    p.m_nSamplesPerPixel = in.Byte() % 6;
    int const nFactor = in.Short();
    int const nMode = in.Byte();
    p.SetDownSamplingFactor(nFactor / 256.0);
    if (nMode & 1)
        p.m_nStep = in.Short() - 100; // disagrees with the factor
    if (nMode & 2)
        p.m_dFactor = (in.Short() - 1000) / 64.0;
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(in.p, in.n));
    TStreamPtr pFilter(new TIFF::CResampleFilter(pSource.get(), p));
    auto* pResample = static_cast<TIFF::CResampleFilter*>(pFilter.get());
    uint64_t const nRow = pResample->GetOutputRowSize();
    CheckRows(pFilter.get(), nRow, static_cast<uint64_t>(std::max(p.m_nOutputHeight, 0)), nChunk);
    // Bytes the source lacks add nothing: every row comes, however short the source.
    if (pFilter->IsValid()) {
        pFilter->Reset();
        TBytes const out = ReadSome(pFilter.get(), kMaxOutput);
        if (out.size() != nRow * uint64_t(p.m_nOutputHeight))
            __builtin_trap();
    }
}

void FuzzGray(SInput& in, uint64_t nChunk)
{
    int32_t const w = in.Short() % 400 - 2;
    int32_t const h = in.Byte() - 2;
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(in.p, in.n));
    TStreamPtr pFilter(new TIFF::CConvertToGrayFilter(pSource.get(), w, h));
    // The gray filter converts as long as its source gives rows, not only height rows.
    uint64_t const nRows = w > 0 ? (in.n + 3 * uint64_t(w) - 1) / (3 * uint64_t(w)) : 0;
    CheckRows(pFilter.get(), w > 0 ? uint64_t(w) : 0, nRows, nChunk);
}

void FuzzSegmentation(SInput& in, uint64_t nChunk, bool bResample)
{
    TIFF::CSegmentationParameters p;
    p.m_nWidth = in.Short() % 160 - 1;
    p.m_nHeight = in.Short() % 160 - 1;
    p.m_nSamplesPerPixel = in.Byte() % 5;
    p.m_nBlockSize = in.Byte() % 70;
    int const nFlags = in.Byte();
    int32_t const nQuality = in.Byte() - 20;
    static int32_t const kCompressions[] = {1, 4, 5, 6, 7, 8, 34712};
    int32_t const nCompression = kCompressions[in.Byte() % 7];
    // Colour tables and mask of lengths from the input, possibly short.
    size_t const nColors = std::min<size_t>(static_cast<size_t>(in.Short()), in.n / 2);
    p.m_markColors.append(in.p, nColors);
    p.m_paperColors.append(in.p + nColors, nColors);
    in.p += 2 * nColors;
    in.n -= 2 * nColors;
    size_t const nMask = std::min<size_t>(static_cast<size_t>(in.Short()) * 4, in.n);
    RUV::CObjectPtr<RUV::CMemoryStream> pMask(new RUV::CMemoryStream(in.p, nMask));
    in.p += nMask;
    in.n -= nMask;
    if (!(nFlags & 4))
        p.m_pMask = pMask.get();
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(in.p, in.n));
    TStreamPtr pFilter(new TIFF::CSegmentationFilter(pSource.get(), p, nFlags & 1, nQuality, nCompression));
    if (static_cast<TIFF::CSegmentationFilter*>(pFilter.get())->GetTolerance() > 100)
        __builtin_trap();
    uint64_t const nPixel = p.m_nSamplesPerPixel == 3 ? 3 : 1;
    uint64_t const nRow = p.m_nWidth > 0 ? uint64_t(p.m_nWidth) * nPixel : 0;
    uint64_t const nRows = static_cast<uint64_t>(std::max(p.m_nHeight, 0));
    if (!bResample) {
        // The segmentation filter takes whole rows only.
        CheckRows(pFilter.get(), nRow, nRows, nRow ? std::max<uint64_t>(nChunk / nRow, 1) * nRow : nChunk);
        return;
    }
    // Followed by the layer reduction, as the compressor chains them.
    TIFF::CResampleParameters r;
    r.m_nWidth = p.m_nWidth;
    r.m_nHeight = p.m_nHeight;
    r.m_nBitsPerSample = 8;
    r.m_nSamplesPerPixel = static_cast<int32_t>(nPixel);
    r.m_nStep = p.m_nBlockSize;
    r.m_dFactor = p.m_nBlockSize / 16.0;
    if (p.m_nBlockSize > 0) {
        r.m_nOutputWidth = static_cast<int32_t>(p.m_nWidth / r.m_dFactor + 0.5);
        r.m_nOutputHeight = static_cast<int32_t>(p.m_nHeight / r.m_dFactor + 0.5);
    }
    TStreamPtr pResample(new TIFF::CResampleFilter(pFilter.get(), r));
    uint64_t const nOutRow = static_cast<TIFF::CResampleFilter*>(pResample.get())->GetOutputRowSize();
    CheckRows(pResample.get(), nOutRow, static_cast<uint64_t>(std::max(r.m_nOutputHeight, 0)), nChunk);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    SInput in{data, size};
    int const nKind = in.Byte() % 4;
    uint64_t const nChunk = 1 + static_cast<uint64_t>(in.Byte()) * 37;
    switch (nKind) {
    case 0: FuzzResample(in, nChunk); break;
    case 1: FuzzGray(in, nChunk); break;
    default: FuzzSegmentation(in, nChunk, nKind == 3); break;
    }
    return 0;
}
