// The content analysis of image and font use.
#include <rudadu/optimize/pdfoptimizeanalysis.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errUnknownColorSpace = 0x8041050C;
constexpr TPDFErrorCode c_errEmptyForm = 0x80410515;

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Restores a Boolean of the optimizer when a nested parse ends.
class CFlagScope {
public:
    // The initialiser list reads the flag into m_bSaved before the body overwrites it, so the old
    // value survives. The scope holds a reference, so the flag must outlive it.
    CFlagScope(bool& bFlag, bool bValue) noexcept : m_bFlag(bFlag), m_bSaved(bFlag) { m_bFlag = bValue; }
    ~CFlagScope() { m_bFlag = m_bSaved; }
    // A copy would write the saved value back a second time, at a moment nobody chose, so copying
    // is ruled out.
    CFlagScope(CFlagScope const&) = delete;
    CFlagScope& operator=(CFlagScope const&) = delete;

private:
    bool& m_bFlag;
    bool m_bSaved;
};

// The device-space box of a rectangle under a matrix.
CRect MapRect(CRect const& rect, CTransformMatrix const& m)
{
    // All four corners are mapped because a rotation or skew can make any of them the extreme one.
    // A quarter turn (x, y) -> (-y, x) takes the box 0..2 by 0..1 to x from -1 to 0 and y from 0
    // to 2.
    CPoint points[4] = {{rect.left, rect.bottom}, {rect.right, rect.bottom}, {rect.right, rect.top},
                        {rect.left, rect.top}};
    for (CPoint& point : points)
        m.Transform(point);
    CRect box;
    // Seeded from a real corner and not from zero, else a box far from the origin would be
    // stretched to include it.
    box.left = box.right = points[0].x;
    box.bottom = box.top = points[0].y;
    for (auto const& point : points) {
        box.left = std::min(box.left, point.x);
        box.right = std::max(box.right, point.x);
        box.bottom = std::min(box.bottom, point.y);
        box.top = std::max(box.top, point.y);
    }
    return box;
}

double Clamp01(double d) noexcept
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends up as 0.
    if (!(d > 0.0))
        return 0.0;
    return d > 1.0 ? 1.0 : d;
}

// The low edge of a visible range is rounded down and the high edge up, so a pixel that shows only
// in part still counts: 0.25 of 10 pixels gives 2 here and 3 in CeilTimes.
int32_t FloorTimes(double d, int32_t n) noexcept
{
    return static_cast<int32_t>(std::floor(d * n));
}

int32_t CeilTimes(double d, int32_t n) noexcept
{
    return static_cast<int32_t>(std::ceil(d * n));
}

} // namespace

COptAnalyzerContext::~COptAnalyzerContext() = default;

COptContentAnalyzer::COptContentAnalyzer(COptimizer* pOptimizer, RUV::IBasicStream<unsigned char>* pStream,
                                         CRect const& rcClip, int nRotation)
    : CContentParser(pOptimizer ? pOptimizer->GetInputDocument() : nullptr, pStream, rcClip, nRotation),
      m_pOptimizer(pOptimizer)
{
}

COptContentAnalyzer::~COptContentAnalyzer() = default;

// Maps an object to the one that represents its duplicates, so that uses of equal images or fonts
// are gathered on one object. Without an optimizer the object stands for itself.
CObjectPtr COptContentAnalyzer::Resolved(CObjectPtr const& p)
{
    return m_pOptimizer ? m_pOptimizer->m_redundantObjects.GetObject(p) : p;
}

bool COptContentAnalyzer::ParseContent(CParserContext* pContext, bool bCompatibility)
{
    // The rectangle arrives in the content's own space, while Widen produces points already
    // transformed by the matrix. It is brought into that same space once, before parsing, so that
    // clipping can compare the two directly.
    if (pContext)
        m_rcPage = MapRect(m_rcPage, pContext->m_InitialState.m_ctm);
    return CContentParser::ParseContent(pContext, bCompatibility);
}

CContentParser* COptContentAnalyzer::OnCreate(CDocument*, RUV::IBasicStream<unsigned char>* pStream,
                                              CRect const& rect, int nRotation)
{
    // The child shares the set of patterns in progress, so a pattern reached again through a
    // nested stream is still recognised. The caller receives a plain owning pointer.
    auto* const pChild = new COptContentAnalyzer(m_pOptimizer, pStream, rect, nRotation);
    pChild->SetPatternsInProgress(m_pPatterns);
    return pChild;
}

