// Shadings: sh and shading patterns. Types 1 to 3 become per-pixel rasterizers (types 2 and
// 3 through a table of 256 colours); the meshes of types 4 to 7 are painted piece by piece
// into a nested isolated knockout group whose pixels are handed back as a group rasterizer.
#include <libren/rencontentrenderer.h>

#include <libren/pdfrenderer.h>
#include <libren/renblender.h>
#include <libren/renrasterizer.h>
#include <libren/renrasterizer_shading.h>
#include <libren/renstreams_shading.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace RENDOC {

namespace {

// An integer outside 0 to 3 would cast to no valid intent, so -1 or 4 becomes relative
// colorimetric.
TPDFRenderingIntent Intent(int32_t i) noexcept
{
    return i >= 0 && i <= 3 ? static_cast<TPDFRenderingIntent>(i) : eRenderingIntentRelativeColorimetric;
}

// Element i of an array when it is a number, else the default.
double Number(PDF::CObjectPtr const& pArray, int i, double dDefault)
{
    // An element of another type counts as missing, so each coordinate or bound falls back on its
    // own and the rest of the array still applies.
    PDF::CObjectPtr const p = pArray->GetAt(i);
    return p->IsNumber() ? p->GetRealValue() : dDefault;
}

// Zero stands for no space at all. The upper clamp keeps loops over the result inside the fixed
// component array of PDF::CColor.
int Components(PDF::CColorSpace const* pSpace) noexcept
{
    return pSpace ? std::clamp(pSpace->GetComponentsPerPixel(), 0, PDF::CColor::c_nMaxComponents) : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// sh and shading patterns

void CContentRenderer::PaintShading(PDF::CResources&, PDF::CObjectPtr const& pShading, bool,
                                    PDFDOC::CColorParams const& colorParams, double dFillAlpha, double)
{
    // The target group is tested last here but needed by every path below, which takes its colour
    // space and blends into it.
    if (!m_pRenderer || (m_pRenderer->GetParams().m_nSkippedContent & eSkipShadings) || !m_pTargetGroup)
        return;
    if (!RUV::IsObjectAddress(pShading.get()))
        return;
    // A mesh painted at full opacity, Normal, without mask, transfer or overprint, within a
    // rectangular clip and no BBox: its pieces cover their pixels whole (0 or 255), so each
    // composited straight into the target gives every pixel the colour of the last piece over
    // it, as the nested knockout group composited at the end would, without that group's
    // page-sized surface, its clearing and its composite.
    int const nType = pShading->GetEntry("ShadingType")->GetIntegerValue();
    // A box of zero width or height counts as no BBox in the test below.
    PDF::CRect const box(pShading->GetEntry("BBox"));
    CGraphicsState const& current = m_stack.GetCurrent();
    if (nType >= 4 && nType <= 7 && dFillAlpha >= 1.0 && colorParams.m_iBlendMode == PDF::ePDFBlendNormal &&
        !RUV::IsObjectAddress(colorParams.m_apTransferFunctions[0].get()) && current.m_softMask.GetRect().IsEmpty() &&
        current.m_clip.GetType() == eRegionRectangle && (box.left == box.right || box.bottom == box.top)) {
        PDFDOC::CPaint paint;
        paint.m_dAlpha = 1.0;
        // The blender is made before any mesh data is read. Without one nothing could reach the
        // target, so the shading is given up here.
        IBlender* const pBlender = GetGroupBlender(paint, colorParams);
        if (!pBlender)
            return;
        // This member is the switch for direct painting: the mesh builders pass it to CMeshPainter
        // as bDirect, and RenderTriangle and RenderTensorPatch take it in place of the nested
        // group's blender. It must be null again on every way out, or the next mesh, perhaps one
        // of a shading pattern, would paint into the target instead of its own group.
        m_pDirectMeshBlender = pBlender;
        try {
            // The result is dropped on purpose. In direct mode the builders return null, because
            // the pieces are in the target by the time the call ends.
            CreateShading(pShading, RUV::CTransformMatrix(), PDF::CObjectPtr(), Intent(colorParams.m_iRenderingIntent),
                          false);
        } catch (...) {
            // The pointer is reset before rethrowing, so a caller that survives the exception does
            // not go on with direct painting switched on.
            m_pDirectMeshBlender = nullptr;
            throw;
        }
        m_pDirectMeshBlender = nullptr;
        return;
    }
    // sh has no pattern matrix, so the identity leaves the CTM alone to place the shading, and the
    // final false leaves out its Background.
    std::unique_ptr<IRasterizer> const pRasterizer = CreateShading(
        pShading, RUV::CTransformMatrix(), PDF::CObjectPtr(), Intent(colorParams.m_iRenderingIntent), false);
    if (!pRasterizer)
        return;
    CSurface surface;
    // The clip bounds the work: the rasterizer fills the surface for the clip region, and an empty
    // rectangle means that there is nothing to blend.
    pRasterizer->Rasterize(m_stack.GetCurrent().m_clip, surface);
    if (surface.m_rect.IsEmpty())
        return;
    // Opacity is applied here, once for the finished surface, and not while the shading or its
    // mesh pieces are made. Overlapping pieces therefore do not add up their alpha.
    PDFDOC::CPaint paint;
    paint.m_dAlpha = dFillAlpha;
    if (IBlender* const pBlender = GetGroupBlender(paint, colorParams))
        pBlender->Blend(surface);
}

// Only collects the pattern's entries. The matrix travels apart from the CTM and is combined with
// it in the type builders or in the mesh's nested group. The final true lets the shading's
// Background through, unlike sh.
std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingPattern(PDF::CObjectPtr const& pPattern,
                                                                    TPDFRenderingIntent iIntent)
{
    PDF::CObjectPtr const pShading = pPattern->GetEntry("Shading");
    PDF::CTransformMatrix const matrix(pPattern->GetEntry("Matrix"));
    PDF::CObjectPtr const pExtGState = pPattern->GetEntry("ExtGState");
    return CreateShading(pShading, matrix, pExtGState, iIntent, true);
}

std::unique_ptr<IRasterizer> CContentRenderer::CreateShading(PDF::CObjectPtr const& pShading,
                                                             RUV::CTransformMatrix const& matrix,
                                                             PDF::CObjectPtr const& pExtGState,
                                                             TPDFRenderingIntent iIntent, bool bBackground)
{
    // The builders use the target group and the renderer without testing them again, so this check
    // has to come first.
    if (!RUV::IsObjectAddress(pShading.get()) || !m_pTargetGroup || !m_pRenderer)
        return nullptr;
    TShading shading;
    shading.m_pShading = pShading;
    shading.m_matrix = matrix;
    shading.m_pExtGState = pExtGState;
    shading.m_iIntent = iIntent;
    int const nType = pShading->GetEntry("ShadingType")->GetIntegerValue();
    shading.m_bAntiAlias = pShading->GetEntry("AntiAlias")->GetBooleanValue();
    // The target's own space is the default and stays in force when the shading names no
    // ColorSpace.
    shading.m_pColorSpace = m_pTargetGroup->GetColorSpace();
    PDF::CObjectPtr const pSpace = pShading->GetEntry("ColorSpace");
    if (RUV::IsObjectAddress(pSpace.get())) {
        shading.m_pColorSpace = PDF::CColorSpace::Create(m_pDocument, pSpace);
        // A colour space that cannot be made (or a Pattern space) gives the shading no colours.
        if (!shading.m_pColorSpace || shading.m_pColorSpace->GetType() == DOC::CColorSpace::ePattern) {
            RUV_LOG_ERROR("Shading without a usable colour space is not painted");
            return nullptr;
        }
    }
    PDF::CRect const bbox(pShading->GetEntry("BBox"));
    shading.m_bbox = bbox;
    // Without the flag m_background keeps its initial value, and the builders pass it on unchanged
    // in either case.
    if (bBackground)
        shading.m_background = PDF::CColor(pShading->GetEntry("Background"));
    // A type outside 1 to 7 gives null, which PaintShading takes as nothing to paint.
    switch (nType) {
    case 1:
        return CreateShadingType1(shading);
    case 2:
        return CreateShadingType2(shading);
    case 3:
        return CreateShadingType3(shading);
    case 4:
        return CreateShadingType4(shading);
    case 5:
        return CreateShadingType5(shading);
    case 6:
        return CreateShadingType6(shading);
    case 7:
        return CreateShadingType7(shading);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Function-based, axial and radial shadings

std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingType1(TShading const& shading)
{
    PDF::CObjectPtr const pShading = shading.m_pShading;
    PDF::CObjectPtr const pDomain = pShading->GetEntry("Domain");
    // The array holds both x bounds before the y bounds, and what is missing gives the unit
    // square.
    double const x0 = Number(pDomain, 0, 0.0), x1 = Number(pDomain, 1, 1.0);
    double const y0 = Number(pDomain, 2, 0.0), y1 = Number(pDomain, 3, 1.0);
    PDF::CTransformMatrix const own(pShading->GetEntry("Matrix"));
    PDF::CObjectPtr const pFunction = pShading->GetEntry("Function");
    // The function itself goes to the rasterizer as a raw pointer and is not deleted here. Types 2
    // and 3 differ: they need it only while their table is filled and hold it in a unique_ptr.
    PDF::CFunction* const pCreated = RUV::IsObjectAddress(pFunction.get()) ? PDF::CFunction::Create(pFunction) : nullptr;
    if (!pCreated)
        return nullptr;
    // The matrices are joined from the outermost space inwards: the CTM, the pattern's matrix
    // (identity for sh), then the shading's own matrix, which applies to the function's domain.
    // Matrices do not commute, so another order would move the shading.
    RUV::CTransformMatrix m = m_stack.GetCurrent().m_ctm;
    m.Concatenate(shading.m_matrix);
    m.Concatenate(own);
    return std::make_unique<CShadingType1Rasterizer>(m_pRenderer->GetResources(), m_pTargetGroup->GetColorSpace(),
                                                     shading.m_iIntent, m, shading.m_bbox, shading.m_pColorSpace,
                                                     shading.m_background, x0, x1, y0, y1, pCreated);
}

namespace {

// The 256 colours of an axial or radial shading at t0 + k (t1 - t0) / 255, by repeated
// addition; empty for a target without components.
std::vector<unsigned char> MakeTable(CResources& resources, PDF::CFunction const& function,
                                     PDF::CColorSpace const* pShading, PDF::CColorSpace const* pTarget,
                                     TPDFRenderingIntent iIntent, double t0, double t1)
{
    std::vector<unsigned char> table;
    // n is the size of a table entry, in the target's components, while m is the number of
    // function outputs used as a colour of the shading's space.
    int const n = Components(pTarget);
    int const m = Components(pShading);
    if (n == 0)
        return table;
    // Entry k starts at byte k * n. With four target components the table has 1024 bytes and its
    // last entry starts at 1020. resize also zeroes it, which the shorter copies below rely on.
    table.resize(size_t(256) * size_t(n));
    CColorTransform const* const pTransform = CColorTransform::Create(resources, pShading, pTarget, iIntent, true);
    // Dividing by 255 and not 256 puts entry 0 at t0 and entry 255 at t1, up to rounding. For 0 to
    // 1, entry 51 lies at 0.2. A domain with t1 below t0 gives a negative step and works the same
    // way.
    double const step = (t1 - t0) / 255.0;
    double t = t0;
    for (int k = 0; k < 256; ++k) {
        // Only the first input is set, since these shadings have a single parameter. The outputs
        // start at zero in each round, so no value is carried over from the entry before.
        double aIn[PDF::CFunction::c_nMaxPairs] = {t};
        double aOut[PDF::CFunction::c_nMaxPairs] = {};
        function.DoFunction(aIn, aOut);
        PDF::CColor color;
        color.m_nCount = m;
        // The loop runs over the full array to give the components past m a defined zero. m itself
        // is at most c_nMaxComponents through Components.
        for (int i = 0; i < PDF::CColor::c_nMaxComponents; ++i)
            color.m_aComponents[i] = i < m ? aOut[i] : 0.0;
        CColorI const source(pShading, color);
        CColorI out;
        // Without a transform the source colour is taken as it stands, in the shading's own
        // components.
        if (pTransform)
            pTransform->Transform(out, source);
        else
            out = source;
        // The copy takes the smaller of the two counts, so it neither leaves the entry nor reads
        // components that the colour lacks. If out has three components and the target four, the
        // fourth byte stays 0.
        std::memcpy(table.data() + size_t(k) * size_t(n), out.m_aComponents,
                    std::min<uint64_t>(uint64_t(n), out.m_nCount));
        t += step;
    }
    return table;
}

} // namespace

std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingType2(TShading const& shading)
{
    PDF::CObjectPtr const pShading = shading.m_pShading;
    PDF::CObjectPtr const pCoords = pShading->GetEntry("Coords");
    // Start point and end point as x, y pairs; a missing number counts as 0.
    double aCoords[4];
    for (int i = 0; i < 4; ++i)
        aCoords[i] = Number(pCoords, i, 0.0);
    PDF::CObjectPtr const pDomain = pShading->GetEntry("Domain");
    double const t0 = Number(pDomain, 0, 0.0), t1 = Number(pDomain, 1, 1.0);
    PDF::CObjectPtr const pExtend = pShading->GetEntry("Extend");
    // The first flag continues the shading before its start, the second beyond its end.
    bool const bStart = pExtend->GetAt(0)->GetBooleanValue();
    bool const bEnd = pExtend->GetAt(1)->GetBooleanValue();
    PDF::CObjectPtr const pFunction = pShading->GetEntry("Function");
    // The function lives only for this call. The rasterizer works from the table, so the function
    // need not outlive it.
    std::unique_ptr<PDF::CFunction> const function(
        RUV::IsObjectAddress(pFunction.get()) ? PDF::CFunction::Create(pFunction) : nullptr);
    if (!function)
        return nullptr;
    PDF::CColorSpace const* const pTarget = m_pTargetGroup->GetColorSpace();
    // The colours are converted to the target's space here, once for 256 entries, and not again
    // for each pixel. An empty table, from a target without components, is still passed on.
    std::vector<unsigned char> table = MakeTable(m_pRenderer->GetResources(), *function, shading.m_pColorSpace,
                                                 pTarget, shading.m_iIntent, t0, t1);
    // Unlike type 1 there is no matrix of the shading's own, so the coordinates lie directly in
    // the pattern's space, or in user space for sh.
    RUV::CTransformMatrix m = m_stack.GetCurrent().m_ctm;
    m.Concatenate(shading.m_matrix);
    return std::make_unique<CShadingType2Rasterizer>(m_pRenderer->GetResources(), pTarget, shading.m_iIntent, m,
                                                     shading.m_bbox, shading.m_pColorSpace, shading.m_background,
                                                     aCoords, t0, t1, bStart, bEnd, table);
}

// Follows the same path as CreateShadingType2, down to the 256 colours. Only the geometry differs,
// so a change to the handling of Domain, Extend or Function usually belongs in both.
std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingType3(TShading const& shading)
{
    PDF::CObjectPtr const pShading = shading.m_pShading;
    PDF::CObjectPtr const pCoords = pShading->GetEntry("Coords");
    // Two circles, each as centre x, centre y and radius.
    double aCoords[6];
    for (int i = 0; i < 6; ++i)
        aCoords[i] = Number(pCoords, i, 0.0);
    PDF::CObjectPtr const pDomain = pShading->GetEntry("Domain");
    double const t0 = Number(pDomain, 0, 0.0), t1 = Number(pDomain, 1, 1.0);
    PDF::CObjectPtr const pExtend = pShading->GetEntry("Extend");
    bool const bStart = pExtend->GetAt(0)->GetBooleanValue();
    bool const bEnd = pExtend->GetAt(1)->GetBooleanValue();
    PDF::CObjectPtr const pFunction = pShading->GetEntry("Function");
    std::unique_ptr<PDF::CFunction> const function(
        RUV::IsObjectAddress(pFunction.get()) ? PDF::CFunction::Create(pFunction) : nullptr);
    if (!function)
        return nullptr;
    PDF::CColorSpace const* const pTarget = m_pTargetGroup->GetColorSpace();
    std::vector<unsigned char> table = MakeTable(m_pRenderer->GetResources(), *function, shading.m_pColorSpace,
                                                 pTarget, shading.m_iIntent, t0, t1);
    RUV::CTransformMatrix m = m_stack.GetCurrent().m_ctm;
    m.Concatenate(shading.m_matrix);
    return std::make_unique<CShadingType3Rasterizer>(m_pRenderer->GetResources(), pTarget, shading.m_iIntent, m,
                                                     shading.m_bbox, shading.m_pColorSpace, shading.m_background,
                                                     aCoords, t0, t1, bStart, bEnd, table);
}

// ---------------------------------------------------------------------------------------
// Meshes

namespace {

// The nested group of a mesh and the reader of its data, made and finished alike by all
// four builders.
class CMeshPainter {
public:
    // bDirect: the pieces go straight into the target group (sh of an opaque mesh), and
    // the nested group stays without surface.
    CMeshPainter(CContentRenderer& renderer, CContentRenderer::TShading const& shading, bool bFlags, bool bDirect)
        : m_renderer(renderer),
          m_group(true, true, renderer.GetPageRenderer(), renderer.GetTargetGroup(),
                  renderer.GetTargetGroup()->GetColorSpace(), PDF::CObjectPtr(), nullptr),
          m_bDirect(bDirect)
    {
        // Must run before the first piece is painted, since it gives the group the state, clip and
        // surface that the pieces use. In direct mode they use the target's state, so the cost of
        // a surface is saved.
        if (!bDirect)
            m_group.PrepareRendering(renderer.GetStack().GetCurrent(), shading.m_bbox, shading.m_matrix,
                                     shading.m_background, shading.m_pColorSpace, shading.m_iIntent);
        PDF::CByteStreamPtr const pData = shading.m_pShading->GetDecodedStream();
        // bFlags tells the reader whether edge flags precede the data: true for types 4, 6 and 7,
        // false for the lattice of type 5.
        m_pStream = RUV::CObjectPtr<CShadingStream>(
            new CShadingStream(pData.get(), shading.m_pShading, shading.m_pColorSpace, bFlags));
        // A copy, because the parameter fields set below point into this object's own table and
        // the caller's shading is const.
        m_shading = shading;
        // With a Function the pieces interpolate the parameter and each point takes the
        // function's colour of its own t (through 256 colours over the Decode range, as for
        // axial shadings): the blend of the vertices' colours would cross colours the
        // function never gives (purple between blue and red where it passes yellow).
        if (PDF::CFunction const* const pFunction = m_pStream->GetFunction(); pFunction && m_pStream->IsValid()) {
            // Has to be set before the first vertex is read, as it changes what ReadColor
            // delivers: one parameter t instead of the components of a colour.
            m_pStream->SetParametric(true);
            m_table = MakeTable(renderer.GetDocumentRenderer()->GetResources(), *pFunction, shading.m_pColorSpace,
                                renderer.GetTargetGroup()->GetColorSpace(), shading.m_iIntent,
                                m_pStream->GetParameterLow(), m_pStream->GetParameterHigh());
            // Points into m_table, so the table must not be resized afterwards and the shading
            // must not be used once this painter is gone. Null makes the pieces interpolate
            // colours as if there were no function.
            m_shading.m_pParameterColours = m_table.empty() ? nullptr : m_table.data();
            m_shading.m_dParameterLow = m_pStream->GetParameterLow();
            m_shading.m_dParameterHigh = m_pStream->GetParameterHigh();
        }
    }

    // The builders ask this before they touch Stream, which dereferences the pointer unchecked.
    bool IsValid() const { return m_pStream && m_pStream->IsValid(); }
    CShadingStream& Stream() { return *m_pStream; }
    CGroup& Group() { return m_group; }
    // The shading as its pieces paint it: with the colours of its parameter, if any.
    CContentRenderer::TShading const& Shading() const { return m_shading; }

    // A vertex: its point, then its colour; false when the data ended inside it.
    bool ReadVertex(CVertex& vertex)
    {
        // Both reads are made even if the first one fails, because the call of ReadColor stands to
        // the left of the &&.
        bool const bPoint = m_pStream->ReadPoint(vertex.m_point) == 0;
        return m_pStream->ReadColor(vertex.m_color) == 0 && bPoint;
    }

    std::unique_ptr<IRasterizer> Finish(TPDFRenderingIntent iIntent)
    {
        // Null means here that the mesh is already in the target, not that it failed. Otherwise
        // the group's surface becomes the source of the returned rasterizer, so Finish has to come
        // after the last piece.
        if (m_bDirect)
            return nullptr;
        CPDFRenderer* const pRenderer = m_renderer.GetDocumentRenderer();
        return std::make_unique<CGroupRasterizer>(pRenderer->GetResources(),
                                                  m_renderer.GetTargetGroup()->GetColorSpace(), iIntent,
                                                  m_group.GetSurface());
    }

private:
    CContentRenderer& m_renderer;
    CGroup m_group;
    RUV::CObjectPtr<CShadingStream> m_pStream;
    // Pass this one to the pieces through Shading, not the builder's argument, which lacks the
    // parameter's colours.
    CContentRenderer::TShading m_shading;
    // Storage behind m_shading.m_pParameterColours; empty when the mesh has no function.
    std::vector<unsigned char> m_table;
    bool m_bDirect;
};

} // namespace

std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingType4(TShading const& shading)
{
    // The direct blender is tested once, at construction, and the mode then holds for the whole
    // mesh.
    CMeshPainter mesh(*this, shading, true, m_pDirectMeshBlender != nullptr);
    if (!mesh.IsValid())
        return nullptr;
    CShadingStream& stream = mesh.Stream();
    CTriangle previous, current;
    for (;;) {
        // -1 marks the end of the data and is the normal way out of the loop.
        int32_t const f = stream.ReadFlag();
        if (f == -1)
            break;
        // A triangle cut off by the end of the data is dropped.
        bool bComplete = true;
        // A new triangle has three vertices, each with a flag of its own. The flags of the second
        // and third are read only to step over them and to notice the end of the data.
        if (f == 0) {
            bComplete = mesh.ReadVertex(current.m_aVertices[0]);
            bComplete = bComplete && stream.ReadFlag() != -1 && mesh.ReadVertex(current.m_aVertices[1]);
            bComplete = bComplete && stream.ReadFlag() != -1 && mesh.ReadVertex(current.m_aVertices[2]);
        } else if (f == 1) {
            // The new triangle shares an edge with the last one. After A, B, C a new vertex D
            // gives B, C, D for flag 1 and A, C, D for flag 2.
            current.m_aVertices[0] = previous.m_aVertices[1];
            current.m_aVertices[1] = previous.m_aVertices[2];
            bComplete = mesh.ReadVertex(current.m_aVertices[2]);
        } else if (f == 2) {
            current.m_aVertices[0] = previous.m_aVertices[0];
            current.m_aVertices[1] = previous.m_aVertices[2];
            bComplete = mesh.ReadVertex(current.m_aVertices[2]);
        }
        // RenderTriangle returns false once the page's allowance of mesh work is spent. The mesh
        // then ends early, but the triangles painted so far are kept.
        if (!bComplete || !RenderTriangle(mesh.Group(), mesh.Shading(), current))
            break;
        // Set only after a complete triangle, as flags 1 and 2 build on it.
        previous = current;
    }
    // The scratch region and layer are shared by the triangles of a mesh. Dropping them here keeps
    // a page-sized layer from staying allocated after it.
    ReleaseTriangleScratch();
    return mesh.Finish(shading.m_iIntent);
}

std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingType5(TShading const& shading)
{
    CMeshPainter mesh(*this, shading, false, m_pDirectMeshBlender != nullptr);
    if (!mesh.IsValid())
        return nullptr;
    int const nPerRow = shading.m_pShading->GetEntry("VerticesPerRow")->GetIntegerValue();
    // A row of fewer than two vertices spans no cell, so nothing is read and the mesh ends
    // unpainted.
    if (nPerRow >= 2) {
        CShadingStream& stream = mesh.Stream();
        // Rows grow with the data read, so a huge VerticesPerRow costs only what the data holds.
        std::vector<CVertex> previous, current;
        int nRow = 0;
        for (;;) {
            current.clear();
            bool bComplete = true;
            // A row that the data ends in is dropped as a whole, even if some of its cells could
            // be formed.
            for (int k = 0; k < nPerRow && bComplete; ++k) {
                current.emplace_back();
                bComplete = mesh.ReadVertex(current.back());
            }
            if (!bComplete)
                break;
            bool bSpent = false;
            // The first row has no row above it and only serves as the upper edge of the next.
            if (nRow > 0) {
                // A row of n vertices gives n - 1 cells of two triangles each, split along the
                // diagonal from previous[k + 1] to current[k]. With three vertices per row that is
                // four triangles between two rows.
                for (int k = 0; k + 1 < nPerRow && !bSpent; ++k) {
                    CTriangle t1;
                    t1.m_aVertices[0] = previous[size_t(k)];
                    t1.m_aVertices[1] = previous[size_t(k) + 1];
                    t1.m_aVertices[2] = current[size_t(k)];
                    bSpent = !RenderTriangle(mesh.Group(), mesh.Shading(), t1);
                    CTriangle t2;
                    t2.m_aVertices[0] = previous[size_t(k) + 1];
                    t2.m_aVertices[1] = current[size_t(k)];
                    t2.m_aVertices[2] = current[size_t(k) + 1];
                    // The short circuit matters: once the first triangle has used up the
                    // allowance, the second is not tried.
                    bSpent = bSpent || !RenderTriangle(mesh.Group(), mesh.Shading(), t2);
                }
            }
            if (bSpent)
                break;
            // The swap hands the row down without copying its vertices, and both vectors keep
            // their capacity. current then holds the older row until the clear at the top of the
            // loop.
            previous.swap(current);
            ++nRow;
            (void)stream;
        }
    }
    ReleaseTriangleScratch();
    return mesh.Finish(shading.m_iIntent);
}

std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingType6(TShading const& shading)
{
    // False: the data holds only the 12 boundary points, and the four inner ones are computed.
    return CreateShadingPatches(shading, false);
}

std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingType7(TShading const& shading)
{
    // True: the four inner points are read from the data as well.
    return CreateShadingPatches(shading, true);
}

std::unique_ptr<IRasterizer> CContentRenderer::CreateShadingPatches(TShading const& shading, bool bTensor)
{
    CMeshPainter mesh(*this, shading, true, m_pDirectMeshBlender != nullptr);
    if (!mesh.IsValid())
        return nullptr;
    CShadingStream& stream = mesh.Stream();
    // Control point p(i, j) is element 4 i + j.
    static constexpr int c_aBoundary[12] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4};
    // Inner points in the order of the data: p11, p12, p22, p21, going round and not row by row.
    static constexpr int c_aInterior[4] = {5, 6, 10, 9};
    CTensorPatch previous{}, current{};
    for (;;) {
        int32_t const f = stream.ReadFlag();
        if (f == -1)
            break;
        bool bComplete = true;
        if (f >= 0 && f <= 3) {
            int nFirst = 0;
            int nFirstColor = 0;
            if (f != 0) {
                // The new edge p00, p01, p02, p03 and colours c00, c03 from the previous patch.
                static constexpr int c_aEdges[3][4] = {{3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
                static constexpr int c_aColors[3][2] = {{1, 2}, {2, 3}, {3, 0}};
                // Flag 1 takes elements 3, 7, 11, 15, which are p03 to p33 of the last patch, as
                // the new p00 to p03, and its colours 1 and 2 as the new 0 and 1. That leaves
                // eight boundary points and two colours to read.
                for (int k = 0; k < 4; ++k)
                    current.m_aPoints[k] = previous.m_aPoints[c_aEdges[f - 1][k]];
                current.m_aColors[0] = previous.m_aColors[c_aColors[f - 1][0]];
                current.m_aColors[1] = previous.m_aColors[c_aColors[f - 1][1]];
                // The first four entries of c_aBoundary are the elements 0 to 3 just filled, so
                // reading goes on at entry 4, which is element 7.
                nFirst = 4;
                nFirstColor = 2;
            }
            // The three loops follow the order of the data: boundary points, inner points of a
            // tensor patch, colours. The reader only moves forward, so they cannot change places.
            for (int k = nFirst; k < 12 && bComplete; ++k)
                bComplete = stream.ReadPoint(current.m_aPoints[c_aBoundary[k]]) == 0;
            for (int k = 0; k < 4 && bComplete && bTensor; ++k)
                bComplete = stream.ReadPoint(current.m_aPoints[c_aInterior[k]]) == 0;
            for (int k = nFirstColor; k < 4 && bComplete; ++k)
                bComplete = stream.ReadColor(current.m_aColors[k]) == 0;
        }
        // A patch cut off by the end of the data is dropped.
        if (!bComplete)
            break;
        // Needs all 12 boundary points, hence its place after reading. From here on both patch
        // types are painted by the same code.
        if (!bTensor)
            SetCoonsInterior(current);
        // Unlike a triangle, a patch is charged after it is painted, so the one that uses up the
        // allowance is still shown.
        if (!RenderTensorPatch(mesh.Group(), mesh.Shading(), current))
            break;
        previous = current;
    }
    return mesh.Finish(shading.m_iIntent);
}

bool CContentRenderer::SpendMeshWork(int64_t nUnits)
{
    // Without a page renderer there is no allowance to draw on, and the work is not limited.
    return !m_pPageRenderer || m_pPageRenderer->SpendMeshWork(nUnits);
}

// Paints one triangle and returns false only when the work allowance is spent. A triangle with
// nothing to paint returns true, so that the mesh goes on.
bool CContentRenderer::RenderTriangle(CGroup& group, TShading const& shading, CTriangle const& triangle)
{
    RUV::CPath path;
    path.MoveTo(triangle.m_aVertices[0].m_point.x, triangle.m_aVertices[0].m_point.y);
    path.LineTo(triangle.m_aVertices[1].m_point.x, triangle.m_aVertices[1].m_point.y);
    path.LineTo(triangle.m_aVertices[2].m_point.x, triangle.m_aVertices[2].m_point.y);
    path.CloseSubPath();
    // Straight into the target (m_pDirectMeshBlender), under its own state, or into the
    // mesh's nested group.
    CGraphicsState const& state = m_pDirectMeshBlender ? m_stack.GetCurrent() : group.GetStack().GetCurrent();
    // Must belong to the same destination as the blender below, since the layer's pixels are laid
    // out in this space.
    PDF::CColorSpace const* const pSpace =
        m_pDirectMeshBlender ? m_pTargetGroup->GetColorSpace() : group.GetColorSpace();
    IBlender* const pBlender = m_pDirectMeshBlender ? m_pDirectMeshBlender : group.GetBlender();
    m_fillProcessor.SetParameters(state, 1.0, false);
    CPolygons polygons(true);
    m_fillProcessor.Process(path, polygons);
    CScanlineConverter converter;
    // With the nonzero rule the triangle is filled whichever way its vertices turn.
    converter.SetParameters(ePDFFillNonZero);
    // A member, not a local, so that a mesh of many small triangles reuses its storage.
    CRegion& region = m_triangleRegion;
    converter.Convert(polygons, state.m_clip.GetRect(), region);
    // The coverage lies within the clip's rectangle already: a rectangular clip leaves it
    // as it is, without the copy.
    CRectI inClip;
    if (state.m_clip.GetType() != eRegionRectangle || region.GetType() == eRegionEmpty ||
        inClip.Intersect(region.GetRect(), state.m_clip.GetRect()) != region.GetRect())
        region.Intersect(state.m_clip);
    CRectI const& painted = region.GetRect();
    // Counts the bounding box, not the covered pixels, because the layer spans the whole box.
    int64_t const nPixels = painted.IsEmpty() ? 0 : painted.Width() * painted.Height();
    // Charged before painting, and with a fixed part for each piece. Even triangles wholly outside
    // the clip use up the allowance, so a mesh made of countless invisible ones also comes to an
    // end.
    if (!SpendMeshWork(CPDFPageRenderer::c_nMeshPieceWork + nPixels))
        return false;
    if (painted.IsEmpty())
        return true;
    CGouraudRasterizer rasterizer(m_pRenderer->GetResources(), pSpace, shading.m_iIntent, state.m_ctm, shading.m_bbox,
                                  shading.m_pColorSpace, shading.m_background);
    // With null colours, for a mesh without a function, the vertices' own colours are
    // interpolated.
    rasterizer.SetParameterColours(shading.m_pParameterColours, shading.m_dParameterLow, shading.m_dParameterHigh);
    rasterizer.SetTriangle(triangle);
    // Painted and composited in bands of rows of about 128 KB of layer: the layer of a
    // page-sized triangle (five bytes a pixel over its whole box) would be written, read
    // and composited from memory rather than the cache. Compositing works pixel by pixel,
    // so the bands give the bytes one layer would.
    CRectI const rect = region.GetRect();
    // Two bytes a pixel besides the colour components: five for a three-component target, and at
    // least three when there is no space.
    int64_t const nPixel = 2 + std::max(1, pSpace ? pSpace->GetComponentsPerPixel() : 1);
    int64_t const nRowBytes = std::max<int64_t>(1, int64_t(rect.Width()) * nPixel);
    // A width of 1000 pixels at five bytes makes 5000 bytes a row, so 131072 / 5000 gives bands of
    // 26 rows. For very wide rows the division yields 0, and the lower limit of 1 keeps the loop
    // below moving. The upper limit is at least 1, as an empty rectangle has returned above.
    int const nBand = static_cast<int>(std::clamp<int64_t>((int64_t{1} << 17) / nRowBytes, 1, rect.Height()));
    CSurface& surface = m_triangleLayer;
    // A 64-bit counter, so that y + nBand cannot overflow near the largest int. The min cuts the
    // last band off at the lower edge.
    for (int64_t y = rect.y0; y < rect.y1; y += nBand) {
        rasterizer.RasterizeRows(region, static_cast<int>(y), static_cast<int>(std::min<int64_t>(y + nBand, rect.y1)),
                                 surface);
        if (!surface.m_rect.IsEmpty())
            pBlender->Blend(surface);
    }
    // Empties the region for the next triangle, while the member itself stays in use.
    region.Clear();
    return true;
}

void CContentRenderer::ReleaseTriangleScratch() noexcept
{
    m_triangleRegion = CRegion();
    m_triangleLayer = CSurface();
}

// Paints one patch in a single layer, without bands, and then charges for it: a fixed part, the
// cells of the grid and the pixels of the layer. A grid of 20 by 30 and a layer of 100 by 50 cost
// 5600 units plus the fixed part. False tells CreateShadingPatches to stop.
bool CContentRenderer::RenderTensorPatch(CGroup& group, TShading const& shading, CTensorPatch const& patch)
{
    // State, space and blender are chosen as in RenderTriangle, and all three must name the same
    // destination.
    CGraphicsState const& state = m_pDirectMeshBlender ? m_stack.GetCurrent() : group.GetStack().GetCurrent();
    PDF::CColorSpace const* const pSpace =
        m_pDirectMeshBlender ? m_pTargetGroup->GetColorSpace() : group.GetColorSpace();
    IBlender* const pBlender = m_pDirectMeshBlender ? m_pDirectMeshBlender : group.GetBlender();
    CTensorProductRasterizer rasterizer(m_pRenderer->GetResources(), pSpace, shading.m_iIntent, state.m_ctm,
                                        RUV::CRect(), shading.m_pColorSpace, shading.m_background);
    rasterizer.SetParameterColours(shading.m_pParameterColours, shading.m_dParameterLow, shading.m_dParameterHigh);
    rasterizer.SetTensorPatch(patch);
    // A local surface, so patches leave nothing for ReleaseTriangleScratch to free.
    CSurface surface;
    rasterizer.Rasterize(state.m_clip, surface);
    if (!surface.m_rect.IsEmpty())
        pBlender->Blend(surface);
    // Its grid's cells and its layer's pixels.
    return SpendMeshWork(CPDFPageRenderer::c_nMeshPieceWork + int64_t(rasterizer.GetGridU()) * rasterizer.GetGridV() +
                         (surface.m_rect.IsEmpty() ? 0 : surface.m_rect.Width() * surface.m_rect.Height()));
}

} // namespace RENDOC
