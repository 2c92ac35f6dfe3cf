// The document and page renderer.
#include <libren/pdfrenderer.h>

#include <libren/pdfrenderer_transparency.h>
#include <libren/rencolortransform.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfdoc/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <stdexcept>

namespace RENDOC {

namespace {

// Resources nested deeper than this are not searched for colorants.
constexpr int kMaxColorantDepth = 64;

std::atomic<uint64_t>& SurfaceLimit()
{
    static std::atomic<uint64_t> limit{uint64_t{16} << 30};
    return limit;
}

// Throws the out-of-memory failure when a surface of the size would pass the limit.
void CheckSurfaceSize(int64_t nWidth, int64_t nHeight, uint64_t nBytesPerPixel)
{
    if (nWidth <= 0 || nHeight <= 0)
        return;
    uint64_t const nLimit = SurfaceLimit().load();
    uint64_t const nPixels = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nHeight);
    if (nBytesPerPixel != 0 && nPixels > nLimit / nBytesPerPixel)
        throw std::bad_alloc();
}

// The output colour space of a TPDFColorSpace type, as a document space kind; -1 for none.
int OutputKind(int iType)
{
    switch (iType) {
    case eColorSpaceGray:
    case eColorSpaceGrayAlpha:
        return DOC::CColorSpace::eDeviceGray;
    case eColorSpaceRGB:
    case eColorSpaceRGBAlpha:
    case eColorSpaceYCbCr:
    case 6:
    case eColorSpaceIndexed:
        return DOC::CColorSpace::eDeviceRGB;
    case eColorSpaceCMYK:
    case 9:
    case eColorSpaceCMYKAlpha:
        return DOC::CColorSpace::eDeviceCMYK;
    default:
        return -1;
    }
}

bool Present(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->GetType() != PDF::CObject::eNull;
}

unsigned char Over(unsigned c, unsigned a)
{
    unsigned const v = c * a + 255 * (255 - a);
    return static_cast<unsigned char>((v + 1 + (v >> 8)) >> 8);
}

} // namespace

CRendererParams::CRendererParams() : m_sCMSName("lcms")
{
    m_FieldHighlightColor.SetRGB(0xFFE0E0);
    m_RequiredFieldHighlightColor.SetRGB(0xE0E0FF);
}

IRendererOutput::~IRendererOutput() = default;
CSurfaceOutput::~CSurfaceOutput() = default;
IPageRenderer::~IPageRenderer() = default;
IRenderer::~IRenderer() = default;

// ---------------------------------------------------------------------------------------
// Document renderer

CPDFRenderer* CPDFRenderer::Create(CRendererParams const& params, PDF::CDocument* pDocument)
{
    if (!pDocument || !pDocument->IsOpen())
        return nullptr;
    return new CPDFRenderer(params, pDocument);
}

CPDFRenderer::CPDFRenderer(CRendererParams const& params, PDF::CDocument* pDocument)
    : m_pDocument(pDocument), m_params(params)
{
    if (m_pDocument && m_pDocument->IsOpen()) {
        m_pDocument->ApplyOcgUaEvent(m_params.m_bPrintMode ? PDF::CDocument::eOcgUaPrint
                                                           : PDF::CDocument::eOcgUaView);
        if (m_params.m_bOverprintSimulation)
            CollectColorants();
    }
}

CPDFRenderer::~CPDFRenderer()
{
    m_resources.Clear();
}

IPageRenderer* CPDFRenderer::CreatePageRenderer(int nPage)
{
    if (!m_pDocument)
        return nullptr;
    PDF::CPage page = m_pDocument->GetPage(nPage);
    if (!RUV::IsObjectAddress(page.get()))
        return nullptr;
    return new CPDFPageRenderer(this, page);
}

void CPDFRenderer::CollectColorants()
{
    if (!m_pDocument)
        return;
    int const nPages = m_pDocument->GetPageCount();
    for (int i = 1; i <= nPages; ++i) {
        PDF::CPage page = m_pDocument->GetPage(i);
        if (RUV::IsObjectAddress(page.get()))
            CollectColorantsFromResources(page.GetResources());
    }
}

void CPDFRenderer::CollectColorantsFromResources(PDF::CObjectPtr const& pResources)
{
    CollectColorantsFromResources(pResources, 0);
}

