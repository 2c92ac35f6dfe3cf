// Loads arbitrary bytes as the page image of a recognition engine, then saves it as a
// TIFF page (plain, then compressed) and loads that back.
//
// Input: the TIFF file. Pages whose samples would exceed a few megabytes are skipped
// before loading, so that each run stays small.
#include "tif_fuzz_common.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifocrengine.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

namespace {

constexpr uint64_t kMaxSamples = uint64_t{1} << 23;

bool SmallEnough(uint8_t const* data, size_t size)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
    if (!pDocument->IsValid() || pDocument->GetPageCount() < 1)
        return true; // refused early anyway
    TIFF::CPage* pPage = pDocument->GetPage(1);
    if (!pPage)
        return true;
    int64_t const nWidth = pPage->GetWidth();
    int64_t const nHeight = pPage->GetHeight();
    int64_t const nBits = static_cast<int64_t>(pPage->GetBitsPerSample()) * pPage->GetSamplesPerPixel();
    if (nWidth <= 0 || nHeight <= 0 || nBits <= 0 || nBits > 64)
        return true; // refused by the loader before any size is computed
    return static_cast<uint64_t>((nWidth * nBits + 7) / 8) <= kMaxSamples / static_cast<uint64_t>(nHeight);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (!SmallEnough(data, size))
        return 0;
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    TIFF::COCRImage image;
    if (!image.LoadFromTiff(pSource.get()))
        return 0;
    for (bool bCompress : {false, true}) {
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        if (!image.SaveToTiff(pOut.get(), bCompress))
            continue;
        pOut->Reset();
        TIFF::COCRImage again;
        if (again.LoadFromTiff(pOut.get()) && again.GetSampleSize() != image.GetSampleSize())
            __builtin_trap();
    }
    return 0;
}
