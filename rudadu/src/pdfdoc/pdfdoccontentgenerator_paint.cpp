// The content generator's painting operations: paths, images and image masks, forms and
// groups, shadings and text, each as graphics-state settings and one painting operator
// of the content writer.
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>

#include <rudadu/pdfdoc/pdfdocextractors.h>
#include <rudadu/pdfdoc/pdfdocfont.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/content/pdfcontent.h>
#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruverror.h>

#include <climits>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;
// Vertices read from a path of another implementation: a bound against a runaway source.
constexpr int c_nMaxForeignVertices = 1 << 24;

void Require(bool bDone)
{
    if (!bDone)
        throw RUV::CError(c_unexpected);
}

// Whether the vertices from i on still are the closed subpath "re" makes, in the order it
// draws it: a move, three lines along the axes, the last one closing. (x1, y1) is the
// corner opposite the start.
bool IsRectangleAt(RUV::CPath const& path, int i, double& x1, double& y1)
{
    if (i + 3 >= path.GetCount())
        return false;
    RUV::CVertex v[4];
    for (int k = 0; k < 4; ++k)
        path.GetAt(i + k, v[k]);
    unsigned char const c_line = RUV::CVertex::eLineTo;
    if ((v[0].kind & RUV::CVertex::eKindMask) != RUV::CVertex::eMoveTo || v[1].kind != c_line ||
        v[2].kind != c_line || v[3].kind != (c_line | RUV::CVertex::eCloseFlag))
        return false;
    x1 = v[2].x;
    y1 = v[2].y;
    return v[1].y == v[0].y && v[1].x == x1 && v[3].x == v[0].x && v[3].y == y1;
}

// A resolver set by a caller (a test) answers first; otherwise the PDF font of a font
// wrapper of this document: a font copied into it, or one of its own.
CContentGenerator::TFontResolver g_pFontResolver = nullptr;

PDF::CFont* PdfFontOf(DOC::IFont* pFont, CDocument* pDocument)
{
    if (!RUV::IsObjectAddress(pFont))
        return nullptr;
    if (g_pFontResolver)
        return g_pFontResolver(pFont);
    auto const* pWrapper = dynamic_cast<CFont*>(pFont);
    return pWrapper && pWrapper->GetDocument() == pDocument ? pWrapper->GetPdfFont() : nullptr;
}

bool DefaultTransparency(DOC::TOverprint iOverprint, DOC::TRenderingIntent iIntent, DOC::CTransparency const& t)
{
    return iOverprint == DOC::eOverprintOff && iIntent == DOC::eIntentRelativeColorimetric && t.m_dAlpha == 1.0 &&
           t.m_iBlendMode == DOC::eBlendNormal && !RUV::IsObjectAddress(t.m_pSoftMask.get());
}

} // namespace

void CContentGenerator::SetFontResolver(TFontResolver pResolver) noexcept
{
    g_pFontResolver = pResolver;
}

void CContentGenerator::SetTransparencySettings(DOC::TOverprint iOverprint, DOC::TRenderingIntent iIntent,
                                                DOC::CTransparency const& transparency)
{
    bool const bOverprint = iOverprint != DOC::eOverprintOff;
    m_current.m_bFillOverprint = bOverprint;
    if (bOverprint)
        m_current.m_iOverprintMode = iOverprint == DOC::eOverprintNonzeroMode ? 1 : 0;
    m_current.m_iBlendMode = transparency.m_iBlendMode;
    RenderingIntent(static_cast<PDF::TPDFRenderingIntent>(iIntent));
    FillAlpha(transparency.m_dAlpha);
    SetSoftMask(transparency.m_pSoftMask.get());
    m_current.m_bAlphaIsShape = transparency.m_iAlphaSource == DOC::eAlphaIsShape;
}

