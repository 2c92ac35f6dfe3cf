// Rasterizers turn the coverage of a region into a source layer: a fresh surface over the
// region whose pixels hold alpha, then shape, then the colour in the target colour space.
// Coverage goes into alpha and shape only, never into the colour bytes; constant alpha, soft
// masks and blend modes are left to the blender that composites the layer.
//
// The solid-colour rasterizer paints every plain fill, stroke, glyph and image mask; the
// group rasterizer lays an already rendered group surface into its parent. The image,
// shading and pattern rasterizers derive from CRasterizer and keep the same contract.
#pragma once

#include <libren/rencolortransform.h>
#include <libren/renregion.h>
#include <libren/renresources.h>
#include <libren/rensurface.h>

#include <libdoc/doccolorspace.h>

#include <memory>
#include <string>
#include <string_view>

namespace PDF {
class CColorSpace;
class CObjectPtr;
} // namespace PDF

namespace PDFDOC {
class CPaint;
} // namespace PDFDOC

namespace RENDOC {

// a × m / 255 as the renderer's byte arithmetic has it: 255 × 255 gives 255, any product
// below 255 gives 0.
constexpr int Div255(int t) noexcept
{
    return (t + (t >> 8) + 1) >> 8;
}

class IRasterizer : public IResource {
public:
    ~IRasterizer() override = default;

    // The colour of the following Rasterize calls, in its own space.
    virtual void SetColor(PDF::CColorSpace const* pSpace, DOC::CColor const& color, TPDFRenderingIntent iIntent) = 0;
    // Sizes the surface (which holds no pixels yet) inside the region's rectangle and writes
    // the source layer there; pixels left unwritten keep alpha 0 and are not painted.
    virtual void Rasterize(CRegion const& region, CSurface& surface) = 0;

protected:
    IRasterizer() noexcept = default;
};

class CRasterizer : public IRasterizer {
public:
    // The target space is borrowed and may be null (surfaces of one colour byte).
    CRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent) noexcept;
    ~CRasterizer() override;

    // The rasterizer of a fill or stroke paint, already given the paint's colour. A Pattern
    // paint finds its rasterizer in the pattern cache under sPatternKey, or "P<object
    // number>" when no key is given (a direct pattern object has number 0); that one stays
    // the cache's. Anything else, and a pattern with nothing cached, gets a new
    // solid-colour rasterizer made over resources and held by `owned` (a missing pattern
    // then paints middle grey). Never null.
    static IRasterizer* Create(CResources& resources, CResources& patterns, PDF::CColorSpace const* pTarget,
                               PDFDOC::CPaint const& paint, TPDFRenderingIntent iIntent,
                               std::unique_ptr<IRasterizer>& owned, std::string_view sPatternKey = {});
    // "P" and the decimal object number of the pattern object (0 for none or direct).
    static std::string GetPatternKey(PDF::CObjectPtr const& pPattern);

    // A plain colour is copied with its space and intent. A Pattern space takes its
    // underlying space and the colour (an uncoloured pattern), or without one a middle grey
    // (every component 0.5) in the target space; the intent then stays.
    void SetColor(PDF::CColorSpace const* pSpace, DOC::CColor const& color, TPDFRenderingIntent iIntent) override;

    DOC::CColor const& GetColor() const noexcept { return m_color; }
    PDF::CColorSpace const* GetColorSpace() const noexcept { return m_pColorSpace; }
    PDF::CColorSpace const* GetTargetColorSpace() const noexcept { return m_pTarget; }
    TPDFRenderingIntent GetRenderingIntent() const noexcept { return m_iIntent; }

protected:
    DOC::CColor m_color;
    PDF::CColorSpace const* m_pColorSpace = nullptr;
    PDF::CColorSpace const* m_pTarget;
    TPDFRenderingIntent m_iIntent;
    // Borrowed from the resource cache; set by the shading rasterizers.
    CColorTransform const* m_pColorTransform = nullptr;
    CResources& m_resources;
};

// One colour over the region: alpha = shape = coverage, then the colour converted once per
// call into the target space. Targets of more than four components are left unpainted.
class CSolidColorRasterizer : public CRasterizer {
public:
    CSolidColorRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent) noexcept;
    ~CSolidColorRasterizer() override;

    void Rasterize(CRegion const& region, CSurface& surface) override;

    // The colour bytes Rasterize writes (the colour in the target space, nColours of them);
    // false when it writes none (a target of more than four components).
    bool GetTargetColor(unsigned char (&aColour)[4], uint64_t& nColours) const;
};

// The pixels of a rendered group (alpha, shape, colour in the group's space) over the part of
// the region it covers: alpha and shape multiplied by the coverage, the colour converted row
// by row into the target space.
class CGroupRasterizer : public CRasterizer {
public:
    // The group surface's pixels are moved in; `group` keeps its other fields but no pixels.
    CGroupRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                     CSurface& group);
    ~CGroupRasterizer() override;

    void Rasterize(CRegion const& region, CSurface& surface) override;

    // The next Rasterize is the last one: when the group covers the region's rectangle
    // and needs no colour conversion, the layer is written over the group's own pixels
    // and takes them, saving a group-sized surface; later calls then lay nothing.
    void SetLastUse() noexcept { m_bLastUse = true; }

    CSurface const& GetGroupSurface() const noexcept { return m_group; }

protected:
    CSurface m_group;
    bool m_bLastUse = false;

private:
    // The last-use layer over the whole group; false (nothing moved) when the layouts differ.
    bool LayInPlace(CRegion const& region, CSurface& surface);
};

} // namespace RENDOC
