// The JPEG side of the TIFF library: ScanJPEG over arbitrary bytes, the JPEG copier writing
// them as an old-style or new-style JPEG page and the page read back through the extractor,
// and, for input that is a TIFF file, the extractor's rebuilt stream of every page.
//
// Input: the first byte: bit 0 takes the rest as a TIFF file, else as JPEG data; bit 1
// writes compression 7 instead of 6; the rest is the data.
#include "tif_fuzz_common.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifjpeg.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>

namespace {

using namespace tiffuzz;

constexpr uint64_t kMaxOutput = uint64_t{1} << 22;

void Extract(TIFF::CDocument* pDocument)
{
    int32_t const nPages = std::min(pDocument->GetPageCount(), 4);
    for (int32_t i = 1; i <= nPages; ++i) {
        TIFF::CPage* pPage = pDocument->GetPage(i);
        if (!pPage)
            continue;
        TIFF::CJPEGExtractor extractor(pPage);
        TStreamPtr pJPEG = extractor.GetStream();
        TBytes const jpeg = ReadSome(pJPEG.get(), kMaxOutput);
        if (!jpeg.empty()) {
            RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(jpeg.data(), jpeg.size()));
            RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get(), true));
            int32_t nFlags = 0;
            TIFF::CJPEGExtractor::ScanJPEG(pInput.get(), 0, static_cast<int64_t>(jpeg.size()), nFlags);
        }
        ReadSome(pPage->GetSamples().get(), kMaxOutput);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const flags = data[0];
    ++data;
    --size;
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    if (flags & 1) {
        RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
        if (pDocument->IsValid())
            Extract(pDocument.get());
        return 0;
    }
    {
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pSource.get(), true));
        int32_t nFlags = 0;
        int64_t const nEnd = TIFF::CJPEGExtractor::ScanJPEG(pInput.get(), 0, static_cast<int64_t>(size), nFlags);
        if (nEnd < 0 || nEnd > static_cast<int64_t>(size))
            __builtin_trap();
        if (size > 3)
            TIFF::CJPEGExtractor::ScanJPEG(pInput.get(), 3, static_cast<int64_t>(size) - 3, nFlags);
    }
    pSource->Reset();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 65536));
    {
        RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        RUV::CObjectPtr<TIFF::CPage> pPage(pTarget->CreatePage());
        pPage->SetCompression(flags & 2 ? TIFF::eJPEG : TIFF::eOJPEG);
        pPage->SetData(pSource.get(), false);
        pPage->Write();
    }
    TBytes const written = BytesOf(pOut.get());
    RUV::CObjectPtr<RUV::CMemoryStream> pWritten(new RUV::CMemoryStream(written.data(), written.size()));
    RUV::CObjectPtr<TIFF::CDocument> pReread(new TIFF::CDocument(pWritten.get(), nullptr, false));
    if (pReread->IsValid())
        Extract(pReread.get());
    return 0;
}
