// Runs the MRC document compressor over arbitrary TIFF bytes with segmentation on: the
// pages' recognition-result tag (41202) and mask sub-image come from the input, the
// parameters from its first bytes. The output is read back page by page.
//
// Input: 8 bytes of parameters, then the file.
//   0: layer factor (low 3 bits, a table with factors below 1 and not finite among them) and
//      layer compression (bits 4 to 6)
//   1: picture compression of class 8 (low 3 bits) and mask compression of class 2 (bits 4 to 6)
//   2: mask threshold (0xFF: automatic)
//   3: flags: recompressLossy, convertToGray, jpegAsNewStyle; bits 3 to 5 the class-8 and
//      class-5 factors
//   4, 5: layer quality and class quality
//   6, 7: unused
#include "tif_fuzz_common.h"

#include <libtiff/tifcompress.h>
#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace tiffuzz;

// Pages beyond this are not run, so that one input stays quick.
constexpr int64_t kMaxPixels = int64_t{1} << 20;
constexpr int32_t kMaxPages = 4;
constexpr size_t kParameters = 8;

double const kFactors[8] = {1.0, 2.0, 300.0 / 70, 1.5, 0.5, std::numeric_limits<double>::quiet_NaN(), 0.0, 37.0};
int32_t const kCompressions[8] = {0, 1, 5, 7, 8, 4, 34712, 6};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < kParameters)
        return 0;
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    params.layerDownSamplingFactor = kFactors[data[0] & 7];
    params.layerCompression = kCompressions[(data[0] >> 4) & 7];
    params.compression[TIFF::eClassRGB] = kCompressions[data[1] & 7];
    params.compression[TIFF::eClassBilevel] = kCompressions[(data[1] >> 4) & 7];
    params.maskThreshold = data[2] == 0xFF ? -1 : data[2] * 2;
    params.recompressLossy = data[3] & 1;
    params.convertToGray = data[3] & 2;
    params.jpegAsNewStyle = data[3] & 4;
    params.downSamplingFactor[TIFF::eClassRGB] = kFactors[(data[3] >> 3) & 7];
    params.downSamplingFactor[TIFF::eClassGray] = kFactors[(data[3] >> 5) & 7];
    params.compression[TIFF::eClassGray] = params.convertToGray ? TIFF::eLZW : 0;
    params.layerQuality = std::max(1, data[4] % 101);
    params.quality[TIFF::eClassRGB] = std::max(1, data[5] % 101);
    data += kParameters;
    size -= kParameters;

    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
    if (!pDocument->IsValid())
        return 0;
    int32_t const nPages = std::min(pDocument->GetPageCount(), kMaxPages);
    if (nPages < 1)
        return 0;
    for (int32_t i = 1; i <= nPages; ++i) {
        TIFF::CPage* pPage = pDocument->GetPage(i);
        if (!pPage)
            continue;
        int64_t const nPixels = int64_t{pPage->GetWidth()} * pPage->GetHeight();
        if (nPixels < 0 || nPixels > kMaxPixels)
            return 0;
    }

    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 65536));
    {
        RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        RUV::CObjectPtr<TIFF::CDocumentCompressor> pCompressor(new TIFF::CDocumentCompressor(pTarget.get(), params));
        pCompressor->CopyPages(pDocument.get(), 1, nPages);
    }
    TBytes const copy = BytesOf(pOut.get());
    RUV::CObjectPtr<RUV::CMemoryStream> pCopy(new RUV::CMemoryStream(copy.data(), copy.size()));
    RUV::CObjectPtr<TIFF::CDocument> pReread(new TIFF::CDocument(pCopy.get(), nullptr, false));
    if (pReread->IsValid()) {
        int32_t const nCopied = std::min(pReread->GetPageCount(), kMaxPages);
        for (int32_t i = 1; i <= nCopied; ++i)
            if (TIFF::CPage* pPage = pReread->GetPage(i)) {
                ReadSome(pPage->GetSamples().get(), uint64_t{1} << 21);
                if (RUV::CObjectPtr<TIFF::CImage> pLayer = pPage->GetSubImage(0))
                    ReadSome(pLayer->GetSamples().get(), uint64_t{1} << 21);
            }
    }
    return 0;
}
