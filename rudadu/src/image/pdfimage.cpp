// The PDF image object: keys, samples with their Decode array, colour space and the
// derived sizes and resolutions.
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "pdfimage_decode.h"

#include <duzuru/filters/ruvfilterjpx.h>
#include <duzuru/filters/ruvfiltertransform.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace PDF {

namespace {

// An entry under its full key or, when that is absent, its inline abbreviation.
CObjectPtr Entry(CObjectPtr const& pImage, char const* szKey, char const* szAbbreviation)
{
    CObjectPtr p = pImage->GetEntry(szKey);
    if (!RUV::IsObjectAddress(p.get()) && szAbbreviation)
        p = pImage->GetEntry(szAbbreviation);
    return p;
}

// An integer entry saturated to 32 bits: the low word of a huge number could look like
// a small size.
int32_t IntegerEntry(CObjectPtr const& pImage, char const* szKey, char const* szAbbreviation, int32_t nDefault)
{
    CObjectPtr const p = Entry(pImage, szKey, szAbbreviation);
    if (!RUV::IsObjectAddress(p.get()))
        return nDefault;
    if (!p->IsNumber())
        return 0;
    long long const n = p->Tell();
    return static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

bool BooleanEntry(CObjectPtr const& pImage, char const* szKey, char const* szAbbreviation)
{
    return Entry(pImage, szKey, szAbbreviation)->GetBooleanValue();
}

bool HasObject(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

} // namespace

char const* const CImage::m_szFilterName[10] = {
    nullptr,          "DCTDecode",      "FlateDecode",  "LZWDecode", "CCITTFaxDecode",
    "CCITTFaxDecode", "CCITTFaxDecode", "JBIG2Decode",  "JPXDecode", nullptr,
};

CImage::CImage(CObjectPtr const& pObject) : CTypedObject(pObject) {}

CImage::CImage(CImage const& other)
    : CTypedObject(other),
      m_pColorSpace(other.m_pColorSpace),
      m_pDocument(other.m_pDocument),
      m_pSamples(other.m_pSamples),
      m_dXDPI(other.m_dXDPI),
      m_dYDPI(other.m_dYDPI),
      m_nMCID(other.m_nMCID),
      m_pageQuad(other.m_pageQuad)
{
}

CImage& CImage::operator=(CImage const& other)
{
    if (this != &other) {
        CTypedObject::operator=(other);
        m_pColorSpace = other.m_pColorSpace;
        m_pDocument = other.m_pDocument;
        m_pSamples = other.m_pSamples;
        m_dXDPI = other.m_dXDPI;
        m_dYDPI = other.m_dYDPI;
        m_nMCID = other.m_nMCID;
        m_pageQuad = other.m_pageQuad;
    }
    return *this;
}

CImage::~CImage()
{
    m_pSamples = nullptr;
}

bool CImage::IsImage() const
{
    return SubtypeIs("Image");
}

void CImage::SetImage()
{
    if (!HasObject(*this))
        return;
    (*this)->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    (*this)->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
}

int32_t CImage::GetWidth() const
{
    return IntegerEntry(*this, "Width", "W", 0);
}

int32_t CImage::GetHeight() const
{
    return IntegerEntry(*this, "Height", "H", 0);
}

int32_t CImage::GetBitsPerComponent() const
{
    return IntegerEntry(*this, "BitsPerComponent", "BPC", 1);
}

bool CImage::IsImageMask() const
{
    return BooleanEntry(*this, "ImageMask", "IM");
}

bool CImage::GetInterpolate() const
{
    return BooleanEntry(*this, "Interpolate", nullptr);
}

CObjectPtr CImage::GetDecode() const
{
    return Entry(*this, "Decode", "D");
}

CObjectPtr CImage::GetMask() const
{
    return (*this)->GetEntry("Mask");
}

CObjectPtr CImage::GetAlternates() const
{
    return (*this)->GetEntry("Alternates");
}

CImage CImage::GetSMask() const
{
    return CImage((*this)->GetEntry("SMask"));
}

bool CImage::GetMatte(double* pValues, int32_t& nCount) const
{
    CObjectPtr const pMatte = (*this)->GetEntry("Matte");
    if (!pMatte->IsArray() || !pValues)
        return false;
    int32_t const n = std::min<int32_t>(pMatte->GetSize(), c_nMaxMatte);
    for (int32_t i = 0; i < n; ++i) {
        CObjectPtr const p = pMatte->GetAt(i);
        pValues[i] = p->IsNumber() ? p->GetRealValue() : 0.0;
    }
    nCount = n;
    return true;
}

char const* CImage::GetFilterName() const
{
    CObjectPtr const pFilter = (*this)->GetEntry("Filter");
    char const* const szName = pFilter->IsName() ? pFilter->GetName() : nullptr;
    // The name object belongs to the dictionary, which outlives the call's result.
    return szName ? szName : "";
}

void CImage::SetWidth(int32_t nWidth)
{
    if (HasObject(*this))
        (*this)->AddEntry("Width", CObjectPtr(new CIntegerObject(nWidth)));
}

void CImage::SetHeight(int32_t nHeight)
{
    if (HasObject(*this))
        (*this)->AddEntry("Height", CObjectPtr(new CIntegerObject(nHeight)));
}

void CImage::SetBitsPerComponent(int32_t nBits)
{
    if (HasObject(*this))
        (*this)->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(nBits)));
}

