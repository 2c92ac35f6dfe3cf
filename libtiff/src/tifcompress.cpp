// The MRC document compressor's parameters and page driver: eligible pages become a mask
// page with background and foreground layers and picture sub-images; the others are
// recompressed by their class, resampled and turned gray as asked, or copied.
#include <libtiff/tifcompress.h>
#include <libtiff/tifcompress_filters.h>
#include <libtiff/tifocrengine.h>
#include <libtiff/tifstream.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>

namespace TIFF {

namespace {

// Down-sampling factors beyond this are taken as this; its sixteenths are the largest
// block side.
constexpr double kMaxFactor = CDocumentCompressor::kMaxBlockSize / 16.0;

// These inputs have already lost detail once, so CopyByClass recompresses them only when
// recompressLossy is set, or when resampling or gray conversion has to rebuild the samples anyway.
bool IsLossyInput(int32_t nCompression)
{
    return nCompression == eOJPEG || nCompression == eJPEG || nCompression == eJPEG2000 || nCompression == eJBIG2;
}

// Used to refuse parameters, where SaneFactor clamps them instead. NaN and infinity fail the
// isfinite test; both 1.0 and kMaxFactor pass.
bool IsSaneFactor(double d)
{
    return std::isfinite(d) && d >= 1.0 && d <= kMaxFactor;
}

// int(x / f + 0.5) for a positive size, at least 0 and within 32 bits.
int32_t Reduced(int32_t n, double dFactor)
{
    // A size of 2480 with factor 3 gives 826.67 + 0.5, cut to 827; a size of 1 with factor 3 gives
    // 0.83, cut to 0. The upper bound is tested before the cast because converting a double
    // outside the 32-bit range is undefined.
    double const d = n / dFactor + 0.5;
    return d >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(d);
}

} // namespace

// The defaults change nothing: compression 0 makes CopyByClass hand the page to the plain copier,
// and factor 1.0 means no resampling. The quality of 80 matters only once a compression is chosen.
CCompressorParameters::CCompressorParameters()
{
    for (int32_t i = 0; i < kClassCount; ++i) {
        downSamplingFactor[i] = 1.0;
        compression[i] = 0;
        quality[i] = 80;
    }
}

// Checks each class against the compressions its kind of samples cannot take, then the factors.
// Compression 0 is in none of the lists, so an unset class passes.
bool CCompressorParameters::IsValid() const
{
    auto isOneOf = [](int32_t v, std::initializer_list<int32_t> values) {
        for (int32_t x : values)
            if (v == x)
                return true;
        return false;
    };
    if (isOneOf(compression[eClassBilevel], {6, 7, 34712}))
        return false;
    for (int32_t c : {eClassGray, eClassLab, eClassRGB, eClassCMYK, eClassYCbCr})
        if (isOneOf(compression[c], {2, 3, 4, 34715}))
            return false;
    if (isOneOf(layerCompression, {2, 3, 4, 34715}))
        return false;
    // Palette pages are refused both what bilevel pages and what gray and colour pages are
    // refused: indices are neither single bits nor values that survive a lossy change.
    if (isOneOf(compression[eClassPalette], {2, 3, 4, 6, 7, 34712, 34715}))
        return false;
    // A factor below 1 would enlarge, which the resampling does not do.
    for (double d : downSamplingFactor)
        if (!IsSaneFactor(d))
            return false;
    return IsSaneFactor(layerDownSamplingFactor);
}

CDocumentCompressor::CDocumentCompressor(CDocument* pTarget, CCompressorParameters const& params)
    : CDocumentCopier(pTarget), m_params(params)
{
    SetNewStyleJPEG(m_params.jpegAsNewStyle);
}

CDocumentCompressor::~CDocumentCompressor() = default;

// Clamps where IsSaneFactor refuses, so the compressor also works with parameters nobody
// validated. Non-finite values and those below 1 become 1, meaning no reduction.
double CDocumentCompressor::SaneFactor(double dFactor) noexcept
{
    if (!std::isfinite(dFactor) || dFactor < 1.0)
        return 1.0;
    return dFactor > kMaxFactor ? kMaxFactor : dFactor;
}

// The factor in sixteenths, rounded to the nearest: 1 gives 16, 2.5 gives 40, and 2.04 gives
// 32.64, rounded to 33. Since the factor is clamped first, the result is never below 16.
int32_t CDocumentCompressor::BlockSizeOf(double dFactor) noexcept
{
    return static_cast<int32_t>(16.0 * SaneFactor(dFactor) + 0.5);
}

void CDocumentCompressor::SetPageGeometry(int32_t nWidth, int32_t nHeight, int32_t nBlockSize) noexcept
{
    m_nPageWidth = nWidth;
    m_nPageHeight = nHeight;
    m_nBlockSize = nBlockSize;
}

// Tries segmentation on eligible pages and uses the class path for the rest. The geometry members
// are set for each page before either path runs, since the segmentation steps rely on them.
bool CDocumentCompressor::OnCopyPage(CPage* pTarget, CPage* pSource)
{
    if (!pTarget || !pSource || !m_pTarget)
        return false;
    m_pLayerChain = nullptr;
    m_nBlockSize = BlockSizeOf(m_params.layerDownSamplingFactor);
    m_nPageWidth = pSource->GetWidth();
    m_nPageHeight = pSource->GetHeight();
    int32_t const nPhotometric = pSource->GetPhotometric();
    // The page copy and the block rows of the colour pass are at most the page's samples:
    // a page beyond what an image in memory may hold keeps to the streaming class path.
    uint64_t const nSampleBytes = static_cast<uint64_t>(std::max(m_nPageWidth, 0)) *
                                  static_cast<uint64_t>(std::max(m_nPageHeight, 0)) *
                                  static_cast<uint64_t>(std::max(pSource->GetSamplesPerPixel(), 0));
    // Segmentation takes 8-bit RGB, YCbCr or black-is-zero pages without extra samples. One side
    // above 64 is enough: 65 x 10 qualifies, 64 x 64 does not.
    bool const bEligible = m_params.segmentPages &&
                           (nPhotometric == eRGB || nPhotometric == eYCbCr || nPhotometric == eBlackIsZero) &&
                           pSource->GetBitsPerSample() == 8 && pSource->GetExtraSampleCount() == 0 &&
                           (m_nPageWidth > 64 || m_nPageHeight > 64) && nSampleBytes <= COCRImage::kMaxSampleBytes;
    if (bEligible) {
        bool bAborted = false;
        bool const bResult = CopySegmented(pTarget, pSource, bAborted);
        // Only an abort falls through to the class path. A segmentation that failed is returned as
        // a failure, because layers or pictures may already have been written to the target.
        if (!bAborted) {
            m_pLayerChain = nullptr;
            return bResult;
        }
    }
    m_pLayerChain = nullptr;
    return CopyByClass(pTarget, pSource);
}

// Writes the foreground layer, the background layer and last the page itself as the mask that owns
// them. False with bAborted set asks the caller to use the class path; false without it is an
// error.
bool CDocumentCompressor::CopySegmented(CPage* pTarget, CPage* pSource, bool& bAborted)
{
    TStreamPtr pXml = pSource->GetStream(kOcrXmlTag);
    RUV_LOG_INFO("Segmenting page {:d}.", m_nPageCounter);

    int32_t const nOrientation = pSource->GetOrientation();
    int32_t const nSpp = pSource->GetSamplesPerPixel();
    double dX = pSource->GetXResolution(), dY = pSource->GetYResolution();
    // A missing or implausibly small resolution is replaced on its own axis, so 0 by 300 becomes
    // 72 by 300. The layer resolutions below are derived from these values.
    if (dX < 10)
        dX = 72;
    if (dY < 10)
        dY = 72;
    int32_t const nLayerCompression = m_params.layerCompression != 0 ? m_params.layerCompression : eLZW;
    int32_t const nLayerPhotometric = nSpp == 3 ? eRGB : eBlackIsZero;
    int32_t const nMaskCompression =
        m_params.compression[eClassBilevel] != 0 ? m_params.compression[eClassBilevel] : eCCITTFax4;

    // Cleared here because the flag is a member and would otherwise carry over from the page
    // before. Without three samples and OCR text it stays false, so such pages never abort.
    m_bAbortMRC = false;
    TRegionBuffer regions;
    TStreamPtr pSamples;
    // Picture regions come from the OCR text, so without it there is nothing to cut and the
    // samples are used as they are. Regions are clipped to the page before the abort decision and
    // the cutting use them.
    if (nSpp == 3 && pXml) {
        GetPictureRegions(regions, pXml.get());
        ClipRegions(regions);
        m_bAbortMRC = DecideMRCAbortion(regions);
        if (!CutPictures(pSource, pTarget, pSamples, regions)) {
            RUV_LOG_ERROR("Couldn't embed photographic pictures.");
            return false;
        }
    } else {
        pSamples = pSource->GetSamples();
    }
    // The stream is forward-only and may have been read while pictures were cut; the steps below
    // expect it at the first row.
    if (pSamples)
        pSamples->Reset();
    if (m_bAbortMRC) {
        bAborted = true;
        return false;
    }

    CSegmentationParameters params;
    params.m_nWidth = m_nPageWidth;
    params.m_nHeight = m_nPageHeight;
    params.m_nSamplesPerPixel = nSpp;
    params.m_nBlockSize = m_nBlockSize;

    // Taken back from the rounded block size, not from the requested factor, so that output size,
    // step and factor agree: a request of 2.04 gives block size 33 and a working factor of 2.0625.
    double const dFactor = m_nBlockSize / 16.0;
    int32_t const nOutWidth = Reduced(m_nPageWidth, dFactor), nOutHeight = Reduced(m_nPageHeight, dFactor);
    CResampleParameters resample;
    resample.m_nWidth = m_nPageWidth;
    resample.m_nHeight = m_nPageHeight;
    resample.m_nBitsPerSample = 8;
    resample.m_nSamplesPerPixel = nSpp;
    resample.m_nOutputWidth = nOutWidth;
    resample.m_nOutputHeight = nOutHeight;
    resample.m_dFactor = dFactor;
    resample.m_nStep = m_nBlockSize;
    bool const bResample = nOutWidth != m_nPageWidth || nOutHeight != m_nPageHeight;

    // A mask that comes with the page is reused only if it matches the page pixel for pixel with
    // one bit each. A mask that does not fit is no error: m_pMask stays null and a mask is
    // computed.
    if (RUV::CObjectPtr<CImage> pMask = pSource->GetSubImage(0); pMask && pMask->GetNewSubfileType() == 4) {
        if (pMask->GetWidth() == m_nPageWidth && pMask->GetHeight() == m_nPageHeight &&
            pMask->GetSamplesPerPixel() == 1 && pMask->GetBitsPerSample() == 1)
            params.m_pMask = pMask->GetSamples();
        else
            RUV_LOG_INFO("Mask from input file not valid.");
    }
    // Reduced layers of a computed mask are made in one pass over the samples and kept in
    // memory (they are a small part of the page); otherwise each step reads the samples.
    TStreamPtr layers[2];
    uint8_t const nTolerance = CSegmentationFilter::GetTolerance(m_params.layerQuality, nLayerCompression);
    RUV::CObjectPtr<CResampleFilter> pCells;
    // The one-pass route needs a real reduction and more than one pixel on each side. If the
    // filter still turns out invalid, pCells goes back to null and the separate steps below do the
    // work.
    if (!params.m_pMask && bResample && (nSpp == 1 || nSpp == 3) && pSamples && m_nPageWidth > 1 &&
        m_nPageHeight > 1 && m_nBlockSize >= 8) {
        pCells = new CResampleFilter(pSamples.get(), resample);
        if (!pCells->IsValid())
            pCells = nullptr;
    }
    if (pCells) {
        if (!ComputeMaskAndLayers(pSamples, params, *pCells, nTolerance, layers)) {
            RUV_LOG_ERROR("Couldn't create mask.");
            return false;
        }
    } else {
        // A mask from the input skips only the mask computation; the missing colours are worked
        // out in either case, before the layer filters below receive params.
        if (!params.m_pMask && !ComputeMask(pSamples, params)) {
            RUV_LOG_ERROR("Couldn't create mask.");
            return false;
        }
        if (!ComputeMissingColors(pSamples, params)) {
            RUV_LOG_ERROR("Couldn't compute missing colors for MRC layers.");
            return false;
        }
    }

    // Every sub-image of the page carries the page's own number.
    --m_nPageCounter;
    for (bool const bForeground : {true, false}) {
        RUV::CObjectPtr<CImage> pLayer(new CImage(m_pTarget.get()));
        pLayer->SetNewSubfileType(16);
        // The foreground is layer 3 and the background layer 1; the mask page becomes layer 2
        // between them.
        pLayer->SetImageLayer(bForeground ? 3 : 1, 1);
        pLayer->SetPageNumber(m_nPageCounter, 0);
        pLayer->SetOrientation(nOrientation);
        pLayer->SetSamplesPerPixel(nSpp);
        pLayer->SetBitsPerSample(8);
        pLayer->SetSize(nOutWidth, nOutHeight);
        pLayer->SetPhotometric(nLayerPhotometric);
        pLayer->SetCompression(nLayerCompression);
        pLayer->SetQuality(m_params.layerQuality);
        // The layer covers the physical size of the page.
        pLayer->SetResolution(nOutWidth * dX / m_nPageWidth, nOutHeight * dY / m_nPageHeight);
        // Entry 0 is the foreground and entry 1 the background. Both are null unless the one-pass
        // route filled them; the layer is then filtered from the page samples, which need a rewind
        // because the previous layer has read them.
        TStreamPtr pLayerSamples = layers[bForeground ? 0 : 1];
        if (!pLayerSamples) {
            if (pSamples)
                pSamples->Reset();
            pLayerSamples = new CSegmentationFilter(pSamples.get(), params, bForeground, m_params.layerQuality,
                                                    nLayerCompression);
            if (bResample)
                pLayerSamples = new CResampleFilter(pLayerSamples.get(), resample);
        }
        pLayer->SetData(pLayerSamples.get(), true);
        if (TStreamPtr pIcc = pSource->GetICCProfile())
            pLayer->SetICCProfile(pIcc.get());
        // Each layer goes in front of what the chain already holds, so after the loop the
        // background is the head and the foreground follows it.
        if (m_pLayerChain)
            pLayer->SetNextImage(m_pLayerChain.get());
        if (!pLayer->Write()) {
            RUV_LOG_ERROR(bForeground ? "Couldn't write the first foreground layer." : "Couldn't write the background layer.");
            return false;
        }
        m_pLayerChain = pLayer;
    }

    // The layers' value 16 with the bit 2 added.
    pTarget->SetNewSubfileType(18);
    pTarget->SetImageLayer(2, 1);
    pTarget->SetPageNumber(m_nPageCounter, 0);
    // Restores the value from before the layers: entered with 5, the layers and the page are
    // numbered 4, and the counter leaves as 5.
    ++m_nPageCounter;
    pTarget->SetOrientation(nOrientation);
    pTarget->SetSize(m_nPageWidth, m_nPageHeight);
    pTarget->SetSamplesPerPixel(1);
    pTarget->SetBitsPerSample(1);
    pTarget->SetPhotometric(eMask);
    pTarget->SetCompression(nMaskCompression);
    pTarget->SetQuality(m_params.quality[eClassBilevel]);
    pTarget->SetResolution(dX, dY);
    // Making the mask or the layers may have read this stream, and the page needs it from its
    // first row.
    params.m_pMask->Reset();
    pTarget->SetData(params.m_pMask.get(), true);
    if (pXml)
        pTarget->SetStream(kOcrXmlTag, eAscii, pXml.get());
    if (TStreamPtr pXmp = pSource->GetXMPPacket())
        pTarget->SetXMPPacket(pXmp.get());
    // Only the head is added; the other images hang on it through SetNextImage.
    pTarget->AddSubImage(m_pLayerChain.get());
    if (!pTarget->Write()) {
        RUV_LOG_ERROR("Couldn't write the mask layer.");
        return false;
    }
    m_pLayerChain = nullptr;
    return true;
}

// Settles first whether the page is simply copied. Otherwise the target starts as a copy of the
// source's settings, and each later step replaces the data and fields it changes.
bool CDocumentCompressor::CopyByClass(CPage* pTarget, CPage* pSource)
{
    int32_t nClass = pSource->GetClass();
    // The class indexes the parameter arrays, so a value outside them must not get through.
    if (nClass < 0 || nClass >= kClassCount)
        nClass = eClassUnknown;
    int32_t const nCompression = m_params.compression[nClass];
    double const dRequested = m_params.downSamplingFactor[nClass];
    double const dFactor = SaneFactor(dRequested);
    TStreamPtr pXml = pSource->GetStream(kOcrXmlTag);
    int32_t const nInput = pSource->GetCompression();
    // Compression 0 means leave this class alone, and it wins over a down-sampling factor and over
    // gray conversion.
    if (nCompression == 0)
        return CDocumentCopier::OnCopyPage(pTarget, pSource);
    if (nCompression == nInput && !m_params.recompressLossy && dFactor == 1.0)
        return CDocumentCopier::OnCopyPage(pTarget, pSource);
    // A lossy input is kept unless recompressing is allowed. Down-sampling overrides that below,
    // and gray conversion skips the tests altogether, since both need new samples.
    bool bAllowed = IsLossyInput(nInput) ? m_params.recompressLossy : true;
    int32_t const nPhotometric = pSource->GetPhotometric();
    int32_t const nBits = pSource->GetBitsPerSample();
    bool const bGray = m_params.convertToGray && m_params.compression[eClassGray] != 0 && nBits == 8 &&
                       pSource->GetExtraSampleCount() == 0 && (nPhotometric == eRGB || nPhotometric == eYCbCr);
    if (!bGray) {
        if (dFactor != 1.0)
            bAllowed = true;
        // JPEG is used for 8-bit samples only, so pages of other depths are copied, even when a
        // reduction was asked for. Gray conversion needs no such test, as it already requires 8
        // bits.
        if ((nCompression == eOJPEG || nCompression == eJPEG) && nBits != 8)
            return CDocumentCopier::OnCopyPage(pTarget, pSource);
        if (!bAllowed)
            return CDocumentCopier::OnCopyPage(pTarget, pSource);
    }

    // Must come before the setters below, which override what is taken from the source.
    if (!pTarget->Copy(pSource, true))
        return false;
    pTarget->SetCompression(nCompression);
    pTarget->SetQuality(m_params.quality[nClass]);
    int32_t const nWidth = pSource->GetWidth(), nHeight = pSource->GetHeight();
    int32_t nSamplesWidth = nWidth, nSamplesHeight = nHeight;
    TStreamPtr pSamples;
    // Without resampling or gray conversion pSamples stays null and the target keeps the data Copy
    // gave it.
    if (dFactor != 1.0 || bGray) {
        pSamples = pSource->GetSamples();
        // Raw samples of more than 8 bits travel high byte first, as Copy hands them on.
        RUV::CBufferedInputStream const* pInput = pSource->GetInput();
        if (pSamples && (nBits == 16 || nBits == 32) && pInput && !pInput->IsBigEndian() && nInput != eOJPEG &&
            nInput != eJPEG && nInput != eJPEG2000)
            pSamples = new CSwapBytesFilter(pSamples.get(), nBits / 8);
    }
    if (dFactor != 1.0 && pSamples) {
        // The same rounding to sixteenths as in BlockSizeOf: 1.3 gives 20.8, rounded to 21, a
        // working factor of 1.3125, and a width of 1000 becomes 762.
        int32_t const nStep = static_cast<int32_t>(16.0 * dFactor + 0.5);
        double const dRounded = nStep / 16.0;
        CResampleParameters resample;
        resample.m_nWidth = nWidth;
        resample.m_nHeight = nHeight;
        resample.m_nBitsPerSample = nBits;
        resample.m_nSamplesPerPixel = pSource->GetSamplesPerPixel();
        resample.m_nOutputWidth = Reduced(nWidth, dRounded);
        resample.m_nOutputHeight = Reduced(nHeight, dRounded);
        resample.m_dFactor = dRounded;
        resample.m_nStep = nStep;
        TStreamPtr pResampled(new CResampleFilter(pSamples.get(), resample));
        // An invalid filter (an output of 1 pixel) keeps the page at its size.
        if (pResampled->IsValid()) {
            // The sizes change together with the stream, so the gray filter below sees the
            // dimensions of the rows it really receives.
            pSamples = pResampled;
            nSamplesWidth = resample.m_nOutputWidth;
            nSamplesHeight = resample.m_nOutputHeight;
            pTarget->SetData(pSamples.get(), true);
            pTarget->SetSize(nSamplesWidth, nSamplesHeight);
            pTarget->SetResolution(pSource->GetXResolution() / dFactor, pSource->GetYResolution() / dFactor);
        }
    }
    // Runs after the resampling, on fewer pixels. The compression and quality of the gray class
    // replace those set above for the page's original class.
    if (bGray && pSamples) {
        pSamples = new CConvertToGrayFilter(pSamples.get(), nSamplesWidth, nSamplesHeight);
        pTarget->SetData(pSamples.get(), true);
        pTarget->SetSamplesPerPixel(1);
        pTarget->SetPhotometric(eBlackIsZero);
        pTarget->SetCompression(m_params.compression[eClassGray]);
        pTarget->SetQuality(m_params.quality[eClassGray]);
    }
    if (pXml)
        pTarget->SetStream(kOcrXmlTag, eAscii, pXml.get());
    if (TStreamPtr pIcc = pSource->GetICCProfile())
        pTarget->SetICCProfile(pIcc.get());
    if (TStreamPtr pXmp = pSource->GetXMPPacket())
        pTarget->SetXMPPacket(pXmp.get());
    return pTarget->Write();
}

} // namespace TIFF
