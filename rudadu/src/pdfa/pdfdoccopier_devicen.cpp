// PDF/A-1 allows no DeviceN of more than 8 colorants. Images in such a space get their
// samples through the tint transform into the alternate; shadings take the alternate with
// their function composed with the tint transform, sampled.
#include "pdfdoccopier_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace PDF {

namespace {

bool Present(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The largest tint inputs and alternate outputs converted.
constexpr int c_nMaxTint = CFunction::c_nMaxPairs;

// A DeviceN of more than nMaxColorants colorants with a tint transform that fits it (n
// inputs, one output per component of the alternate).
struct SWideDeviceN {
    CColorSpace* pSpace = nullptr;
    CColorSpace* pAlternate = nullptr;
    CObjectPtr pAlternateObject;
    std::shared_ptr<CFunction> pTint;
    int n = 0;
    int m = 0;
    // Per alternate component: the low end and the width of its range (0 to 1 where the
    // alternate gives none).
    double aLow[c_nMaxTint] = {};
    double aWidth[c_nMaxTint] = {};
};

bool FindWideDeviceN(CDocument* pDocument, CObjectPtr const& pObject, int nMaxColorants, SWideDeviceN& wide)
{
    // A cheap look first: making a space reports a faulty one.
    CObjectPtr const pArray = pObject->GetValueObject();
    if (!pDocument || !Present(pArray) || !pArray->IsArray() || pArray->GetSize() < 4 ||
        !pArray->GetAt(0)->NameIs("DeviceN") || !pArray->GetAt(1)->IsArray() ||
        pArray->GetAt(1)->GetSize() <= nMaxColorants)
        return false;
    CColorSpace* const pSpace = CColorSpace::Create(pDocument, pObject);
    if (!pSpace || pSpace->GetType() != DOC::CColorSpace::eDeviceN)
        return false;
    int const n = pSpace->GetComponentsPerPixel();
    CColorSpace* const pAlternate = pSpace->GetAlternate();
    if (n <= nMaxColorants || n > c_nMaxTint || !pAlternate || !RUV::IsObjectAddress(pArray->GetAt(2).get()))
        return false;
    std::shared_ptr<CFunction> pTint(CFunction::Create(pArray->GetAt(3)));
    int const m = pAlternate->GetComponentsPerPixel();
    if (!pTint || pTint->GetInputCount() != n || pTint->GetOutputCount() != m || m < 1 || m > c_nMaxTint)
        return false;
    wide.pSpace = pSpace;
    wide.pAlternate = pAlternate;
    wide.pAlternateObject = pArray->GetAt(2);
    wide.pTint = std::move(pTint);
    wide.n = n;
    wide.m = m;
    RUV::CSlice<double const> const range = pAlternate->GetRange();
    for (int j = 0; j < m; ++j) {
        bool const bRange = range.size() >= 2 * static_cast<std::size_t>(m) && range[2 * j + 1] > range[2 * j];
        wide.aLow[j] = bRange ? range[2 * j] : 0.0;
        wide.aWidth[j] = bRange ? range[2 * j + 1] - range[2 * j] : 1.0;
    }
    return true;
}

// The alternate's values of n colorant values, as bytes over the alternate's ranges.
void TintBytes(SWideDeviceN const& wide, double const* pIn, unsigned char* pOut)
{
    double aOut[c_nMaxTint] = {};
    wide.pTint->DoFunction(pIn, aOut);
    for (int j = 0; j < wide.m; ++j) {
        double const v = (aOut[j] - wide.aLow[j]) / wide.aWidth[j] * 255.0 + 0.5;
        pOut[j] = static_cast<unsigned char>(std::isfinite(v) ? std::clamp(v, 0.0, 255.0) : 0.0);
    }
}

// Image samples of a wide DeviceN (1 to 16 bits, through the Decode array) as 8-bit
// samples of the alternate. One pixel at a time, no row held; converted pixels are kept in
// a small table by their samples, as images repeat colours and the tint transform is
// slow.
class CWideDeviceNFilter : public RUV::CBufferedDecodeFilter {
public:
    CWideDeviceNFilter(TByteStream* pSource, SWideDeviceN wide, int nBits, uint64_t nWidth, std::vector<double> decode)
        : CBufferedDecodeFilter(pSource, nullptr), m_wide(std::move(wide)), m_nBits(nBits), m_nWidth(nWidth),
          m_decode(std::move(decode)), m_cache(c_nSlots)
    {
    }

protected:
    bool OnIsValid() const override
    {
        return m_nBits >= 1 && m_nBits <= 16 && m_nWidth > 0 && m_wide.pTint && m_wide.n > 0 &&
               m_decode.size() == 2 * static_cast<std::size_t>(m_wide.n) && CBufferedDecodeFilter::OnIsValid();
    }
    bool OnReset() override
    {
        m_nPixel = 0;
        m_nBuffer = 0;
        m_nHeld = 0;
        m_nOut = 0;
        m_nOutCount = 0;
        return CBufferedDecodeFilter::OnReset();
    }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || !OnIsValid())
            return 0;
        uint64_t nDone = 0;
        while (nDone < nCount) {
            if (m_nOut < m_nOutCount) {
                pBuffer[nDone++] = m_aOut[m_nOut++];
                continue;
            }
            if (m_bEnd || !NextPixel())
                break;
        }
        m_nPosition += static_cast<int64_t>(nDone);
        return nDone;
    }

private:
    static constexpr std::size_t c_nSlots = 4096;
    struct SSlot {
        bool bUsed = false;
        std::uint16_t aKey[c_nMaxTint] = {};
        unsigned char aOut[c_nMaxTint] = {};
    };

