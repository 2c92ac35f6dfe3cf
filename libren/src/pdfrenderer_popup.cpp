// Open pop-ups as note windows, and the highlighting of form-field widgets.
#include <libren/pdfrenderer_popup.h>

#include <libren/rencontentrenderer.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>

#include <cmath>

namespace RENDOC {

// Draws pop-up annotations as note windows through a content renderer, and recolours form-field
// content so that the field appears highlighted. A note is drawn in one pass: colours come from
// the parent annotation, the window is painted under a rotation about its top left corner, and a
// line then joins it to the parent's rectangle. Highlighting takes two passes over the same
// stream: a detector finds the first filled path, then a copier replays the content and changes
// the fill colour around that path alone. Both passes must count paths in the same way, because
// the path's index is all that links them.
unsigned short const CPopupRenderer::s_szTimesBold[] = {'T', 'i', 'm', 'e', 's', '-', 'B', 'o', 'l', 'd', 0};
// Spelled out character by character because C++ has no string literal of type unsigned short. The
// closing 0 marks the end, since the name is passed on without a length.
unsigned short const CPopupRenderer::s_szTimesRoman[] = {'T', 'i', 'm', 'e', 's', '-', 'R', 'o', 'm', 'a', 'n', 0};

namespace {

// Components run from 0 to 1, so a byte value such as 224 is passed as 224.0 / 255. The document
// is dereferenced unchecked and must not be null.
PDFDOC::CPaint RgbPaint(PDF::CDocument* pDocument, double r, double g, double b, double dAlpha)
{
    PDFDOC::CPaint paint;
    paint.m_pColorSpace = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    paint.m_Color.m_nCount = 3;
    paint.m_Color.m_aComponents[0] = r;
    paint.m_Color.m_aComponents[1] = g;
    paint.m_Color.m_aComponents[2] = b;
    paint.m_dAlpha = dAlpha;
    return paint;
}

// The rectangle from (x, y) with a width and a (possibly negative) height.
RUV::CPath Box(double x, double y, double w, double h)
{
    // A negative height makes the box hang down from y: with y = 200 and h = -24 it covers 176 to
    // 200. The callers rely on this to lay out the window from its top edge.
    RUV::CPath path;
    path.MoveTo(x, y);
    path.LineTo(x + w, y);
    path.LineTo(x + w, y + h);
    path.LineTo(x, y + h);
    path.CloseSubPath();
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Pop-ups

CPopupRenderer::CPopupRenderer(PDF::CDocument* pDocument, int iRotation, CContentRenderer& renderer)
    : m_pDocument(pDocument),
      m_renderer(renderer),
      m_iRotation(iRotation == 90 || iRotation == 180 || iRotation == 270 ? iRotation : 0)
{
}

// One renderer object serves the whole list, and null entries are skipped. Pop-ups are painted in
// list order, so a later one covers an earlier one where they overlap.
void CPopupRenderer::Render(PDF::CDocument* pDocument, int iRotation, CContentRenderer& renderer,
                            std::vector<PDF::CPopupAnnotation const*> const& popups)
{
    CPopupRenderer popupRenderer(pDocument, iRotation, renderer);
    for (PDF::CPopupAnnotation const* pPopup : popups)
        if (pPopup)
            popupRenderer.Render(*pPopup);
}

void CPopupRenderer::RenderBackground(RUV::CPath const& path, PDFDOC::CPaint const& paint)
{
    PDF::CResources resources;
    DOC::CStrokeShape const shape;
    PDFDOC::CColorParams const params;
    m_renderer.Save();
    // The paint goes in the fill position and a default paint in the stroke position; RenderPath
    // passes the same arguments with the two swapped.
    m_renderer.PaintPath(resources, path, paint, ePDFFillNonZero, PDFDOC::CPaint(), shape, true, ePDFFillNonZero,
                         1.0 / 256, params, 0);
    m_renderer.Restore();
}

void CPopupRenderer::RenderPath(RUV::CPath const& path, PDFDOC::CPaint const& paint, double dLineWidth)
{
    PDF::CResources resources;
    DOC::CStrokeShape shape;
    shape.m_dLineWidth = dLineWidth;
    PDFDOC::CColorParams const params;
    m_renderer.Save();
    m_renderer.PaintPath(resources, path, PDFDOC::CPaint(), ePDFFillNonZero, paint, shape, true, ePDFFillNonZero,
                         1.0 / 256, params, 0);
    m_renderer.Restore();
}

// Draws the text as one string operand whose origin is (x, y), at size 10. The colour must hold
// RGB components, because it is always paired with a DeviceRGB space.
void CPopupRenderer::RenderText(PDF::CTextString const& text, double x, double y, PDF::CColor const& color,
                                unsigned short const* szFont)
{
    if (!m_pDocument)
        return;
    PDF::CContentOperand operand;
    operand.m_iKind = PDF::CScanner::eTokenString;
    operand.m_String = text.GetPDFDocEncodedString();
    PDFDOC::CTextParams params;
    params.m_dFontSize = 10;
    params.m_dHorizontalScaling = 1;
    params.m_pFont = m_pDocument->CreateStandardFont(szFont, "WinAnsiEncoding");
    // Both early returns come before Save, so the renderer's saves and restores stay balanced when
    // no font is available.
    if (!params.m_pFont)
        return;
    PDFDOC::CPaint fill;
    fill.m_pColorSpace = m_pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    fill.m_Color = color;
    fill.m_Color.m_nCount = 3;
    fill.m_dAlpha = 1;
    PDF::CResources resources;
    PDFDOC::CGraphicsState const state(m_pDocument);
    DOC::CStrokeShape const shape;
    PDFDOC::CColorParams const colorParams;
    m_renderer.Save();
    m_renderer.PaintText(resources, state, &operand, 1, PDF::CTransformMatrix(1, 0, 0, 1, x, y), params, fill,
                         PDFDOC::CPaint(), shape, false, 1.0, colorParams, 0);
    m_renderer.Restore();
}

// Builds the turn that leaves (x, y) where it is. For 90 degrees about (100, 200) the offsets are
// 100 - (0 - 200) = 300 and 200 - (100 + 0) = 100, so (100, 200) maps to (-200 + 300, 100 + 100),
// which is itself again.
PDF::CTransformMatrix CPopupRenderer::Rotation(double x, double y) const
{
    double a = 1, b = 0, c = 0, d = 1;
    switch (m_iRotation) {
    case 90:
        a = 0, b = 1, c = -1, d = 0;
        break;
    case 180:
        a = -1, b = 0, c = 0, d = -1;
        break;
    case 270:
        a = 0, b = -1, c = 1, d = 0;
        break;
    default:
        // The constructor turns every angle other than 90, 180 and 270 into 0, so this identity
        // case covers unrotated pages and unsupported angles alike.
        return PDF::CTransformMatrix(1, 0, 0, 1, 0, 0);
    }
    // Translate by (-x, -y), turn, translate back.
    return PDF::CTransformMatrix(a, b, c, d, x - (a * x + c * y), y - (b * x + d * y));
}

// Picks the closest pair made of one value from {a, b} and one from {x0, x1}. With a = 100, b =
// 150, x0 = 200, x1 = 300 the distances are 100, 200, 50 and 150, so the result runs from 150 to
// 200. On a tie the earlier pair stays, because the comparison is strict.
void CPopupRenderer::MinDist(double& dFrom, double& dTo, double a, double b, double x0, double x1)
{
    double const pairs[4][2] = {{a, x0}, {a, x1}, {b, x0}, {b, x1}};
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(pairs[i][0] - pairs[i][1]) < std::fabs(pairs[best][0] - pairs[best][1]))
            best = i;
    dFrom = pairs[best][0];
    dTo = pairs[best][1];
}

// Chooses the x and y ends independently with MinDist, so the line runs from a corner of the
// window to a corner of the parent's rectangle. The caller passes the top left corner with a width
// and a negative height, hence b + t is the bottom edge when there is no rotation.
RUV::CPath CPopupRenderer::Connection(PDF::CMarkupAnnotation const& parent, PDF::CTransformMatrix const& m, double a,
                                      double b, double c, double d)
{
    RUV::CTransformMatrix inverse = m;
    // These values stay in use if the matrix cannot be inverted.
    double l = c, t = d;
    if (inverse.Invert()) {
        l = inverse.a * c + inverse.c * d + inverse.e;
        t = inverse.b * c + inverse.d * d + inverse.f;
    }
    PDF::CRect const& r = parent.GetRect();
    double x = 0, px = 0, y = 0, py = 0;
    MinDist(x, px, a, a + l, r.left, r.right);
    MinDist(y, py, b, b + t, r.bottom, r.top);
    RUV::CPath path;
    path.MoveTo(x, y);
    path.LineTo(px, py);
    return path;
}

void CPopupRenderer::Render(PDF::CPopupAnnotation const& popup)
{
    // The parent supplies the colour, subject, label, date and contents, so a pop-up without one
    // draws nothing.
    PDF::CMarkupAnnotation const* const pParent = popup.GetParent();
    if (!pParent || !m_pDocument)
        return;
    PDF::CRect const& rect = popup.GetRect();
    double const x0 = rect.left, y0 = rect.bottom, x1 = rect.right, y1 = rect.top;
    double const w = x1 - x0;

    PDF::CColor color = pParent->GetColor();
    // An annotation without colour components gets a default, which also guarantees a count of 3
    // for the choice of colour space below.
    if (color.m_nCount <= 0)
        color.SetRGB(0xFFFF);
    PDF::CColorSpace* pSpace = nullptr;
    if (color.m_nCount == 3)
        pSpace = m_pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    else if (color.m_nCount == 4)
        pSpace = m_pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    else if (color.m_nCount == 1)
        pSpace = m_pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    // The middle grey stands in when the component count matches no colour space or the conversion
    // fails. It selects black text and keeps the title colour for the frame.
    double dGray = 0.5;
    if (pSpace && !pSpace->ColorToGray(static_cast<DOC::CColor>(color), dGray))
        dGray = 0.5;
    PDF::CColor text;
    // Text is white only on quite dark titles: a grey of 0.15 gives white, 0.5 gives black.
    text.SetRGB(dGray > 0.2 ? 0x000000 : 0xFFFFFF);

    PDFDOC::CPaint title;
    title.m_pColorSpace = pSpace;
    title.m_Color = color;
    title.m_dAlpha = 234.0 / 255;
    PDFDOC::CPaint frame = title;
    // A nearly white title colour would leave the outline hard to see on a white page, so a light
    // grey replaces it. The opacity is set afterwards and therefore applies to both cases.
    if (dGray > 0.9)
        frame = RgbPaint(m_pDocument, 224.0 / 255, 224.0 / 255, 224.0 / 255, 1);
    frame.m_dAlpha = 224.0 / 255;

    // The pivot is the top left corner, which stays fixed while the rest of the window turns
    // around it.
    PDF::CTransformMatrix const rotation = Rotation(x0, y1);
    m_renderer.Save();
    m_renderer.ModifyTransform(rotation);
    RenderBackground(Box(x0, y1, w, -24), title);
    RenderText(pParent->GetSubject(), x0 + 2, y1 - 10, text, s_szTimesBold);
    PDF::CTextString line = pParent->GetTextLabel();
    if (pParent->GetDate().IsValid()) {
        // The gap is added only between a label and a date, so a date on its own starts at the
        // left margin.
        if (!line.IsEmpty())
            line += "    ";
        char szDate[41] = {};
        pParent->GetDate().ToString(szDate, sizeof szDate, RUV::CDate::eDateISO8601);
        line += szDate;
    }
    if (!line.IsEmpty())
        RenderText(line, x0 + 2, y1 - 21, text, s_szTimesRoman);
    // The body starts below the 24 unit title bar and ends at the bottom edge. For y0 = 100 and y1
    // = 200 the height is -100 + 24 = -76, which takes it from 176 down to 100.
    RenderBackground(Box(x0, y1 - 24, w, (y0 - y1) + 24), RgbPaint(m_pDocument, 1, 1, 1, 224.0 / 255));
    PDF::CColor black;
    black.SetRGB(0);
    RenderText(pParent->GetContents(), x0 + 2, y1 - 33, black, s_szTimesRoman);
    // The frame comes after both backgrounds so that they do not paint over its inner half.
    RenderPath(Box(x0, y1, w, y0 - y1), frame, 2);
    m_renderer.Restore();
    // Drawn after Restore, outside the window's rotation, because the parent's rectangle is used
    // in its own unrotated coordinates.
    RenderPath(Connection(*pParent, rotation, x0, y1, w, y0 - y1), frame, 1);
}

// ---------------------------------------------------------------------------------------
// Highlighting

CHighlightDetector::CHighlightDetector(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                       PDF::CRect const& rect, int iFlags)
    : PDF::CContentParser(pDocument, pStream, rect, iFlags)
{
}

CHighlightDetector::~CHighlightDetector() = default;

// Counts a path once, at its first construction operator; further segments find the path already
// open. A subpath begun by another move belongs to the same path.
void CHighlightDetector::PathStart()
{
    if (!m_bPathOpen) {
        m_bPathOpen = true;
        ++m_nPaths;
    }
}

void CHighlightDetector::OnMove(double, double)
{
    PathStart();
}
void CHighlightDetector::OnLine(double, double)
{
    PathStart();
}
void CHighlightDetector::OnCurve(double, double, double, double, double, double)
{
    PathStart();
}
void CHighlightDetector::OnRectangle(double, double, double, double)
{
    PathStart();
}
void CHighlightDetector::OnEndPath()
{
    PathEnd();
}

void CHighlightDetector::OnStroke()
{
    m_bStroked = true;
    PathEnd();
}

void CHighlightDetector::OnFill()
{
    // Only the first fill records an index, and it is zero-based: for a stroked rectangle followed
    // by a filled one, the count is 2 at the fill and the index is 1. This must run before
    // PathEnd, while the path is still open.
    if (!m_bFilled && m_bPathOpen)
        m_nFirstFilledPath = m_nPaths - 1;
    m_bFilled = true;
    PathEnd();
}

void CHighlightDetector::OnStrokeAndFill()
{
    if (!m_bFilled && m_bPathOpen)
        m_nFirstFilledPath = m_nPaths - 1;
    m_bFilled = m_bStroked = true;
    PathEnd();
}

CHighlighter::CHighlighter(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pInput,
                           PDF::CRect const& rect, int iFlags, PDF::CObjectPtr& pResources,
                           RUV::IBasicStream<unsigned char>* pOutput, PDF::CColor& color)
    : PDF::CSimpleContentCopier(pDocument, pInput, rect, iFlags, pOutput),
      m_detector(pDocument, pInput, rect, iFlags),
      m_color(color)
{
    {
        // The detector reads the entire content here, before any copying, because the copier must
        // know at the start of a path whether that path will be filled.
        PDF::CParserContext context(pDocument, pResources);
        m_detector.ParseContent(&context, false);
    }
    // Detection has consumed the stream, so it is rewound for the copying pass.
    if (pInput)
        pInput->Reset();
    if (!m_detector.m_bFilled) {
        // Nothing fills the field: the highlight goes under its content.
        PDF::CContentGenerator& out = GetGenerator();
        // The save and restore keep the highlight colour from leaking into the copied content that
        // follows.
        out.Save();
        SetHighlightColour();
        out.Rectangle(rect.left, rect.bottom, rect.right - rect.left, rect.top - rect.bottom);
        out.FillPath();
        out.Restore();
    }
}

CHighlighter::~CHighlighter() = default;

void CHighlighter::SetHighlightColour()
{
    PDF::CContentGenerator& out = GetGenerator();
    out.FillColorSpace("DeviceRGB");
    // Works on a copy, so forcing three components to match DeviceRGB leaves m_color unchanged.
    PDF::CColor rgb = m_color;
    rgb.m_nCount = 3;
    out.FillColor(rgb, nullptr);
}

// Runs before each construction operator is copied, but acts only on the first one of a path. The
// index is compared before the count rises, which matches the detector's zero-based index.
void CHighlighter::PathStart()
{
    if (m_bPathOpen)
        return;
    m_bPathOpen = true;
    // "q" may not stand inside a path: the colour is set before the filled path starts.
    if (m_nPaths == m_detector.m_nFirstFilledPath) {
        GetGenerator().Save();
        SetHighlightColour();
        m_bInHighlight = true;
    }
    ++m_nPaths;
}

// Callers copy the painting operator first and then call this, so the fill still uses the
// highlight colour. Restore then brings back the content's own colour for later paths.
void CHighlighter::PathEnd()
{
    m_bPathOpen = false;
    if (m_bInHighlight) {
        m_bInHighlight = false;
        GetGenerator().Restore();
    }
}

void CHighlighter::OnMove(double x, double y)
{
    PathStart();
    PDF::CSimpleContentCopier::OnMove(x, y);
}
void CHighlighter::OnLine(double x, double y)
{
    PathStart();
    PDF::CSimpleContentCopier::OnLine(x, y);
}
void CHighlighter::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    PathStart();
    PDF::CSimpleContentCopier::OnCurve(x1, y1, x2, y2, x3, y3);
}
void CHighlighter::OnRectangle(double x, double y, double w, double h)
{
    PathStart();
    PDF::CSimpleContentCopier::OnRectangle(x, y, w, h);
}
void CHighlighter::OnEndPath()
{
    PDF::CSimpleContentCopier::OnEndPath();
    PathEnd();
}
void CHighlighter::OnStroke()
{
    PDF::CSimpleContentCopier::OnStroke();
    PathEnd();
}
void CHighlighter::OnFill()
{
    PDF::CSimpleContentCopier::OnFill();
    PathEnd();
}
void CHighlighter::OnStrokeAndFill()
{
    PDF::CSimpleContentCopier::OnStrokeAndFill();
    PathEnd();
}

} // namespace RENDOC
