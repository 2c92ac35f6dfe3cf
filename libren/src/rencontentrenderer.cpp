// The content renderer: the interpreter's painting callbacks turned into coverage regions,
// rasterized layers and blends into the target group.
#include <libren/rencontentrenderer.h>

#include <libren/pdfrenderer.h>
#include <libren/renblender.h>
#include <libren/renrasterizer.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvrestore.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace RENDOC {

namespace {

// Values 0 to 3 are cast as they stand; a stray -1 or 4 from a document becomes relative
// colorimetric, so no invalid enumerator reaches the rasterizers.
TPDFRenderingIntent Intent(int32_t i) noexcept
{
    return i >= 0 && i <= 3 ? static_cast<TPDFRenderingIntent>(i) : eRenderingIntentRelativeColorimetric;
}

// A paint without a colour space means "do not fill" or "do not stroke"; PaintPath relies on this
// to tell the path operators apart.
bool IsPresent(PDFDOC::CPaint const& paint) noexcept
{
    return paint.m_pColorSpace != nullptr;
}

// Without a renderer no skip bit is set, so content is not skipped.
uint8_t Skipped(CPDFRenderer const* pRenderer) noexcept
{
    return pRenderer ? pRenderer->GetParams().m_nSkippedContent : 0;
}

// A function's first output for x, as a byte: × 255, + 0.5, truncated and clamped (NaN: 0).
unsigned char FunctionByte(PDF::CFunction const& function, double x)
{
    // Both arrays have room for c_nMaxPairs values. Just the first input is set, the rest are
    // zero, and just the first output is read.
    double aIn[PDF::CFunction::c_nMaxPairs] = {x};
    double aOut[PDF::CFunction::c_nMaxPairs] = {};
    function.DoFunction(aIn, aOut);
    double const v = aOut[0] * 255.0 + 0.5;
    // Written as a negation so that NaN, which fails every comparison, lands here too. Both bounds
    // are tested before the cast because converting an out-of-range double to unsigned char is
    // undefined. An output of 0.5 gives 128.0 and so 128; 1.0 gives 255.5 and so 255.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<unsigned char>(v);
}

// 256 entries of the function, or identity when it cannot be made.
bool FillTransferBlock(PDF::CObjectPtr const& pFunction, unsigned char* pBlock)
{
    std::unique_ptr<PDF::CFunction> const function(
        RUV::IsObjectAddress(pFunction.get()) ? PDF::CFunction::Create(pFunction) : nullptr);
    // Dividing by 255 rather than 256 makes the last entry the function's value at exactly 1.0.
    // The block is filled completely in either case, so a caller may ignore the result.
    for (int j = 0; j < 256; ++j)
        pBlock[j] = function ? FunctionByte(*function, j / 255.0) : static_cast<unsigned char>(j);
    return function != nullptr;
}

// A tiling pattern is a stream and a shading pattern a dictionary, so both kinds must pass.
bool IsDictionaryOrStream(PDF::CObjectPtr const& p)
{
    return p->IsDictionary() || p->IsStream();
}

// The decoded stream of a form or group: null when absent, invalid or known to be empty.
PDF::CByteStreamPtr FormStream(PDF::CObjectPtr const& pForm)
{
    if (!RUV::IsObjectAddress(pForm.get()))
        return PDF::CByteStreamPtr();
    PDF::CByteStreamPtr pStream = pForm->GetDecodedStream();
    if (!pStream || !pStream->IsValid() || pStream->GetLength() == 0)
        return PDF::CByteStreamPtr();
    return pStream;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

CContentRenderer::CContentRenderer(CPDFPageRenderer* pPageRenderer, CGroup* pTargetGroup,
                                   PDF::CObjectPtr const& pResources, RUV::IBasicStream<unsigned char>* pContent)
    : m_pContent(pContent),
      m_resources(pResources),
      m_pTargetGroup(pTargetGroup),
      m_pParentGroup(pTargetGroup ? pTargetGroup->GetParentGroup() : nullptr),
      m_pPageRenderer(pPageRenderer),
      m_pRenderer(pPageRenderer ? pPageRenderer->GetRenderer() : nullptr),
      m_pDocument(m_pRenderer ? m_pRenderer->GetDocument() : nullptr),
      m_pConverter(std::make_unique<CAntialiasScanlineConverter>())
{
}

CContentRenderer::~CContentRenderer() = default;

// ---------------------------------------------------------------------------------------
// Interpretation

void CContentRenderer::RenderContent(PDFDOC::CGraphicsState const* pState, CGraphicsState const& state,
                                     CRectI const&)
{
    // The stack is set up before the early return, so it holds the given state even when nothing
    // is parsed.
    m_stack.Initialize(state);
    if (m_stack.GetCurrent().m_clip.GetRect().IsEmpty() || !m_pContent || !m_pContent->IsValid() || !m_pRenderer)
        return;
    // Declared outside the condition because pState may point into it until parsing has ended.
    std::optional<PDFDOC::CGraphicsState> fresh;
    if (!pState)
        pState = &fresh.emplace(m_pDocument);
    // Must come before parsing: painting with a pattern looks its rasterizer up in m_cache by key.
    CreateResources(Intent(pState->m_ColorParams.m_iRenderingIntent));
    // The parser starts from the identity matrix. The transform to the device is kept in m_stack,
    // where ModifyTransform concatenates the changes that the content makes.
    PDFDOC::CContentStreamParser parser(m_pDocument, m_pContent.get(), m_resources, pState, !state.m_bUncolored,
                                        RUV::CTransformMatrix());
    parser.ParseContent(static_cast<PDFDOC::IGraphicsOperators*>(this),
                        PDFDOC::CContentStreamParser::eFreshTextState);
}

// The saved entry carries transform, clip and soft mask together. Clipping narrows the current
// clip in place, so going back to a wider one depends on Restore.
void CContentRenderer::Save()
{
    m_stack.Save();
}

void CContentRenderer::Restore()
{
    m_stack.Restore();
}

void CContentRenderer::ModifyTransform(PDF::CTransformMatrix const& m)
{
    m_stack.GetCurrent().ConcatenateTransform(m);
}

void CContentRenderer::End(PDFDOC::CGraphicsStateStack&) {}

// ---------------------------------------------------------------------------------------
// The pattern cache

std::string CContentRenderer::PatternKey(PDF::CObjectPtr const& pPattern, char const* szName)
{
    // Object number 0 marks a direct object, and that number cannot tell two direct patterns
    // apart. The resource name does: a direct pattern named Pat1 gets the key "P0/Pat1". This key
    // and the one computed when painting must agree, or the lookup misses the rasterizer made in
    // CreateResources.
    int const nObject = pPattern->GetObjNumber();
    if (nObject != 0 || !szName)
        return CRasterizer::GetPatternKey(pPattern);
    return std::string("P0/") + szName;
}

std::string CContentRenderer::PatternKey(PDF::CObjectPtr const& pPattern) const
{
    // A paint carries the pattern object but not its resource name. For a numbered object the name
    // is not needed; for a direct one it has to be found again below.
    if (!RUV::IsObjectAddress(pPattern.get()) || pPattern->GetObjNumber() != 0)
        return CRasterizer::GetPatternKey(pPattern);
    // A direct pattern is the very object that stands in the resources' dictionary.
    PDF::CObjectPtr const pPatterns = m_resources->GetEntry("Pattern");
    // Compares addresses, not contents: two direct patterns with equal entries remain different
    // patterns with different names.
    for (int i = pPatterns->GetBegin(); i != pPatterns->GetEnd(); i = pPatterns->GetNext(i))
        if (pPatterns->GetValue(i).get() == pPattern.get())
            return PatternKey(pPattern, pPatterns->GetKey(i));
    return CRasterizer::GetPatternKey(pPattern);
}

void CContentRenderer::CreateResources(TPDFRenderingIntent iIntent)
{
    if (m_bResourcesCreated)
        return;
    // Set before the tests below, so resources without a pattern dictionary are not examined again
    // either.
    m_bResourcesCreated = true;
    PDF::CObjectPtr const pPatterns = m_resources->GetEntry("Pattern");
    if (!pPatterns->IsDictionary() || !m_pRenderer)
        return;
    PDF::CColorSpace const* const pTarget = m_pTargetGroup ? m_pTargetGroup->GetColorSpace() : nullptr;
    for (int i = pPatterns->GetBegin(); i != pPatterns->GetEnd(); i = pPatterns->GetNext(i)) {
        char const* const szName = pPatterns->GetKey(i);
        PDF::CObjectPtr const pPattern = pPatterns->GetValue(i);
        std::unique_ptr<IRasterizer> pRasterizer;
        if (IsDictionaryOrStream(pPattern)) {
            // Any type other than 1 or 2 leaves the rasterizer empty and is handled by the
            // fallback below.
            int const nType = pPattern->GetEntry("PatternType")->GetIntegerValue();
            if (nType == 1)
                pRasterizer = CreateTilingPattern(pPattern, iIntent);
            else if (nType == 2)
                pRasterizer = CreateShadingPattern(pPattern, iIntent);
        }
        // A pattern that cannot be made still gets an entry, so a later lookup by its key finds a
        // rasterizer.
        if (!pRasterizer)
            pRasterizer = std::make_unique<CSolidColorRasterizer>(m_cache, pTarget, iIntent);
        // release() gives up ownership here; from this point the cache holds the rasterizer, and
        // the local pointer must not delete it.
        m_cache.AddResource(PatternKey(pPattern, szName), pRasterizer.release());
    }
}

// CreateTilingPattern: rencontentrenderer_pattern.cpp; CreateShadingPattern and PaintShading:
// rencontentrenderer_shading.cpp.

// ---------------------------------------------------------------------------------------
// Rasterizers and blenders

IRasterizer* CContentRenderer::GetRasterizer(PDF::CObjectPtr const&, PDFDOC::CPaint const& paint,
                                             TPDFRenderingIntent iIntent, std::unique_ptr<IRasterizer>& owned)
{
    PDF::CColorSpace const* const pTarget = m_pTargetGroup ? m_pTargetGroup->GetColorSpace() : nullptr;
    // Patterns come from the cache or are created into owned, so the caller must keep owned alive
    // while it uses the returned pointer.
    if (paint.m_pColorSpace && paint.m_pColorSpace->GetType() == DOC::CColorSpace::ePattern) {
        std::string const key = PatternKey(paint.m_pPattern);
        return CRasterizer::Create(m_pRenderer->GetResources(), m_cache, pTarget, paint, iIntent, owned, key);
    }
    // One solid rasterizer serves all plain colours of this renderer. It is bound to the target's
    // colour space when first made; the knockout group in PaintPath is created with that same
    // space, so reuse stays valid there.
    if (!m_pSolidRasterizer)
        m_pSolidRasterizer = std::make_unique<CSolidColorRasterizer>(m_pRenderer->GetResources(), pTarget, iIntent);
    // Overwrites the colour of the previous call. The returned pointer therefore serves one paint
    // at a time and must not be kept across calls.
    m_pSolidRasterizer->SetColor(paint.m_pColorSpace, paint.m_Color, iIntent);
    return m_pSolidRasterizer.get();
}

IBlender* CContentRenderer::GetGroupBlender(PDFDOC::CPaint const& paint, PDFDOC::CColorParams colorParams,
                                            CRegion const* pMask)
{
    // The blender belongs to the target group and is shared by its paints. This method replaces
    // its parameters, so it has to be called right before blending, not ahead of other painting.
    if (!m_pTargetGroup)
        return nullptr;
    IBlender* const pBlender = m_pTargetGroup->GetBlender();
    if (!pBlender)
        return nullptr;
    CBlenderParameters params;
    params.m_bAlphaIsShape = colorParams.m_bAlphaIsShape;
    // NaN must be caught before std::clamp, which would hand it through. NaN and infinities become
    // opaque; 1.7 becomes 1.0 and -0.2 becomes 0.0.
    params.m_dAlpha = std::isfinite(paint.m_dAlpha) ? std::clamp(paint.m_dAlpha, 0.0, 1.0) : 1.0;
    int32_t const iMode = colorParams.m_iBlendMode;
    // Modes 0 to 15 are cast; anything else, such as 16, is painted as Normal.
    params.m_iBlendMode = iMode >= 0 && iMode <= 15 ? static_cast<TPDFBlendMode>(iMode) : PDF::ePDFBlendNormal;
    if (m_pRenderer && m_pRenderer->GetParams().m_bOverprintSimulation && paint.m_bOverprint) {
        params.m_bOverprint = true;
        params.m_iOverprintMode = colorParams.m_iOverprintMode;
    }
    // The first function decides whether there are any. When it is present, four blocks of 256
    // bytes are built, one per function: the value of function 2 for input 10 stands at 2 * 256 +
    // 10 = 522.
    if (RUV::IsObjectAddress(colorParams.m_apTransferFunctions[0].get())) {
        // Made once for the functions of a graphics state, not for every paint with them.
        bool bSame = !m_transferTable.empty();
        // Objects are compared by address, so an equal function in another object rebuilds the
        // table. An empty table means none has been built yet.
        for (int k = 0; k < 4 && bSame; ++k)
            bSame = m_apTransferObjects[k].get() == colorParams.m_apTransferFunctions[k].get();
        if (!bSame) {
            // The table and the remembered objects have to change together, or the comparison
            // above would accept a table made from other functions.
            m_transferTable.assign(1024, 0);
            for (int k = 0; k < 4; ++k) {
                FillTransferBlock(colorParams.m_apTransferFunctions[k], m_transferTable.data() + 256 * k);
                m_apTransferObjects[k] = colorParams.m_apTransferFunctions[k];
            }
        }
        params.m_transfer.append(m_transferTable.data(), m_transferTable.size());
    }
    // One mask at most is used. A mask given by the caller comes before the soft mask of the
    // current state, and an empty rectangle counts as no mask. The mask is passed as a pointer, so
    // the region must stay alive and unchanged while the blender uses these parameters.
    CRegion const& softMask = m_stack.GetCurrent().m_softMask;
    if (pMask && !pMask->GetRect().IsEmpty())
        params.m_pMask = pMask;
    else if (!softMask.GetRect().IsEmpty() && !m_bInKnockoutPair)
        params.m_pMask = &softMask;
    pBlender->SetParameters(params);
    return pBlender;
}

// ---------------------------------------------------------------------------------------
// Paths

void CContentRenderer::Coverage(CPolygons& polygons, TPDFFillRule iRule, CRectI const& clip, CRegion& region)
{
    // The converter is shared by fills, strokes and clips, so the rule is set again for each
    // conversion. The polygons are used up: they are empty on return and a second conversion needs
    // the path processed again.
    m_pConverter->SetParameters(iRule);
    m_pConverter->Convert(polygons, clip, region);
    polygons.Clear();
}

// The rectangle is in the state's user space and takes the same way as a filled path. Under a
// rotation the clip is thus the turned rectangle itself, not its upright bounding box. Any matrix
// that applies to the rectangle must be concatenated before the call.
void CContentRenderer::ClipToRect(CGraphicsState& state, RUV::CRect const& rect)
{
    RUV::CPath path;
    path.Rectangle(rect);
    m_fillProcessor.SetParameters(state, 1.0, false);
    CPolygons polygons(true);
    m_fillProcessor.Process(path, polygons);
    CRegion region;
    Coverage(polygons, ePDFFillNonZero, state.m_clip.GetRect(), region);
    state.m_clip.Intersect(region);
}

void CContentRenderer::CoverageInClip(CPolygons& polygons, TPDFFillRule iRule, CRegion& region)
{
    // The conversion is bounded by the clip's rectangle alone. The intersection afterwards applies
    // the clip's real shape, which may be a curve or have partial coverage at its edges.
    CGraphicsState const& current = m_stack.GetCurrent();
    Coverage(polygons, iRule, current.m_clip.GetRect(), region);
    region.Intersect(current.m_clip);
}

bool CContentRenderer::PaintSolid(CRegion& region, IRasterizer* pRasterizer, PDFDOC::CPaint const& paint,
                                  PDFDOC::CColorParams const& colorParams)
{
    // Returns true when the region is dealt with, even if nothing was painted, and false when the
    // caller must go through a rasterized layer. Comparing pointers tells the shared solid
    // rasterizer from a pattern's.
    if (!pRasterizer || pRasterizer != m_pSolidRasterizer.get())
        return false;
    unsigned char aColour[4];
    uint64_t nColours = 0;
    if (!m_pSolidRasterizer->GetTargetColor(aColour, nColours)) {
        // The layer would hold no colour and paint nothing.
        region.Clear();
        return true;
    }
    // If BlendSolid declines, the region is not cleared here, because PaintRegion still needs it
    // for the layer. Without a blender there is nowhere to paint and the region counts as done.
    IBlender* const pBlender = GetGroupBlender(paint, colorParams);
    if (pBlender && !pBlender->BlendSolid(region, aColour, nColours))
        return false;
    region.Clear();
    return true;
}

void CContentRenderer::PaintRegion(CRegion& region, PDFDOC::CPaint const& paint, PDFDOC::CColorParams const& colorParams)
{
    // An empty region is the normal case for an absent fill or stroke, since PaintPath passes both
    // regions on without asking. The caller's region is consumed by painting.
    if (region.GetRect().IsEmpty())
        return;
    TPDFRenderingIntent const iIntent = Intent(colorParams.m_iRenderingIntent);
    // Keeps a rasterizer made just for this paint alive until the layer has been produced.
    std::unique_ptr<IRasterizer> owned;
    IRasterizer* const pRasterizer = GetRasterizer(PDF::CObjectPtr(), paint, iIntent, owned);
    if (PaintSolid(region, pRasterizer, paint, colorParams))
        return;
    CSurface surface;
    pRasterizer->Rasterize(region, surface);
    region.Clear();
    if (IBlender* const pBlender = GetGroupBlender(paint, colorParams))
        pBlender->Blend(surface);
}

void CContentRenderer::PaintPath(PDF::CResources&, RUV::CPath const& path, PDFDOC::CPaint const& fill,
                                 TPDFFillRule iFillRule, PDFDOC::CPaint const& stroke, DOC::CStrokeShape const& shape,
                                 bool bClip, TPDFFillRule iClipRule, double dFlatness,
                                 PDFDOC::CColorParams const& colorParams, double)
{
    if (Skipped(m_pRenderer) & eSkipPaths)
        return;
    // Without a target group nothing is inked, but the clip at the end of the method is still
    // computed.
    bool const bFill = IsPresent(fill) && m_pTargetGroup;
    bool const bStroke = IsPresent(stroke) && m_pTargetGroup;
    CGraphicsState& current = m_stack.GetCurrent();

    CRegion fillRegion;
    if (bFill) {
        m_fillProcessor.SetParameters(current, dFlatness, true);
        CPolygons polygons(true);
        m_fillProcessor.Process(path, polygons);
        // Subpaths may cover a pixel more than once (a shape drawn twice, contours that
        // overlap along an edge): inked once, and even-odd keeps what cancels out.
        m_pConverter->SetOverlapsOnce(true, false);
        CoverageInClip(polygons, iFillRule, fillRegion);
        // Switched off again at once, because the same converter also computes clip regions, which
        // are made without this setting.
        m_pConverter->SetOverlapsOnce(false);
    }
    CRegion strokeRegion;
    if (bStroke) {
        m_strokeProcessor.SetParameters(current, shape, dFlatness);
        CPolygons polygons(true);
        m_strokeProcessor.Process(path, polygons);
        // The outline of a stroke covers itself at its joins and wherever the path runs
        // back over itself; the ink there is the area covered, once.
        m_pConverter->SetOverlapsOnce(true);
        CoverageInClip(polygons, ePDFFillNonZero, strokeRegion);
        m_pConverter->SetOverlapsOnce(false);
    }

    // With alpha 0.5 for both, painting one over the other would leave 25% of the fill showing
    // through where the stroke covers it. In a knockout group the stroke replaces the fill there:
    // half stroke, half backdrop. If both are opaque, painting in order gives the same picture
    // without the extra surface.
    if (bFill && bStroke && (fill.m_dAlpha < 1.0 || stroke.m_dAlpha < 1.0)) {
        // A translucent fill and stroke knock each other out: both go into a group of their
        // own, composited once. Its surface needs to cover only what the two paint.
        CRectI const& f = fillRegion.GetRect();
        // The bounds are the union of both rectangles: a fill from (10,10) to (20,20) and a stroke
        // from (8,8) to (22,22) give (8,8) to (22,22). An empty rectangle is left out, since its
        // coordinates would stretch the union.
        CRectI const& t = strokeRegion.GetRect();
        CRectI bounds = f.IsEmpty() ? t : f;
        if (!f.IsEmpty() && !t.IsEmpty())
            bounds = CRectI(std::min(f.x0, t.x0), std::min(f.y0, t.y0), std::max(f.x1, t.x1), std::max(f.y1, t.y1));
        if (!bounds.IsEmpty()) {
            // A copy, so that narrowing its clip to the box leaves the clip of the current state
            // alone.
            CGraphicsState area = current;
            CRegion box;
            box.Allocate(bounds, eRegionRectangle, 0);
            area.m_clip.Intersect(box);
            // The group has neither resources nor a stream because it parses no content of its
            // own; the two PaintRegion calls below draw into it. It is not isolated, so blend
            // modes still see what lies underneath.
            CGroup knockout(false, true, m_pPageRenderer, m_pTargetGroup, m_pTargetGroup->GetColorSpace(),
                            PDF::CObjectPtr(), nullptr);
            // Has to precede GetBlender: this call allocates the surface, and the blender is built
            // around that surface once and then kept.
            knockout.PrepareRendering(area, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                                      Intent(colorParams.m_iRenderingIntent));
            IBlender* const pKnockoutBlender = knockout.GetBlender();
            pKnockoutBlender->AddBackdrop();
            {
                // The soft mask applies to the pair once, when it is composited.
                RUV::CRestore<CGroup*> const parent(m_pParentGroup, m_pTargetGroup);
                // The parent has to be redirected first, while m_pTargetGroup still names the
                // outer group. In the other order the knockout group would become its own parent.
                // Leaving the block puts the members back.
                RUV::CRestore<CGroup*> const target(m_pTargetGroup, &knockout);
                RUV::CRestore<bool> const inPair(m_bInKnockoutPair, true);
                PaintRegion(fillRegion, fill, colorParams);
                PaintRegion(strokeRegion, stroke, colorParams);
            }
            // Matches AddBackdrop above, and must come before the surface is blended into the
            // outer group.
            pKnockoutBlender->RemoveBackdrop();
            // A fresh paint and fresh parameters, because the alphas were already applied inside
            // the group: applying 0.5 twice would leave 0.25. The flag for the pair is reset by
            // now, so GetGroupBlender adds the soft mask here.
            PDFDOC::CPaint const paint;
            PDFDOC::CColorParams const params;
            if (IBlender* const pBlender = GetGroupBlender(paint, params))
                pBlender->Blend(knockout.GetSurface());
        }
    } else {
        PaintRegion(fillRegion, fill, colorParams);
        PaintRegion(strokeRegion, stroke, colorParams);
    }

    // W and W* take effect after the painting of the same path.
    if (bClip) {
        // The outline is processed again, since the clip rule may differ from the fill rule and
        // the fill's polygons are already used up. Both paint regions were cut with the old clip
        // before this point.
        m_fillProcessor.SetParameters(current, dFlatness, false);
        CPolygons polygons(true);
        m_fillProcessor.Process(path, polygons);
        CRegion region;
        Coverage(polygons, iClipRule, current.m_clip.GetRect(), region);
        current.m_clip.Intersect(region);
    }
}

// ---------------------------------------------------------------------------------------
// Text clipping

void CContentRenderer::BeginText(bool)
{
    m_bTextClipPending = false;
    m_textClipPath.Clear();
}

void CContentRenderer::EndText()
{
    // Text that asked for no clipping leaves the clip as it was.
    if (!m_bTextClipPending)
        return;
    m_bTextClipPending = false;
    CGraphicsState& current = m_stack.GetCurrent();
    // Clipping was asked for but no outline was collected: the clip becomes empty and hides what
    // follows, until Restore brings back an earlier one.
    if (m_textClipPath.GetCount() == 0) {
        current.m_clip.Clear();
        return;
    }
    // The outlines are in device space already.
    m_fillProcessor.SetParameters(RUV::CTransformMatrix(), 1.0, 1.0, false);
    CPolygons polygons(true);
    m_fillProcessor.Process(m_textClipPath, polygons);
    CRegion region;
    Coverage(polygons, ePDFFillNonZero, current.m_clip.GetRect(), region);
    current.m_clip.Intersect(region);
    m_textClipPath.Clear();
}

// ---------------------------------------------------------------------------------------
// Shadings (PaintImage and PaintImageMask are in rencontentrenderer_image.cpp)


// ---------------------------------------------------------------------------------------
// Forms

bool CContentRenderer::CanNest() const
{
    // Nested renderers get a depth one higher than their parent's, so a form that draws itself
    // stops here instead of exhausting the call stack.
    if (m_nNesting >= c_nMaxNesting) {
        RUV_LOG_ERROR("Content nested more than {} deep is not painted", c_nMaxNesting);
        return false;
    }
    // The page renderer has a say as well, but is asked only after the depth test passes. Call
    // CanNest once per nested renderer, just before making it.
    return !m_pPageRenderer || m_pPageRenderer->EnterNestedContent();
}

void CContentRenderer::PaintForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm,
                                 PDFDOC::CGraphicsState const& state)
{
    // The skip test stands here and not in DrawForm, because PaintGroup calls DrawForm directly
    // for groups that must appear even when forms are skipped.
    if (Skipped(m_pRenderer) & eSkipForms)
        return;
    DrawForm(resources, pForm, state);
}

void CContentRenderer::DrawForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm,
                                PDFDOC::CGraphicsState const& state)
{
    PDF::CByteStreamPtr const pStream = FormStream(pForm);
    if (!pStream || !CanNest())
        return;
    PDF::CRect const bbox(pForm->GetEntry("BBox"));
    PDF::CObjectPtr pResources = pForm->GetEntry("Resources");
    // A form without resources of its own uses those of the content that paints it.
    if (!RUV::IsObjectAddress(pResources.get()))
        pResources = resources;
    PDF::CTransformMatrix const matrix(pForm->GetEntry("Matrix"));

    // Matrix and clip go into a copy, so they end with the form. The matrix comes first because
    // BBox is given in the form's own space. The soft mask stays in the copy, since the form
    // paints straight into the same target group.
    CGraphicsState copy = m_stack.GetCurrent();
    copy.ConcatenateTransform(matrix);
    ClipToRect(copy, bbox);
    CContentRenderer nested(m_pPageRenderer, m_pTargetGroup, pResources, pStream.get());
    nested.SetNesting(m_nNesting + 1);
    nested.RenderContent(&state, copy, copy.m_clip.GetRect());
}

