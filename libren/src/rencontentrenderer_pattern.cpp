// Tiling patterns: a cell of at most c_nMaxCachedCell device pixels with Normal blending only
// is rendered once and looked up per pixel; other cells are interpreted again per tile.
#include <libren/rencontentrenderer.h>

#include <libren/pdfrenderer.h>
#include <libren/renrasterizer.h>
#include <libren/renrasterizer_pattern.h>
#include <libren/renrasterizer_shading.h>

#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace RENDOC {

namespace {

// Device pixels of a cell rendered once and looked up.
constexpr double c_nMaxCachedCell = 1048576.0;
// Copies on each side of an overlapping cell at most: (2 × 31 + 1)² renderings.
constexpr int c_nMaxOverlapCopies = 31;

// A missing mode counts as Normal, and an array only if its single element is Normal. Longer
// arrays and other names count as different, which costs the caller its cached cell but not
// correctness.
bool IsNormal(PDF::CObjectPtr const& pMode)
{
    if (!RUV::IsObjectAddress(pMode.get()))
        return true;
    PDF::CObjectPtr p = pMode;
    if (p->IsArray()) {
        if (p->GetSize() != 1)
            return false;
        p = p->GetAt(0);
    }
    return p->NameIs("Normal");
}

// Whether any ExtGState of the resources blends other than Normal.
bool BlendsOtherThanNormal(PDF::CObjectPtr const& pResources)
{
    // Looks at the states the dictionary lists, whether or not the content ever selects them.
    PDF::CObjectPtr const pStates = pResources->GetEntry("ExtGState");
    if (!pStates->IsDictionary())
        return false;
    for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i))
        if (!IsNormal(pStates->GetValue(i)->GetEntry("BM")))
            return true;
    return false;
}

// Collects the whole stream, however short the single reads are, until one returns zero. A null or
// invalid stream gives an empty vector.
std::vector<unsigned char> ReadStreamBytes(PDF::CByteStreamPtr const& pStream)
{
    std::vector<unsigned char> data;
    if (!pStream || !pStream->IsValid())
        return data;
    unsigned char buffer[8192];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        data.insert(data.end(), buffer, buffer + n);
    }
    return data;
}

} // namespace

