// The optimizer's image stage: candidates and ProcessImage, which simplifies, clips,
// converts, resamples and re-encodes each painted image and keeps the smallest result.
#include <rudadu/optimize/pdfoptimizeimages.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/filters/ruvfilterprediction.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace PDF {

namespace {

// New objects of the image stage stay out of object streams.
constexpr TObjStmCategory c_category = 9;
// Decoded samples held in memory for the attempts: larger images keep what they have.
constexpr int64_t c_nMaxDecodedSamples = int64_t(1) << 30;
constexpr int64_t c_nMaxRowSize = int64_t(1) << 26;
// Images with fewer bytes of samples always get their Flate attempt (it costs little).
constexpr int64_t c_nMinEstimated = int64_t(256) << 10;
// How far above the best candidate an attempt's sampled estimate must come out for the
// attempt to be left out.
constexpr double c_dCannotWinMargin = 1.5;

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr Integer(int nValue)
{
    return CObjectPtr(new CIntegerObject(nValue));
}

uint64_t LengthEntry(CObjectPtr const& pObject)
{
    CObjectPtr const pLength = pObject->GetEntry("Length");
    if (!IsObject(pLength) || !pLength->IsNumber())
        return 0;
    long long const n = pLength->GetIntegerValue();
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

// A copy of the dictionary's entries (values shared).
CObjectPtr CopyEntries(CObjectPtr const& pSource)
{
    CObjectPtr const pCopy(new CDictionaryObject());
    int const nEnd = pSource->GetEnd();
    for (int i = pSource->GetBegin(); i != nEnd;) {
        if (char const* const szKey = pSource->GetKey(i)) {
            std::string const key(szKey);
            pCopy->AddEntry(key.c_str(), pSource->GetValue(i));
        }
        int const nNext = pSource->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    return pCopy;
}

// An object of the output no longer wanted: holding nothing, it is never written.
void Empty(CObjectPtr const& pObject)
{
    if (!IsObject(pObject) || pObject->IsLocked())
        return;
    pObject->SetStreamObject(CObjectPtr());
    pObject->SetValueObject(CObjectPtr());
}

// Missing, or nothing the samples as read do not already say.
bool IsSimpleDecode(CObjectPtr const& pDecode, bool bIndexed, int32_t nBits)
{
    if (!IsObject(pDecode) || !pDecode->IsArray())
        return !IsObject(pDecode) || pDecode->GetType() == CObject::eNull;
    int const n = pDecode->GetSize();
    if (bIndexed) {
        if (n != 2 || nBits < 1 || nBits > 16)
            return false;
        CObjectPtr const pFirst = pDecode->GetAt(0);
        if (IsObject(pFirst) && pFirst->GetRealValue() != 0)
            return false;
        return pDecode->GetAt(1)->GetRealValue() + 1 == std::ldexp(1.0, nBits);
    }
    if (n == 0 || n % 2 != 0)
        return false;
    bool const bInverted = pDecode->GetAt(0)->GetRealValue() != 0;
    double const dLow = bInverted ? 1 : 0;
    double const dHigh = bInverted ? 0 : 1;
    for (int i = 0; i < n; i += 2)
        if (pDecode->GetAt(i)->GetRealValue() != dLow || pDecode->GetAt(i + 1)->GetRealValue() != dHigh)
            return false;
    return true;
}

// An Indexed space of two entries, black and white, over DeviceGray or DeviceRGB.
bool IsBlackWhitePalette(CImage& image)
{
    CColorSpace* const pSpace = image.GetColorSpace();
    if (!pSpace || pSpace->GetType() != DOC::CColorSpace::eIndexed || !pSpace->GetBase())
        return false;
    RUV::CSlice<unsigned char const> const lookup = pSpace->GetLookup();
    unsigned char const* const p = lookup.data();
    DOC::CColorSpace::TType const base = pSpace->GetBase()->GetType();
    if (base == DOC::CColorSpace::eDeviceGray && lookup.size() == 2)
        return (p[0] == 0x00 && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0x00);
    if (base == DOC::CColorSpace::eDeviceRGB && lookup.size() == 6) {
        static unsigned char const kBlackWhite[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
        static unsigned char const kWhiteBlack[6] = {0xFF, 0xFF, 0xFF, 0, 0, 0};
        return std::memcmp(p, kBlackWhite, 6) == 0 || std::memcmp(p, kWhiteBlack, 6) == 0;
    }
    return false;
}

bool IsIndexed(CImage& image)
{
    CColorSpace* const pSpace = image.IsImageMask() ? nullptr : image.GetColorSpace();
    return pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed;
}

// Whether samples in this colour space already are of the conversion target's model
// (1 RGB, 2 CMYK, 3 gray): device, calibrated or ICC-based spaces of the target's
// component count, also as the base of a palette. Such an input shows what the
// converted image would show, so it may still win by being smaller; an input of another
// model may not, or the page would keep colours the conversion was asked to remove.
bool IsOfTargetModel(CColorSpace* pSpace, int32_t iTarget)
{
    if (pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed)
        pSpace = pSpace->GetBase();
    if (!pSpace)
        return false;
    int const iType = pSpace->GetType();
    int const nComponents = pSpace->GetComponentsPerPixel();
    switch (iTarget) {
    case 1:
        return iType == DOC::CColorSpace::eDeviceRGB || iType == DOC::CColorSpace::eCalRGB ||
               (iType == DOC::CColorSpace::eICCBased && nComponents == 3);
    case 2:
        return iType == DOC::CColorSpace::eDeviceCMYK || (iType == DOC::CColorSpace::eICCBased && nComponents == 4);
    case 3:
        return iType == DOC::CColorSpace::eDeviceGray || iType == DOC::CColorSpace::eCalGray ||
               (iType == DOC::CColorSpace::eICCBased && nComponents == 1);
    default:
        return false;
    }
}

// The attempt bit of a compression the image already has.
int32_t OwnAttemptBit(TPDFCompression eCompression)
{
    int32_t const c = eCompression;
    if (c >= 0 && c <= 8)
        return int32_t(1) << c;
    if (c == 9)
        return eComprAttemptJPX;
    if (c == 10)
        return 0;
    return eComprAttemptExisting;
}

bool HasMatte(CImage const& image)
{
    CImage const sMask = image.GetSMask();
    return IsObject(sMask) && sMask->GetEntry("Matte")->IsArray();
}

bool HasColorKey(CImage const& image)
{
    return image.GetMask()->IsArray();
}

// The samples of the rest of the stream into memory; exactly nSize bytes or nothing.
// Whole rows at a time: the row filters (resampling, conversions) give nothing for a
// request shorter than a row, which would look like the end of the data.
RUV::CObjectPtr<RUV::CMemoryStream> ReadIntoMemory(TByteStream* pSamples, int64_t nSize, int64_t nRowSize)
{
    if (!RUV::IsValidObject(pSamples) || nSize <= 0 || nSize > c_nMaxDecodedSamples || nRowSize <= 0 ||
        nRowSize > c_nMaxRowSize)
        return nullptr;
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(0, 8192));
    int64_t const nChunk = nRowSize * std::max<int64_t>(1, 65536 / nRowSize);
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(nChunk, nSize)));
    int64_t nLeft = nSize;
    while (nLeft > 0) {
        uint64_t const nWant = static_cast<uint64_t>(std::min<int64_t>(nLeft, static_cast<int64_t>(buffer.size())));
        uint64_t const nRead = pSamples->ReadAll(buffer.data(), nWant);
        if (nRead != nWant || pMemory->Write(buffer.data(), nRead) != nRead)
            return nullptr;
        nLeft -= static_cast<int64_t>(nRead);
    }
    pMemory->Reset();
    return pMemory;
}

// Every byte of the source into the encoder, whole rows at a time (the DCT encoder
// takes nothing less).
bool CopyAll(TByteStream* pEncoder, TByteStream* pSource, int64_t nSize, int64_t nRowSize)
{
    if (!RUV::IsValidObject(pEncoder) || !RUV::IsValidObject(pSource) || nSize < 0 || nRowSize <= 0 ||
        nRowSize > c_nMaxRowSize)
        return false;
    int64_t const nChunk = nRowSize * std::max<int64_t>(1, 65536 / nRowSize);
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(nChunk, std::max<int64_t>(nSize, 1))));
    int64_t nLeft = nSize;
    while (nLeft > 0) {
        uint64_t const nWant = static_cast<uint64_t>(std::min<int64_t>(nLeft, static_cast<int64_t>(buffer.size())));
        uint64_t const nRead = pSource->ReadAll(buffer.data(), nWant);
        if (nRead != nWant || !pEncoder->WriteAll(buffer.data(), nRead))
            return false;
        nLeft -= static_cast<int64_t>(nRead);
    }
    return true;
}