    bool NextPixel()
    {
        RUV::CBufferedInputStream* const pInput = GetInput();
        if (m_nPixel == m_nWidth) {
            // The rest of the row's last byte is padding.
            m_nPixel = 0;
            m_nHeld = 0;
        }
        std::uint32_t const nMask = (std::uint32_t(1) << m_nBits) - 1;
        std::uint16_t aKey[c_nMaxTint] = {};
        std::uint64_t nHash = 1469598103934665603ull;
        for (int i = 0; i < m_wide.n; ++i) {
            while (m_nHeld < m_nBits) {
                int const b = pInput->GetByte();
                if (b < 0) {
                    m_bEnd = true;
                    return false;
                }
                m_nBuffer = ((m_nBuffer << 8) | static_cast<std::uint32_t>(b)) & 0xFFFFFFu;
                m_nHeld += 8;
            }
            m_nHeld -= m_nBits;
            aKey[i] = static_cast<std::uint16_t>((m_nBuffer >> m_nHeld) & nMask);
            nHash = (nHash ^ aKey[i]) * 1099511628211ull;
        }
        ++m_nPixel;
        std::size_t const nKeyBytes = static_cast<std::size_t>(m_wide.n) * sizeof(std::uint16_t);
        SSlot& slot = m_cache[static_cast<std::size_t>(nHash % c_nSlots)];
        if (!slot.bUsed || std::memcmp(slot.aKey, aKey, nKeyBytes) != 0) {
            double aIn[c_nMaxTint] = {};
            for (int i = 0; i < m_wide.n; ++i) {
                double const dLow = m_decode[2 * static_cast<std::size_t>(i)];
                double const dHigh = m_decode[2 * static_cast<std::size_t>(i) + 1];
                aIn[i] = dLow + (dHigh - dLow) * aKey[i] / static_cast<double>(nMask);
            }
            TintBytes(m_wide, aIn, slot.aOut);
            std::memcpy(slot.aKey, aKey, nKeyBytes);
            slot.bUsed = true;
        }
        std::memcpy(m_aOut, slot.aOut, static_cast<std::size_t>(m_wide.m));
        m_nOut = 0;
        m_nOutCount = m_wide.m;
        return true;
    }

    SWideDeviceN m_wide;
    int m_nBits;
    uint64_t m_nWidth;
    std::vector<double> m_decode;
    std::vector<SSlot> m_cache;
    uint64_t m_nPixel = 0;
    std::uint32_t m_nBuffer = 0;
    int m_nHeld = 0;
    unsigned char m_aOut[c_nMaxTint] = {};
    int m_nOut = 0;
    int m_nOutCount = 0;
};

} // namespace