void CImage::SetColorSpace(CObjectPtr const& pColorSpace)
{
    if (!HasObject(*this))
        return;
    (*this)->AddEntry("ColorSpace", pColorSpace);
    // A cached space of the old entry would describe samples it no longer describes.
    ClearColorSpace();
}

void CImage::SetImageMask(bool bImageMask)
{
    if (!HasObject(*this))
        return;
    (*this)->AddEntry("ImageMask", CObjectPtr(new CBooleanObject(bImageMask)));
    (*this)->DeleteEntry("ColorSpace");
    ClearColorSpace();
}

void CImage::SetInterpolate(bool bInterpolate)
{
    if (HasObject(*this))
        (*this)->AddEntry("Interpolate", CObjectPtr(new CBooleanObject(bInterpolate)));
}

void CImage::SetMask(CObjectPtr const& pMask)
{
    if (HasObject(*this))
        (*this)->AddEntry("Mask", pMask);
}

void CImage::SetSMask(CObjectPtr const& pSMask)
{
    if (HasObject(*this))
        (*this)->AddEntry("SMask", pSMask);
}

void CImage::SetMatte(CObjectPtr const& pMatte)
{
    if (HasObject(*this))
        (*this)->AddEntry("Matte", pMatte);
}

void CImage::SetOPI(CObjectPtr const& pOPI)
{
    if (HasObject(*this))
        (*this)->AddEntry("OPI", pOPI);
}

void CImage::SetIntent(char const* szIntent)
{
    if (HasObject(*this) && szIntent)
        (*this)->AddEntry("Intent", CObjectPtr(new CNameObject(szIntent)));
}

void CImage::AddAlternate(CObjectPtr const& pAlternate)
{
    if (!HasObject(*this))
        return;
    CObjectPtr pArray = (*this)->GetEntry("Alternates");
    if (!pArray->IsArray()) {
        pArray = new CArrayObject();
        (*this)->AddEntry("Alternates", pArray);
    }
    pArray->Add(pAlternate);
}

void CImage::WriteColorSpaceName(char const* szName)
{
    SetColorSpace(CObjectPtr(new CNameObject(szName)));
    ClearColorSpace();
}

// --- Samples ---------------------------------------------------------------------------

