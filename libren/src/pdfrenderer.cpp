// The document and page renderer.
#include <libren/pdfrenderer.h>

#include <duzuru/core/ruvlog.h>

#include <libren/pdfrenderer_popup.h>
#include <libren/pdfrenderer_transparency.h>
#include <libren/rencolortransform.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/forms/pdfforms.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace RENDOC {

namespace {

// The base library's "not found" code, which a library that cannot be loaded throws.
constexpr TPDFErrorCode c_nNotFound = 0x80300105u;

// The pixels the page box covers at all, in part or whole. A page of fractional pixel size
// covers its last column (and, aligned at the top, its first row) in part; a floor of the
// far edge would leave them white whatever is drawn there. Edges within a millionth of a
// pixel of the grid are taken as on it, so that rounding noise of the matrix adds no
// column.
CRectI OutwardPixels(RUV::CRect const& rect) noexcept
{
    constexpr double c_dNoise = 1e-6;
    double const left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    double const bottom = std::min(rect.bottom, rect.top), top = std::max(rect.bottom, rect.top);
    // Through the floored constructor, which clamps what lies off the 32-bit range.
    return CRectI(RUV::CRect(std::floor(left + c_dNoise), std::floor(bottom + c_dNoise),
                             std::ceil(right - c_dNoise), std::ceil(top - c_dNoise)));
}

// The message of an error a rendering stopped on, in parentheses without its full stop,
// for the converter's "unexpected fatal error" report.
std::string DescribeError(RUV::CContextError* pError)
{
    if (!pError)
        return {};
    unsigned short units[512] = {};
    unsigned long const nUnits = pError->FormatMessage(units, 512);
    char text[1536] = {};
    UTF16_to_UTF8(units, std::min<unsigned long>(nUnits, 511), text, sizeof text - 1);
    size_t n = strnlen(text, sizeof text - 1);
    while (n > 0 && (text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    if (n == 0)
        return {};
    // Appended, not concatenated: GCC 12 at -O2 warns of overlaps that cannot happen in
    // the concatenation.
    std::string out = "(";
    out.append(text, n);
    out += ')';
    return out;
}

// Resources nested deeper than this are not searched for colorants.
constexpr int kMaxColorantDepth = 64;

// The widget's appearance content rewritten in its field's highlight colour; none for a
// widget of no field, a read-only field, a push button or a colour without components.
PDF::CByteStreamPtr HighlightWidget(PDF::CDocument* pDocument, CRendererParams const& params, PDF::CAnnotation* pAnnot,
                                    PDF::CObjectPtr const& pAppearance, RUV::IBasicStream<unsigned char>* pContent,
                                    PDF::CObjectPtr& pResources)
{
    auto* const pWidget = dynamic_cast<PDF::CWidgetAnnotation*>(pAnnot);
    PDF::CFormFieldRoot* const pRoot = pDocument ? pDocument->GetFormFields(false) : nullptr;
    PDF::CTerminalFormField* const pField = pWidget && pRoot ? pRoot->GetFormFieldFromWidget(pWidget) : nullptr;
    if (!pField || (pField->GetFlags() & 1) || pField->GetFieldType() == PDF::CFormField::eTypePushButton)
        return PDF::CByteStreamPtr();
    PDF::CColor color = (pField->GetFlags() & 2) ? params.m_RequiredFieldHighlightColor : params.m_FieldHighlightColor;
    if (color.m_nCount <= 0)
        return PDF::CByteStreamPtr();
    PDF::CRect const box(pAppearance->GetEntry("BBox"));
    PDF::CByteStreamPtr pOut(new RUV::CMemoryStream());
    {
        CHighlighter highlighter(pDocument, pContent, box, 0, pResources, pOut.get(), color);
        PDF::CParserContext context(pDocument, pResources);
        highlighter.ParseContent(&context, false);
        highlighter.GetGenerator().EndStream();
    }
    pOut->Seek(0);
    return pOut;
}

std::atomic<uint64_t>& SurfaceLimit()
{
    static std::atomic<uint64_t> limit{uint64_t{4} << 30};
    return limit;
}

// Page groups past this many bytes are rendered in bands of at most this size.
std::atomic<uint64_t>& BandLimit()
{
    static std::atomic<uint64_t> limit{uint64_t{64} << 20};
    return limit;
}

// The mesh work a page may do (SetMeshWorkLimit).
std::atomic<int64_t>& MeshWorkLimit()
{
    static std::atomic<int64_t> limit{CPDFPageRenderer::c_nMaxMeshWork};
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

// The pixels of one output row's stretch: alpha from the group pixels, colours from the
// group pixels or their converted copies.
struct CRowSource {
    unsigned char const* pAlpha;
    size_t nAlphaStride;
    unsigned char const* pColor;
    size_t nColorStride;
};

// Untouched pixels: white (no ink for CMYK), alpha 0 unless opaque.
void FillWhite(unsigned char* p, uint64_t nOut, int n, bool bAlpha, bool bOpaque, int nCount)
{
    unsigned char const white = n == 4 ? 0 : 255;
    int const nColors = n == 1 || n == 3 || n == 4 ? n : 0;
    if (!bAlpha && nColors == n) {
        if (nCount > 0)
            std::memset(p, white, static_cast<size_t>(nCount) * nOut);
        return;
    }
    for (int i = 0; i < nCount; ++i, p += nOut) {
        for (int k = 0; k < nColors; ++k)
            p[k] = white;
        if (bAlpha)
            p[nOut - 1] = bOpaque ? 255 : 0;
    }
}

// The common row of RGB output without alpha from a group of alpha, shape and RGB: the
// same pixels as WriteRow<3>, with the strides known to the compiler. In place it reads
// each pixel (five bytes at 5i) before writing it (three at 3i).
void WriteRgbRow(unsigned char* p, unsigned char const* pSrc, int nCount)
{
    int i = 0;
    while (i < nCount) {
        unsigned const a = pSrc[0];
        if (a == 255) {
            // An opaque pixel followed by another takes four bytes in one store, the fourth
            // overwritten by the next pixel (in place too: it lies before that pixel's bytes).
            while (i + 4 < nCount && (pSrc[5] & pSrc[10] & pSrc[15] & pSrc[20]) == 255) {
                uint32_t v[4];
                for (int k = 0; k < 4; ++k)
                    std::memcpy(&v[k], pSrc + 5 * k + 2, 4);
                for (int k = 0; k < 4; ++k)
                    std::memcpy(p + 3 * k, &v[k], 4);
                p += 12;
                pSrc += 20;
                i += 4;
            }
            while (i + 1 < nCount && pSrc[5] == 255) {
                uint32_t v;
                std::memcpy(&v, pSrc + 2, 4);
                std::memcpy(p, &v, 4);
                p += 3;
                pSrc += 5;
                ++i;
            }
            p[0] = pSrc[2];
            p[1] = pSrc[3];
            p[2] = pSrc[4];
        } else if (a == 0) {
            // Untouched runs, eight alphas tested a step, become white at once.
            int j = i + 1;
            unsigned char const* q = pSrc + 5;
            while (j + 8 <= nCount && (q[0] | q[5] | q[10] | q[15] | q[20] | q[25] | q[30] | q[35]) == 0) {
                j += 8;
                q += 40;
            }
            while (j < nCount && *q == 0) {
                ++j;
                q += 5;
            }
            std::memset(p, 255, static_cast<size_t>(j - i) * 3);
            p += static_cast<size_t>(j - i) * 3;
            pSrc = q;
            i = j;
            continue;
        } else {
            p[0] = Over(pSrc[2], a);
            p[1] = Over(pSrc[3], a);
            p[2] = Over(pSrc[4], a);
        }
        p += 3;
        pSrc += 5;
        ++i;
    }
}

// Colours first, the alpha byte last: transparent pixels white, opaque ones (or all with a
// kept alpha) copied, the rest composited onto white; CMYK back to ink amounts.
template <int N>
void WriteRow(unsigned char* p, uint64_t nOut, bool bAlpha, bool bOpaque, bool bSwap, CRowSource const& row,
              int nCount)
{
    constexpr bool bCMYK = N == 4;
    constexpr unsigned char kWhite = bCMYK ? 0 : 255;
    int const i0 = bSwap ? 2 : 0;
    int const i2 = bSwap ? 0 : 2;
    bool const bCopyAll = bAlpha && !bOpaque;
    unsigned char const* pAlpha = row.pAlpha;
    unsigned char const* pColor = row.pColor;
    for (int i = 0; i < nCount; ++i, p += nOut, pAlpha += row.nAlphaStride, pColor += row.nColorStride) {
        unsigned const a = *pAlpha;
        // Most of a page is untouched: whole runs of it become white at once.
        if (a == 0 && !bAlpha) {
            // Four alphas at a time, then one by one.
            size_t const s = row.nAlphaStride;
            unsigned char const* q = pAlpha + s;
            int j = i + 1;
            while (j + 4 <= nCount && (q[0] | q[s] | q[2 * s] | q[3 * s]) == 0) {
                j += 4;
                q += 4 * s;
            }
            while (j < nCount && *q == 0) {
                ++j;
                q += s;
            }
            int const nRun = j - i;
            std::memset(p, kWhite, static_cast<size_t>(nRun) * nOut);
            p += (nRun - 1) * nOut;
            pAlpha += (nRun - 1) * row.nAlphaStride;
            pColor += (nRun - 1) * row.nColorStride;
            i = j - 1;
            continue;
        }
        if (bAlpha)
            p[N] = bOpaque ? 255 : static_cast<unsigned char>(a);
        if (a == 0) {
            for (int k = 0; k < N; ++k)
                p[k] = kWhite;
        } else if (a == 255 || bCopyAll) {
            if constexpr (N == 3) {
                p[0] = pColor[i0];
                p[1] = pColor[1];
                p[2] = pColor[i2];
            } else {
                for (int k = 0; k < N; ++k)
                    p[k] = bCMYK ? static_cast<unsigned char>(255 - pColor[k]) : pColor[k];
            }
        } else if constexpr (N == 3) {
            p[0] = Over(pColor[i0], a);
            p[1] = Over(pColor[1], a);
            p[2] = Over(pColor[i2], a);
        } else {
            for (int k = 0; k < N; ++k) {
                unsigned char const v = Over(pColor[k], a);
                p[k] = bCMYK ? static_cast<unsigned char>(255 - v) : v;
            }
        }
    }
}

// Whether the document's form asks for the appearances of its fields to be made again.
bool NeedsAppearances(PDF::CDocument* pDocument)
{
    PDF::CObjectPtr const pNeed = pDocument->GetCatalog()->GetEntry("AcroForm")->GetEntry("NeedAppearances");
    return pNeed->IsBoolean() && pNeed->GetBooleanValue();
}

// The page's annotation i when the caller's selection (null: all) holds it, else null.
PDF::CAnnotation* SelectedAnnot(PDF::CPage const& page, int i, RUV::CBasicArray<int>* pAnnotations)
{
    if (pAnnotations && pAnnotations->Find(i) == pAnnotations->size())
        return nullptr;
    return page.GetAnnot(i);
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
    : m_page(pPage), m_pDocument(pRenderer ? pRenderer->GetDocument() : nullptr), m_pRenderer(pRenderer),
      m_nMeshWorkLimit(MeshWorkLimit().load())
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

std::string CPDFPageRenderer::GetFailure() const
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    if (m_status == eRendererAborted)
        return "(the rendering was aborted)";
    return m_status == eRendererFailed ? m_failure : std::string();
}

RUV::CContextError* CPDFPageRenderer::TakeMissingError()
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    return m_status == eRendererFailed ? m_pMissing.release() : nullptr;
}

bool CPDFPageRenderer::EnterNestedContent() noexcept
{
    if (m_nNestedContent > c_nMaxNestedContent)
        return false;
    if (++m_nNestedContent > c_nMaxNestedContent) {
        RUV_LOG_ERROR("The page enters more than {} forms, patterns and glyph procedures: not painted further.",
                      c_nMaxNestedContent);
        return false;
    }
    return true;
}

int64_t CPDFPageRenderer::SetMeshWorkLimit(int64_t nUnits) noexcept
{
    return MeshWorkLimit().exchange(std::max<int64_t>(nUnits, 1));
}

bool CPDFPageRenderer::SpendMeshWork(int64_t nUnits) noexcept
{
    if (m_nMeshWork > m_nMeshWorkLimit)
        return false;
    m_nMeshWork += std::clamp<int64_t>(nUnits, c_nMeshPieceWork, c_nMaxMeshWork);
    if (m_nMeshWork > m_nMeshWorkLimit) {
        RUV_LOG_ERROR("The page's mesh shadings paint more than {} cells and pixels: not painted further.",
                      m_nMeshWorkLimit);
        return false;
    }
    return true;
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

uint64_t CPDFPageRenderer::SetBandLimit(uint64_t nBytes) noexcept
{
    return BandLimit().exchange(nBytes);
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
    {
        std::lock_guard<std::mutex> const guard(m_mutex);
        m_pMissing.reset();
    }
    TRendererStatus status = eRendererFinished;
    std::string failure;
    m_nNestedContent = 0;
    m_nMeshWork = 0;
    m_nMeshWorkLimit = MeshWorkLimit().load();
    try {
        Render(nRotation, rect, size, output, pAnnotations);
        if (m_nNestedContent > c_nMaxNestedContent || m_nMeshWork > m_nMeshWorkLimit) {
            status = eRendererFailed;
            failure = "(the page's work budget was exceeded)";
        }
    } catch (std::bad_alloc const&) {
        status = eRendererOutOfMemory;
    } catch (RUV::CContextError* pError) {
        status = pError && pError->GetCode() == RUV::CError::GetMemoryAllocateError()->GetCode()
                     ? eRendererOutOfMemory
                     : eRendererFailed;
        if (status == eRendererFailed)
            failure = DescribeError(pError);
        // A library that cannot be loaded is no fault of the page: its error goes on as
        // it is, so that every engine names the missing package alike.
        if (status == eRendererFailed && pError && pError->GetCode() == c_nNotFound) {
            std::lock_guard<std::mutex> const guard(m_mutex);
            m_pMissing.reset(dynamic_cast<RUV::CContextError*>(pError->Clone()));
        }
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    } catch (std::exception const& e) {
        status = eRendererFailed;
        failure = std::string("(") + e.what() + ")";
    } catch (...) {
        status = eRendererFailed;
    }
    if (status == eRendererFailed && failure.empty())
        failure = "(the rendering failed)";
    {
        std::lock_guard<std::mutex> const guard(m_mutex);
        m_failure = failure;
    }
    SetStatus(status);
}

bool CPDFPageRenderer::IsOpaquePage(RUV::CBasicArray<int>* pAnnotations)
{
    CTransparencyChecker checker;
    if (checker.IsTransparent(m_page))
        return false;
    CRendererParams const& params = m_pRenderer->GetParams();
    if (!params.m_bRenderAnnotations)
        return true;
    bool const bNeedAppearances = NeedsAppearances(m_pDocument);
    int const nAnnots = m_page.GetAnnotCount();
    for (int i = 0; i < nAnnots; ++i) {
        PDF::CAnnotation* const pAnnot = SelectedAnnot(m_page, i, pAnnotations);
        if (!pAnnot)
            continue;
        if (params.m_bRenderOpenPopups && pAnnot->IsPopup())
            return false;
        if (!pAnnot->IsVisible(params.m_bPrintMode))
            continue;
        PDF::CObjectPtr const pAppearance = pAnnot->GetAppearance(PDF::eAnnotAPNormal, pAnnot->GetAppearanceState());
        if (!pAppearance->IsStream()) {
            if (pAnnot->IsLink())
                continue;
            return false;
        }
        if ((bNeedAppearances && pAnnot->IsWidget()) || (params.m_bHighlightFormFields && pAnnot->IsWidget()))
            return false;
        if (checker.IsTransparent(pAppearance))
            return false;
    }
    return true;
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
    if (pSurfaceOutput)
        pSurfaceOutput->m_bBottomUp = false;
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

    // The page surface is the big allocation: refused up front when it cannot be had. A
    // page whose group would pass the band limit is drawn band by band into the output,
    // so that only the output and one band's group are held at a time.
    int const nBlendComponents = std::max(1, pBlendSpace ? pBlendSpace->GetComponentsPerPixel() : 1);
    uint64_t const nGroupPixel = 2 + static_cast<uint64_t>(nBlendComponents);
    uint64_t const nBandLimit = std::max<uint64_t>(BandLimit().load(), 1);
    uint64_t const nGroupRow = nGroupPixel * static_cast<uint64_t>(W);
    bool const bBands = pSurfaceOutput && W > 0 && H > 0 && nGroupRow * static_cast<uint64_t>(H) > nBandLimit;
    int const nBandRows =
        bBands ? static_cast<int>(std::clamp<uint64_t>(nBandLimit / nGroupRow, 1, static_cast<uint64_t>(H))) : H;
    CheckSurfaceSize(W, nBandRows, nGroupPixel);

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
    clip.Intersect(OutwardPixels(deviceCrop), CRectI(0, 0, W, H));
    if (clip.IsEmpty())
        clip = CRectI();

    CGraphicsState state;
    state.m_ctm = matrix;
    state.UpdatePixelRadius();
    state.m_clip.Allocate(clip, eRegionRectangle, 0);

    // The page's content and annotations into a page group over area, within the clip of
    // drawState.
    auto const paint = [&](CGroup& group, CGraphicsState const& drawState, CRectI const& area) {
        group.RenderContent(&fresh, drawState, area);

        std::vector<PDF::CPopupAnnotation const*> openPopups;
        if (params.m_bRenderAnnotations) {
            group.InitStack(drawState);
            bool const bNeedAppearances = NeedsAppearances(m_pDocument);
            int const nAnnots = m_page.GetAnnotCount();
            for (int i = 0; i < nAnnots; ++i) {
                PDF::CAnnotation* const pAnnot = SelectedAnnot(m_page, i, pAnnotations);
                if (!pAnnot)
                    continue;
                // Open pop-ups are drawn as note windows after all other annotations.
                if (params.m_bRenderOpenPopups && pAnnot->IsPopup()) {
                    auto const* const pPopup = dynamic_cast<PDF::CPopupAnnotation const*>(pAnnot);
                    if (pPopup && pPopup->IsOpen())
                        openPopups.push_back(pPopup);
                    continue;
                }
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
                PDF::CByteStreamPtr pDrawn = pAPContent;
                PDF::CObjectPtr pAPResources = pAppearance->GetEntry("Resources");
                if (params.m_bHighlightFormFields && pAnnot->IsWidget())
                    if (PDF::CByteStreamPtr pHighlighted = HighlightWidget(m_pDocument, params, pAnnot, pAppearance,
                                                                            pAPContent.get(), pAPResources))
                        pDrawn = pHighlighted;
                PDF::CTransformMatrix formMatrix;
                PDF::CTransformMatrix placement;
                PDF::CRect placed;
                if (!pAnnot->apBBox2RectTM(formMatrix, placement, PDF::eAnnotAPNormal, pAnnot->GetAppearanceState(),
                                           placed))
                    continue;
                placement.Concatenate(formMatrix);

                CContentRenderer renderer(this, &group, pAPResources, pDrawn.get());
                CGraphicsState annotState = drawState;
                renderer.ClipToRect(annotState, placed);
                annotState.m_ctm.Concatenate(placement);
                annotState.UpdatePixelRadius();
                PDFDOC::CGraphicsState const annotFresh(m_pDocument);
                renderer.RenderContent(&annotFresh, annotState, annotState.m_clip.GetRect());
            }
        }
        if (!openPopups.empty())
            CPopupRenderer::Render(m_pDocument, t, group, openPopups);
        group.InitStack(drawState);
    };

    if (!pSurfaceOutput) {
        if (!bBands) {
            CGroup group(true, bKnockout, this, nullptr, pBlendSpace, pResources, pContent.get());
            group.GetSurface().AllocateUncleared(CRectI(0, 0, W, H), group.GetColorSpace(), 2, 0);
            paint(group, state, CRectI(0, 0, W, H));
        }
        return;
    }
    TPDFColorSpace const iType = pSurfaceOutput->m_iType;
    CColorTransform const* const pTransform = CColorTransform::Create(
        m_pRenderer->GetResources(), pBlendSpace, pOutputSpace, eRenderingIntentRelativeColorimetric, true);
    bool const bAlpha = iType == eColorSpaceGrayAlpha || iType == eColorSpaceRGBAlpha || iType == eColorSpaceCMYKAlpha;
    bool const bOpaque = bAlpha && pSurfaceOutput->m_bOpaqueAlpha;
    CSurface& out = pSurfaceOutput->m_surface;
    int const n = pOutputSpace ? pOutputSpace->GetComponentsPerPixel() : 1;
    bool const bSwap = pSurfaceOutput->m_bSwapRedBlue && n == 3;
    uint64_t const nOut = static_cast<uint64_t>((n > 0 ? n : 0) + (bAlpha ? 1 : 0));

    // A page without transparency into gray or RGB output without alpha is painted straight
    // onto a white surface of the output's own pixels, as mutool paints: no alpha and shape
    // to composite, and the surface is the output. Any transparency the checks miss is
    // still composited, over the opaque page.
    bool const bOntoWhite = !bKnockout && !bAlpha && !bSwap && !pTransform && (n == 1 || n == 3) &&
                            pBlendSpace == pOutputSpace && IsOpaquePage(pAnnotations);
    // Rows nothing paints are neither cleared nor read: the conversion writes them white.
    auto const newGroup = [&](CRectI const& area) {
        auto pGroup = std::make_unique<CGroup>(true, bKnockout, this, nullptr, pBlendSpace, pResources, pContent.get());
        if (bOntoWhite)
            pGroup->GetSurface().AllocateWhite(area, pGroup->GetColorSpace());
        else
            pGroup->GetSurface().AllocateUncleared(area, pGroup->GetColorSpace(), 2, 0);
        return pGroup;
    };
    std::unique_ptr<CGroup> pPageGroup;
    if (!bBands) {
        pPageGroup = newGroup(CRectI(0, 0, W, H));
        paint(*pPageGroup, state, CRectI(0, 0, W, H));
    }
    uint64_t const nOutStride = nOut * static_cast<uint64_t>(W);
    // Converted colours, two leading bytes per pixel like the group's.
    std::vector<unsigned char> scratch(pTransform ? static_cast<size_t>(W) * (n + 2) : 0, 0);
    // Device rows from to to of the group's surface into the output (over the surface's
    // own rows when in place).
    auto const convert = [&](CSurface& surface, int from, int to, bool bInPlace) {
        uint64_t const nSource = surface.m_nComponents;
        if (surface.m_nExtraChannels == 0 && nSource == nOut && surface.m_rect.x0 == 0 && surface.m_rect.x1 == W) {
            // Painted onto white: the rows are the output's already.
            if (!bInPlace)
                for (int dev = std::max(from, surface.m_rect.y0); dev < std::min(to, surface.m_rect.y1); ++dev)
                    std::memcpy(out.GetRow(static_cast<uint64_t>(H - 1 - dev)),
                                surface.GetRow(static_cast<uint64_t>(dev - surface.m_rect.y0)), nOutStride);
            return;
        }
        for (int dev = from; dev < to; ++dev) {
            unsigned char* const pOut = bInPlace ? surface.m_data.data() + static_cast<uint64_t>(dev) * nOutStride
                                                 : out.GetRow(static_cast<uint64_t>(H - 1 - dev));
            bool const bRow = dev >= surface.m_rect.y0 && dev < surface.m_rect.y1 && nSource >= 2;
            int x0 = bRow ? std::clamp(surface.m_rect.x0, 0, W) : W;
            int x1 = bRow ? std::clamp(surface.m_rect.x1, x0, W) : W;
            // Of a row nothing painted only the cleared span is read; the rest is white.
            uint64_t nSpan0 = 0;
            uint64_t nSpan1 = 0;
            if (bRow && surface.GetClearedSpan(static_cast<uint64_t>(dev - surface.m_rect.y0), nSpan0, nSpan1)) {
                int64_t const nLeft = int64_t(surface.m_rect.x0) + static_cast<int64_t>(nSpan0);
                int64_t const nRight = int64_t(surface.m_rect.x0) + static_cast<int64_t>(nSpan1);
                x0 = static_cast<int>(std::clamp<int64_t>(nLeft, x0, x1));
                x1 = static_cast<int>(std::clamp<int64_t>(nRight, x0, x1));
            }
            FillWhite(pOut, nOut, n, bAlpha, bOpaque, x0);
            if (x1 <= x0) {
                FillWhite(pOut + x0 * nOut, nOut, n, bAlpha, bOpaque, W - x0);
                continue;
            }

            unsigned char const* const pSrc =
                surface.GetRow(static_cast<uint64_t>(dev - surface.m_rect.y0)) + (x0 - surface.m_rect.x0) * nSource;
            unsigned char const* pColor = pSrc + 2;
            size_t nColorStride = nSource;
            if (pTransform) {
                pTransform->Transform(scratch.data(), pSrc, static_cast<unsigned long>(n + 2),
                                      static_cast<unsigned long>(nSource), x1 - x0);
                pColor = scratch.data() + 2;
                nColorStride = static_cast<size_t>(n + 2);
            }
            CRowSource const row{pSrc, nSource, pColor, nColorStride};
            unsigned char* const p = pOut + x0 * nOut;
            switch (n) {
            case 1:
                WriteRow<1>(p, nOut, bAlpha, bOpaque, false, row, x1 - x0);
                break;
            case 3:
                if (!bAlpha && !bSwap && !pTransform && nSource == 5)
                    WriteRgbRow(p, pSrc, x1 - x0);
                else
                    WriteRow<3>(p, nOut, bAlpha, bOpaque, bSwap, row, x1 - x0);
                break;
            case 4:
                WriteRow<4>(p, nOut, bAlpha, bOpaque, false, row, x1 - x0);
                break;
            default:
                // Other component counts get the alpha byte only.
                if (bAlpha)
                    for (int i = 0; i < x1 - x0; ++i)
                        p[i * nOut + nOut - 1] = bOpaque ? 255 : pSrc[i * nSource];
                break;
            }
            // Only now that the row's pixels are read: in place, the right end of an output
            // row can lie over group pixels of the same row.
            FillWhite(pOut + x1 * nOut, nOut, n, bAlpha, bOpaque, W - x1);
        }
    };

    if (bBands) {
        CheckSurfaceSize(W, H, nOut);
        out.Allocate(CRectI(0, 0, W, H), pOutputSpace, bAlpha ? 1 : 0, 0);
        for (int y0 = 0; y0 < H; y0 += nBandRows) {
            CRectI const band(0, y0, W, std::min(H, y0 + nBandRows));
            CRectI bandClip;
            bandClip.Intersect(clip, band);
            CGraphicsState bandState = state;
            bandState.m_clip.Allocate(bandClip.IsEmpty() ? CRectI() : bandClip, eRegionRectangle, 0);
            pPageGroup = newGroup(band);
            paint(*pPageGroup, bandState, band);
            convert(pPageGroup->GetSurface(), band.y0, band.y1, false);
            pPageGroup.reset();
        }
        return;
    }
    CSurface& surface = pPageGroup->GetSurface();
    uint64_t const nSource = surface.m_nComponents;
    // When an output pixel is no larger than a group pixel the output is written over the
    // group's own pixels (each pixel read before it is overwritten, rows in device order)
    // and the rows turned afterwards: one page-sized surface fewer.
    bool const bInPlace = W > 0 && H > 0 && nOut > 0 && nOut <= nSource && surface.m_rect == CRectI(0, 0, W, H) &&
                          surface.m_data.size() == nSource * static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
    if (!bInPlace) {
        CheckSurfaceSize(W, H, nOut);
        out.Allocate(CRectI(0, 0, W, H), pOutputSpace, bAlpha ? 1 : 0, 0);
    }
    convert(surface, 0, H, bInPlace);
    if (bInPlace && pSurfaceOutput->m_bAcceptBottomUp) {
        surface.m_data.resize(nOutStride * static_cast<uint64_t>(H));
        out.m_data.swap(surface.m_data);
        out.Allocate(CRectI(0, 0, W, H), pOutputSpace, bAlpha ? 1 : 0, 0);
        surface.Clear();
        pSurfaceOutput->m_bBottomUp = true;
        return;
    }
    if (bInPlace) {
        std::vector<unsigned char> temp(nOutStride);
        unsigned char* const pData = surface.m_data.data();
        for (int top = 0, bottom = H - 1; top < bottom; ++top, --bottom) {
            unsigned char* const pTop = pData + static_cast<uint64_t>(top) * nOutStride;
            unsigned char* const pBottom = pData + static_cast<uint64_t>(bottom) * nOutStride;
            std::memcpy(temp.data(), pTop, nOutStride);
            std::memcpy(pTop, pBottom, nOutStride);
            std::memcpy(pBottom, temp.data(), nOutStride);
        }
        surface.m_data.resize(nOutStride * static_cast<uint64_t>(H));
        out.m_data.swap(surface.m_data);
        out.Allocate(CRectI(0, 0, W, H), pOutputSpace, bAlpha ? 1 : 0, 0);
        surface.Clear();
    }
}

} // namespace RENDOC
