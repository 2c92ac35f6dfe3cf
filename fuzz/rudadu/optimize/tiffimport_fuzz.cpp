// The TIFF importer's CreateImage over TIFF files of arbitrary bytes: one setting byte,
// then the file.
//
//   byte 0: bits 0-2 the compliance (none, PDF/A-1b, -2b, -2u, -3a, PDF 1.7, none, none),
//           bit 3 the second page as the mask of the first, bit 4 JPEG data passed
//           through without an outer compression, bit 5 every page imported alone.
// The document is closed (and written into memory) at the end.
#include <rudadu/optimize/pdftiffimport.h>

#include "pdffuzz_quiet.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdint>

namespace {

// Decoded images above this are left out: the fuzzer looks for faults, not for how long
// a large image takes.
constexpr int64_t kImageBudget = int64_t{32} << 20;
// Pages looked at in one input.
constexpr int32_t kMaxPages = 4;

bool WithinBudget(TIFF::CImage* pImage)
{
    if (!pImage)
        return false;
    int64_t const w = pImage->GetWidth();
    int64_t const h = pImage->GetHeight();
    int64_t const s = pImage->GetSamplesPerPixel();
    return w > 0 && h > 0 && s > 0 && s <= 64 && w <= kImageBudget && h <= kImageBudget &&
           w * h <= kImageBudget / (2 * s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 9 || size > (1u << 20))
        return 0;
    static TPDFCompliance const kCompliance[8] = {0, 0x1401, 0x1701, 0x1702, 0x1713, 0x1700, 0, 0};
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CTIFFImporter importer(&handler);
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        if (!importer.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                             false))
            return 0;
        if (TPDFCompliance const compliance = kCompliance[data[0] & 7])
            importer.SetCompliance(compliance);
        if (data[0] & 16)
            importer.m_eJpegCompression = eCompressionOther;
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
            new RUV::CMemoryStream(data + 1, static_cast<unsigned long>(size - 1)));
        TIFF::CDocument document(pInput.get(), &handler, false);
        if (!document.IsValid())
            return 0;
        int32_t const nPages = document.GetPageCount();
        if (data[0] & 8) {
            // Pages are the document's current page: the mask is read into its own object.
            RUV::CObjectPtr<TIFF::CImage> pFirst;
            if (TIFF::CPage* const p = document.GetPage(1))
                pFirst = p;
            RUV::CObjectPtr<TIFF::CImage> pMask;
            if (nPages >= 2)
                if (TIFF::CPage* const p = document.GetPage(2))
                    pMask = p;
            if (WithinBudget(pFirst.get()) && (!pMask || WithinBudget(pMask.get())))
                (void)importer.CreateImage(pFirst.get(), pMask.get());
        }
        int32_t const nLast = (data[0] & 32) ? std::min(nPages, kMaxPages) : std::min(nPages, 1);
        for (int32_t i = 1; i <= nLast; ++i) {
            TIFF::CPage* const pPage = document.GetPage(i);
            if (!WithinBudget(pPage))
                continue;
            (void)importer.CreateImage(pPage, nullptr);
            // The layers of a page in the TIFF-FX model.
            for (int32_t k = 0; k < std::min(pPage->GetSubImageCount(), kMaxPages); ++k) {
                RUV::CObjectPtr<TIFF::CImage> const pSub = pPage->GetSubImage(k);
                if (WithinBudget(pSub.get()))
                    (void)importer.CreateImage(pSub.get(), k == 0 ? pPage : nullptr);
            }
        }
        (void)importer.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