void CPDFRenderer::CollectColorantsFromResources(PDF::CObjectPtr const& pResources, int nDepth)
{
    if (!pResources->IsDictionary() || nDepth > kMaxColorantDepth)
        return;
    PDF::CObjectPtr const pXObjects = pResources->GetEntry("XObject");
    if (pXObjects->IsDictionary())
        for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd(); i = pXObjects->GetNext(i)) {
            PDF::CObjectPtr const pXObject = pXObjects->GetValue(i);
            if (pXObject->GetEntry("BBox")->IsArray() && !pXObject->IsLocked()) {
                PDF::CObjectLockGuard const lock(pXObject, false);
                CollectColorantsFromResources(pXObject->GetEntry("Resources"), nDepth + 1);
                continue;
            }
            if (Present(pXObject->GetEntry("Width")))
                AddColorSpace(pXObject->GetEntry("ColorSpace"));
        }
    PDF::CObjectPtr const pSpaces = pResources->GetEntry("ColorSpace");
    if (pSpaces->IsDictionary())
        for (int i = pSpaces->GetBegin(); i != pSpaces->GetEnd(); i = pSpaces->GetNext(i))
            AddColorSpace(pSpaces->GetValue(i));
    // A pattern whose resources lead back to it is locked while they are searched and
    // skipped when met again, as forms are.
    PDF::CObjectPtr const pPatterns = pResources->GetEntry("Pattern");
    if (pPatterns->IsDictionary())
        for (int i = pPatterns->GetBegin(); i != pPatterns->GetEnd(); i = pPatterns->GetNext(i)) {
            PDF::CObjectPtr const pPattern = pPatterns->GetValue(i);
            if (pPattern->IsLocked())
                continue;
            PDF::CObjectLockGuard const lock(pPattern, false);
            CollectColorantsFromResources(pPattern->GetEntry("Resources"), nDepth + 1);
        }
    PDF::CObjectPtr const pShadings = pResources->GetEntry("Shading");
    if (pShadings->IsDictionary())
        for (int i = pShadings->GetBegin(); i != pShadings->GetEnd(); i = pShadings->GetNext(i))
            AddColorSpace(pShadings->GetValue(i)->GetEntry("ColorSpace"));
}

void CPDFRenderer::AddColorSpace(PDF::CObjectPtr const& pColorSpace)
{
    if (!pColorSpace->IsArray())
        return;
    PDF::CObjectPtr const pFamily = pColorSpace->GetAt(0);
    if (pFamily->NameIs("Separation")) {
        AddColorant(pColorSpace);
        return;
    }
    if (!pFamily->NameIs("DeviceN"))
        return;
    PDF::CObjectPtr const pAttributes = pColorSpace->GetAt(4);
    if (!pAttributes->IsDictionary() || !pAttributes->GetEntry("Subtype")->NameIs("NChannel"))
        return;
    PDF::CObjectPtr const pColorants = pAttributes->GetEntry("Colorants");
    if (!pColorants->IsDictionary())
        return;
    for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i)) {
        PDF::CObjectPtr const pColorant = pColorants->GetValue(i);
        if (pColorant->IsArray() && pColorant->GetAt(0)->NameIs("Separation"))
            AddColorant(pColorant);
    }
}

void CPDFRenderer::AddColorant(PDF::CObjectPtr const& pColorant)
{
    PDF::CColorSpace const* const pSpace = PDF::CColorSpace::Create(m_pDocument, pColorant);
    if (pSpace && std::find(m_colorants.begin(), m_colorants.end(), pSpace) == m_colorants.end())
        m_colorants.push_back(pSpace);
}

// ---------------------------------------------------------------------------------------
// Page renderer

CPDFPageRenderer::CPDFPageRenderer(CPDFRenderer* pRenderer, PDF::CObjectPtr const& pPage)
    : m_page(pPage), m_pDocument(pRenderer ? pRenderer->GetDocument() : nullptr), m_pRenderer(pRenderer)
{
}

CPDFPageRenderer::~CPDFPageRenderer() = default;

TRendererStatus CPDFPageRenderer::GetStatus() const
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    return m_status;
}

void CPDFPageRenderer::SetStatus(TRendererStatus status)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    m_status = status;
}