CObjectPtr WideDeviceNAlternate(CDocument* pDocument, CObjectPtr const& pSpace, int nMaxColorants)
{
    SWideDeviceN wide;
    return Present(pSpace) && FindWideDeviceN(pDocument, pSpace, nMaxColorants, wide) ? wide.pAlternateObject
                                                                                      : CObjectPtr();
}

CObjectPtr WideDeviceNImageAlternate(CDocument* pDocument, CObjectPtr const& pImage, int nMaxColorants)
{
    if (!Present(pImage) || !pImage->IsDictionary())
        return CObjectPtr();
    CObjectPtr pSpace = pImage->GetEntry("ColorSpace");
    if (!Present(pSpace))
        pSpace = pImage->GetEntry("CS");
    CImage image(pImage);
    int const nBits = image.GetBitsPerComponent();
    if (!Present(pSpace) || image.IsImageMask() || nBits < 1 || nBits > 16)
        return CObjectPtr();
    // JPEG 2000, DCT, CCITT and JBIG2 data decode to samples of their own.
    CObjectPtr const pFilter = pImage->GetEntry("Filter");
    auto coded = [](CObjectPtr const& p) {
        for (char const* sz : {"JPXDecode", "DCTDecode", "DCT", "CCITTFaxDecode", "CCF", "JBIG2Decode"})
            if (p->NameIs(sz))
                return true;
        return false;
    };
    if (Present(pFilter) && pFilter->IsArray()) {
        for (int i = 0; i < pFilter->GetSize(); ++i)
            if (coded(pFilter->GetAt(i)))
                return CObjectPtr();
    } else if (Present(pFilter) && coded(pFilter)) {
        return CObjectPtr();
    }
    return WideDeviceNAlternate(pDocument, pSpace, nMaxColorants);
}

CByteStreamPtr WideDeviceNSamples(CDocument* pDocument, CObjectPtr const& pImage, CObjectPtr const& pOutput,
                                  CByteStreamPtr const& pSamples, int nMaxColorants)
{
    CImage image(pImage);
    image.SetDocument(pDocument);
    CObjectPtr pSpaceObject = pImage->GetEntry("ColorSpace");
    if (!Present(pSpaceObject))
        pSpaceObject = pImage->GetEntry("CS");
    SWideDeviceN wide;
    int const nBits = image.GetBitsPerComponent();
    int64_t const nWidth = image.GetWidth();
    if (!Present(pSpaceObject) || !pSamples.IsValid() || nBits < 1 || nBits > 16 || nWidth < 1 ||
        !FindWideDeviceN(pDocument, pSpaceObject, nMaxColorants, wide))
        return CByteStreamPtr();
    int const n = wide.n;
    std::vector<double> decode(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        decode[2 * static_cast<std::size_t>(i)] = 0.0;
        decode[2 * static_cast<std::size_t>(i) + 1] = 1.0;
    }
    CObjectPtr const pDecode = image.GetDecode();
    if (Present(pDecode) && pDecode->IsArray() && pDecode->GetSize() >= 2 * n) {
        for (int i = 0; i < 2 * n; ++i) {
            double const d = pDecode->GetAt(i)->GetRealValue();
            decode[static_cast<std::size_t>(i)] = std::isfinite(d) ? d : 0.0;
        }
    }
    // The new samples are the alternate's values themselves. A colour key names samples
    // of the old space, which no longer exist.
    pOutput->DeleteEntry("Decode");
    pOutput->DeleteEntry("D");
    if (pOutput->GetEntry("Mask")->IsArray())
        pOutput->DeleteEntry("Mask");
    pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
    CByteStreamPtr const pFilter(
        new CWideDeviceNFilter(pSamples.get(), std::move(wide), nBits, static_cast<uint64_t>(nWidth), std::move(decode)));
    return pFilter->IsValid() ? pFilter : CByteStreamPtr();
}

} // namespace PDF
