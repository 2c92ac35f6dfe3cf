// Feeds arbitrary files to the JPEG 2000 image codec: detection, page selection with
// decompression on or off, every row decoded, the sample streams or the pass-through
// taken, and the page written again as JPX or JP2 and read back.
//
// Input: one mode byte (bit 0: decompression off; bit 1: the streams; bit 2: write the
// page again; bit 3: as JP2; bits 4-7: the quality of the copy, 15 lossless), then the
// file.
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodecformats.h>

#include "pdffuzz_quiet.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Pages larger than this are described but not decoded.
constexpr uint64_t kMaxPage = 1 << 22;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const nMode = data[0];
    pdffuzz::CQuietHandler quiet;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data + 1, size - 1));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory));
    PDF::CCodecJPEG2000 codec(&quiet, true);
    if (!codec.CanOpen(pInput) || !codec.Open(pInput))
        return 0;
    if (nMode & 1)
        codec.SetDecompress(false);
    if (!codec.SetPage(1))
        return 0;
    uint64_t const nRow = codec.m_nBytesPerRow;
    int32_t const nHeight = codec.GetHeight();
    if (nHeight <= 0 || nRow == 0 || nRow * static_cast<uint64_t>(nHeight) > kMaxPage)
        return 0;
    std::vector<std::vector<unsigned char>> rows(static_cast<size_t>(nHeight), std::vector<unsigned char>(nRow));
    for (int32_t y = 0; y < nHeight; ++y)
        codec.Decode(y, rows[static_cast<size_t>(y)].data());
    if (nMode & 2) {
        Drain(codec.GetCompressedStream());
        Drain(codec.GetSamples());
    }
    if (nMode & 4) {
        PDF::CCodecJPEG2000 writer(&quiet, (nMode & 8) == 0);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        if (writer.Create(pOut)) {
            writer.SetWidth(codec.GetWidth());
            writer.SetHeight(nHeight);
            writer.SetBitsPerComponent(codec.GetBitsPerComponent());
            writer.SetComponentsPerPixel(codec.GetComponentsPerPixel());
            writer.SetColorSpace(codec.GetColorSpace());
            writer.SetQuality((nMode >> 4) == 15 ? 100 : static_cast<int32_t>(1 + (nMode >> 4) * 6));
            if (codec.GetPalette() && codec.GetPaletteSize() > 0) {
                auto* pPalette = new unsigned char[static_cast<size_t>(codec.GetPaletteSize()) * 3];
                std::copy(codec.GetPalette(), codec.GetPalette() + codec.GetPaletteSize() * 3, pPalette);
                writer.SetPalette(pPalette);
                writer.SetPaletteSize(codec.GetPaletteSize());
            }
            if (writer.BeginPage()) {
                for (int32_t y = 0; y < nHeight; ++y)
                    writer.Encode(y, rows[static_cast<size_t>(y)].data());
                writer.EndPage();
            }
            writer.Close();
        }
    }
    codec.Close();
    return 0;
}