void CContentGenerator::SetPathParams(DOC::CPathParams const& params)
{
    bool const bFill = params.m_Fill.Paints();
    bool const bStroke = params.m_Stroke.Paints();
    if (bFill) {
        SetFillPaint(params.m_Fill);
        SetFillMode(params.m_Fill.m_iFillRule == ePDFFillEvenOdd);
    }
    SetStrokeParams(params.m_Stroke);
    FlatnessTolerance(params.m_dFlatness);
    RenderingIntent(static_cast<PDF::TPDFRenderingIntent>(params.m_iRenderingIntent));
    // One blend mode applies to the whole operator: the fill's, or for a path that is
    // only stroked the stroke's (the fill's default would drop it).
    if (bFill)
        m_current.m_iBlendMode = params.m_Fill.m_Transparency.m_iBlendMode;
    else if (bStroke)
        m_current.m_iBlendMode = params.m_Stroke.m_Transparency.m_iBlendMode;
    else
        m_current.m_iBlendMode = DOC::eBlendNormal;
    SetTransferFunctions(params.m_TransferFunction);
}

void CContentGenerator::PaintPath(DOC::CPaintPathParams const& params)
{
    DOC::IPath* const pPath = RUV::IsObjectAddress(params.m_pPath.get()) ? params.m_pPath.get() : nullptr;
    if (!pPath) {
        // Nothing to construct, clip or paint; the state settings would only linger.
        PDFDOC_LOG_ERROR("Content generator: path operator without a path skipped");
        return;
    }
    SetPathParams(params);

    RUV::CPath foreign;
    RUV::CPath const* pVertices = nullptr;
    // This document's own paths by their class first: the cast through the interface's
    // virtual base costs more than writing a short path.
    auto* const pOwn = typeid(*pPath) == typeid(CPath) ? static_cast<CPath*>(pPath) : dynamic_cast<CPath*>(pPath);
    if (pOwn) {
        pVertices = &pOwn->GetPath();
    } else {
        // A path of another implementation: its vertices as its extractor hands them out.
        RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> const pExtractor = pPath->GetVertexExtractor(m_pContext);
        if (RUV::IsObjectAddress(pExtractor.get())) {
            for (int n = 0; n < c_nMaxForeignVertices; ++n) {
                RUV::CVertex const v = pExtractor->GetNext();
                if ((v.kind & RUV::CVertex::eKindMask) == 4)
                    break;
                foreign.Add(v);
            }
        }
        pVertices = &foreign;
    }

    int const nCount = pVertices->GetCount();
    // The current point and the start of the subpath, for quadratic segments.
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (int i = 0; i < nCount; ++i) {
        RUV::CVertex v;
        pVertices->GetAt(i, v);
        switch (v.kind & 0x0F) {
        case RUV::CVertex::eMoveTo:
            // A subpath made as a rectangle is written as one again: readers draw "re" and
            // the same four lines with slightly different edges. Any other closed
            // rectangle stays lines, as its source drew it.
            if (double x1, y1; (v.kind & RUV::CVertex::eRectangleFlag) && IsRectangleAt(*pVertices, i, x1, y1)) {
                // "re" closes the subpath itself.
                Require(Rectangle(v.x, v.y, x1 - v.x, y1 - v.y));
                cx = sx = v.x;
                cy = sy = v.y;
                i += 3;
                continue;
            }
            Require(Move(v.x, v.y));
            cx = sx = v.x;
            cy = sy = v.y;
            break;
        case RUV::CVertex::eLineTo:
            Require(Line(v.x, v.y));
            cx = v.x;
            cy = v.y;
            break;
        case RUV::CVertex::eBezier2: {
            // Control point, end point: PDF has no quadratic segment, the cubic with the
            // control points two thirds of the way towards the quadratic's one is the same
            // curve.
            if (i + 1 >= nCount)
                break;
            RUV::CVertex e;
            pVertices->GetAt(++i, e);
            double const x1 = cx + 2.0 / 3.0 * (v.x - cx), y1 = cy + 2.0 / 3.0 * (v.y - cy);
            double const x2 = e.x + 2.0 / 3.0 * (v.x - e.x), y2 = e.y + 2.0 / 3.0 * (v.y - e.y);
            Require(Curve(x1, y1, x2, y2, e.x, e.y));
            cx = e.x;
            cy = e.y;
            v = e;
            break;
        }
        case RUV::CVertex::eBezier3: {
            // A segment cut short by the end of the path has no end point to reach.
            if (i + 2 >= nCount)
                break;
            RUV::CVertex c2, e;
            pVertices->GetAt(++i, c2);
            pVertices->GetAt(++i, e);
            Require(Curve(v.x, v.y, c2.x, c2.y, e.x, e.y));
            cx = e.x;
            cy = e.y;
            v = e;
            break;
        }
        default:
            break;
        }
        if (v.kind & RUV::CVertex::eCloseFlag) {
            Require(CloseSubpath());
            cx = sx;
            cy = sy;
        }
    }

    bool const bFill = params.m_Fill.Paints();
    bool const bStroke = params.m_Stroke.Paints();
    if (params.m_bClip) {
        SetClipPathFillMode(params.m_iClipRule == ePDFFillEvenOdd);
        Require(IsPathOpen());
        SetClipPath();
    }
    if (bFill) {
        SetFillMode(params.m_Fill.m_iFillRule == ePDFFillEvenOdd);
        if (bStroke)
            StrokeAndFillPath();
        else
            FillPath();
    } else if (bStroke) {
        StrokePath();
    } else {
        EndNoPaintPath();
    }
}