// Returns null when no pattern can be built here, a rasterizer that paints nothing for unusable
// steps, one that interprets the content per tile for large or blending cells, and otherwise one
// that looks pixels up in a cell rendered below.
std::unique_ptr<IRasterizer> CContentRenderer::CreateTilingPattern(PDF::CObjectPtr const& pPattern,
                                                                   TPDFRenderingIntent iIntent)
{
    if (!m_pTargetGroup || !m_pRenderer || !pPattern->IsStream())
        return nullptr;
    // A cell whose content names its own pattern again, directly or through others.
    if (pPattern->IsLocked()) {
        RUV_LOG_ERROR("Tiling pattern used inside its own cell; painted as a solid colour there");
        return nullptr;
    }
    if (!CanNest())
        return nullptr;
    bool const bColored = pPattern->GetEntry("PaintType")->GetIntegerValue() == 1;
    PDF::CRect const bbox(pPattern->GetEntry("BBox"));
    // Only the size of a step matters: a negative step describes the same lattice of tiles.
    double const dXStep = std::fabs(pPattern->GetEntry("XStep")->GetRealValue());
    double const dYStep = std::fabs(pPattern->GetEntry("YStep")->GetRealValue());
    PDF::CObjectPtr const pResources = pPattern->GetEntry("Resources");
    PDF::CTransformMatrix const matrix(pPattern->GetEntry("Matrix"));
    PDF::CColorSpace const* const pTarget = m_pTargetGroup->GetColorSpace();
    // A step of zero tiles nothing.
    if (!(dXStep > 0) || !(dYStep > 0) || !std::isfinite(dXStep) || !std::isfinite(dYStep))
        return std::make_unique<CEmptyRasterizer>(m_pRenderer->GetResources(), pTarget, iIntent);
    // The blend modes are examined for coloured cells only; an uncoloured cell passes this test
    // whatever its resources hold.
    bool const bCacheable = !bColored || !BlendsOtherThanNormal(pResources);

    // Held until the method returns, thus also while the cell is rendered below. This is what
    // makes the IsLocked test above catch a pattern that reaches itself.
    PDF::CObjectLockGuard const lock(pPattern, false);
    PDFDOC::CGraphicsState const fresh(m_pDocument);
    // The cell starts from a copy of the current state, so the pattern matrix, the cleared soft
    // mask and the new clip don't touch the state on the stack.
    CGraphicsState cell = m_stack.GetCurrent();
    cell.ConcatenateTransform(matrix);
    cell.m_softMask.Clear();
    cell.m_bUncolored = !bColored;
    RUV::CRect device = bbox;
    cell.m_ctm.Transform(device);
    double const w = std::trunc(device.right - device.left);
    double const h = std::trunc(device.top - device.bottom);

    // The limit is inclusive: 1024 by 1024 pixels are still cached, 1025 by 1024 are not. The
    // negated comparison sends a NaN extent to the uncached path.
    if (!(w * h <= c_nMaxCachedCell) || !bCacheable) {
        PDF::CByteStreamPtr const pContent = pPattern->GetDecodedStream();
        return std::make_unique<CTilingPatternRasterizer>(m_pRenderer->GetResources(), pTarget, fresh,
                                                          m_pPageRenderer, m_pTargetGroup, pResources,
                                                          ReadStreamBytes(pContent), bbox, cell.m_ctm, iIntent, dXStep, dYStep,
                                                          pPattern, m_nNesting);
    }

    // The cell's clip: the box's coverage, as a full rectangle over its pixels.
    {
        RUV::CPath path;
        path.Rectangle(bbox);
        m_fillProcessor.SetParameters(cell, 1.0, false);
        CPolygons polygons(true);
        m_fillProcessor.Process(path, polygons);
        // Leaves a margin of a pixel around the box, the upper bounds being exclusive: 10.3 to
        // 20.6 gives 9 to 22, which is pixels 9 to 21.
        CRectI const plane(FloorPixel(device.left) - 1, FloorPixel(device.bottom) - 1, FloorPixel(device.right) + 2,
                           FloorPixel(device.top) + 2);
        Coverage(polygons, ePDFFillNonZero, plane, cell.m_clip);
        // Pixels the box covers only partly count in full for the cell.
        if (cell.m_clip.GetType() == eRegionMask) {
            CRectI const r = cell.m_clip.GetRect();
            cell.m_clip.Allocate(r, eRegionRectangle, 0);
        }
    }
    CRectI const pixels = cell.m_clip.GetRect();
    if (pixels.IsEmpty())
        return nullptr;
    double const bw = bbox.right - bbox.left;
    double const bh = bbox.top - bbox.bottom;
    if (cell.m_ctm.IsSimple() && bw != 0 && bh != 0) {
        // Snapped to the whole-pixel rectangle; the steps scale with it.
        RUV::CTransformMatrix snapped(pixels.Width(), 0, 0, pixels.Height(), pixels.x0, pixels.y0);
        RUV::CTransformMatrix orientation;
        orientation.SetOrientation(cell.m_ctm.GetOrientation());
        snapped.Concatenate(orientation);
        RUV::CTransformMatrix unit(bw, 0, 0, bh, bbox.left, bbox.bottom);
        if (unit.Invert()) {
            snapped.Concatenate(unit);
            cell.m_ctm = snapped;
            // The matrix was assigned directly, so the pixel radius has to be brought in line with
            // it.
            cell.UpdatePixelRadius();
        }
    }

    PDF::CByteStreamPtr const pContent = pPattern->GetDecodedStream();
    CGroup group(true, false, m_pPageRenderer, m_pTargetGroup, pTarget, pResources, pContent.get());
    // One level deeper than this renderer, so that patterns within the cell run into the CanNest
    // limit.
    group.SetNesting(m_nNesting + 1);
    int nx = 0, ny = 0;
    if (bh > dYStep || bw > dXStep) {
        // When the box exceeds a step, neighbouring tiles reach into this cell. A box 25 wide with
        // a step of 10 gives nx = 3, hence seven copies across. Clamping before the cast keeps
        // tiny steps from overflowing the int.
        nx = static_cast<int>(std::clamp(std::floor(bw / dXStep + 0.5), 0.0, double(c_nMaxOverlapCopies)));
        ny = static_cast<int>(std::clamp(std::floor(bh / dYStep + 0.5), 0.0, double(c_nMaxOverlapCopies)));
    }
    m_nLastCellRenderings = 0;
    for (int j = -ny; j <= ny; ++j) {
        for (int i = -nx; i <= nx; ++i) {
            // Each copy is the cell's content entered anew, counted against the page's bound.
            if (m_pPageRenderer && !m_pPageRenderer->EnterNestedContent())
                break;
            // Each copy starts from the same cell state and is shifted by whole steps in pattern
            // space. All are drawn into the same pixels, later copies over earlier ones, so the
            // overhang of the neighbours ends up in the one cached cell.
            CGraphicsState copy = cell;
            copy.ConcatenateTransform(RUV::CTransformMatrix(1, 0, 0, 1, i * dXStep, j * dYStep));
            group.RenderContent(&fresh, copy, pixels);
            ++m_nLastCellRenderings;
        }
    }
    // The cell state goes along with the surface, so that lookups use the same, possibly snapped,
    // matrix the cell was rendered with. The surface was rendered for pTarget, the space also
    // given here.
    return std::make_unique<CCachedTilingPatternRasterizer>(m_pRenderer->GetResources(), pTarget,
                                                            eRenderingIntentRelativeColorimetric, bbox, dXStep, dYStep,
                                                            bColored, cell, group.GetSurface());
}

} // namespace RENDOC