TByteStream* CImage::GetSamples()
{
    if (m_pSamples.IsValid())
        return m_pSamples.get();
    if (!HasObject(*this))
        return nullptr;
    CByteStreamPtr pDecoded = (*this)->GetDecodedStream();
    if (!pDecoded.IsValid())
        return nullptr;
    m_pSamples = pDecoded;
    CObjectPtr const pDecode = GetDecode();
    if (!pDecode->IsArray())
        return m_pSamples.get();

    // Every component's pair is applied, relative to the component's default range
    // (0 to 2^bits - 1 for an index); a pair equal to the default changes nothing.
    int32_t const nBits = GetBitsPerComponent();
    bool const bMask = IsImageMask();
    CColorSpace* const pSpace = bMask ? nullptr : GetColorSpace();
    int nComponents = bMask ? 1 : pSpace ? pSpace->GetComponentsPerPixel() : pDecode->GetSize() / 2;
    nComponents = std::clamp(nComponents, 1, CDecodeArrayFilter::c_nMaxComponents);
    bool const bIndexed = pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed;
    std::vector<double> defaults(2 * static_cast<size_t>(nComponents), 0.0);
    RUV::CSlice<double const> const range = pSpace && !bIndexed ? pSpace->GetRange() : RUV::CSlice<double const>();
    double const dMaxValue = nBits >= 1 && nBits <= 16 ? static_cast<double>((1u << nBits) - 1) : 1.0;
    for (int c = 0; c < nComponents; ++c) {
        if (bIndexed) {
            defaults[2 * c + 1] = dMaxValue;
        } else if (range.size() >= static_cast<size_t>(2 * c + 2)) {
            defaults[2 * c] = range.data()[2 * c];
            defaults[2 * c + 1] = range.data()[2 * c + 1];
        } else {
            defaults[2 * c + 1] = 1.0;
        }
    }
    std::vector<double> pairs(defaults);
    int const nElements = std::min(pDecode->GetSize(), 2 * nComponents);
    // A pair given only in part is not used: its component keeps the default.
    for (int c = 0; 2 * c + 1 < nElements; ++c) {
        CObjectPtr const pLow = pDecode->GetAt(2 * c);
        CObjectPtr const pHigh = pDecode->GetAt(2 * c + 1);
        if (!pLow->IsNumber() || !pHigh->IsNumber())
            continue;
        double const dLow = pLow->GetRealValue();
        double const dHigh = pHigh->GetRealValue();
        if (std::isfinite(dLow) && std::isfinite(dHigh)) {
            pairs[2 * c] = dLow;
            pairs[2 * c + 1] = dHigh;
        }
    }
    bool bIdentity = true;
    bool bInverted = true;
    for (int c = 0; c < nComponents; ++c) {
        bIdentity = bIdentity && pairs[2 * c] == defaults[2 * c] && pairs[2 * c + 1] == defaults[2 * c + 1];
        bInverted = bInverted && pairs[2 * c] == defaults[2 * c + 1] && pairs[2 * c + 1] == defaults[2 * c];
    }
    if (bIdentity)
        return m_pSamples.get();
    if (bInverted && (nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8 || nBits == 16)) {
        // Complementing every byte complements every packed sample.
        m_pSamples = CByteStreamPtr(new RUV::CInvertDecodeFilter(pDecoded.get()));
        return m_pSamples.get();
    }
    CDecodeArrayFilter::SLayout layout;
    layout.nWidth = GetWidth();
    layout.nComponents = nComponents;
    layout.nBits = nBits;
    for (int c = 0; c < nComponents; ++c) {
        layout.aPairs[2 * c] = pairs[2 * c];
        layout.aPairs[2 * c + 1] = pairs[2 * c + 1];
        layout.aDefaults[2 * c] = defaults[2 * c];
        layout.aDefaults[2 * c + 1] = defaults[2 * c + 1];
    }
    CByteStreamPtr const pFilter(new CDecodeArrayFilter(pDecoded.get(), layout));
    if (pFilter.IsValid())
        m_pSamples = pFilter;
    return m_pSamples.get();
}

void CImage::SetSamples(TByteStream* pSamples, char const* szFilter, CObjectPtr const& pDecodeParms)
{
    if (!HasObject(*this))
        return;
    // Held while the object encodes: the new samples may be a filter over the old ones.
    CByteStreamPtr const pKeep(pSamples);
    CByteStreamPtr const pOld(m_pSamples);
    (*this)->DeleteEntry("Decode");
    (*this)->DeleteEntry("D");
    (*this)->Encode(pSamples, szFilter, pDecodeParms);
    m_pSamples = nullptr;
}