CParserContext* COptContentAnalyzer::OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                                     CParserContext const* pParent)
{
    // Nested content takes over the page index of its parent, so an image inside a form is
    // recorded for the page that draws the form. A missing parent, or one of another context type,
    // gives page 0.
    auto const* const pAnalyzerParent = dynamic_cast<COptAnalyzerContext const*>(pParent);
    return new COptAnalyzerContext(pDocument, pResources, pAnalyzerParent ? pAnalyzerParent->m_iPage : 0);
}

void COptContentAnalyzer::OnSave()
{
    // Bounded as the base bounds its state stack: saves beyond it keep no rectangle.
    if (m_aClipStack.size() < static_cast<size_t>(c_nMaxSaveDepth))
        m_aClipStack.push_back(m_rcPage);
    CContentParser::OnSave();
}

void COptContentAnalyzer::OnRestore()
{
    // A restore without a matching save finds the stack empty and leaves the clip rectangle as it
    // is.
    CContentParser::OnRestore();
    if (!m_aClipStack.empty()) {
        m_rcPage = m_aClipStack.back();
        m_aClipStack.pop_back();
    }
}

CColorSpace* COptContentAnalyzer::GetColorSpace(CResources& resources, char const* szName)
{
    if (!szName)
        return nullptr;
    CColorSpace* const pSpace = resources.GetColorSpace(m_pDocument, szName);
    if (!pSpace)
        RUV_LOG_ERROR("Color space resource not found {}", szName);
    return pSpace;
}

void COptContentAnalyzer::OnStrokeColorSpace(char const* szName)
{
    if (!m_pContext)
        return;
    // The state is overwritten even when the lookup fails: the space is then null, and the one
    // chosen before does not stay in force.
    m_GraphicsState.m_pStrokeColorSpace = GetColorSpace(m_pContext->m_Resources, szName);
    if (!m_GraphicsState.m_pStrokeColorSpace)
        ReportName(c_errUnknownColorSpace, szName);
}

void COptContentAnalyzer::OnFillColorSpace(char const* szName)
{
    if (!m_pContext)
        return;
    m_GraphicsState.m_pFillColorSpace = GetColorSpace(m_pContext->m_Resources, szName);
    if (!m_GraphicsState.m_pFillColorSpace)
        ReportName(c_errUnknownColorSpace, szName);
}

void COptContentAnalyzer::OnStrokeColor(CColor const& color, char const* szPattern)
{
    // The base handler has to run first, because the pattern passed on is read from the graphics
    // state it updates.
    CContentParser::OnStrokeColor(color, szPattern);
    AnalyzePattern(szPattern, m_GraphicsState.m_strokePattern);
}

void COptContentAnalyzer::OnFillColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnFillColor(color, szPattern);
    AnalyzePattern(szPattern, m_GraphicsState.m_fillPattern);
}