void CPDFPageRenderer::Abort()
{
    SetStatus(eRendererAborted);
}

uint64_t CPDFPageRenderer::SetSurfaceLimit(uint64_t nBytes) noexcept
{
    return SurfaceLimit().exchange(nBytes);
}

uint64_t CPDFPageRenderer::GetSurfaceLimit() noexcept
{
    return SurfaceLimit().load();
}

void CPDFPageRenderer::RenderContent(PDF::CObjectPtr const&, RUV::IBasicStream<unsigned char>*, int, CSizeI const&,
                                     IRendererOutput&)
{
}

void CPDFPageRenderer::SetOCGState(char const*, bool) {}

void CPDFPageRenderer::RenderPage(int nRotation, RUV::CRect const& rect, CSizeI const& size, IRendererOutput& output,
                                  RUV::CBasicArray<int>* pAnnotations)
{
    SetStatus(eRendererRendering);
    TRendererStatus status = eRendererFinished;
    try {
        Render(nRotation, rect, size, output, pAnnotations);
    } catch (std::bad_alloc const&) {
        status = eRendererOutOfMemory;
    } catch (RUV::CContextError* pError) {
        status = pError && pError->GetCode() == RUV::CError::GetMemoryAllocateError()->GetCode()
                     ? eRendererOutOfMemory
                     : eRendererFailed;
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    } catch (...) {
        status = eRendererFailed;
    }
    SetStatus(status);
}

