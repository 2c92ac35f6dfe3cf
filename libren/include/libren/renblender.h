// Blenders composite a source layer (a rasterizer's surface or a finished nested group) into
// the surface of a transparency group, in 8-bit integer arithmetic: constant alpha, soft
// mask, shape, the sixteen blend modes, isolated and knockout groups, the backdrop of
// non-isolated groups, transfer functions on the source colour and the nonzero overprint
// mode of CMYK groups.
//
// A pixel is alpha, shape, then one byte per colour component (CMYK complemented); source
// and target have the same layout, taken from the target. Pixels of source alpha 0 are
// never touched.
#pragma once

#include <libren/renregion.h>
#include <libren/rensurface.h>

#include <rudadu/content/pdfgraphics_paths.h>

#include <duzuru/core/ruvbuffer.h>

#include <cstdint>
#include <memory>

namespace RENDOC {

using PDF::TPDFBlendMode;

// a × b / 255 with exact results at 0 and 255.
inline int Multiply(int a, int b) noexcept
{
    if (a == 0 || b == 0)
        return 0;
    if (a == 255)
        return b;
    if (b == 255)
        return a;
    int const t = a * b;
    return (t + (t >> 8) + 1) >> 8;
}

// The union of two alphas or shapes: a + b - a × b.
inline int Union(int a, int b) noexcept
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    if (a == 255 || b == 255)
        return 255;
    int const t = a * b;
    return a + b - ((t + (t >> 8) + 1) >> 8);
}

// The Screen blend of two bytes.
inline int Screen(int a, int b) noexcept
{
    if (a == 0 || b == 0)
        return a + b;
    if (a == 255 || b == 255)
        return 255;
    int const t = a * b;
    return a + b - ((t + (t >> 8) + 1) >> 8);
}

// The SoftLight blend of backdrop cb and source cs; only the square-root branch uses floating
// point.
int SoftLight(int cb, int cs) noexcept;

// B(Cb, Cs) of every colour component into the colour bytes of pOut (its alpha and shape
// bytes are left). nPixelSize is 2 + the component count. The separable modes treat every
// component alike; Hue, Saturation, Color and Luminosity work on three components (a fourth,
// CMYK black, from the backdrop, or from the source for Luminosity), on one component as a
// gray R = G = B, and blend Normal on other counts. pOut may be pBackdrop or pSource.
void BlendPixel(TPDFBlendMode iMode, int nPixelSize, unsigned char* pOut, unsigned char const* pBackdrop,
                unsigned char const* pSource) noexcept;

// The parameters of one painting step, copied into the group's blender.
class CBlenderParameters {
public:
    // Empty, or 1024 bytes: four blocks of 256, one per transfer function (blocks 0 to 2 for
    // RGB, 0 to 3 for CMYK, block 3 for one component; two components take none).
    RUV::CBuffer<unsigned char> m_transfer;
    // Not owned; pixels outside its rectangle take its outside value.
    CRegion const* m_pMask = nullptr;
    TPDFBlendMode m_iBlendMode = PDF::ePDFBlendNormal;
    // 0 to 1.
    double m_dAlpha = 1.0;
    // 1: the nonzero overprint mode, applied on CMYK targets.
    int32_t m_iOverprintMode = 0;
    bool m_bOverprint = false;
    // Constant alpha and mask also scale the source shape.
    bool m_bAlphaIsShape = true;
};

class IBlender {
public:
    virtual ~IBlender() = default;

    virtual void SetParameters(CBlenderParameters const& params) = 0;
    // Before a non-isolated group's content is painted: the backdrop's colour into the
    // group surface, alpha and shape staying 0.
    virtual void AddBackdrop() = 0;
    // After it: the backdrop's contribution taken out of the group's colour again.
    virtual void RemoveBackdrop() = 0;
    // Composites the source into the target over the intersection of their rectangles.
    virtual void Blend(CSurface const& source) = 0;
    // Composites one colour (nColours bytes in the target's space) over the coverage of the
    // region exactly as Blend would the layer of alpha = shape = coverage in that colour,
    // without making the layer. False when the blender leaves this paint to Blend (nothing
    // is then done).
    virtual bool BlendSolid(CRegion const&, unsigned char const*, uint64_t) { return false; }

protected:
    IBlender() noexcept = default;
    IBlender(IBlender const&) = default;
    IBlender& operator=(IBlender const&) = default;
};

class COpaqueBlender : public IBlender {
public:
    // The target is not owned and must outlive the blender.
    explicit COpaqueBlender(CSurface& target) noexcept;
    ~COpaqueBlender() override;

    void SetParameters(CBlenderParameters const& params) override;
    void AddBackdrop() override {}
    void RemoveBackdrop() override {}

    CBlenderParameters const& GetParameters() const noexcept { return m_params; }
    CSurface& GetTarget() noexcept { return m_target; }

protected:
    CSurface& m_target;
    CBlenderParameters m_params;
};

class CTransparentBlender : public COpaqueBlender {
public:
    // The blender of a group: isolated (or without backdrop) or not, knockout or not. The
    // backdrop is kept only by the non-isolated ones; neither surface is owned. A target
    // without extra bytes (colours alone) that does not knock out takes COntoWhiteBlender.
    static std::unique_ptr<CTransparentBlender> Create(CSurface& target, CSurface const* pBackdrop, bool bIsolated,
                                                       bool bKnockout);

    CTransparentBlender(CSurface& target, CSurface const* pBackdrop) noexcept;
    ~CTransparentBlender() override;

    void AddBackdrop() override;
    void RemoveBackdrop() override;

    CSurface const* GetBackdrop() const noexcept { return m_pBackdrop; }

protected:
    CSurface const* m_pBackdrop;
};

class CIsolatedNonKnockoutBlender : public CTransparentBlender {
public:
    explicit CIsolatedNonKnockoutBlender(CSurface& target) noexcept;
    ~CIsolatedNonKnockoutBlender() override;
    void Blend(CSurface const& source) override;
    bool BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours) override;
};

// The page group of a page without transparency: its surface holds colours alone (gray or
// RGB), white where nothing is painted, and each paint is composited over it at once, as
// mutool paints into its pixmap. Over white the first paint of a pixel comes out as the
// isolated group flattened onto white would; later ones round once instead of twice.
class COntoWhiteBlender : public CTransparentBlender {
public:
    explicit COntoWhiteBlender(CSurface& target) noexcept;
    ~COntoWhiteBlender() override;
    void Blend(CSurface const& source) override;
    bool BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours) override;
};

class CNonIsolatedNonKnockoutBlender : public CTransparentBlender {
public:
    CNonIsolatedNonKnockoutBlender(CSurface& target, CSurface const& backdrop) noexcept;
    ~CNonIsolatedNonKnockoutBlender() override;
    void Blend(CSurface const& source) override;
    bool BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours) override;
};

class CIsolatedKnockoutBlender : public CTransparentBlender {
public:
    explicit CIsolatedKnockoutBlender(CSurface& target) noexcept;
    ~CIsolatedKnockoutBlender() override;
    void Blend(CSurface const& source) override;
    bool BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours) override;
};

class CNonIsolatedKnockoutBlender : public CTransparentBlender {
public:
    CNonIsolatedKnockoutBlender(CSurface& target, CSurface const& backdrop) noexcept;
    ~CNonIsolatedKnockoutBlender() override;
    void Blend(CSurface const& source) override;
    bool BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours) override;
};

} // namespace RENDOC