// Runs a child analyzer over the content of a tiling pattern, so that the glyphs and images it
// uses are recorded like those of the page. Shading patterns are dictionaries without a stream and
// are passed over. Each analyzer parses a given pattern once.
void COptContentAnalyzer::AnalyzePattern(char const* szPattern, CObjectPtr const& pPattern)
{
    if (!m_pOptimizer || !m_pOptimizer->m_bAnalyzeFonts || !szPattern || !IsObject(pPattern) || !pPattern->IsStream())
        return;
    // A pattern whose content is being parsed further up selects itself (directly or
    // through a ring of patterns): parsing it again would never end.
    if (pPattern->IsLocked() || m_pPatterns->count(pPattern.get()) != 0)
        return;
    // The first pass has already recorded what the pattern uses; selecting it again only has to
    // count as painting.
    if (m_analysedPatterns.count(pPattern.get()) != 0) {
        m_bNothingPainted = false;
        return;
    }
    // Tested after the repeat check, so selecting a known pattern again is not charged. The depth
    // comes first, so a refused level is not charged either.
    if (m_nFormDepth + 1 > c_nMaxFormDepth || !ChargeWork(c_nFormWork))
        return;
    CObjectLockGuard const lock(pPattern, false);
    // The lock is released by its guard, but this entry is erased by hand further down. A return
    // added in between would leave the pattern marked as in progress, and later selections of it
    // would be skipped.
    m_pPatterns->insert(pPattern.get());
    CByteStreamPtr const pStream = pPattern->GetDecodedStream();
    // A pattern without resources of its own falls back on those of the content that selects it.
    CObjectPtr pResources = pPattern->GetEntry("Resources");
    if (!IsObject(pResources) && m_pContext)
        pResources = m_pContext->m_Resources;
    CObjectPtr const pBBox = pPattern->GetEntry("BBox");
    CRect rect = m_rcPage;
    if (pBBox->IsArray() && pBBox->GetSize() == 4)
        rect = pBBox;
    auto const* const pContext = dynamic_cast<COptAnalyzerContext const*>(m_pContext);
    bool bChildPainted = false;
    if (pStream.IsValid()) {
        COptContentAnalyzer child(m_pOptimizer, pStream.get(), rect, m_iRotation);
        child.SetPatternsInProgress(m_pPatterns);
        child.m_bIgnoreOptionalContent = m_bIgnoreOptionalContent;
        child.m_nFormDepth = m_nFormDepth + 1;
        AdoptChild(child);
        COptAnalyzerContext context(m_pDocument, pResources, pContext ? pContext->m_iPage : 0);
        // The whole state is copied first and its matrix replaced afterwards; the other way round,
        // the copy would overwrite the pattern's matrix.
        context.m_InitialState = m_GraphicsState;
        context.m_Object = pPattern;
        // Patterns live in pattern space, not under the current transformation.
        CObjectPtr const pMatrix = pPattern->GetEntry("Matrix");
        context.m_InitialState.m_ctm = IsObject(pMatrix) ? CTransformMatrix(pMatrix) : CTransformMatrix::Identity;
        // While the pattern is parsed, OnInvokeImageXObject copies this flag into the records it
        // makes or updates, so images drawn inside a pattern are marked as kept.
        CFlagScope const keep(m_pOptimizer->m_bMarkKeep, true);
        child.ParseContent(&context, false);
        bChildPainted = !child.IsNothingPainted();
    }
    m_pPatterns->erase(pPattern.get());
    m_analysedPatterns.insert(pPattern.get());
    // The set knows patterns by address alone, and an address can be reused once its object is
    // freed. The list beside it keeps the pointer itself.
    m_aAnalysedPatterns.push_back(pPattern);
    // The error needs both conditions: nothing painted, and either no readable stream or one whose
    // position never left 0. A pattern with content that merely paints nothing is not reported.
    if (!bChildPainted && (!pStream.IsValid() || pStream->Tell() == 0))
        ReportName(c_errEmptyForm, szPattern);
    else
        m_bNothingPainted = false;
}

// Points are transformed by the matrix in force when they are added, so a later change of the
// matrix does not shift the part of the box already collected.
void COptContentAnalyzer::Widen(double x, double y)
{
    CPoint point(x, y);
    m_GraphicsState.m_ctm.Transform(point);
    m_dMinX = std::min(m_dMinX, point.x);
    m_dMaxX = std::max(m_dMaxX, point.x);
    m_dMinY = std::min(m_dMinY, point.y);
    m_dMaxY = std::max(m_dMaxY, point.y);
}

void COptContentAnalyzer::OnMove(double x, double y)
{
    // The first move of a path opens the box with inverted limits, so the first point sets both
    // ends: for x = 10, min(32768, 10) and max(-32768, 10) are both 10. Later moves extend the
    // same box, which therefore spans all subpaths.
    if (!m_bPathBox) {
        m_bPathBox = true;
        m_dMinX = m_dMinY = 32768;
        m_dMaxX = m_dMaxY = -32768;
    }
    Widen(x, y);
}

void COptContentAnalyzer::OnLine(double x, double y)
{
    // A segment without a starting move belongs to no path and is ignored.
    if (m_bPathBox)
        Widen(x, y);
}

void COptContentAnalyzer::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!m_bPathBox)
        return;
    // A Bézier curve stays within the hull of its control points, so including them can make the
    // box too large but not too small. The start point is already in it.
    Widen(x1, y1);
    Widen(x2, y2);
    Widen(x3, y3);
}

void COptContentAnalyzer::OnRectangle(double x, double y, double w, double h)
{
    // Negative sizes need no special case, as Widen takes minimum and maximum: x = 10 with w = -4
    // covers 6 to 10.
    OnMove(x, y);
    OnLine(x + w, y);
    OnLine(x + w, y + h);
    OnLine(x, y + h);
    OnClosePath();
}

