// The optimizer's mixed raster content attempt: a scanned colour image split into a mask,
// foreground and background layers and cut-out pictures through the TIFF side (the
// recognition driver and the MRC document compressor), and the layers imported back as
// image XObjects of the output.
#include <rudadu/optimize/pdfoptimizeimages.h>

#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagetiff.h>

#include <libtiff/tifcompress.h>
#include <libtiff/tifdocument.h>
#include <libtiff/tifocr.h>
#include <libtiff/tifocr_driver.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <vector>

namespace PDF {

namespace {

// Sub-images walked at most: the compressor writes a handful.
constexpr int c_nMaxLayers = 256;

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// The handler's memory of earlier errors is cleared, so that the recognition driver
// judges only what happens in this attempt. The handler keeps the two fields to itself:
// they are reached through member pointers of a class that may name them.
class CErrorHandlerReset : public RUV::CErrorHandler {
public:
    static void Reset(RUV::CErrorHandler* pHandler) noexcept
    {
        if (!pHandler)
            return;
        TPDFErrorCode CErrorHandler::*const pLast = &CErrorHandlerReset::m_lastCode;
        std::uint32_t CErrorHandler::*const pFlags = &CErrorHandlerReset::m_nFlags;
        pHandler->*pLast = 0;
        pHandler->*pFlags = 0;
    }
};

// Resolutions below 1 count as 92 dpi.
double SaneResolution(double dResolution) noexcept
{
    return dResolution < 1 ? 92.0 : dResolution;
}

struct SPicture {
    CObjectPtr pObject;
    double dWidth;
    double dHeight;
    double dX;
    double dY;
};

// Objects imported for an attempt that gives up: holding nothing, they are not written.
void Drop(CObjectPtr const& pObject)
{
    if (!IsObject(pObject) || pObject->IsLocked())
        return;
    pObject->SetStreamObject(CObjectPtr());
    pObject->SetValueObject(CObjectPtr());
}

void Drop(std::vector<SPicture> const& pictures)
{
    for (SPicture const& picture : pictures)
        Drop(picture.pObject);
}

} // namespace

void COptimizer::AttemptMrc(CImage& working, CImageInfo const& info, std::vector<CCandidateImage*>& candidates)
{
    RUV::IErrorContext* const pContext = m_pErrorContext;
    bool const bColor = !working.IsMonochrome();

    // 1. The image as a one-page TIFF document.
    RUV::CObjectPtr<TIFF::CDocument> pInput(new CTiffDocument(working, pContext));
    RUV::CObjectPtr<RUV::CMemoryStream> pRecognized;

    // 2. Colour images are recognised first: the pictures to cut out and the text mask.
    if (bColor) {
        TIFF::CDocumentOCRParameters params;
        params.m_bPostPages = true;
        // The recognised page is read back from memory at once: stored as it is, it is not
        // LZW-encoded only to be decoded again by the compressor.
        params.m_bStoreUncompressed = true;
        if (!pContext) {
            if (RUV::Logging::ShouldLog("duzuru", RUV::Logging::info))
                RUV::Logging::LogV("duzuru", RUV::Logging::info, __FILE__, __LINE__, __func__, "No error context.",
                                   fmt::make_format_args());
        } else {
            CErrorHandlerReset::Reset(RUV::IErrorContext::GetErrorHandler(pContext));
        }
        pRecognized = new RUV::CMemoryStream(0, 8192);
        bool bRecognized = false;
        {
            RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pRecognized.get(), pContext, true));
            TIFF::CInternalEngine engine;
            if (m_bRecognizePictures)
                engine.SetParams("RecognizePictures=true;");
            RUV::CObjectPtr<TIFF::CDocumentOCRProcessor> pDriver(
                new TIFF::CDocumentOCRProcessor(params, pTarget.get(), &engine));
            bRecognized = pDriver->CopyPages(pInput.get(), 1, -1);
        }
        if (!bRecognized) {
            RUV_LOG_ERROR("Picture recognition failed.");
            return;
        }
        pRecognized->Reset();
        pInput = new TIFF::CDocument(pRecognized.get(), pContext, false);
    }

    // 3. and 4. The compressor's output and parameters.
    TIFF::CCompressorParameters params;
    int32_t const nQuality = static_cast<int32_t>(99 * m_dQuality + 1);
    if (bColor) {
        params.segmentPages = true;
        params.layerDownSamplingFactor =
            m_dMrcLayerResolution > 0 ? std::max(1.0, info.m_dResX / m_dMrcLayerResolution) : 1.0;
        params.layerQuality = static_cast<int32_t>(99 * m_dMrcLayerQuality + 1);
        params.layerCompression = Pdf2TiffCompression(m_iMrcLayerCompr);
    }
    for (int nClass : {5, 8, 9, 10})
        params.quality[nClass] = nQuality;
    params.compression[5] = Pdf2TiffCompression(m_iMrcPictCompr);
    params.compression[8] = Pdf2TiffCompression(m_iMrcPictCompr);
    params.compression[2] = Pdf2TiffCompression(m_iMrcMaskCompr);

    // 5. The compressor.
    RUV::CObjectPtr<RUV::CMemoryStream> const pCompressed(new RUV::CMemoryStream(0, 8192));
    bool bCompressed = false;
    {
        RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pCompressed.get(), pContext, true));
        RUV::CObjectPtr<TIFF::CDocumentCompressor> pCompressor(new TIFF::CDocumentCompressor(pTarget.get(), params));
        bCompressed = pCompressor->CopyPages(pInput.get(), 1, -1);
    }
    pInput = nullptr;
    pRecognized = nullptr;
    if (!bCompressed) {
        RUV_LOG_ERROR("MRC failed.");
        return;
    }

    // 6. Its page.
    pCompressed->Reset();
    RUV::CObjectPtr<TIFF::CDocument> const pResult(new TIFF::CDocument(pCompressed.get(), pContext, false));
    RUV::CObjectPtr<TIFF::CPage> const pPage(pResult->GetPageCount() >= 1 ? pResult->GetPage(1) : nullptr);
    if (!pPage || !pPage->IsValid()) {
        RUV_LOG_ERROR("MRC failed: No page.");
        return;
    }

    CObjectPtr pImage;
    if ((pPage->GetNewSubfileType() & 16) != 0) {
        // 7. A layered page: the page is the mask, its sub-images the layers.
        RUV::CObjectPtr<TIFF::CImage> pBackgroundLayer;
        RUV::CObjectPtr<TIFF::CImage> pForegroundLayer;
        std::vector<SPicture> pictures;
        RUV::CObjectPtr<TIFF::CImage> pLayer = pPage->GetSubImageCount() > 0 ? pPage->GetSubImage(0) : nullptr;
        for (int n = 0; pLayer && n < c_nMaxLayers; ++n, pLayer = pLayer->GetNextImage()) {
            int32_t const* const layer = pLayer->GetImageLayer();
            if (layer[0] == 1) {
                pBackgroundLayer = pLayer;
            } else if (layer[0] == 3 && layer[1] == 1) {
                pForegroundLayer = pLayer;
            } else if (layer[0] == 3) {
                CObjectPtr const pPicture = m_docOutput.CreateImage(pLayer.get(), nullptr);
                if (!IsObject(pPicture)) {
                    RUV_LOG_ERROR("MRC: failed to create foreground cut picture.");
                    continue;
                }
                pictures.push_back({pPicture, pLayer->GetWidth() * 72.0 / SaneResolution(pLayer->GetXResolution()),
                                    pLayer->GetHeight() * 72.0 / SaneResolution(pLayer->GetYResolution()),
                                    72.0 * pLayer->GetXPosition(), 72.0 * pLayer->GetYPosition()});
            }
        }
        // The layout always has a foreground; without one the page masks nothing.
        if (pForegroundLayer)
            pImage = m_docOutput.CreateImage(pForegroundLayer.get(), pPage.get());
        if (!IsObject(pImage)) {
            RUV_LOG_ERROR("MRC: failed to create XObject for foreground layer.");
            Drop(pictures);
            return;
        }
        double const dWidth = pPage->GetWidth() * 72.0 / SaneResolution(pPage->GetXResolution());
        double const dHeight = pPage->GetHeight() * 72.0 / SaneResolution(pPage->GetYResolution());
        CObjectPtr pBackground;
        if (pBackgroundLayer) {
            pBackground = m_docOutput.CreateImage(pBackgroundLayer.get(), nullptr);
            if (!IsObject(pBackground)) {
                RUV_LOG_ERROR("MRC: failed to create XObject for background layer.");
                Drop(pictures);
                Drop(CImage(pImage).GetMask());
                Drop(pImage);
                return;
            }
        }
        auto* const pCandidate = new CCandidateImage(pImage, pBackground, dWidth, dHeight);
        for (SPicture const& picture : pictures)
            pCandidate->AddCutPicture(picture.pObject, picture.dWidth, picture.dHeight, picture.dX, picture.dY);
        candidates.push_back(pCandidate);
    } else {
        // 8. A page recompressed by its class.
        pImage = m_docOutput.CreateImage(pPage.get(), nullptr);
        if (!IsObject(pImage)) {
            RUV_LOG_ERROR("MRC failed: No page.");
            return;
        }
        candidates.push_back(new CCandidateImage(pImage, false));
    }

    // 9. What belongs to the image rather than its samples.
    for (char const* szKey : {"Alternates", "StructParent", "ID", "OPI", "Metadata", "OC"}) {
        CObjectPtr const pValue = working->GetEntry(szKey);
        if (IsObject(pValue))
            pImage->AddEntry(szKey, pValue);
    }
}

} // namespace PDF
