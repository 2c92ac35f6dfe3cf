// Posts the first page of arbitrary TIFF bytes to the built-in recognition engine under a
// parameter text taken from the input, then runs the blank-page test and the median colour
// on the same page.
//
// Input: the first byte's low six bits give the length of the parameter text that follows
// (cut at the input's end); the rest is the file.
#include "tif_fuzz_common.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifocr.h>
#include <libtiff/tifocrhelper.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <string>

namespace {

// Pages beyond this are skipped so that one input stays quick.
constexpr int64_t kMaxPixels = int64_t{1} << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t const nParams = std::min<size_t>(data[0] & 0x3F, size - 1);
    std::string const params(reinterpret_cast<char const*>(data + 1), nParams);
    data += 1 + nParams;
    size -= 1 + nParams;

    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
    if (!pDocument->IsValid() || pDocument->GetPageCount() < 1)
        return 0;
    TIFF::CPage* pPage = pDocument->GetPage(1);
    if (!pPage)
        return 0;
    int64_t const nPixels = int64_t{pPage->GetWidth()} * pPage->GetHeight();
    if (nPixels < 0 || nPixels > kMaxPixels)
        return 0;

    TIFF::CInternalEngine engine;
    (void)engine.SetParams(params.c_str());
    TIFF::COCREngine::TToken const token = engine.Post(pPage, true);
    (void)engine.Poll(token, true);
    if (TIFF::COCRImage* pMask = engine.GetMask(token)) {
        bool bBlank = false;
        (void)TIFF::COcrHelper::CheckPageIsBlank(pMask, bBlank, engine.GetBlankPageMargin());
    }
    engine.Clear(token);

    bool bBlank = false;
    (void)TIFF::COcrHelper::CheckPageIsBlank(pPage, bBlank, 0.02);
    (void)TIFF::COcrHelper::CheckPageIsBlank(pPage, bBlank, 0.5);
    unsigned char colour[3] = {};
    (void)TIFF::COcrHelper::GetMedianColor(colour, pPage);
    return 0;
}