void CPDFPageRenderer::Render(int nRotation, RUV::CRect const& rect, CSizeI const& size, IRendererOutput& output,
                              RUV::CBasicArray<int>* pAnnotations)
{
    if (!m_pRenderer || !m_pDocument || !RUV::IsObjectAddress(m_page.get()))
        throw std::logic_error("page renderer without page");
    int const W = size.m_nWidth > 0 ? size.m_nWidth : 0;
    int const H = size.m_nHeight > 0 ? size.m_nHeight : 0;
    CRendererParams const& params = m_pRenderer->GetParams();

    PDF::CObjectPtr const pResources = m_page.GetResources();
    PDF::CByteStreamPtr const pContent = m_page.GetContent();
    int const nPageRotation = m_page.GetRotate();
    PDF::CRect crop;
    m_page.GetCropBox(crop);
    PDF::CObjectPtr const pGroup = m_page.GetGroup();

    // The blending space: the page group's /CS when the group knocks out or the page is
    // transparent; else the output's.
    bool bKnockout = false;
    PDF::CColorSpace const* pBlendSpace = nullptr;
    if (pGroup->IsDictionary() && pGroup->GetEntry("S")->NameIs("Transparency")) {
        PDF::CObjectPtr const pK = pGroup->GetEntry("K");
        PDF::CObjectPtr const pCS = pGroup->GetEntry("CS");
        if (pK->IsBoolean() && pK->GetBooleanValue()) {
            bKnockout = true;
            pBlendSpace = PDF::CColorSpace::Create(m_pDocument, pCS);
        } else if (Present(pCS)) {
            CTransparencyChecker checker;
            if (checker.IsTransparent(m_page))
                pBlendSpace = PDF::CColorSpace::Create(m_pDocument, pCS);
        }
    }
    auto* const pSurfaceOutput = dynamic_cast<CSurfaceOutput*>(&output);
    PDF::CColorSpace const* pOutputSpace = nullptr;
    if (pSurfaceOutput) {
        int const iKind = OutputKind(pSurfaceOutput->m_iType);
        if (iKind >= 0)
            pOutputSpace = m_pDocument->CreateColorSpace(iKind);
    }
    if (!pBlendSpace)
        pBlendSpace = pOutputSpace ? pOutputSpace : m_pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    if (!pOutputSpace)
        pOutputSpace = pBlendSpace;

    // The page surface is the big allocation: refused up front when it cannot be had.
    int const nBlendComponents = std::max(1, pBlendSpace ? pBlendSpace->GetComponentsPerPixel() : 1);
    CheckSurfaceSize(W, H, 2 + static_cast<uint64_t>(nBlendComponents));

    PDFDOC::CGraphicsState const fresh(m_pDocument);

    // Device matrix: page space -> unit square -> pixels, row 0 at the bottom.
    int t = (nPageRotation + nRotation) % 360;
    if (t < 0)
        t += 360;
    double const dW = W;
    double const dH = H;
    // Composed by hand rather than by multiplying matrices, so that page coordinates on the
    // pixel grid land on it exactly.
    double const rw = rect.right - rect.left;
    double const rh = rect.top - rect.bottom;
    RUV::CTransformMatrix matrix;
    if (rw != 0 && rh != 0 && std::isfinite(rw) && std::isfinite(rh)) {
        double const sx = dW / rw, sy = dH / rh; // unrotated
        double const tx = dW / rh, ty = dH / rw; // turned
        switch (t) {
        case 0:
            matrix = RUV::CTransformMatrix(sx, 0, 0, sy, -rect.left * sx, -rect.bottom * sy);
            break;
        case 90:
            matrix = RUV::CTransformMatrix(0, -ty, tx, 0, -rect.bottom * tx, dH + rect.left * ty);
            break;
        case 180:
            matrix = RUV::CTransformMatrix(-sx, 0, 0, -sy, dW + rect.left * sx, dH + rect.bottom * sy);
            break;
        case 270:
            matrix = RUV::CTransformMatrix(0, ty, -tx, 0, dW + rect.bottom * tx, -rect.left * ty);
            break;
        default:
            matrix = RUV::CTransformMatrix(1 / rw, 0, 0, 1 / rh, -rect.left / rw, -rect.bottom / rh);
            break;
        }
    }

    RUV::CRect deviceCrop = crop;
    matrix.Transform(deviceCrop);
    CRectI clip;
    clip.Intersect(CRectI(deviceCrop), CRectI(0, 0, W, H));
    if (clip.IsEmpty())
        clip = CRectI();

    CGraphicsState state;
    state.m_ctm = matrix;
    state.UpdatePixelRadius();
    state.m_clip.Allocate(clip, eRegionRectangle, 0);

    CGroup group(true, bKnockout, this, nullptr, pBlendSpace, pResources, pContent.get());
    group.RenderContent(&fresh, state, CRectI(0, 0, W, H));

    if (params.m_bRenderAnnotations) {
        group.InitStack(state);
        PDF::CObjectPtr const pNeed = m_pDocument->GetCatalog()->GetEntry("AcroForm")->GetEntry("NeedAppearances");
        bool const bNeedAppearances = pNeed->IsBoolean() && pNeed->GetBooleanValue();
        int const nAnnots = m_page.GetAnnotCount();
        for (int i = 0; i < nAnnots; ++i) {
            if (pAnnotations && pAnnotations->Find(i) == pAnnotations->size())
                continue;
            PDF::CAnnotation* const pAnnot = m_page.GetAnnot(i);
            if (!pAnnot)
                continue;
            // Open pop-ups are drawn as note windows by the pop-up renderer, which comes
            // with text painting; until then they are skipped.
            if (params.m_bRenderOpenPopups && pAnnot->IsPopup())
                continue;
            if (!pAnnot->IsVisible(params.m_bPrintMode))
                continue;
            char const* const szState = pAnnot->GetAppearanceState();
            PDF::CObjectPtr pAppearance = pAnnot->GetAppearance(PDF::eAnnotAPNormal, szState);
            bool bCreate = !pAppearance->IsStream();
            if (!bCreate && bNeedAppearances && pAnnot->IsWidget()) {
                auto const* const pWidget = dynamic_cast<PDF::CWidgetAnnotation const*>(pAnnot);
                bCreate = pWidget && pWidget->IsVariableText();
            }
            if (bCreate) {
                pAnnot->CreateAppearance(PDF::eAnnotAPNormal, szState, true);
                pAppearance = pAnnot->GetAppearance(PDF::eAnnotAPNormal, pAnnot->GetAppearanceState());
            }
            if (!pAppearance->IsStream())
                continue;
            PDF::CByteStreamPtr const pAPContent = PDF::CPage::GetContent(pAppearance);
            if (!pAPContent || !pAPContent->IsValid())
                continue;
            // Form-field highlighting comes with the highlighter (text painting); widgets
            // are drawn as they are until then.
            PDF::CTransformMatrix formMatrix;
            PDF::CTransformMatrix placement;
            PDF::CRect placed;
            if (!pAnnot->apBBox2RectTM(formMatrix, placement, PDF::eAnnotAPNormal, pAnnot->GetAppearanceState(),
                                       placed))
                continue;
            placement.Concatenate(formMatrix);

            CContentRenderer renderer(this, &group, pAppearance->GetEntry("Resources"), pAPContent.get());
            CGraphicsState annotState = state;
            renderer.ClipToRect(annotState, placed);
            annotState.m_ctm.Concatenate(placement);
            annotState.UpdatePixelRadius();
            PDFDOC::CGraphicsState const annotFresh(m_pDocument);
            renderer.RenderContent(&annotFresh, annotState, annotState.m_clip.GetRect());
        }
    }
    group.InitStack(state);

    if (!pSurfaceOutput)
        return;
    TPDFColorSpace const iType = pSurfaceOutput->m_iType;
    CColorTransform const* const pTransform = CColorTransform::Create(
        m_pRenderer->GetResources(), pBlendSpace, pOutputSpace, eRenderingIntentRelativeColorimetric, true);
    bool const bAlpha = iType == eColorSpaceGrayAlpha || iType == eColorSpaceRGBAlpha || iType == eColorSpaceCMYKAlpha;
    bool const bOpaque = bAlpha && pSurfaceOutput->m_bOpaqueAlpha;
    CSurface& out = pSurfaceOutput->m_surface;
    CheckSurfaceSize(W, H, std::max(1, pOutputSpace ? pOutputSpace->GetComponentsPerPixel() : 1) + (bAlpha ? 1 : 0));
    out.Allocate(CRectI(0, 0, W, H), pOutputSpace, bAlpha ? 1 : 0, 0);

    CSurface const& surface = group.GetSurface();
    int const n = pOutputSpace ? pOutputSpace->GetComponentsPerPixel() : 1;
    bool const bCMYK = n == 4;
    bool const bSwap = pSurfaceOutput->m_bSwapRedBlue && n == 3;
    uint64_t const nSource = surface.m_nComponents;
    uint64_t const nOut = out.m_nComponents;
    // Converted colours, two leading bytes per pixel like the group's.
    std::vector<unsigned char> scratch(pTransform ? static_cast<size_t>(W) * (n + 2) : 0, 0);
    for (int y = 0; y < H; ++y) {
        unsigned char* const pOut = out.GetRow(static_cast<uint64_t>(y));
        int const dev = H - 1 - y;
        bool const bRow = dev >= surface.m_rect.y0 && dev < surface.m_rect.y1 && nSource >= 2;
        unsigned char const* const pRow = bRow ? surface.GetRow(static_cast<uint64_t>(dev - surface.m_rect.y0)) : nullptr;
        int const x0 = bRow ? std::max(0, surface.m_rect.x0) : 0;
        int const x1 = bRow ? std::min(W, surface.m_rect.x1) : 0;
        if (pTransform && x1 > x0)
            pTransform->Transform(scratch.data(), pRow + (x0 - surface.m_rect.x0) * nSource,
                                  static_cast<unsigned long>(n + 2), static_cast<unsigned long>(nSource), x1 - x0);
        for (int x = 0; x < W; ++x) {
            unsigned char* const p = pOut + x * nOut;
            unsigned a = 0;
            unsigned char const* pColor = nullptr;
            if (x >= x0 && x < x1) {
                unsigned char const* const pSrc = pRow + (x - surface.m_rect.x0) * nSource;
                a = pSrc[0];
                pColor = pTransform ? scratch.data() + static_cast<size_t>(x - x0) * (n + 2) + 2 : pSrc + 2;
            }
            if (bAlpha)
                p[nOut - 1] = bOpaque ? 255 : static_cast<unsigned char>(a);
            if (n != 1 && n != 3 && n != 4)
                continue;
            if (a == 0 || !pColor) {
                for (int k = 0; k < n; ++k)
                    p[k] = bCMYK ? 0 : 255;
                continue;
            }
            bool const bCopy = a == 255 || (bAlpha && !bOpaque);
            for (int k = 0; k < n; ++k) {
                unsigned const c = pColor[bSwap ? 2 - k : k];
                unsigned char const v = bCopy ? static_cast<unsigned char>(c) : Over(c, a);
                p[k] = bCMYK ? static_cast<unsigned char>(255 - v) : v;
            }
        }
    }
}

} // namespace RENDOC