// ---------------------------------------------------------------------------------------
// Transparency groups

void CContentRenderer::PaintGroup(PDF::CResources& resources, PDF::CObjectPtr const& pForm,
                                  PDFDOC::CGraphicsState const& state, bool, PDFDOC::CColorParams const& colorParams,
                                  double dFillAlpha)
{
    PDF::CByteStreamPtr const pStream = FormStream(pForm);
    if (!pStream || !m_pTargetGroup)
        return;
    PDF::CObjectPtr const pGroup = pForm->GetEntry("Group");
    char const* const szS = pGroup->GetEntry("S")->GetName();
    // The null test has to precede the string_view, which may not be built from a null pointer. A
    // form whose group is not a transparency group is painted as an ordinary form and then obeys
    // the skip setting.
    if (!pGroup->IsDictionary() || !szS || std::string_view(szS) != "Transparency") {
        PDFDOC::CGraphicsState const copy(state);
        PaintForm(resources, pForm, copy);
        return;
    }
    PDF::CRect const bbox(pForm->GetEntry("BBox"));
    PDF::CObjectPtr pResources = pForm->GetEntry("Resources");
    if (!RUV::IsObjectAddress(pResources.get()))
        pResources = resources;
    PDF::CTransformMatrix const matrix(pForm->GetEntry("Matrix"));

    bool const bIsolated = pGroup->GetEntry("I")->GetBooleanValue();
    bool const bKnockout = pGroup->GetEntry("K")->GetBooleanValue();
    // The target's space is the default. A CS entry is considered for isolated groups alone; a
    // group that is not isolated reads its backdrop pixel by pixel and so needs the same layout.
    PDF::CColorSpace const* pSpace = m_pTargetGroup->GetSurface().m_pColorSpace;
    if (bIsolated) {
        PDF::CObjectPtr const pCS = pGroup->GetEntry("CS");
        if (RUV::IsObjectAddress(pCS.get())) {
            PDF::CColorSpace const* const pCreated = PDF::CColorSpace::Create(m_pDocument, pCS);
            if (pCreated) {
                // Takes the types from eDeviceGray through eCalRGB, which depends on the order of
                // the enumerators, and ICC based spaces. For any other type the target's space
                // remains.
                int const iType = pCreated->GetType();
                if ((iType >= DOC::CColorSpace::eDeviceGray && iType <= DOC::CColorSpace::eCalRGB) ||
                    iType == DOC::CColorSpace::eICCBased)
                    pSpace = pCreated;
            }
        }
    }

    // The group's content starts from Normal, opaque, unmasked; the group as a whole is
    // composited with the values in force where it is painted.
    PDFDOC::CGraphicsState reset(state);
    reset.m_ColorParams.m_iBlendMode = PDF::ePDFBlendNormal;
    // A group painted at 0.5 gets that alpha once, from dFillAlpha when the finished layer is
    // blended. Left in the content's state it would count twice, and an object would end up at
    // 0.25.
    reset.m_Fill.m_dAlpha = 1.0;
    reset.m_Stroke.m_dAlpha = 1.0;
    reset.m_ColorParams.m_pSoftMask = PDF::CObjectPtr();
    reset.m_ColorParams.m_bAlphaIsShape = false;

    bool const bMasked = colorParams.m_pSoftMask->IsDictionary();
    // Every condition matters: isolation, a different knockout setting, a blend mode, an alpha or
    // a mask acts on the group as a whole and needs a surface of its own.
    if (!bIsolated && bKnockout == m_pTargetGroup->IsKnockout() && colorParams.m_iBlendMode == PDF::ePDFBlendNormal &&
        dFillAlpha == 1.0 && !bMasked) {
        // Looks the same painted directly. A transparency group is painted also when forms
        // are skipped.
        DrawForm(resources, pForm, reset);
        return;
    }
    // Asked only now because DrawForm above makes the same call itself; asking earlier would enter
    // nested content twice for one form.
    if (!CanNest())
        return;

    CGraphicsState copy = m_stack.GetCurrent();
    copy.ConcatenateTransform(matrix);
    // The mask is applied to the finished layer. Kept here it would also act on the objects
    // inside, and a mask value of one half would weigh in as a quarter.
    copy.m_softMask.Clear();
    ClipToRect(copy, bbox);
    if (copy.m_clip.GetRect().IsEmpty())
        return;

    TPDFRenderingIntent const iIntent = Intent(colorParams.m_iRenderingIntent);
    // Lives outside the block so that the group and its surface are gone before the layer is
    // blended.
    CSurface layer;
    {
        CGroup group(bIsolated, bKnockout, m_pPageRenderer, m_pTargetGroup, pSpace, pResources, pStream.get());
        group.SetNesting(m_nNesting + 1);
        group.RenderContent(&reset, copy, copy.m_clip.GetRect());
        CGroupRasterizer rasterizer(m_pRenderer->GetResources(), m_pTargetGroup->GetColorSpace(), iIntent,
                                    group.GetSurface());
        // True because the group ends with this block: nothing reads its surface after this
        // rasterization.
        rasterizer.SetLastUse();
        rasterizer.Rasterize(copy.m_clip, layer);
    }
    PDFDOC::CPaint paint;
    paint.m_dAlpha = dFillAlpha;
    if (IBlender* const pBlender = GetGroupBlender(paint, colorParams))
        pBlender->Blend(layer);
}

