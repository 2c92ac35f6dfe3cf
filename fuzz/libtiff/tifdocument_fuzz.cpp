// Opens arbitrary bytes as a TIFF document: counts its pages, reads every page's samples
// (also as 16-bit integer samples), its compressed stream, its sub-images and next images,
// then copies the document into memory and reads the copy's pages back.
//
// Input: the first byte chooses the read size (0: the streams' preferred size) and whether
// the copier converts old-style JPEG; the rest is the file.
#include "tif_fuzz_common.h"

#include <libtiff/tifcopy.h>
#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>

namespace {

using namespace tiffuzz;

constexpr uint64_t kMaxSamples = uint64_t{1} << 21;
constexpr int32_t kMaxPages = 6;

void ReadImage(TIFF::CImage* pImage, uint64_t nChunk, int nDepth)
{
    if (!pImage || nDepth > 3)
        return;
    (void)pImage->GetStride();
    (void)pImage->GetClass();
    ReadSome(pImage->GetSamples().get(), kMaxSamples, nChunk);
    TStreamPtr pSamples = pImage->GetSamples();
    if (pSamples)
        ReadSome(pImage->GetIntegerSamples(pSamples.get()).get(), kMaxSamples / 2, nChunk);
    ReadSome(pImage->GetCompressedStream().get(), kMaxSamples, nChunk);
    ReadSome(pImage->GetXMPPacket().get(), 4096);
    ReadSome(pImage->GetICCProfile().get(), 4096);
    int32_t const nSubImages = std::min(pImage->GetSubImageCount(), 3);
    for (int32_t i = 0; i < nSubImages; ++i) {
        RUV::CObjectPtr<TIFF::CImage> pSub = pImage->GetSubImage(i);
        ReadImage(pSub.get(), nChunk, nDepth + 1);
        if (pSub) {
            RUV::CObjectPtr<TIFF::CImage> pNext = pSub->GetNextImage();
            ReadImage(pNext.get(), nChunk, nDepth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    uint64_t const nChunk = data[0] & 0x7F ? uint64_t{1} << ((data[0] & 0x7F) % 17) : 0;
    bool const bNewStyle = (data[0] & 0x80) != 0;
    ++data;
    --size;

    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
    if (!pDocument->IsValid())
        return 0;
    int32_t const nPages = pDocument->GetPageCount();
    for (int32_t i = 1; i <= std::min(nPages, kMaxPages); ++i)
        ReadImage(pDocument->GetPage(i), nChunk, 0);
    // Out of order, and past the end.
    (void)pDocument->GetPage(nPages);
    (void)pDocument->GetPage(1);
    (void)pDocument->GetPage(nPages + 1);

    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 65536));
    {
        RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        RUV::CObjectPtr<TIFF::CDocumentCopier> pCopier(new TIFF::CDocumentCopier(pTarget.get()));
        pCopier->SetNewStyleJPEG(bNewStyle);
        pCopier->CopyPages(pDocument.get(), 1, std::min(std::max(nPages, 1), kMaxPages));
    }
    TBytes const copy = BytesOf(pOut.get());
    RUV::CObjectPtr<RUV::CMemoryStream> pCopy(new RUV::CMemoryStream(copy.data(), copy.size()));
    RUV::CObjectPtr<TIFF::CDocument> pReread(new TIFF::CDocument(pCopy.get(), nullptr, false));
    if (pReread->IsValid()) {
        int32_t const nCopied = pReread->GetPageCount();
        for (int32_t i = 1; i <= std::min(nCopied, kMaxPages); ++i)
            if (TIFF::CPage* pPage = pReread->GetPage(i))
                ReadSome(pPage->GetSamples().get(), kMaxSamples, nChunk);
    }
    return 0;
}