void COptContentAnalyzer::OnIntersectClipping()
{
    if (!m_bPathBox)
        return;
    // The path counts by its bounding box, so a round or slanted clip hides more than the
    // rectangle shows. With the rectangle at 0..600 and a path at 100..300, the horizontal range
    // becomes 100..300. It stays narrowed until OnRestore brings back the saved one.
    m_rcPage.left = std::max(m_rcPage.left, m_dMinX);
    m_rcPage.right = std::min(m_rcPage.right, m_dMaxX);
    m_rcPage.bottom = std::max(m_rcPage.bottom, m_dMinY);
    m_rcPage.top = std::min(m_rcPage.top, m_dMaxY);
}

// For this handler and the three after it only the end of the path matters: painted paths use
// neither images nor fonts, so nothing is recorded.
void COptContentAnalyzer::OnStroke()
{
    ClosePathBox();
}

void COptContentAnalyzer::OnFill()
{
    ClosePathBox();
}

void COptContentAnalyzer::OnStrokeAndFill()
{
    ClosePathBox();
}

void COptContentAnalyzer::OnEndPath()
{
    ClosePathBox();
}

// Records how large and how much of an image is shown. The matrix gives the resolution, the clip
// rectangle gives the visible part, and both are merged into one record per object number. Images
// are not recorded when they are going to be removed.
void COptContentAnalyzer::OnInvokeImageXObject(char const* szName)
{
    if (!m_pOptimizer || !m_pContext)
        return;
    CObjectPtr const pObject = Resolved(m_pContext->m_Resources.GetResource("XObject", szName));
    if (!IsObject(pObject) || !pObject->GetEntry("Subtype")->NameIs("Image"))
        return;
    CImage image(pObject);
    if (!image.IsImage() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || m_pOptimizer->m_bRemoveImages)
        return;
    // This changes the source dictionary itself. The entry only repeats a resource name and has no
    // effect on how the image is drawn.
    pObject->DeleteEntry("Name");

    CTransformMatrix const& ctm = m_GraphicsState.m_ctm;
    double dResX = 0;
    double dResY = 0;
    image.ComputeDPI(ctm, dResX, dResY, false);

    // The clip rectangle in the image's unit square.
    double dMinU = 0;
    // The whole image is the starting assumption, and it stands when the matrix cannot be
    // inverted.
    double dMaxU = 1;
    double dMinV = 0;
    double dMaxV = 1;
    CTransformMatrix inverse = ctm;
    if (inverse.Invert()) {
        // An image fills the unit square under the current matrix, so the inverse takes the clip
        // rectangle into that square. With the matrix 200 0 0 100 50 50 and a clip of 50..150 both
        // ways, u runs from 0 to 0.5 and v from 0 to 1; an image 400 pixels wide shows columns 0
        // to 200.
        CRect const box = MapRect(m_rcPage, inverse);
        dMinU = Clamp01(box.left);
        dMaxU = Clamp01(box.right);
        dMinV = Clamp01(box.bottom);
        dMaxV = Clamp01(box.top);
    }

    auto const* const pContext = dynamic_cast<COptAnalyzerContext const*>(m_pContext);
    int32_t const nPage = pContext ? pContext->m_iPage : 0;
    uint32_t const nObjNum = static_cast<uint32_t>(pObject->GetObjNumber());
    bool const bKeep = m_pOptimizer->m_bMarkKeep;
    COptimizer::CImageInfo* pInfo = nObjNum != 0 ? m_pOptimizer->FindImage(nObjNum) : nullptr;
    if (nObjNum == 0) {
        // A direct image cannot be told apart later: nothing to record.
    } else if (pInfo) {
        // A further use widens the range to the union of both and keeps the lower resolution, so
        // the record covers the most demanding use: 300 and 150 leave 150. Y counts from the
        // image's bottom edge, as in the unit square. The page stays that of the first use.
        pInfo->m_iMinX = std::min(pInfo->m_iMinX, FloorTimes(dMinU, pInfo->m_iWidth));
        pInfo->m_iMaxX = std::max(pInfo->m_iMaxX, CeilTimes(dMaxU, pInfo->m_iWidth));
        pInfo->m_iMinY = std::min(pInfo->m_iMinY, FloorTimes(dMinV, pInfo->m_iHeight));
        pInfo->m_iMaxY = std::max(pInfo->m_iMaxY, CeilTimes(dMaxV, pInfo->m_iHeight));
        pInfo->m_dResX = std::min(pInfo->m_dResX, dResX);
        pInfo->m_dResY = std::min(pInfo->m_dResY, dResY);
        if (bKeep)
            pInfo->m_bKeep = true;
    } else {
        auto pNew = std::make_unique<COptimizer::CImageInfo>();
        pNew->m_iObjNum = nObjNum;
        pNew->m_iType = COptimizer::CImageInfo::eImage;
        pNew->m_iPage = nPage;
        pNew->m_iWidth = image.GetWidth();
        pNew->m_iHeight = image.GetHeight();
        pNew->m_iMinX = FloorTimes(dMinU, pNew->m_iWidth);
        pNew->m_iMaxX = CeilTimes(dMaxU, pNew->m_iWidth);
        pNew->m_iMinY = FloorTimes(dMinV, pNew->m_iHeight);
        pNew->m_iMaxY = CeilTimes(dMaxV, pNew->m_iHeight);
        pNew->m_dResX = dResX;
        pNew->m_dResY = dResY;
        pNew->m_bKeep = bKeep;
        // The plain pointer must be taken before the move below empties pNew; the mask code still
        // needs the record.
        pInfo = pNew.get();
        // The map's size before the insertion serves as a running number: 0 for the first record,
        // 1 for the second.
        pNew->m_nOrder = static_cast<uint32_t>(m_pOptimizer->m_mapImages.size());
        m_pOptimizer->m_mapImages.emplace(nObjNum, std::move(pNew));
    }

    // Its mask: a stencil mask stream, else a soft mask without Matte; colour-key arrays
    // and matted soft masks are not recorded.
    if (pInfo) {
        CObjectPtr pMask = pObject->GetEntry("Mask");
        int32_t iType = COptimizer::CImageInfo::eStencilMask;
        // SMask is consulted only when Mask is absent. A colour-key array in Mask counts as
        // present and is dropped later by the stream test.
        if (!IsObject(pMask)) {
            pMask = pObject->GetEntry("SMask");
            iType = COptimizer::CImageInfo::eSoftMask;
            if (pMask->GetEntry("Matte")->IsArray())
                pMask = CObjectPtr();
        }
        pMask = Resolved(pMask);
        uint32_t const nMask = static_cast<uint32_t>(pMask->GetObjNumber());
        // The last test keeps an image that names itself as its mask from being recorded a second
        // time.
        if (IsObject(pMask) && pMask->IsStream() && nMask != 0 && nMask != nObjNum) {
            int32_t const nWidth = pMask->GetEntry("Width")->GetIntegerValue();
            int32_t const nHeight = pMask->GetEntry("Height")->GetIntegerValue();
            // The mask covers the same area as the image, so its resolution follows the ratio of
            // their pixel counts: an image 1000 wide at 300 with a mask 500 wide gives 300 * 500 /
            // 1000 = 150.
            double const dMaskX = pInfo->m_iWidth > 0 ? dResX * nWidth / pInfo->m_iWidth : dResX;
            double const dMaskY = pInfo->m_iHeight > 0 ? dResY * nHeight / pInfo->m_iHeight : dResY;
            if (COptimizer::CImageInfo* pMaskInfo = m_pOptimizer->FindImage(nMask)) {
                pMaskInfo->m_dResX = std::min(pMaskInfo->m_dResX, dMaskX);
                pMaskInfo->m_dResY = std::min(pMaskInfo->m_dResY, dMaskY);
            } else if (nWidth > 0 && nHeight > 0) {
                auto pNew = std::make_unique<COptimizer::CImageInfo>();
                pNew->m_iObjNum = nMask;
                pNew->m_iType = iType;
                pNew->m_iPage = nPage;
                pNew->m_iWidth = nWidth;
                pNew->m_iHeight = nHeight;
                // A mask is recorded with its full extent, whatever part of its image is visible.
                pNew->m_iMaxX = nWidth;
                pNew->m_iMaxY = nHeight;
                pNew->m_dResX = dMaskX;
                pNew->m_dResY = dMaskY;
                pNew->m_bKeep = bKeep;
                pNew->m_nOrder = static_cast<uint32_t>(m_pOptimizer->m_mapImages.size());
                m_pOptimizer->m_mapImages.emplace(nMask, std::move(pNew));
            }
            pMask->Unload();
        }
    }
    pObject->Unload();
    m_bNothingPainted = false;
}