// ---------------------------------------------------------------------------------------
// Soft masks

void CContentRenderer::SetSoftMask(PDF::CResources&, PDF::CObjectPtr const& pSoftMask, PDFDOC::CGraphicsState const&)
{
    // The mask is rendered now, with the transform in force now, and stored as a region. Later
    // transforms do not move it, and Restore brings back the previous one.
    CreateSoftMask(pSoftMask, m_stack.GetCurrent().m_softMask);
}

void CContentRenderer::CreateSoftMask(PDF::CObjectPtr const& pSoftMask, CRegion& region)
{
    // Cleared first, so that the early returns just below leave an empty region, which
    // GetGroupBlender takes as no mask.
    region.Clear();
    if (!pSoftMask->IsDictionary() || !m_pTargetGroup || !m_pRenderer)
        return;
    char const* const szS = pSoftMask->GetEntry("S")->GetName();
    bool const bAlpha = szS && std::string_view(szS) == "Alpha";
    bool const bLuminosity = szS && std::string_view(szS) == "Luminosity";
    PDF::CObjectPtr const pG = pSoftMask->GetEntry("G");
    if ((!bAlpha && !bLuminosity) || !pG->IsStream())
        return;
    // A mask whose group sets the same mask again, directly or through forms, is no mask
    // there: its group is being rendered.
    if (pG->IsLocked()) {
        RUV_LOG_ERROR("Soft mask used inside its own group; no soft mask");
        return;
    }
    if (!CanNest())
        return;

    PDF::CObjectPtr const pResources = pG->GetEntry("Resources");
    PDF::CRect const bbox(pG->GetEntry("BBox"));
    PDF::CTransformMatrix const matrix(pG->GetEntry("Matrix"));
    PDF::CByteStreamPtr const pStream = pG->GetDecodedStream();
    PDF::CObjectPtr const pGroup = pG->GetEntry("Group");
    bool bKnockout = false;
    PDF::CColorSpace const* pSpace = nullptr;
    if (pGroup->IsDictionary()) {
        bKnockout = pGroup->GetEntry("K")->GetBooleanValue();
        PDF::CObjectPtr const pCS = pGroup->GetEntry("CS");
        if (RUV::IsObjectAddress(pCS.get()))
            pSpace = PDF::CColorSpace::Create(m_pDocument, pCS);
    }
    // Luminosity is computed from colours and has no meaning without the group's space. An alpha
    // mask reads only the shape, so gray serves.
    if (!pSpace) {
        if (bLuminosity)
            return;
        pSpace = m_pDocument ? m_pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceGray) : nullptr;
    }

    CColorI backdrop;
    if (bLuminosity) {
        PDF::CColor const bc(pSoftMask->GetEntry("BC"));
        // Without a BC entry the backdrop takes the default that Set derives from the space alone.
        if (bc.m_nCount > 0)
            backdrop.Set(pSpace, bc);
        else
            backdrop.Set(pSpace);
    }
    // Stays empty when there is no usable function. For a function that returns 1 - x, entry 64
    // becomes 255 - 64 + 0.5 = 191.5, stored as 191.
    std::vector<unsigned char> transfer;
    PDF::CObjectPtr const pTR = pSoftMask->GetEntry("TR");
    if (RUV::IsObjectAddress(pTR.get())) {
        std::unique_ptr<PDF::CFunction> const function(PDF::CFunction::Create(pTR));
        if (function) {
            transfer.resize(256);
            for (int i = 0; i < 256; ++i)
                transfer[i] = FunctionByte(*function, i / 255.0);
        }
    }

    // The mask covers its bounding box within the current group, whatever the clip.
    CGraphicsState copy = m_stack.GetCurrent();
    copy.ConcatenateTransform(matrix);
    // The mask in force before must not dim the content from which the new one is made.
    copy.m_softMask.Clear();
    {
        RUV::CPath path;
        path.Rectangle(bbox);
        m_fillProcessor.SetParameters(copy, 1.0, false);
        CPolygons polygons(true);
        m_fillProcessor.Process(path, polygons);
        // Writes straight into the copy's clip, replacing it, where ClipToRect would intersect
        // with it. The bound is the surface of the target group.
        Coverage(polygons, ePDFFillNonZero, m_pTargetGroup->GetSurface().m_rect, copy.m_clip);
    }
    if (copy.m_clip.GetRect().IsEmpty()) {
        if (bLuminosity) {
            // An empty surface sent through the usual conversion yields the value of the bare
            // backdrop, with the transfer function taken into account.
            CSurface().ConvertToLumonosity(region, transfer, backdrop);
            // The conversion gives a one-pixel rectangle with the backdrop's value outside;
            // that pixel takes the same value, so the mask is the same everywhere.
            unsigned char const nValue = region.GetOutsideValue();
            if (region.GetType() == eRegionRectangle) {
                region.Allocate(region.GetRect(), eRegionMask, nValue);
                std::fill(region.GetMask(), region.GetMask() + region.GetMaskSize(), nValue);
            }
        }
        return;
    }

    // Held until the method returns, so while the group below is rendering, the IsLocked test
    // above recognises a nested use of the same mask.
    PDF::CObjectLockGuard const lock(pG, false);
    // The mask's content starts from a default state and does not inherit colours or alpha from
    // the place where the mask is set.
    PDFDOC::CGraphicsState const fresh(m_pDocument);
    // Isolated, so that the result depends on the group's own content and not on what is already
    // painted on the page.
    CGroup group(true, bKnockout, m_pPageRenderer, m_pTargetGroup, pSpace, pResources, pStream.get());
    group.SetNesting(m_nNesting + 1);
    group.RenderContent(&fresh, copy, copy.m_clip.GetRect());
    if (bAlpha)
        group.GetSurface().ConvertToAlpha(region, transfer);
    else
        group.GetSurface().ConvertToLumonosity(region, transfer, backdrop);
}

