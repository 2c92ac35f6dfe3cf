// Colour transformation of 8-bit samples between two PDF colour spaces, chosen once per
// pair and cached in a resource cache: fixed integer formulas between device spaces, a
// 256-entry table for single-byte index spaces (Indexed, Separation), a cached tint
// transform followed by a second transform for DeviceN and NChannel, or a transform of the
// colour-management module for CIE-based spaces and the device pairs that need one.
//
// CMYK samples are held complemented everywhere in the renderer (255 - ink, so 255 is no
// ink); what goes to or comes from the colour-management module and the colour spaces'
// own 8-bit services is complemented on the way. A sample of `stride` bytes holds its
// extra bytes first (alpha, then shape) and then its colour components.
#pragma once

#include <libren/renresources.h>

#include <rudadu/colour/pdffunction.h>

#include <libdoc/doccms.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace PDF {
class CColor;
class CColorSpace;
} // namespace PDF

namespace RENDOC {

// In the order of the PDF rendering-intent names; passed unchanged to the module.
enum TPDFRenderingIntent : int32_t {
    eRenderingIntentAbsoluteColorimetric = 0,
    eRenderingIntentRelativeColorimetric = 1,
    eRenderingIntentSaturation = 2,
    eRenderingIntentPerceptual = 3,
};

// The integer device colour of the rasterizers, in the renderer's sample convention.
class CColorI {
public:
    static constexpr int c_nMaxComponents = 32;

    CColorI() noexcept = default;
    CColorI(PDF::CColorSpace const* pSpace, PDF::CColor const& color) { Set(pSpace, color); }

    // Count = the space's components (0 without space), every component 0.
    void Set(PDF::CColorSpace const* pSpace);
    // Each component clamped to the space's range and scaled to a byte, rounded; CMYK
    // (also an ICCBased space over a DeviceCMYK alternate) complemented.
    void Set(PDF::CColorSpace const* pSpace, PDF::CColor const& color);

    uint64_t m_nCount = 0;
    unsigned char m_aComponents[c_nMaxComponents] = {};
};

// Runs the tint transform of a DeviceN or NChannel space on 8-bit samples, through the
// space's ColorToAlternate, with a cache of the results by input colour.
class CTintFunction : public PDF::CFunction {
public:
    // Samples of more components than these are converted without the cache.
    static constexpr int c_nMaxCachedInputs = 8;
    static constexpr int c_nMaxCachedOutputs = 4;
    // Distinct input colours remembered at most: further ones are converted each time, so
    // an image of endless distinct colours does not grow the cache without bound.
    static constexpr size_t c_nMaxCacheEntries = size_t(1) << 20;

    CTintFunction(PDF::CColorSpace const* pSource, PDF::CColorSpace const* pAlternate);
    ~CTintFunction() override;

    // Does nothing: the tint transform is run by the space on bytes only.
    void DoFunction(double const* pIn, double* pOut) const override;
    // Packed samples of the input components into packed samples of the alternate's; the
    // ranges are not used. Four-component (CMYK) outputs come out complemented.
    void DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, unsigned char* pDest,
                    RUV::CSlice<double const> dstDecode, int nCount) const override;

    int GetInputComponents() const noexcept { return m_nInputComponents; }
    int GetOutputComponents() const noexcept { return m_nOutputComponents; }
    size_t GetCacheSize() const noexcept { return m_cache.size(); }
    PDF::CColorSpace const* GetSource() const noexcept { return m_pSource; }
    PDF::CColorSpace const* GetAlternate() const noexcept { return m_pAlternate; }

private:
    int32_t m_nInputComponents = 0;
    int32_t m_nOutputComponents = 0;
    PDF::CColorSpace const* m_pSource;
    PDF::CColorSpace const* m_pAlternate;
    mutable std::unordered_map<uint64_t, uint32_t> m_cache;
};

class CColorTransform : public IResource {
public:
    // The cached or new transform from the source to the destination space, owned by the
    // cache; null when no conversion is needed (a space missing, the same object twice, a
    // device pair of one kind). bOptimize asks the module for an optimised transform
    // (rows, shadings, groups, the finished page), not for single colours.
    static CColorTransform* Create(CResources& resources, PDF::CColorSpace const* pSource,
                                   PDF::CColorSpace const* pDestination, TPDFRenderingIntent iIntent, bool bOptimize);
    // The cache key of the pair as Create forms it; empty when Create returns null
    // without looking (a space missing, the same object, a device pair of one kind).
    static std::string GetKey(PDF::CColorSpace const* pSource, PDF::CColorSpace const* pDestination,
                              TPDFRenderingIntent iIntent, bool bOptimize);

    // Used by Create only.
    CColorTransform(CResources& resources, PDF::CColorSpace const* pSource, PDF::CColorSpace const* pDestination,
                    TPDFRenderingIntent iIntent, bool bOptimize);
    ~CColorTransform() override;
    CColorTransform(CColorTransform const&) = delete;
    CColorTransform& operator=(CColorTransform const&) = delete;

    // nCount samples; strides in bytes, 0 for packed components without extra bytes. The
    // destination's extra bytes take the source's alpha and shape (255 where it has none);
    // a sample of alpha 0 keeps its destination colour. A stride shorter than its
    // components converts nothing.
    void Transform(unsigned char* pDestination, unsigned char const* pSource, unsigned long nDestinationStride,
                   unsigned long nSourceStride, int nCount) const;
    // The colour as one sample: the destination's count becomes the destination
    // components, its components zeroed first. A colour of fewer components than the
    // source's converts into zeros.
    void Transform(CColorI& destination, CColorI const& source) const;

    int32_t GetPathCode() const noexcept { return m_nPath; }
    bool HasColorManagement() const noexcept { return m_pCMSTransform != nullptr; }
    CTintFunction const* GetTintFunction() const noexcept { return m_pTintFunction.get(); }
    CColorTransform const* GetAlternateTransform() const noexcept { return m_pAlternateTransform; }
    std::vector<unsigned char> const& GetLookupTable() const noexcept { return m_lookup; }
    uint64_t GetSourceComponents() const noexcept { return m_nSourceComponents; }
    uint64_t GetDestinationComponents() const noexcept { return m_nDestinationComponents; }

private:
    void MakeCMSTransform(TPDFRenderingIntent iIntent, bool bOptimize);
    void TransformManaged(unsigned char* pDestination, unsigned char const* pSource, uint64_t nDestinationStride,
                          uint64_t nSourceStride, uint64_t nE, uint64_t nF, int nCount) const;

    std::vector<unsigned char> m_lookup;
    std::unique_ptr<CTintFunction> m_pTintFunction;
    CColorTransform const* m_pAlternateTransform = nullptr;
    std::unique_ptr<DOC::CColorTransform> m_pCMSTransform;
    PDF::CColorSpace const* m_pSource;
    PDF::CColorSpace const* m_pDestination;
    int32_t m_nPath = 0x11;
    uint64_t m_nSourceComponents = 0;
    uint64_t m_nDestinationComponents = 0;
};

} // namespace RENDOC
