// Feeds arbitrary bytes to the TIFF codec and the AFP/IOCA conversion: TIFF files, AFP
// documents and IOCA data read page by page, every row decoded (in order and out of it),
// the sample streams, the pass-through, the X-ray test and the tag search run, and each
// page written again through the TIFF writer.
//
// Input: one mode byte (bits 0-1: 0 opens through the codec, 1 converts as AFP, 2 as
// IOCA, 3 opens through the codec with decompression off; bit 2: bytes per sample;
// bit 3: the streams; bit 4: the X-ray test; bits 5-7: the compression the pages are
// written again with, 0 not written), then the bytes.
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodectiff.h>

#include "pdffuzz_quiet.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Pages larger than this are described but not decoded.
constexpr uint64_t kMaxPage = 1 << 22;
constexpr int kMaxPages = 6;

void Drain(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!pStream)
        return;
    unsigned char buffer[4096];
    uint64_t nTotal = 0;
    while (nTotal < kMaxPage) {
        uint64_t const n = pStream->Read(buffer, sizeof(buffer));
        if (n == 0)
            break;
        nTotal += n;
    }
}

void Rewrite(PDF::CCodec& source, unsigned nCompression, RUV::IErrorContext* pContext, std::vector<unsigned char>& row)
{
    static TPDFCompression const kCompressions[] = {eCompressionNone, eCompressionLZW,  eCompressionFlate,
                                                    eCompressionDCT,  eCompressionG4,   eCompressionG32D,
                                                    eCompressionOJPEG, eCompressionDefault};
    PDF::CCodecTIFF target(pContext);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    if (!target.Create(pOut))
        return;
    target.SetWidth(source.GetWidth());
    target.SetHeight(source.GetHeight());
    target.SetBitsPerComponent(source.GetBitsPerComponent());
    target.SetComponentsPerPixel(source.GetComponentsPerPixel());
    target.SetColorSpace(source.GetColorSpace());
    target.SetCompression(kCompressions[nCompression & 7]);
    target.SetXDPI(source.GetXDPI());
    target.SetYDPI(source.GetYDPI());
    target.SetIsPremultipliedAlpha(source.GetIsPremultipliedAlpha());
    if (source.GetPalette() && source.GetPaletteSize() > 0) {
        size_t const n = 3 * static_cast<size_t>(source.GetPaletteSize());
        auto* p = new unsigned char[n];
        std::copy(source.GetPalette(), source.GetPalette() + n, p);
        target.SetPalette(p);
        target.SetPaletteSize(source.GetPaletteSize());
        if (nCompression & 1)
            target.SetMaskIndex(1);
    }
    if (!target.BeginPage())
        return;
    // The writer may want wider rows than the source delivers (palette indices as bytes).
    std::vector<unsigned char> wide(std::max<size_t>(target.m_nBytesPerRow, row.size()) + 16);
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        source.Decode(y, wide.data());
        target.Encode(y, wide.data());
    }
    target.EndPage();
    target.Close();
    // The written file reads again.
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pOut.get()));
    PDF::CCodecTIFF reader(pContext);
    if (reader.Open(pIn) && reader.SetPage(1)) {
        std::vector<unsigned char> back(reader.m_nBytesPerRow + 16);
        for (int32_t y = 0; y < reader.GetHeight(); ++y)
            reader.Decode(y, back.data());
    }
}

void ReadAll(PDF::CCodecTIFF& codec, unsigned nMode, RUV::IErrorContext* pContext)
{
    int const nPages = std::min(codec.GetPageCount(), kMaxPages);
    for (int nPage = 1; nPage <= nPages; ++nPage) {
        if (!codec.SetPage(nPage))
            continue;
        codec.ContainsTagValue(270, "DENTAL");
        uint64_t const nRow = codec.m_nBytesPerRow;
        int32_t const nHeight = codec.GetHeight();
        if (nHeight <= 0 || nRow == 0 || nRow * static_cast<uint64_t>(nHeight) > kMaxPage)
            continue;
        std::vector<unsigned char> row(nRow + 16);
        for (int32_t y = 0; y < nHeight; ++y)
            codec.Decode(y, row.data());
        codec.Decode(nHeight / 2, row.data());
        codec.Decode(0, row.data());
        codec.Decode(nHeight, row.data());
        Drain(codec.GetCompressedStream());
        if (nMode & 8) {
            Drain(codec.GetSamples());
            Drain(codec.GetMask());
            Drain(codec.GetSMask());
        }
        if (nMode & 16)
            codec.IsXRay();
        if (unsigned const nWrite = nMode >> 5)
            Rewrite(codec, nWrite, pContext, row);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const nMode = data[0];
    pdffuzz::CQuietHandler quiet;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data + 1, size - 1));
    unsigned const nEntry = nMode & 3;
    if (nEntry == 1 || nEntry == 2) {
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        int const nResult = nEntry == 1 ? convert_afp_modca_ioca_to_tiff(pMemory.get(), pOut.get(), &quiet, false)
                                        : convert_ioca_to_tiff(pMemory.get(), pOut.get(), &quiet, false);
        if (!nResult)
            return 0;
        pOut->Reset();
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pOut.get()));
        PDF::CCodecTIFF codec(&quiet);
        if (codec.Open(pInput))
            ReadAll(codec, nMode, &quiet);
        return 0;
    }
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory));
    PDF::CCodecTIFF codec(&quiet);
    codec.m_bExpandToBytes = (nMode & 4) != 0;
    if (!codec.CanOpen(pInput) || !codec.Open(pInput))
        return 0;
    if (nEntry == 3)
        codec.SetDecompress(false);
    ReadAll(codec, nMode, &quiet);
    codec.Close();
    return 0;
}