// ---------------------------------------------------------------------------------------
// Groups

CGroup::CGroup(bool bIsolated, bool bKnockout, CPDFPageRenderer* pPageRenderer, CGroup* pParentGroup,
               PDF::CColorSpace const* pColorSpace, PDF::CObjectPtr const& pResources,
               RUV::IBasicStream<unsigned char>* pContent)
    : CContentRenderer(pPageRenderer, pParentGroup, pResources, pContent),
      m_bIsolated(bIsolated),
      m_bKnockout(bKnockout),
      m_pColorSpace(pColorSpace)
{
    // The base constructor was given the parent as its target. From here on the inherited painting
    // methods draw into this group's own surface, and the parent is what GetBlender walks up from.
    SetTargetGroup(this, pParentGroup);
}

CGroup::~CGroup() = default;

void CGroup::InitStack(CGraphicsState const& state)
{
    GetStack().Initialize(state);
}

IBlender* CGroup::GetBlender()
{
    // Built once around the surface and its backdrop, so the surface must be allocated before the
    // first call.
    if (m_pBlender)
        return m_pBlender.get();
    CSurface const* pBackdrop = nullptr;
    if (!m_bIsolated) {
        // Takes the nearest ancestor that is not a knockout group, passing over knockout ones. If
        // there is none, the group has no backdrop.
        for (CGroup* p = GetParentGroup(); p; p = p->GetParentGroup())
            if (!p->IsKnockout()) {
                // Read pixel by pixel, so none of it may stay undefined.
                p->GetSurface().PrepareAll();
                pBackdrop = &p->GetSurface();
                break;
            }
        // A backdrop is read pixel by pixel with this group's layout at this group's
        // positions: one of another layout, or not covering this group, is none.
        if (pBackdrop && !m_surface.m_rect.IsEmpty()) {
            CRectI const& r = m_surface.m_rect;
            CRectI const& b = pBackdrop->m_rect;
            // Edges may coincide: a group from (0,0) to (100,100) fits a backdrop of that same
            // size, but with x1 = 101 it would be read past the edge and gets none.
            if (pBackdrop->m_nComponents != m_surface.m_nComponents || r.x0 < b.x0 || r.y0 < b.y0 || r.x1 > b.x1 ||
                r.y1 > b.y1)
                pBackdrop = nullptr;
        }
    }
    m_pBlender = CTransparentBlender::Create(m_surface, pBackdrop, m_bIsolated, m_bKnockout);
    return m_pBlender.get();
}

