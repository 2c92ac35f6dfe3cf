// The image page sources, the image-to-TIFF writer and the recognition image helper over
// arbitrary bytes: one setting byte, then the file (JPEG, PDF, or anything else).
//
//   byte 0: bit 0 read the file as a PDF only (else whichever source takes it), bit 1
//           write the pages to a TIFF file, bit 2 JPEG data as compression 7, bit 3 the
//           helper's resampling to 150 dpi.
// Every page's fields, profile, packet and data are read; the images of the first PDF
// page go through the helper, and every page's samples through all orientations.
#include <rudadu/optimize/pdfimagehelper.h>
#include <rudadu/optimize/pdfimagesources.h>

#include "pdffuzz_quiet.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/image/pdfimage.h>

#include <libtiff/tifocrengine.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Images above this many bytes of samples are left out: the fuzzer looks for faults, not
// for how long a large image takes.
constexpr int64_t kImageBudget = int64_t{8} << 20;
constexpr int32_t kMaxPages = 4;
constexpr int kMaxImages = 4;

bool WithinBudget(int64_t w, int64_t h, int64_t nBytesPerPixel)
{
    return w > 0 && h > 0 && nBytesPerPixel > 0 && nBytesPerPixel <= 64 && w <= kImageBudget && h <= kImageBudget &&
           w * h <= kImageBudget / nBytesPerPixel;
}

void Drain(TIFF::TStreamPtr const& pStream, uint64_t nLimit)
{
    if (!pStream)
        return;
    pStream->Reset();
    unsigned char buffer[4096];
    uint64_t nDone = 0;
    while (nDone < nLimit) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        nDone += n;
    }
}

// Every orientation in turn on one record.
void TurnAround(TIFF::COCRImage& record)
{
    for (int n = 1; n <= 8; ++n)
        PDF::CImageHelper::OCRImageCorrectOrientation(record, static_cast<RUV::CTransformMatrix::TOrientation>(n));
    // And one value outside the table.
    PDF::CImageHelper::OCRImageCorrectOrientation(record, static_cast<RUV::CTransformMatrix::TOrientation>(9));
}

void ReadPage(TIFF::CPage* pPage)
{
    if (!pPage || !pPage->IsValid())
        return;
    int64_t const w = pPage->GetWidth();
    int64_t const h = pPage->GetHeight();
    int64_t const spp = pPage->GetSamplesPerPixel();
    int64_t const bits = pPage->GetBitsPerSample();
    pPage->GetXResolution();
    pPage->GetYResolution();
    pPage->GetPhotometric();
    pPage->GetCompression();
    pPage->GetExtraSampleCount();
    pPage->GetColorMap();
    Drain(pPage->GetICCProfile(), 1 << 20);
    Drain(pPage->GetXMPPacket(), 1 << 20);
    Drain(pPage->GetCompressedStream(), 1 << 20);
    if (!WithinBudget(w, h, std::max<int64_t>(1, spp * std::max<int64_t>(bits, 8) / 8)))
        return;
    TIFF::TStreamPtr const pSamples = pPage->GetSamples();
    if (!pSamples)
        return;
    // One record of the page's 8-bit gray or RGB rows, turned every way.
    if (bits == 8 && (spp == 1 || spp == 3)) {
        TIFF::COCRImage record;
        if (record.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(spp * 8))) {
            pSamples->Reset();
            pSamples->ReadAll(record.m_pSamples, record.GetSampleSize());
            TurnAround(record);
        }
    } else {
        Drain(pSamples, static_cast<uint64_t>(kImageBudget));
    }
}

void Helper(RUV::IBasicStream<unsigned char>* pInput, RUV::IErrorContext* pContext, bool bResample)
{
    PDF::CDocument document(pContext);
    pInput->Reset();
    if (!document.Open(pInput, PDF::CTextString(), false) || !document.IsOpen())
        return;
    if (document.GetPageCount() >= 1) {
        PDF::CPage page = document.GetPage(1);
        PDF::CObjectPtr const pXObjects = page.GetAttribute("Resources")->GetEntry("XObject");
        int nImages = 0;
        if (pXObjects.IsValid() && pXObjects->IsDictionary()) {
            for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd() && nImages < kMaxImages;
                 i = pXObjects->GetNext(i)) {
                PDF::CImage image(pXObjects->GetValue(i));
                if (!image.IsImage())
                    continue;
                ++nImages;
                if (!WithinBudget(image.GetWidth(), image.GetHeight(), 4))
                    continue;
                PDF::CImageHelper helper(image, &document, PDF::CTransformMatrix(72, 0, 0, 72, 0, 0));
                helper.IsBitonal();
                helper.IsColor();
                helper.GetStride();
                helper.ConvertToOCRColorSpace();
                if (bResample)
                    helper.Resample(150, 0);
                TIFF::COCRImage record;
                if (helper.FillOCRImage(record))
                    TurnAround(record);
            }
        }
    }
    document.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3 || size > (1u << 20))
        return 0;
    uint8_t const settings = data[0];
    pdffuzz::CQuietHandler handler;
    try {
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
            new RUV::CMemoryStream(data + 1, static_cast<unsigned long>(size - 1)));
        {
        RUV::CObjectPtr<TIFF::CDocument> pDocument;
        if (settings & 1)
            pDocument = new PDF_TIFF::CDocument(pInput.get(), &handler, false);
        else
            pDocument = TIFF::CImgImporter::GetDocument(pInput.get(), &handler);
        if (pDocument && pDocument->IsValid()) {
            int32_t const nPages = std::min(pDocument->GetPageCount(), kMaxPages);
            bool bSmall = true;
            for (int32_t i = 1; i <= nPages; ++i) {
                RUV::CObjectPtr<TIFF::CPage> const pPage(pDocument->GetPage(i));
                ReadPage(pPage.get());
                if (pPage && !WithinBudget(pPage->GetWidth(), pPage->GetHeight(), 8))
                    bSmall = false;
            }
            if ((settings & 2) && bSmall && pDocument->GetPageCount() <= kMaxPages) {
                RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
                TIFF::CImgImporter writer(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler);
                TIFF::CImgImporterParameters parameters;
                parameters.m_bNewJpeg = (settings & 4) != 0;
                writer.AddImage(pDocument.get(), parameters);
            }
        }
        }
        Helper(pInput.get(), &handler, (settings & 8) != 0);
    } catch (RUV::CError* pError) {
        delete pError;
    }
    return 0;
}