void CContentGenerator::PaintImageObject(DOC::IImageBase* pImage)
{
    auto* const pOwn = dynamic_cast<CImageBase*>(pImage);
    PDF::CObjectPtr const pObject = pOwn ? pOwn->GetObject() : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get())) {
        PDFDOC_LOG_ERROR("Content generator: image was not copied");
        return;
    }
    if (pOwn->IsInline()) {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pData = pOwn->GetStream();
        InlineImage(pObject, pData.get());
    } else {
        InvokeXObject(pObject);
    }
}

void CContentGenerator::PaintImage(DOC::CPaintImageParams const& params)
{
    SetTransparencySettings(params.m_iOverprint, params.m_iRenderingIntent, params.m_Transparency);
    SetTransferFunctions(params.m_TransferFunction);
    PaintImageObject(params.m_pImage.get());
}

void CContentGenerator::PaintImageMask(DOC::CPaintImageMaskParams const& params)
{
    SetFillPaint(params.m_Paint);
    m_current.m_iBlendMode = params.m_Paint.m_Transparency.m_iBlendMode;
    RenderingIntent(static_cast<PDF::TPDFRenderingIntent>(params.m_iRenderingIntent));
    SetTransferFunctions(params.m_TransferFunction);
    PaintImageObject(params.m_pImageMask.get());
}

void CContentGenerator::PaintShading(DOC::CPaintShadingParams const& params)
{
    auto* const pShading = dynamic_cast<CShading*>(params.m_pShading.get());
    if (!pShading || !RUV::IsObjectAddress(pShading->GetObject().get())) {
        PDFDOC_LOG_ERROR("Content generator: shading was not copied");
        return;
    }
    SetTransparencySettings(params.m_iOverprint, params.m_iRenderingIntent, params.m_Transparency);
    SetTransferFunctions(params.m_TransferFunction);
    m_current.m_dSmoothness = params.m_dSmoothness;
    char const* szName = GetResources().AddShading(GetDocument(), pShading->GetObject());
    Require(szName != nullptr);
    FillWithShading(szName);
}