void CGroup::RenderContent(PDFDOC::CGraphicsState const* pState, CGraphicsState const& state, CRectI const& rect)
{
    // A surface already allocated, for instance by PrepareRendering, is kept along with what is
    // painted on it.
    if (m_surface.m_rect.IsEmpty())
        m_surface.Allocate(rect, m_pColorSpace, 2, 0);
    IBlender* const pBlender = GetBlender();
    // The backdrop is in the surface only while the content is painted. The base method may return
    // early without parsing, and RemoveBackdrop still follows.
    pBlender->AddBackdrop();
    CContentRenderer::RenderContent(pState, state, rect);
    pBlender->RemoveBackdrop();
}

void CGroup::PrepareRendering(CGraphicsState const& state, RUV::CRect const& rect, RUV::CTransformMatrix const& matrix,
                              PDF::CColor const& background, PDF::CColorSpace const* pBackgroundSpace,
                              TPDFRenderingIntent iIntent)
{
    InitStack(state);
    CGraphicsState& current = GetStack().GetCurrent();
    // The matrix comes before the clip because rect is given in the space that the matrix maps
    // from.
    current.ConcatenateTransform(matrix);
    // A rectangle without width or height means no extra clip, not an empty one; PaintPath passes
    // a default one for this reason.
    if (rect.right != rect.left && rect.top != rect.bottom)
        ClipToRect(current, rect);
    // Sized by the clip's rectangle, so it has to follow the clipping above and precede the
    // GetBlender call below.
    m_surface.Allocate(current.m_clip.GetRect(), m_pColorSpace, 2, 0);
    // The background is blended like any other layer before content is painted. A colour without
    // components means none is wanted.
    if (background.m_nCount > 0 && GetDocumentRenderer()) {
        CSolidColorRasterizer rasterizer(GetDocumentRenderer()->GetResources(), m_pColorSpace, iIntent);
        rasterizer.SetColor(pBackgroundSpace, DOC::CColor(background), iIntent);
        CSurface layer;
        rasterizer.Rasterize(current.m_clip, layer);
        GetBlender()->Blend(layer);
    }
}

} // namespace RENDOC
