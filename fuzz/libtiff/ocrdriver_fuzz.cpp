// Runs arbitrary TIFF bytes through the page recognition driver with the built-in engine,
// in direct mode (the pages themselves posted) and in image mode (page images posted,
// which the built-in engine refuses), then once more in image mode with an engine that
// answers every image with an empty result, a processed image and a mask, so that the
// turned, inverted and binarized images reach the page writer. Whatever was written is
// read back.
//
// Input: byte 0 holds the options (bit 0 binarize, bit 1 collect the XML, bits 2-7 the
// length of the built-in engine's parameter text that follows byte 1); byte 1 is the
// threshold; then the parameter text (cut at the input's end); the rest is the file.
#include "tif_fuzz_common.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifocr.h>
#include <libtiff/tifocr_driver.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Documents beyond these are skipped so that one input stays quick.
constexpr int32_t kMaxPages = 4;
constexpr int64_t kMaxPixels = int64_t{1} << 20;

bool SmallEnough(uint8_t const* data, size_t size)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
    if (!pDocument->IsValid())
        return false;
    int32_t const nPages = pDocument->GetPageCount();
    if (nPages < 1 || nPages > kMaxPages)
        return false;
    for (int32_t i = 1; i <= nPages; ++i) {
        TIFF::CPage* pPage = pDocument->GetPage(i);
        if (!pPage)
            return false;
        int64_t const nPixels = int64_t{pPage->GetWidth()} * pPage->GetHeight();
        if (nPixels < 0 || nPixels > kMaxPixels)
            return false;
    }
    return true;
}

// Answers each posted image with an empty result, a copy of the image as the processed
// one and an all-clear mask of the image's size.
class CEchoEngine : public TIFF::COCREngine {
public:
    bool IsValid() override { return true; }
    unsigned short const* GetLastErrorDescription() override { return nullptr; }
    bool SetLanguages(char const*) override { return true; }
    bool SetParams(char const*) override { return true; }
    TToken Post(TIFF::COCRImage* pImage, bool) override
    {
        if (!pImage || m_bPosted)
            return 0;
        if (!m_image.Allocate(pImage->m_nWidth, pImage->m_nHeight, pImage->m_nBitsPerPixel) ||
            !m_mask.Allocate(pImage->m_nWidth, pImage->m_nHeight, 1))
            return 0;
        if (pImage->m_pSamples && m_image.GetSampleSize() == pImage->GetSampleSize())
            std::memcpy(m_image.m_pSamples, pImage->m_pSamples, m_image.GetSampleSize());
        m_image.m_dXResolution = m_mask.m_dXResolution = pImage->m_dXResolution;
        m_image.m_dYResolution = m_mask.m_dYResolution = pImage->m_dYResolution;
        m_bPosted = true;
        return 1;
    }
    int32_t Poll(TToken token, bool) override { return token == 1 && m_bPosted ? 0 : 2; }
    TIFF::COCRResult* GetResult(TToken) override { return &m_result; }
    TIFF::COCRImage* GetImage(TToken) override { return &m_image; }
    TIFF::COCRImage* GetMask(TToken) override { return &m_mask; }
    void Clear(TToken) override { m_bPosted = false; }

private:
    TIFF::COCRResult m_result;
    TIFF::COCRImage m_image;
    TIFF::COCRImage m_mask;
    bool m_bPosted = false;
};

void ReadBack(RUV::CMemoryStream* pOut)
{
    tiffuzz::TBytes const bytes = tiffuzz::BytesOf(pOut);
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(bytes.data(), bytes.size()));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pIn.get(), nullptr, false));
    if (!pDocument->IsValid())
        return;
    int32_t const nPages = std::min(pDocument->GetPageCount(), kMaxPages);
    for (int32_t i = 1; i <= nPages; ++i) {
        TIFF::CPage* pPage = pDocument->GetPage(i);
        if (!pPage)
            break;
        TIFF::TStreamPtr pXml = pPage->GetStream(TIFF::CDocumentOCRProcessor::kOcrXmlTag);
        (void)tiffuzz::ReadSome(pXml.get(), uint64_t{1} << 20);
        (void)tiffuzz::ReadSome(pPage->GetSamples().get(), uint64_t{1} << 22);
    }
}

void Run(uint8_t const* data, size_t size, TIFF::CDocumentOCRParameters const& params, TIFF::COCREngine* pEngine)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0UL, 8192UL));
    {
        RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        RUV::CObjectPtr<TIFF::CDocumentOCRProcessor> pDriver(
            new TIFF::CDocumentOCRProcessor(params, pTarget.get(), pEngine));
        (void)pDriver->CopyPages(pDocument.get(), 1, -1);
    }
    ReadBack(pOut.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t const nOptions = data[0];
    TIFF::CDocumentOCRParameters params;
    params.m_bBinarize = (nOptions & 1) != 0;
    if (nOptions & 2)
        params.m_fileOcrXml = RUV::CFile("collected.xml");
    params.m_iThreshold = data[1];
    size_t const nParams = std::min<size_t>(nOptions >> 2, size - 2);
    std::string const text(reinterpret_cast<char const*>(data + 2), nParams);
    data += 2 + nParams;
    size -= 2 + nParams;
    if (!SmallEnough(data, size))
        return 0;

    for (bool bDirect : {true, false}) {
        TIFF::CInternalEngine engine;
        (void)engine.SetParams(text.c_str());
        params.m_bPostPages = bDirect;
        Run(data, size, params, &engine);
    }
    CEchoEngine echo;
    params.m_bPostPages = false;
    Run(data, size, params, &echo);
    return 0;
}