CObjectPtr CImage::GetFlatePredictorParms()
{
    if (!HasObject(*this) || IsImageMask())
        return CObjectPtr();
    int32_t const nBits = GetBitsPerComponent();
    int32_t const nWidth = GetWidth();
    CColorSpace* const pSpace = GetColorSpace();
    if ((nBits != 8 && nBits != 16) || nWidth <= 0 || !pSpace || pSpace->GetType() == DOC::CColorSpace::eIndexed)
        return CObjectPtr();
    int32_t const nColors = pSpace->GetComponentsPerPixel();
    if (nColors < 1 || nColors > 32)
        return CObjectPtr();
    CObjectPtr const pParms(new CDictionaryObject());
    pParms->AddEntry("Predictor", CObjectPtr(new CIntegerObject(15)));
    pParms->AddEntry("Colors", CObjectPtr(new CIntegerObject(nColors)));
    pParms->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(nBits)));
    pParms->AddEntry("Columns", CObjectPtr(new CIntegerObject(nWidth)));
    return pParms;
}

void CImage::SetFlateSamples(TByteStream* pSamples)
{
    if (!HasObject(*this))
        return;
    CObjectPtr const pParms = GetFlatePredictorParms();
    SetSamples(pSamples, "FlateDecode", pParms);
    if (HasObject(pParms))
        SetEncodePrediction(*this);
}

bool CImage::GetSMaskInData(CByteStreamPtr& pColor, CByteStreamPtr& pAlpha)
{
    if (!HasObject(*this))
        return false;
    CObjectPtr const pInData = (*this)->GetEntry("SMaskInData");
    if (!HasObject(pInData) || !pInData->IsNumber() || pInData->Tell() == 0)
        return false;
    bool const bHasBits = HasObject((*this)->GetEntry("BitsPerComponent"));
    if (bHasBits && GetBitsPerComponent() != 8)
        return false;
    // Only the decoder itself knows its channels: a stream wrapped for a Decode array
    // has lost them.
    auto* const pDecoder = dynamic_cast<RUV::CJPXDecodeFilter*>(GetSamples());
    if (!RUV::IsObjectAddress(pDecoder) || !pDecoder->IsValid())
        return false;
    RUV::CJPXParameters const& parameters = pDecoder->GetParameters();
    int32_t const nChannels = parameters.m_nComponents;
    // The selections pick whole bytes: deeper or packed samples cannot be split so.
    if (parameters.m_nBitsPerComponent != 8 || nChannels < 2)
        return false;
    int32_t nAlpha = parameters.m_nOpacityChannel;
    if (nAlpha < 0 || nAlpha >= nChannels)
        nAlpha = nChannels - 1;
    if (!bHasBits)
        SetBitsPerComponent(parameters.m_nBitsPerComponent);
    std::vector<unsigned char> alpha(static_cast<size_t>(nChannels), 0);
    std::vector<unsigned char> colour(static_cast<size_t>(nChannels), 1);
    alpha[static_cast<size_t>(nAlpha)] = 1;
    colour[static_cast<size_t>(nAlpha)] = 0;
    CByteStreamPtr const pColorFilter(new CChannelFilter(pDecoder, colour.data(), colour.size()));
    CByteStreamPtr const pAlphaFilter(new CChannelFilter(pDecoder, alpha.data(), alpha.size()));
    if (!pColorFilter.IsValid() || !pAlphaFilter.IsValid())
        return false;
    pColor = pColorFilter;
    pAlpha = pAlphaFilter;
    return true;
}

// --- Colour space and derived values ---------------------------------------------------

CColorSpace* CImage::GetColorSpace()
{
    if (!HasObject(*this))
        return m_pColorSpace;
    CFile* const pFile = (*this)->GetFile();
    CDocument* const pDocument = pFile ? pFile->GetDocument() : m_pDocument;
    if (m_pColorSpace || !pDocument)
        return m_pColorSpace;
    if (IsImageMask())
        return pDocument->GetDefaultDevGrayColorSpace();
    CObjectPtr pEntry = (*this)->GetEntry("ColorSpace");
    if (!HasObject(pEntry)) {
        CObjectPtr const pFilter = (*this)->GetEntry("Filter");
        bool const bJPX = pFilter->NameIs("JPXDecode") ||
                          (pFilter->IsArray() && pFilter->GetSize() > 0 &&
                           pFilter->GetAt(pFilter->GetSize() - 1)->NameIs("JPXDecode"));
        if (bJPX) {
            GetSamples();
            pEntry = (*this)->GetEntry("ColorSpace");
        }
    }
    if (!HasObject(pEntry))
        pEntry = (*this)->GetEntry("CS");
    if (HasObject(pEntry))
        m_pColorSpace = CColorSpace::Create(pDocument, pEntry);
    if (!m_pColorSpace)
        return pDocument->GetDefaultDevGrayColorSpace();
    return m_pColorSpace;
}