void COptContentAnalyzer::OnFont(char const* szName, double dSize)
{
    CObjectPtr pFont;
    if (m_pOptimizer && m_pContext) {
        pFont = Resolved(m_pContext->m_Resources.GetResource("Font", szName));
        // Fonts are normalised once: their references point to representatives.
        if (IsObject(pFont) && !pFont->GetUserData())
            PrepareObject(m_pOptimizer->m_redundantObjects, pFont);
    }
    // Called after PrepareObject, so that the base class works with the normalised font
    // dictionary.
    CContentParser::OnFont(szName, dSize);
    if (m_pOptimizer && m_pOptimizer->m_bMarkAllGlyphs && IsObject(pFont)) {
        if (CFont* const pWrapper = CFont::Create(m_pDocument, pFont))
            pWrapper->m_bAllGlyphs = true;
        // The wrapper the parser selected when the resource was not its representative.
        CFont* const pSelected = m_GraphicsState.m_pFont;
        // The comparison makes sure that the selected font really belongs to this name; a font
        // left over from an earlier selection must not be marked.
        if (pSelected && m_pContext && pSelected == m_pContext->m_Resources.GetFont(m_pDocument, szName))
            pSelected->m_bAllGlyphs = true;
    }
}

void COptContentAnalyzer::OnText(CString const& s)
{
    CContentParser::OnText(s);
    CFont* const pFont = m_GraphicsState.m_pFont;
    if (!pFont || !m_pOptimizer)
        return;
    CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    bool const bEmbedded = pDescriptor && pDescriptor->GetFontFile(pFont);
    // Glyph use of a font that is not embedded matters only when standard fonts are removed or
    // fonts are merged.
    if (!bEmbedded && !m_pOptimizer->m_bRemoveStandardFonts && !m_pOptimizer->m_bMergeFonts)
        return;
    int nCount = pFont->GetCIDCount();
    unsigned char* pSet = pFont->GetCIDSet();
    if (!pSet || nCount <= 0)
        return;
    auto const* const pData = reinterpret_cast<unsigned char const*>(s.GetData());
    int64_t const nLength = s.GetLength();
    // In a simple font the byte itself is the index into the set; codes at or beyond its size are
    // skipped.
    if (!m_GraphicsState.m_bCIDFont) {
        for (int64_t i = 0; i < nLength; ++i)
            if (pData[i] < nCount)
                pSet[pData[i]] = 1;
        return;
    }
    CEncoding* const pEncoding = pFont->GetEncoding();
    if (!pEncoding)
        return;
    for (int64_t i = 0; i < nLength; ++i) {
        // Encodings answer -1 (some 0xFFFF) for a code they do not map.
        int nCID = pEncoding->GetCID1(pData[i]);
        // Each byte is tried as a one-byte code first and joined with the next only if that fails.
        // For the bytes 01 41, an unmapped 01 leads to the code 0x0141, and the loop skips the 41.
        // A lone last byte 01 becomes 0x0100. What is still unmapped counts as CID 0.
        if (nCID < 0 || nCID == 0xFFFF) {
            unsigned short nCode = static_cast<unsigned short>(pData[i] << 8);
            if (i + 1 < nLength)
                nCode = static_cast<unsigned short>(nCode | pData[++i]);
            nCID = pEncoding->GetCID2(nCode);
            if (nCID < 0 || nCID == 0xFFFF)
                nCID = 0;
        }
        if (nCID < 0)
            nCID = 0;
        if (nCID >= nCount) {
            // The font is asked to make room for this CID. Count and set are both fetched again,
            // because growing may have moved the array.
            pFont->OnUpdateCIDCount(nCount, nCID + 1);
            nCount = pFont->GetCIDCount();
            pSet = pFont->GetCIDSet();
            if (!pSet)
                return;
        }
        // The font may have grown by less than was asked, so the range is checked again before the
        // set is written.
        if (nCID >= nCount) {
            RUV_LOG_INFO("CID of text out of range ({:d}, max {:d}).", nCID, nCount);
            nCID = 0;
        }
        pSet[nCID] = 1;
    }
}

} // namespace PDF