// Whether the Flate attempt is sure to lose against a candidate of nBest bytes. Bands of
// 16 rows spread evenly over the decoded samples (an eighth of them) go through the
// predictor and the compressor that attempt uses; scaled to the whole image, the estimate
// has to come out at more than 1.5 times nBest. A band costs more than its rows do among
// their neighbours (its first row predicts from another band), so the estimate errs on
// the large side; the margin covers images whose rows differ more than the bands show.
// Images below 256 KiB of samples are always tried: the attempt costs little there.
bool FlateCannotWin(CImage& working, RUV::CMemoryStream* pMemory, uint64_t nBest)
{
    constexpr int64_t c_nBandRows = 16;
    constexpr int64_t c_nStride = 8 * c_nBandRows;
    int64_t const nRowSize = working.GetRowSize();
    int64_t const nRows = working.GetHeight();
    if (!pMemory || nBest == std::numeric_limits<uint64_t>::max() || nRowSize <= 0 || nRowSize > c_nMaxRowSize ||
        nRows < 4 * c_nStride || nRowSize * nRows < c_nMinEstimated || pMemory->GetLength() < nRowSize * nRows)
        return false;
    RUV::CObjectPtr<RUV::CMemoryStream> const pSink(new RUV::CMemoryStream(0, 65536));
    CObjectPtr pParms;
    CByteStreamPtr pEncoder = CFilter::CreateEncodeFilter(pSink.get(), "FlateDecode", working, pParms);
    CObjectPtr const pPredictor = working.GetFlatePredictorParms();
    RUV::CPredictionParameters prediction;
    if (pEncoder.IsValid() && CFilter::GetPrediction("FlateDecode", pPredictor, prediction))
        pEncoder = CByteStreamPtr(new RUV::CPredictionEncodeFilter(pEncoder.get(), &prediction));
    CByteStreamPtr const pSource(pMemory->Duplicate());
    if (!pEncoder.IsValid() || !pEncoder->IsValid() || !pSource.IsValid())
        return false;
    std::vector<unsigned char> band(static_cast<size_t>(nRowSize * c_nBandRows));
    int64_t const nPlanned = ((nRows - c_nBandRows) / c_nStride + 1) * c_nBandRows;
    double const dLimit = c_dCannotWinMargin * static_cast<double>(nBest) * static_cast<double>(nPlanned) / static_cast<double>(nRows);
    int64_t nSampled = 0;
    for (int64_t y = 0; y + c_nBandRows <= nRows; y += c_nStride) {
        uint64_t const nWant = static_cast<uint64_t>(nRowSize * c_nBandRows);
        if (!pSource->Seek(y * nRowSize) || pSource->ReadAll(band.data(), nWant) != nWant ||
            !pEncoder->WriteAll(band.data(), nWant))
            return false;
        nSampled += c_nBandRows;
        // What is written already is past the limit of the whole sample.
        if (static_cast<double>(pSink->GetLength()) > dLimit)
            return true;
    }
    // Releasing the encoder finishes its data.
    pEncoder = nullptr;
    int64_t const nOut = pSink->GetLength();
    if (nSampled <= 0 || nOut <= 0)
        return false;
    double const dEstimate = static_cast<double>(nOut) * static_cast<double>(nRows) / static_cast<double>(nSampled);
    return dEstimate > c_dCannotWinMargin * static_cast<double>(nBest);
}

// The JPEG 2000 encoder's quality for the optimizer's quality (0 to 1).
int JpxQuality(double dQuality)
{
    return static_cast<int>(99 * std::pow(dQuality, 1.7) + 1);
}

// The bytes of an encoded JPEG 2000 band that its samples cost: those after the first
// start-of-data marker (the headers before it are written once for the whole image). The
// coded data never holds 0xFF followed by a byte above 0x8F, so the first FF 93 is the
// marker. All of it when there is none.
uint64_t JpxPayload(RUV::CMemoryStream* pSink)
{
    int64_t const nLength = pSink->GetLength();
    std::vector<unsigned char> data(static_cast<size_t>(nLength));
    if (nLength <= 0 || !pSink->Seek(0) || pSink->ReadAll(data.data(), data.size()) != data.size())
        return static_cast<uint64_t>(nLength > 0 ? nLength : 0);
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0x93)
            return data.size() - i - 2;
    return data.size();
}