bool CImage::IsBitonal()
{
    if (GetBitsPerComponent() != 1)
        return false;
    CColorSpace* const pSpace = GetColorSpace();
    return !pSpace || pSpace->GetComponentsPerPixel() == 1;
}

bool CImage::IsMonochrome()
{
    if (GetBitsPerComponent() <= 1)
        return false;
    CColorSpace* const pSpace = GetColorSpace();
    return pSpace && pSpace->IsMonochrome();
}

bool CImage::IsColor()
{
    if (GetBitsPerComponent() <= 1)
        return false;
    CColorSpace* const pSpace = GetColorSpace();
    return pSpace && pSpace->IsColor();
}

int64_t CImage::GetRowSize()
{
    int64_t const nWidth = GetWidth();
    int64_t const nBits = GetBitsPerComponent();
    if (nWidth < 0 || nBits < 0)
        return 0;
    CColorSpace* const pSpace = IsImageMask() ? nullptr : GetColorSpace();
    int64_t const nComponents = pSpace ? std::max(pSpace->GetComponentsPerPixel(), 0) : 1;
    // At most 2^31 x 32 x 2^31: within 64 bits.
    return (nWidth * nComponents * nBits + 7) / 8;
}

int64_t CImage::GetImageSize()
{
    int64_t const nHeight = GetHeight();
    if (nHeight < 0)
        return 0;
    int64_t const nRow = GetRowSize();
    if (nRow > 0 && nHeight > INT64_MAX / nRow)
        return INT64_MAX;
    return nHeight * nRow;
}

bool CImage::HoldsPartOfSamples(uint64_t nExpected)
{
    constexpr uint64_t c_nSmall = uint64_t(64) << 20;
    if (nExpected == 0)
        nExpected = static_cast<uint64_t>(std::max<int64_t>(GetImageSize(), 0));
    if (nExpected <= c_nSmall)
        return true;
    CByteStreamPtr const pProbe = RUV::IsObjectAddress(get()) ? get()->GetDecodedStream() : CByteStreamPtr();
    if (!pProbe.IsValid())
        return false;
    uint64_t const nWanted = nExpected / 16;
    std::vector<unsigned char> buffer(1 << 16);
    for (uint64_t nSeen = 0; nSeen < nWanted;) {
        uint64_t const n = pProbe->Read(buffer.data(), buffer.size());
        if (n == 0)
            return false;
        nSeen += n;
    }
    return true;
}

void CImage::ComputeDPI(CTransformMatrix const& matrix, double& dXDPI, double& dYDPI, bool bMask)
{
    double const sx = std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b) / 72.0;
    double const sy = std::sqrt(matrix.c * matrix.c + matrix.d * matrix.d) / 72.0;
    double w = GetWidth();
    double h = GetHeight();
    if (bMask) {
        CObjectPtr pMask = GetMask();
        if (!HasObject(pMask))
            pMask = (*this)->GetEntry("SMask");
        if (HasObject(pMask) && !pMask->IsArray()) {
            w = std::max(w, static_cast<double>(IntegerEntry(pMask, "Width", nullptr, 0)));
            h = std::max(h, static_cast<double>(IntegerEntry(pMask, "Height", nullptr, 0)));
        }
    }
    dXDPI = w / sx;
    dYDPI = h / sy;
}

double CImage::GetResolution(RUV::CTransformMatrix const& matrix)
{
    double dX = 0.0;
    double dY = 0.0;
    ComputeDPI(CTransformMatrix(matrix), dX, dY, true);
    return std::min(dX, dY);
}

// --- Alternates ------------------------------------------------------------------------

CObjectPtr CAlternateImage::GetImage() const
{
    return (*this)->GetEntry("Image");
}

bool CAlternateImage::IsDefaultForPrinting() const
{
    return (*this)->GetEntry("DefaultForPrinting")->GetBooleanValue();
}

} // namespace PDF