void CContentGenerator::PaintGroup(DOC::CPaintGroupParams const& params)
{
    auto* const pForm = dynamic_cast<CForm*>(params.m_pGroup.get());
    if (!pForm || !RUV::IsObjectAddress(pForm->GetFormObject().get())) {
        PDFDOC_LOG_ERROR("Content generator: form was not copied");
        return;
    }
    // What the form's content reads without setting it, as it was where it was read.
    SetGraphicsState(pForm->GetInitialGraphicsState(), pForm->GetContextDependency());
    if (pForm->IsTransparencyGroup()) {
        SetTransparencySettings(params.m_iOverprint, params.m_iRenderingIntent, params.m_Transparency);
    } else {
        if (!DefaultTransparency(params.m_iOverprint, params.m_iRenderingIntent, params.m_Transparency))
            PDFDOC_LOG_ERROR(
                "Content generator: Non-group form XObject cannot be applied with non-default transparency "
                "parameters.");
        if (pForm->IsKnockout() != m_pOwner->IsKnockout())
            PDFDOC_LOG_ERROR("Content generator: Non-group form XObject must have the same knockout setting as "
                             "the parent content.");
    }
    InvokeXObject(pForm->GetFormObject());
}

void CContentGenerator::PaintText(DOC::CPaintTextParams const& params)
{
    m_current.m_bKnockout = params.m_bKnockout;
    int const nFragments = params.m_Fragments.size();
    if (nFragments > 0 && params.m_Fragments[0]) {
        DOC::CTextFragmentParams const& first = *params.m_Fragments[0];
        // The mask is in place before the text object begins.
        if (first.m_Fill.Paints())
            SetSoftMask(first.m_Fill.m_Transparency.m_pSoftMask.get());
        else if (first.m_Stroke.Paints())
            SetSoftMask(first.m_Stroke.m_Transparency.m_pSoftMask.get());
    }
    Require(BeginText());
    for (int i = 0; i < nFragments; ++i) {
        if (params.m_Fragments[i])
            PaintTextFragment(*params.m_Fragments[i]);
    }
    EndText();
}

void CContentGenerator::PaintTextFragment(DOC::CTextFragmentParams const& params)
{
    PDF::CFont* const pFont = PdfFontOf(params.m_pFont.get(), m_pDocDocument);
    if (!pFont) {
        // Text shown without a font is invalid content: the fragment is left out.
        PDFDOC_LOG_ERROR("Content generator: font was not copied");
        return;
    }
    TextMatrix(PDF::CTransformMatrix(params.m_Matrix));
    SetPathParams(params);
    bool const bFill = params.m_Fill.Paints();
    bool const bStroke = params.m_Stroke.Paints();
    int iMode = bFill ? (bStroke ? 2 : 0) : (bStroke ? 1 : 3);
    if (params.m_bClip)
        iMode += 4;
    TextRenderingMode(iMode);
    SetFontSize(params.m_dFontSize);
    SetFont(pFont);
    CharacterSpacing(params.m_dCharSpacing);
    WordSpacing(params.m_dWordSpacing);
    HorizontalScaling(params.m_dHorizontalScaling);
    TextRise(params.m_dRise);

    DOC::CText const& text = params.m_Text;
    int const nStrings = text.GetCount();
    auto bytesOf = [&text](int i, PDF::CString& s) {
        uint64_t const n = text.m_Lengths[i];
        if (text.m_Strings[i] && n > 0 && n <= static_cast<uint64_t>(INT_MAX) - static_cast<uint64_t>(s.GetLength()))
            s.Add(text.m_Strings[i], static_cast<unsigned long>(n));
    };
    if (text.m_Adjustments.size() > 0) {
        std::vector<PDF::CContentOperand> operands;
        operands.reserve(2 * nStrings);
        for (int i = 0; i < nStrings; ++i) {
            if (i < text.m_Adjustments.size()) {
                double const d = text.m_Adjustments[i];
                if (!(d == 0.0))
                    operands.emplace_back(d);
            }
            PDF::CContentOperand string;
            string.m_iKind = PDF::CScanner::eTokenString;
            bytesOf(i, string.m_String);
            operands.push_back(std::move(string));
        }
        ShowTextWithAdjustment(operands.data(), static_cast<int>(operands.size()));
    } else {
        PDF::CString joined;
        for (int i = 0; i < nStrings; ++i)
            bytesOf(i, joined);
        ShowText(joined);
    }
}

} // namespace PDFDOC