// Whether the JPEG 2000 attempt is sure to lose against a candidate of nBest bytes. The
// encoder's work grows with the samples: on a large image of fine detail it took most of
// the stage's time to write several times the bytes of the input. Bands of 64 rows
// spread evenly over the decoded samples (an eighth of them) are each encoded as an image
// of their own with the attempt's settings (joined into one image, the seams between them
// cost up to 40% more); their coded data less what the bands cost as bands, scaled to the
// whole image, has to come out at more than 1.5 times nBest. The estimate errs on the
// small side on smooth images and lies within a few percent on detailed ones; the margin
// covers rows that differ more than the bands show. Images of fewer than 2048 rows or
// 4 MiB of samples are always tried, as are Indexed ones (the attempt encodes their base
// colours).
bool JpxCannotWin(CImage& working, RUV::CMemoryStream* pMemory, uint64_t nBest, double dQuality)
{
    constexpr int64_t c_nBandRows = 64;
    constexpr int64_t c_nStride = 8 * c_nBandRows;
    constexpr int64_t c_nMinSamples = int64_t(4) << 20;
    int64_t const nRowSize = working.GetRowSize();
    int64_t const nRows = working.GetHeight();
    if (!pMemory || nBest == std::numeric_limits<uint64_t>::max() || nRowSize <= 0 || nRowSize > c_nMaxRowSize ||
        nRows < 4 * c_nStride || nRowSize * nRows < c_nMinSamples || pMemory->GetLength() < nRowSize * nRows ||
        IsIndexed(working))
        return false;
    CObjectPtr const pDictionary = CopyEntries(working);
    pDictionary->AddEntry("Height", Integer(static_cast<int>(c_nBandRows)));
    CByteStreamPtr const pSource(pMemory->Duplicate());
    if (!pSource.IsValid())
        return false;
    std::vector<unsigned char> band(static_cast<size_t>(nRowSize * c_nBandRows));
    uint64_t const nWant = static_cast<uint64_t>(nRowSize * c_nBandRows);
    int64_t const nBands = (nRows - c_nBandRows) / c_nStride + 1;
    double const dLimit =
        c_dCannotWinMargin * static_cast<double>(nBest) * static_cast<double>(nBands * c_nBandRows) / static_cast<double>(nRows);
    // What the bands cost beyond their rows' share of the whole image (their edges, the
    // coder starting afresh in each): a quarter of a byte per byte of a row, as measured
    // on smooth images, where it is most of what they cost.
    double const dSeams = static_cast<double>(nBands) * static_cast<double>(nRowSize) / 4;
    int64_t nSampled = 0;
    uint64_t nOut = 0;
    for (int64_t y = 0; y + c_nBandRows <= nRows; y += c_nStride) {
        CObjectPtr pParms(new CDictionaryObject());
        pParms->AddEntry("Quality", Integer(JpxQuality(dQuality)));
        RUV::CObjectPtr<RUV::CMemoryStream> const pSink(new RUV::CMemoryStream(0, 65536));
        CByteStreamPtr pEncoder = CFilter::CreateEncodeFilter(pSink.get(), "JPXDecode", pDictionary, pParms);
        if (!pEncoder.IsValid() || !pEncoder->IsValid() || !pSource->Seek(y * nRowSize) ||
            pSource->ReadAll(band.data(), nWant) != nWant || !pEncoder->WriteAll(band.data(), nWant))
            return false;
        // Releasing the encoder writes its data.
        pEncoder = nullptr;
        if (pSink->GetLength() <= 0)
            return false;
        nOut += JpxPayload(pSink.get());
        nSampled += c_nBandRows;
        // What is written already is past the limit of the whole sample.
        if (static_cast<double>(nOut) - dSeams > dLimit)
            return true;
    }
    if (nSampled <= 0)
        return false;
    double const dEstimate =
        std::max(0.0, static_cast<double>(nOut) - dSeams) * static_cast<double>(nRows) / static_cast<double>(nSampled);
    return dEstimate > c_dCannotWinMargin * static_cast<double>(nBest);
}

// The encode parameters minus the quality, which only told the encoder: null when
// nothing is left.
CObjectPtr WithoutQuality(CObjectPtr const& pParms)
{
    if (!IsObject(pParms) || !pParms->IsDictionary())
        return CObjectPtr();
    pParms->DeleteEntry("Quality");
    return pParms->GetBegin() == pParms->GetEnd() ? CObjectPtr() : pParms;
}

} // namespace

// --- Candidates -------------------------------------------------------------------------

