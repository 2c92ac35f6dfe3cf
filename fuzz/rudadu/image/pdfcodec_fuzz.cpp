// Feeds arbitrary image files to the image codecs: probed or forced to one codec, every
// page selected and every row decoded, the sample, mask and soft-mask streams built, the
// compressed pass-through taken, the X-ray test run, and the page copied into a writer.
//
// Input: one mode byte (bits 0-2: the codec, 0 probes and 1-7 force JPEG, BMP, DIB, PNG,
// GIF, Netpbm, HEIF; bit 3: decompression off; bit 4: the streams; bit 5: the X-ray
// test; bits 6-7: the writer a page is copied into, 0 none), then the file.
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
constexpr uint64_t kMaxPage = 1 << 24;
constexpr int kMaxPages = 8;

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

PDF::CCodec* Forced(unsigned nCodec, RUV::IErrorContext* pContext)
{
    static char const* const kNames[] = {nullptr, "a.jpg", "a.bmp", "a.dib", "a.png", "a.gif", "a.pgm", nullptr};
    if (nCodec == 7)
        return new PDF::CCodecHEIF(pContext);
    return PDF::CCodec::CreateCodec(pContext, kNames[nCodec]);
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

    unsigned const nCodec = nMode & 7;
    std::unique_ptr<PDF::CCodec> pCodec(nCodec == 0 ? PDF::CCodec::CreateCodec(&quiet, pInput.get())
                                                    : Forced(nCodec, &quiet));
    if (!pCodec || !pCodec->Open(pInput))
        return 0;
    if (nMode & 8)
        pCodec->SetDecompress(false);
    int const nPages = std::min(pCodec->GetPageCount(), kMaxPages);
    for (int nPage = 1; nPage <= nPages; ++nPage) {
        if (!pCodec->SetPage(nPage))
            continue;
        uint64_t const nRow = pCodec->m_nBytesPerRow;
        int32_t const nHeight = pCodec->GetHeight();
        if (nHeight <= 0 || nRow == 0 || nRow * static_cast<uint64_t>(nHeight) > kMaxPage)
            continue;
        std::vector<unsigned char> row(nRow + 16);
        for (int32_t y = 0; y < nHeight; ++y)
            pCodec->Decode(y, row.data());
        pCodec->Decode(nHeight, row.data());
        pCodec->Decode(0, row.data());
        if (nMode & 16) {
            Drain(pCodec->GetSamples());
            Drain(pCodec->GetMask());
            Drain(pCodec->GetSMask());
        }
        if (nMode & 32)
            pCodec->IsXRay();
        if (unsigned const nWriter = nMode >> 6) {
            static char const* const kTargets[] = {nullptr, "copy.png", "copy.bmp", "copy.eps"};
            std::unique_ptr<PDF::CCodec> pTarget(PDF::CCodec::CreateCodec(&quiet, kTargets[nWriter]));
            RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
            if (pTarget && pTarget->Create(pOut)) {
                PDF::CCodecCopyParameters parameters;
                parameters.m_nWidth = std::max(1, std::min(pCodec->GetWidth() / 2, 256));
                parameters.m_bExpandPalette = (nPage & 1) != 0;
                pTarget->CopyPage(pCodec.get(), parameters);
                pTarget->Close();
            }
        }
    }
    pCodec->Close();
    return 0;
}