uint64_t COptimizer::CCandidateImage::GetStoredSize(CObjectPtr const& pObject)
{
    if (!IsObject(pObject))
        return 0;
    CObjectPtr const pStream = pObject->GetStreamObject();
    if (!IsObject(pStream))
        return 0;
    // The stream may be new: held here.
    CByteStreamPtr const pData(pStream->GetStream());
    int64_t const n = pData.IsValid() ? pData->GetLength() : 0;
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

COptimizer::CCandidateImage::CCandidateImage(CObjectPtr const& pObject, bool bFromInput)
    : m_pObject(pObject), m_bFromInput(bFromInput)
{
    if (!IsObject(pObject))
        return;
    CObjectPtr const pMask = pObject->GetEntry("Mask");
    CObjectPtr const pSMask = pObject->GetEntry("SMask");
    bool const bMaskStream = IsObject(pMask) && (pMask->IsDictionary() || pMask->IsStream());
    bool const bSMask = IsObject(pSMask) && (pSMask->IsDictionary() || pSMask->IsStream());
    if (bFromInput) {
        m_nSize = LengthEntry(pObject);
        if (bMaskStream)
            m_nSize += LengthEntry(pMask);
        if (bSMask)
            m_nSize += LengthEntry(pSMask);
    } else {
        m_nSize = GetStoredSize(pObject);
        if (bSMask)
            m_nSize += GetStoredSize(pSMask);
        else if (bMaskStream)
            m_nSize += GetStoredSize(pMask);
    }
}

COptimizer::CCandidateImage::CCandidateImage(CObjectPtr const& pObject, CObjectPtr const& pBackground, double dWidth,
                                             double dHeight)
    : m_pObject(pObject), m_dWidth(dWidth), m_dHeight(dHeight)
{
    m_nSize = GetStoredSize(pObject);
    CObjectPtr const pMask = IsObject(pObject) ? CImage(pObject).GetMask() : CObjectPtr();
    if (IsObject(pMask) && pMask->IsStream()) {
        m_pMask = new CCandidateImage(pMask, false);
        m_nSize += m_pMask->m_nSize;
    }
    m_pBackground = new CCandidateImage(pBackground, false);
    m_nSize += m_pBackground->m_nSize;
}

COptimizer::CCandidateImage::CCandidateImage(CObjectPtr const& pObject, double dWidth, double dHeight, double dX,
                                             double dY)
    : m_nSize(GetStoredSize(pObject)), m_pObject(pObject), m_dWidth(dWidth), m_dHeight(dHeight), m_dX(dX), m_dY(dY)
{
}

COptimizer::CCandidateImage::~CCandidateImage()
{
    delete m_pMask;
    delete m_pBackground;
    for (CCandidateImage* pPicture : m_aPictures)
        delete pPicture;
    m_aPictures.clear();
    if (IsObject(m_pObject))
        m_pObject->Unload();
    m_pObject = nullptr;
}

void COptimizer::CCandidateImage::AddCutPicture(CObjectPtr const& pObject, double dWidth, double dHeight, double dX,
                                                double dY)
{
    auto* const pPicture = new CCandidateImage(pObject, dWidth, dHeight, dX, dY);
    m_aPictures.push_back(pPicture);
    m_nSize += pPicture->m_nSize;
}

std::unique_ptr<COptimizer::CMrcLayers> COptimizer::CCandidateImage::GetMrcLayers() const
{
    auto pLayers = std::make_unique<CMrcLayers>();
    pLayers->m_pBackground = m_pBackground ? m_pBackground->m_pObject : CObjectPtr();
    double const W = m_dWidth;
    double const H = m_dHeight;
    for (CCandidateImage const* pPicture : m_aPictures) {
        pLayers->m_aPictures.push_back(pPicture->m_pObject);
        pLayers->m_aWidth.push_back(W > 0 ? pPicture->m_dWidth / W : 0);
        pLayers->m_aHeight.push_back(H > 0 ? pPicture->m_dHeight / H : 0);
        pLayers->m_aX.push_back(W > 0 ? pPicture->m_dX / W : 0);
        pLayers->m_aY.push_back(H > 0 ? 1 - (pPicture->m_dHeight + pPicture->m_dY) / H : 0);
    }
    return pLayers;
}

// --- The image stage --------------------------------------------------------------------

namespace {

// The candidates of one call, destroyed together; objects of the losers are emptied so
// the output file does not write them.
class CCandidateList {
public:
    CCandidateList() = default;
    CCandidateList(CCandidateList const&) = delete;
    CCandidateList& operator=(CCandidateList const&) = delete;
    ~CCandidateList() { Clear(nullptr); }

    void Clear(COptimizer::CCandidateImage const* pKeep)
    {
        for (COptimizer::CCandidateImage* pCandidate : m_aCandidates) {
            if (pCandidate != pKeep)
                Drop(pCandidate);
            delete pCandidate;
        }
        m_aCandidates.clear();
    }

    std::vector<COptimizer::CCandidateImage*> m_aCandidates;

private:
    static void Drop(COptimizer::CCandidateImage* pCandidate)
    {
        if (!pCandidate || pCandidate->m_bFromInput)
            return;
        Empty(pCandidate->m_pObject);
        if (pCandidate->m_pMask)
            Drop(pCandidate->m_pMask);
        if (pCandidate->m_pBackground)
            Drop(pCandidate->m_pBackground);
        for (COptimizer::CCandidateImage* pPicture : pCandidate->m_aPictures)
            Drop(pPicture);
    }
};

// The target and threshold of the image's class for resampling; false for none.
bool ResamplingOf(COptimizer const& optimizer, CImage& image, double& dTarget, double& dThreshold)
{
    if (image.IsColor()) {
        dTarget = optimizer.m_dColorResolution;
        dThreshold = optimizer.m_dColorThreshold;
    } else if (image.IsMonochrome()) {
        dTarget = optimizer.m_dGrayResolution;
        dThreshold = optimizer.m_dGrayThreshold;
    } else if (image.IsBitonal()) {
        dTarget = optimizer.m_dBitonalResolution;
        dThreshold = optimizer.m_dBitonalThreshold;
    } else {
        return false;
    }
    return true;
}

} // namespace

CObjectPtr COptimizer::ProcessImage(CObjectPtr const& pObject)
{
    // 1. Only images.
    CImage input(pObject);
    if (!IsObject(pObject) || !input.IsImage())
        return pObject;
    CFile* const pOutputFile = m_pOutputFile;
    CFile* const pInputFile = pObject->GetFile();
    int const nObjNum = pObject->GetObjNumber();
    if (!pOutputFile)
        return CObjectPtr();

    // 2. Images removed: an empty form in their place.
    if (m_bRemoveImages) {
        bool bCreated = false;
        CObjectPtr const pOutput = pOutputFile->CreateOutputObject(pInputFile, nObjNum, bCreated, c_category);
        if (!IsObject(pOutput))
            return CObjectPtr();
        if (bCreated && !pOutput->IsLocked()) {
            CObjectPtr const pForm(new CDictionaryObject());
            pForm->AddEntry("Subtype", Name("Form"));
            CObjectPtr const pBox(new CArrayObject());
            for (int v : {0, 0, 1, 1})
                pBox->Add(Integer(v));
            pForm->AddEntry("BBox", pBox);
            pOutput->SetValueObject(pForm);
            RUV::CObjectPtr<RUV::CMemoryStream> const pEmpty(new RUV::CMemoryStream(0, 8192));
            pOutput->SetStreamObject(CObjectPtr(new CStreamObject(pEmpty.get())));
        }
        return pOutput;
    }

    // 3. The analysis' record.
    CImageInfo* const pInfo = FindImage(static_cast<uint32_t>(nObjNum));
    bool const bWork = pInfo && !pInfo->m_bKeep;
    bool bChanged = false;

    if (bWork) {
        // 4. A two-entry black-and-white palette of 1 bit is plain bitonal data.
        if (!input.IsImageMask() && input.GetBitsPerComponent() == 1 && IsBlackWhitePalette(input) &&
            input.ConvertToBitonal(eDitheringNone))
            bChanged = true;
        // 5. Masks that mask nothing, and soft masks that are stencil masks.
        CObjectPtr const pSMaskEntry = pObject->GetEntry("SMask");
        if (IsObject(pSMaskEntry) && pSMaskEntry->IsDictionary()) {
            pObject->DeleteEntry("Mask");
            CObjectPtr const pSMask = m_redundantObjects.GetObject(pSMaskEntry);
            CImageInfo* const pMaskInfo =
                IsObject(pSMask) ? FindImage(static_cast<uint32_t>(pSMask->GetObjNumber())) : nullptr;
            if (m_bReduceColorComplexity && pMaskInfo && !pSMask->GetEntry("Matte")->IsArray()) {
                if (pMaskInfo->m_iMaskState == 0) {
                    pMaskInfo->m_iMaskState = 1;
                    CImage sMask(pSMask);
                    CColor first;
                    CColor second;
                    CImage::TColorComplexity const eComplexity = sMask.ComputeColorComplexity(&first, &second);
                    double const a = first.m_nCount > 0 ? first.m_aComponents[0] : -1;
                    double const b = second.m_nCount > 0 ? second.m_aComponents[0] : -1;
                    if (eComplexity == CImage::eComplexitySingleColor && a >= 0.999999) {
                        pMaskInfo->m_iMaskState = 3;
                    } else if (eComplexity == CImage::eComplexityTwoColors &&
                               ((a <= 1e-6 && b >= 0.999999) || (a >= 0.999999 && b <= 1e-6)) &&
                               sMask.ConvertToBitonal(eDitheringNone)) {
                        // Opaque is 1 in a soft mask and 0 (painted) in a stencil mask.
                        sMask.Invert();
                        CByteStreamPtr const pInverted(sMask.GetSamples());
                        if (pInverted.IsValid())
                            pInverted->Reset();
                        sMask.SetSamples(pInverted.get(), "FlateDecode", CObjectPtr());
                        pSMask->AddEntry("ImageMask", CObjectPtr(new CBooleanObject(true)));
                        pSMask->DeleteEntry("ColorSpace");
                        pMaskInfo->m_iType = CImageInfo::eStencilMask;
                        pMaskInfo->m_iMaskState = 2;
                    }
                }
                if (pMaskInfo->m_iMaskState == 2) {
                    pObject->AddEntry("Mask", pSMaskEntry);
                    pObject->DeleteEntry("SMask");
                } else if (pMaskInfo->m_iMaskState == 3) {
                    pObject->DeleteEntry("SMask");
                }
            }
        } else {
            CObjectPtr const pMaskEntry = pObject->GetEntry("Mask");
            if (IsObject(pMaskEntry) && pMaskEntry->IsDictionary() && m_bReduceColorComplexity) {
                CObjectPtr const pMask = m_redundantObjects.GetObject(pMaskEntry);
                CImageInfo* const pMaskInfo =
                    IsObject(pMask) ? FindImage(static_cast<uint32_t>(pMask->GetObjNumber())) : nullptr;
                if (pMaskInfo) {
                    if (pMaskInfo->m_iMaskState == 0) {
                        pMaskInfo->m_iMaskState = 1;
                        CImage mask(pMask);
                        CColor first;
                        if (mask.ComputeColorComplexity(&first, nullptr) == CImage::eComplexitySingleColor &&
                            first.m_nCount > 0 && first.m_aComponents[0] == 0.0)
                            pMaskInfo->m_iMaskState = 3;
                    }
                    if (pMaskInfo->m_iMaskState == 3)
                        pObject->DeleteEntry("Mask");
                }
            }
        }
    }

    // 6. The output object, a copy of the input.
    bool bCreated = false;
    CObjectPtr const pOutput = pOutputFile->CreateOutputObject(pInputFile, nObjNum, bCreated, c_category);
    if (!IsObject(pOutput))
        return CObjectPtr();
    if (!bCreated || pOutput->IsLocked())
        return pOutput;
    {
        CObjectLockGuard const lock(pOutput, false);
        bool const bSaved = m_bInMask;
        m_bInMask = true;
        pOutput->SetValueObject(OnTraverse(pObject->GetValueObject()));
        CObjectPtr const pStream = pObject->GetStreamObject();
        if (IsObject(pStream))
            pOutput->SetStreamObject(OnTraverse(pStream));
        m_bInMask = bSaved;
    }
    // Masks copied above may be processed further down the same walk: storing waits for
    // the result.
    auto const finish = [this](CObjectPtr const& pResult) {
        if (m_bStore && IsObject(pResult))
            pResult->Store(false);
        return pResult;
    };

    // 7. Nothing to do.
    auto const classSet = [this](CImage& image) {
        if (image.IsBitonal())
            return m_iBitCompr;
        if (IsIndexed(image))
            return m_iIndCompr;
        return m_iCntCompr;
    };
    if (!bWork || classSet(input) == 0)
        return finish(pOutput);
    // Data far short of what the image declares is kept as it is: every pass below would
    // work through the declared size.
    if (!input.HoldsPartOfSamples())
        return finish(pOutput);

    // 8. The working image.
    CImage working(pOutput);
    working.SetDocument(m_pOutput);
    bool bSkipInput = m_bForceRecompression;
    bool const bIndexedBefore = IsIndexed(working);
    bool const bSimpleDecode = IsSimpleDecode(input.GetDecode(), bIndexedBefore, input.GetBitsPerComponent());
    bool const bMatte = HasMatte(working);
    bool const bColorKey = HasColorKey(working);

    // 9. A black-and-white palette of any depth.
    if (!working.IsImageMask() && IsBlackWhitePalette(working) && working.ConvertToBitonal(eDitheringNone))
        bChanged = true;

    // 10. Only the visible part.
    if (m_bClipImages && !bMatte && !IsObject(working->GetEntry("Mask")) && !IsObject(working->GetEntry("SMask")) &&
        (pInfo->m_iMaxX - pInfo->m_iMinX < pInfo->m_iWidth || pInfo->m_iMaxY - pInfo->m_iMinY < pInfo->m_iHeight)) {
        pInfo->m_bClipped = working.Clip(pInfo->m_iMinX, pInfo->m_iMaxY, pInfo->m_iMinY, pInfo->m_iMaxX);
        if (pInfo->m_bClipped)
            bChanged = true;
    }

    // 11. No more colours than the image shows.
    if (m_bReduceColorComplexity && !bColorKey && !bMatte) {
        int32_t const nWidth = working.GetWidth();
        int32_t const nHeight = working.GetHeight();
        CImage::TColorComplexity eComplexity = CImage::eComplexityUnknown;
        if (working.ReduceColorComplexity(eComplexity))
            bChanged = true;
        if (eComplexity == CImage::eComplexitySingleColor && nWidth > 0 && nHeight > 0) {
            pInfo->m_dResX /= nWidth;
            pInfo->m_dResY /= nHeight;
        }
    }

    // 12. Indexed images to the target colour model.
    CColorSpace* const pFormerSpace = working.IsImageMask() ? nullptr : working.GetColorSpace();
    bool const bIndexedNow = IsIndexed(working);
    if (m_iColorConversion != 0 && working.IsColor() && bIndexedNow && bSimpleDecode && !bMatte) {
        if (!bColorKey) {
            bool const bDone = m_iColorConversion == 2   ? working.ConvertToCMYK()
                               : m_iColorConversion == 3 ? working.ConvertToGray()
                                                         : working.ConvertToRGB();
            // An input of another colour model may not win (see IsOfTargetModel).
            if (bDone) {
                bChanged = true;
                if (!IsOfTargetModel(pFormerSpace, m_iColorConversion))
                    bSkipInput = true;
            }
        } else {
            bool const bDone = m_iColorConversion == 2   ? working.ConvertToCMYKIndexed()
                               : m_iColorConversion == 3 ? working.ConvertToGrayIndexed()
                                                         : working.ConvertToRGBIndexed();
            // The key still selects palette entries: nothing is encoded anew.
            if (bDone || bChanged)
                return finish(pOutput);
            bChanged = false;
        }
    }

    CCandidateList candidates;
    int32_t const nOwnBit = OwnAttemptBit(input.GetCompressionType());

    // 13. The first attempt set, and the input as a candidate.
    int32_t iSet = classSet(working);
    if ((iSet & eComprAttemptExisting) != 0) {
        iSet = (iSet | nOwnBit) & ~eComprAttemptExisting;
        if (!bSkipInput)
            candidates.m_aCandidates.push_back(new CCandidateImage(pObject, true));
    } else if (!bSkipInput) {
        if (!m_bKeepOnlyIfAllowed || (iSet & nOwnBit) != 0)
            candidates.m_aCandidates.push_back(new CCandidateImage(pObject, true));
        else
            bSkipInput = true;
    }

    // 14. Bitonal and layered encoders want the painted resolution.
    if ((iSet & (eComprAttemptJBIG2 | eComprAttemptMRC)) != 0) {
        working.SetXDPI(pInfo->m_dResX);
        working.SetYDPI(pInfo->m_dResY);
    }

    // 15. Resampling.
    if ((iSet & ~eComprAttemptMRC) != 0) {
        double dTarget = 0;
        double dThreshold = -1;
        // A record without resolution (never painted at any size) gives no factor.
        if (ResamplingOf(*this, working, dTarget, dThreshold) && dThreshold > -1 && !bColorKey && !bMatte &&
            pInfo->m_dResX > 0 && pInfo->m_dResY > 0 &&
            ((dThreshold <= pInfo->m_dResX && dTarget < pInfo->m_dResX) ||
             (dThreshold <= pInfo->m_dResY && dTarget < pInfo->m_dResY))) {
            if ((iSet & eComprAttemptMRC) != 0) {
                // The layers are made from the full resolution: the resampled image
                // moves to an object of its own.
                CObjectPtr const pMoved = pOutputFile->CreateObject(0, 0, c_category);
                if (IsObject(pMoved)) {
                    pMoved->SetValueObject(CopyEntries(working));
                    pMoved->SetStreamObject(working->GetStreamObject());
                    CImage moved(pMoved);
                    moved.SetDocument(m_pOutput);
                    moved.SetXDPI(working.GetXDPI());
                    moved.SetYDPI(working.GetYDPI());
                    working = moved;
                }
            }
            if (working.Resample(dTarget / pInfo->m_dResX, dTarget / pInfo->m_dResY,
                                 static_cast<TPDFDithering>(m_iDitheringMode)))
                bChanged = true;
        }
    }

    // 16. Colour conversion of the other images.
    if (m_iColorConversion != 0 && working.IsColor() && !bIndexedNow && !bColorKey && bSimpleDecode) {
        bool bDone = false;
        if (!bMatte) {
            bDone = m_iColorConversion == 2   ? working.ConvertToCMYK()
                    : m_iColorConversion == 3 ? working.ConvertToGray()
                                              : working.ConvertToRGB();
        } else if (m_iColorConversion == 3 && m_bForceRecompression && pFormerSpace &&
                   pFormerSpace->GetType() == DOC::CColorSpace::eDeviceRGB) {
            bDone = working.ConvertToGray();
        }
        if (bDone) {
            bChanged = true;
            if (bMatte)
                ConvertMatte(working, pFormerSpace);
        }
        if (bDone && !IsOfTargetModel(pFormerSpace, m_iColorConversion)) {
            // Nor here: the input candidate added above leaves the list.
            bSkipInput = true;
            auto& all = candidates.m_aCandidates;
            for (auto it = all.begin(); it != all.end();) {
                if ((*it)->m_bFromInput) {
                    delete *it;
                    it = all.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    // 17. The final attempt set.
    iSet = classSet(working);
    if ((iSet & eComprAttemptExisting) != 0)
        iSet = (iSet | nOwnBit) & ~eComprAttemptExisting;
    else if (m_bKeepOnlyIfAllowed && (iSet & nOwnBit) == 0)
        bSkipInput = true;
    if (working.GetBitsPerComponent() != 8 || HasColorKey(working))
        iSet &= ~(eComprAttemptDCT | eComprAttemptJPX);
    RUV::CMajorMinorVersion const version = m_pOutput->GetCompliance().GetVersion();
    if (version.GetMajor() == 0) {
        iSet &= ~(eComprAttemptJPX | eComprAttemptJBIG2);
    } else if (version.GetMajor() == 1) {
        if (version.GetMinor() < 5)
            iSet &= ~eComprAttemptJPX;
        if (version.GetMinor() < 4)
            iSet &= ~eComprAttemptJBIG2;
    }
    int64_t const nSamples = int64_t(working.GetWidth()) * working.GetHeight();
    bool bCheckMrc = true;
    if (!m_bKeepOnlyIfAllowed && nSamples <= 16) {
        iSet |= eComprAttemptNone;
    } else if (iSet == 0) {
        iSet = eComprAttemptFlate;
        bCheckMrc = false;
    }
    if (bCheckMrc && (iSet & eComprAttemptMRC) != 0) {
        CColorSpace* const pSpace = working.IsImageMask() ? nullptr : working.GetColorSpace();
        bool const bMrc = !working.IsImageMask() && pSpace && (pSpace->IsColor() || pSpace->IsMonochrome()) &&
                          working.GetWidth() > 64 && working.GetHeight() > 64 &&
                          !IsObject(working->GetEntry("Mask")) && !IsObject(working->GetEntry("SMask")) && !m_bInMask;
        if (!bMrc)
            iSet &= ~eComprAttemptMRC;
    }

    // 18. One decoding for all attempts.
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory;
    bool const bSeveral = (iSet & (iSet - 1)) != 0;
    // A lone Flate attempt against the input, too, so that its estimate (step 20) and the
    // attempt share one decoding: streamed as before when they do not fit.
    bool const bLoneFlate = iSet == eComprAttemptFlate && !candidates.m_aCandidates.empty() &&
                            working.GetImageSize() >= c_nMinEstimated;
    // The recognition and the compressor each read the samples again: decoded once here
    // when they fit, streamed as before when they do not (several attempts need them).
    if (bSeveral || iSet == eComprAttemptMRC || bLoneFlate) {
        TByteStream* const pSamples = working.GetSamples();
        if (RUV::IsObjectAddress(pSamples))
            pSamples->Reset();
        pMemory = ReadIntoMemory(pSamples, working.GetImageSize(), working.GetRowSize());
        if (pMemory) {
            working.SetSamples(pMemory.get(), nullptr, CObjectPtr());
        } else if (bSeveral) {
            RUV_LOG_ERROR("Cannot read image into memory");
            candidates.Clear(nullptr);
            candidates.m_aCandidates.push_back(new CCandidateImage(pObject, true));
            iSet = 0;
        } else if (RUV::IsObjectAddress(pSamples)) {
            pSamples->Reset();
        }
    }

    // 19. The best so far.
    CCandidateImage* pBest = candidates.m_aCandidates.empty() ? nullptr : candidates.m_aCandidates.front();
    uint64_t nBest = pBest ? pBest->m_nSize : std::numeric_limits<uint64_t>::max();
    if (m_bSkipUnchanged && !bChanged && !bSkipInput) {
        if (!pBest) {
            pBest = new CCandidateImage(pObject, true);
            candidates.m_aCandidates.push_back(pBest);
        }
        iSet = 0;
    }

    // 20. The attempts. Flate is tried after the lossy encoders and left out when an
    // estimate shows it cannot beat the best candidate by then (on photographs it wrote
    // many times the JPEG's bytes and took most of the stage's time). The winner is the one
    // plain bit order would pick: the smallest, a tie going to the input, then to the
    // lower bit.
    static constexpr int c_aOrder[10] = {0, 1, 3, 4, 5, 6, 7, 8, 2, 9};
    int nBestBit = pBest ? -1 : 10;
    for (int const nBit : c_aOrder) {
        int32_t const iBit = int32_t(1) << nBit;
        if ((iSet & iBit) == 0)
            continue;
        if (iBit == eComprAttemptFlate && pBest && FlateCannotWin(working, pMemory.get(), nBest))
            continue;
        if (iBit == eComprAttemptJPX && pBest && JpxCannotWin(working, pMemory.get(), nBest, m_dQuality))
            continue;
        size_t const nBefore = candidates.m_aCandidates.size();
        if (iBit == eComprAttemptMRC)
            AttemptMrc(working, *pInfo, candidates.m_aCandidates);
        else
            AttemptEncoding(working, static_cast<TPDFCompression>(nBit), pMemory.get(), candidates.m_aCandidates);
        if (candidates.m_aCandidates.size() > nBefore) {
            CCandidateImage* const pNew = candidates.m_aCandidates.back();
            if (pNew->m_nSize < nBest || (pNew->m_nSize == nBest && nBit < nBestBit)) {
                pBest = pNew;
                nBest = pNew->m_nSize;
                nBestBit = nBit;
            }
        }
    }

    // 21. Nothing at all: the input.
    if (!pBest) {
        pBest = new CCandidateImage(pObject, true);
        candidates.m_aCandidates.push_back(pBest);
    }

    // 22. The result.
    CObjectPtr pResult;
    if (pBest->m_bFromInput) {
        pResult = pOutputFile->CreateObject(0, 0, c_category);
        if (!IsObject(pResult)) {
            candidates.Clear(nullptr);
            return finish(pOutput);
        }
        {
            CObjectLockGuard const lock(pResult, false);
            bool const bSaved = m_bInMask;
            m_bInMask = true;
            pResult->SetValueObject(OnTraverse(pObject->GetValueObject()));
            CObjectPtr const pStream = pObject->GetStreamObject();
            if (IsObject(pStream))
                pResult->SetStreamObject(OnTraverse(pStream));
            m_bInMask = bSaved;
        }
        if (working.get() != pOutput.get())
            Empty(working);
        Empty(pOutput);
        pInfo->m_bClipped = false;
    } else {
        pResult = pBest->m_pObject;
        pResult->DeleteEntry("Decode");
        if (pBest->m_pBackground)
            m_mapMrcLayers[static_cast<uint32_t>(pResult->GetObjNumber())] = pBest->GetMrcLayers();
        // The samples encoded were read with the whole Decode array applied (CImage::
        // GetSamples): setting the array again would apply it twice.
        if (working.get() != pOutput.get())
            Empty(working);
        Empty(pOutput);
        working = CImage();
    }
    pOutputFile->SetAssociation(pInputFile, nObjNum, pResult->GetObjNumber());
    CObjectPtr const pKept = pResult;
    candidates.Clear(pBest);
    return finish(pKept);
}

void COptimizer::ConvertMatte(CImage& working, CColorSpace* pFormerSpace)
{
    CObjectPtr const pSMaskEntry = working->GetEntry("SMask");
    CObjectPtr const pSMask = IsObject(pSMaskEntry) ? pSMaskEntry : CObjectPtr();
    if (!IsObject(pSMask) || !pSMask->IsDictionary() || !m_pOutputFile)
        return;
    // A copy of the soft mask of its own carries the converted colour; the copy made with
    // the image may be shared by images that keep their colours.
    CObjectPtr const pCopy = m_pOutputFile->CreateObject(0, 0, c_category);
    if (!IsObject(pCopy))
        return;
    pCopy->SetValueObject(CopyEntries(pSMask));
    pCopy->SetStreamObject(pSMask->GetStreamObject());
    CColor const matte(pSMask->GetEntry("Matte"));
    CColor converted;
    bool bConverted = false;
    if (pFormerSpace && matte.m_nCount > 0) {
        DOC::CColor const source = matte;
        if (m_iColorConversion == 2) {
            double cmyk[4] = {};
            if (pFormerSpace->ColorToCMYK(source, cmyk)) {
                converted.m_nCount = 4;
                for (int i = 0; i < 4; ++i)
                    converted.m_aComponents[i] = cmyk[i];
                bConverted = true;
            }
        } else if (m_iColorConversion == 3) {
            double dGray = 0;
            if (pFormerSpace->ColorToGray(source, dGray)) {
                converted.m_nCount = 1;
                converted.m_aComponents[0] = dGray;
                bConverted = true;
            }
        } else {
            double rgb[3] = {};
            if (pFormerSpace->ColorToRGB(source, rgb)) {
                converted.m_nCount = 3;
                for (int i = 0; i < 3; ++i)
                    converted.m_aComponents[i] = rgb[i];
                bConverted = true;
            }
        }
    }
    if (bConverted) {
        pCopy->AddEntry("Matte", static_cast<CObjectPtr>(converted));
    } else {
        RUV_LOG_ERROR("Unable to convert matte color.");
        pCopy->DeleteEntry("Matte");
    }
    working->AddEntry("SMask", pCopy);
}

void COptimizer::AttemptEncoding(CImage& working, TPDFCompression eCompression, RUV::CMemoryStream* pMemory,
                                 std::vector<CCandidateImage*>& candidates)
{
    CFile* const pOutputFile = m_pOutputFile;
    if (!pOutputFile || !IsObject(working))
        return;
    // 1. A new object with the working image's entries.
    CObjectPtr const pNew = pOutputFile->CreateObject(0, 0, c_category);
    if (!IsObject(pNew))
        return;
    pNew->SetValueObject(CopyEntries(working));

    // 2. Encode parameters.
    CObjectPtr pParms(new CDictionaryObject());
    int32_t const c = eCompression;
    if (c == eCompressionG31D || c == eCompressionG32D || c == eCompressionG4) {
        pParms->AddEntry("K", Integer(c == eCompressionG31D ? 0 : c == eCompressionG32D ? 2 : -1));
        pParms->AddEntry("Columns", Integer(working.GetWidth()));
    } else if (c == eCompressionDCT) {
        pParms->AddEntry("Quality", Integer(static_cast<int>(99 * m_dQuality + 1)));
    } else if (c == eCompressionJPX) {
        pParms->AddEntry("Quality", Integer(JpxQuality(m_dQuality)));
    }

    // 3. The samples: from memory when decoded once, else as the working image reads them.
    CByteStreamPtr pSamples;
    if (pMemory)
        pSamples = CByteStreamPtr(pMemory->Duplicate());
    else
        pSamples = CByteStreamPtr(working.GetSamples());
    if (pSamples.IsValid())
        pSamples->Reset();
    int64_t nSize = working.GetImageSize();
    int64_t nRowSize = working.GetRowSize();
    CImage temporary;
    if ((c == eCompressionDCT || c == eCompressionJPX) && IsIndexed(working) && pSamples.IsValid()) {
        temporary = CImage(pNew);
        temporary.SetDocument(m_pOutput);
        temporary.SetSamples(pSamples.get(), nullptr, CObjectPtr());
        if (temporary.ConvertToBaseColorSpace()) {
            pSamples = CByteStreamPtr(temporary.GetSamples());
            if (pSamples.IsValid())
                pSamples->Reset();
            nSize = temporary.GetImageSize();
            nRowSize = temporary.GetRowSize();
        }
    }

    // 4. The encoder.
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, 8192));
    CByteStreamPtr pOuter;
    CByteStreamPtr pEncoder;
    CObjectPtr pDctParms;
    // A post-compression without a filter name (none, 10) leaves plain DCT data.
    char const* const szOuter =
        c == eCompressionDCT && m_iDctPostCompr >= 0 && m_iDctPostCompr < 10 ? CImage::m_szFilterName[m_iDctPostCompr]
                                                                               : nullptr;
    if (szOuter) {
        pNew->SetStreamObject(CObjectPtr(new CStreamObject(pData.get())));
        for (char const* szKey : {"Filter", "DecodeParms", "F", "DP", "Length"})
            pNew->DeleteEntry(szKey);
        CObjectPtr pOuterParms;
        pOuter = CFilter::CreateEncodeFilter(pData.get(), szOuter, pNew, pOuterParms);
        if (pOuter.IsValid()) {
            pDctParms = pParms;
            pEncoder = CFilter::CreateEncodeFilter(pOuter.get(), "DCTDecode", pNew, pDctParms);
            CObjectPtr const pFilters(new CArrayObject());
            pFilters->Add(Name(szOuter));
            pFilters->Add(Name("DCTDecode"));
            pNew->AddEntry("Filter", pFilters);
            pDctParms = WithoutQuality(pDctParms);
            if (IsObject(pDctParms)) {
                CObjectPtr const pArray(new CArrayObject());
                pArray->Add(CObjectPtr());
                pArray->Add(pDctParms);
                pNew->AddEntry("DecodeParms", pArray);
            }
        }
    } else if (c == eCompressionFlate) {
        // Flate behind the PNG predictors where the samples gain by them.
        CImage image(pNew);
        image.SetDocument(m_pOutput);
        CObjectPtr const pPredictor = image.GetFlatePredictorParms();
        pEncoder = pNew->GetEncodeFilter("FlateDecode", CObjectPtr());
        RUV::CPredictionParameters prediction;
        if (pEncoder.IsValid() && CFilter::GetPrediction("FlateDecode", pPredictor, prediction)) {
            pEncoder = CByteStreamPtr(new RUV::CPredictionEncodeFilter(pEncoder.get(), &prediction));
            pNew->AddEntry("DecodeParms", pPredictor);
        }
        if (!pNew->GetEntry("Filter")->IsName())
            pEncoder = nullptr;
    } else {
        char const* const szFilter = c >= 0 && c < 10 ? CImage::m_szFilterName[c] : nullptr;
        pEncoder = pNew->GetEncodeFilter(szFilter, pParms);
        if (szFilter) {
            // A filter that could not be made leaves no name: nothing is encoded then.
            if (!pNew->GetEntry("Filter")->IsName())
                pEncoder = nullptr;
            CObjectPtr const pLeft = pNew->GetEntry("DecodeParms");
            if (IsObject(pLeft) && pLeft->IsDictionary() && !IsObject(WithoutQuality(pLeft)))
                pNew->DeleteEntry("DecodeParms");
        }
    }

    // 5. Every sample byte through it.
    bool bDone = pEncoder.IsValid() && pEncoder->IsValid() && CopyAll(pEncoder.get(), pSamples.get(), nSize, nRowSize);
    pEncoder = nullptr;
    pOuter = nullptr;
    pSamples = nullptr;
    temporary = CImage();
    if (!bDone) {
        RUV_LOG_ERROR("Failed to encode image.");
        Empty(pNew);
        return;
    }
    candidates.push_back(new CCandidateImage(pNew, false));
}

} // namespace PDF
