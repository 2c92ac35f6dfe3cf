// The appearances of button fields, drawn inside the widget appearance frame: push buttons
// show their caption centred on one line, check boxes a frame and a ZapfDingbats glyph for
// the on state, radio buttons a bevelled ring and a dot. Icons are not drawn, and neither
// kind of toggle has a rollover appearance.
#include <rudadu/annotation/pdfapgenerator.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/tables/pdftables.h>

#include "annotation/pdfannotation_frame.h"
#include "annotation/pdfannotation_widgetlog.h"

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PDF {

namespace {

constexpr int c_nZapfDingbats = 13;
// The check mark of ZapfDingbats.
constexpr unsigned short c_nCheckGlyph = 0x34;
// Control points of a quarter circle of radius 1.
constexpr double c_dQuarterCircle = 0.5522847498307936;
// cos 45 degrees, as the ring is written.
constexpr double c_dCos45 = 0.7071;

constexpr double c_dCheckDownGray = 0.75293;
constexpr double c_dRingUpperGray = 0.501953;
constexpr double c_dRingLowerGray = 0.75293;

CColor Gray(double d)
{
    CColor color;
    color.m_nCount = 1;
    color.m_aComponents[0] = d;
    return color;
}

void SetFill(CAPGenerator& g, CDocument* pDocument, CColor const& color)
{
    g.SetFillColorSpace(AnnotDeviceColorSpace(pDocument, color.m_nCount));
    g.SetFillColor(color);
}

void SetStroke(CAPGenerator& g, CDocument* pDocument, CColor const& color)
{
    g.SetStrokeColorSpace(AnnotDeviceColorSpace(pDocument, color.m_nCount));
    g.SetStrokeColor(color);
}

// The frame of check boxes and radio buttons: always for the bevelled and inset styles;
// for the others only when there is a visible width and the "MK" colours of the frame do
// not stand in for it (bMkStandsIn).
bool DrawsFrame(CBaseAnnotBorder const* pBorder, bool bMkStandsIn)
{
    if (!pBorder)
        return false;
    TPDFAnnotBorderStyle style = eBorderSolid;
    if (auto const* const pStyle = dynamic_cast<CAnnotBorderStyle const*>(pBorder))
        style = pStyle->m_style;
    switch (style) {
    case eBorderBeveled:
    case eBorderInset:
        return true;
    case eBorderSolid:
    case eBorderDashed:
    case eBorderUnderline:
        return pBorder->m_dWidth > 0 && !bMkStandsIn;
    }
    return false;
}

} // namespace

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawButtonAppearance(SAppearanceContext& ctx)
{
    if (ctx.nFieldFlags & eFieldFlagPushbutton)
        return DrawPushButtonAppearance(ctx);
    if (ctx.nFieldFlags & eFieldFlagRadio)
        return DrawRadioButtonAppearance(ctx);
    return DrawCheckBoxAppearance(ctx);
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawPushButtonAppearance(SAppearanceContext& ctx)
{
    CAppearanceCharacts const* const pMK = m_pAppearanceCharacts.get();
    if (!pMK)
        return eDrawFinish;
    CTextString const& caption = pMK->GetCaption();
    if (caption.IsEmpty()) {
        if (pMK->GetIcon()) {
            WIDGET_AP_LOG_ERROR("Failed to create appearance stream for button Widget annotation because of icon, "
                          "flags={:d}, obj={:d}.",
                          ctx.nFieldFlags, GetObjNumberForLog());
            ctx.bResult = false;
            return eDrawAbort;
        }
        return eDrawFinish;
    }
    CAPGenerator& g = *ctx.pGenerator;
    unsigned short const* const szCaption = caption.GetUnicode();
    if (!g.DefaultAppearance(ctx.da, szCaption)) {
        ctx.bResult = false;
        return eDrawAbort;
    }
    CRect box;
    box = RUV::CRect(0, 0, ctx.dBoxWidth, ctx.dBoxHeight);
    if (!g.LayoutText(box, szCaption, false, eQuaddingCentered))
        ctx.bResult = false;
    return eDrawFinish;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawCheckBoxAppearance(SAppearanceContext& ctx)
{
    if (ctx.nFieldFlags & eFieldFlagReadOnly) {
        ctx.bResult = true;
        return eDrawAbort;
    }
    if (ctx.nKey == eAnnotAPRollover) {
        WIDGET_AP_LOG_ERROR("Creation of rollover appearance stream for check box not supported, obj={:d}.",
                      GetObjNumberForLog());
        ctx.bResult = false;
        return eDrawAbort;
    }
    CAPGenerator& g = *ctx.pGenerator;
    double const w = ctx.dBoxWidth;
    double const h = ctx.dBoxHeight;
    ctx.bResult = true;

    if (DrawsFrame(m_pBorder.get(), m_pAppearanceCharacts.get() != nullptr)) {
        SetFill(g, m_pDocument, Gray(ctx.nKey == eAnnotAPDown ? c_dCheckDownGray : 1.0));
        g.Rectangle(0, 0, w, h);
        g.FillPath();
        g.Rectangle(0.5, 0.5, w - 1, h - 1);
        g.StrokePath();
    }

    char const* const szState = ctx.szState;
    if (!szState || std::strcmp(szState, "Off") == 0)
        return eDrawFinish;
    // Another on state with a stream for this key makes the state drawn an off state.
    for (auto const& entry : m_states)
        if (entry.first != szState && entry.first != "Off" && entry.second.m_apStreams[ctx.nKey])
            return eDrawFinish;

    g.Rectangle(1, 1, w - 2, h - 2);
    g.SetClipPath();
    g.EndNoPaintPath();
    SetFill(g, m_pDocument, Gray(0));
    unsigned short nGlyph = c_nCheckGlyph;
    if (CAppearanceCharacts const* const pMK = m_pAppearanceCharacts.get(); pMK && !pMK->GetCaption().IsEmpty()) {
        CTextString const& caption = pMK->GetCaption();
        // A caption with a byte-order mark gives its first character: its first byte
        // would be part of the mark. ZapfDingbats has single-byte codes only.
        if (caption.IsUnicode()) {
            unsigned short const* const sz = caption.GetUnicode();
            if (sz && sz[0] != 0 && sz[0] < 0x100)
                nGlyph = sz[0];
        } else {
            nGlyph = caption[0];
        }
    }
    // Size and colour of the check come from the DA; its font does not matter.
    g.DefaultAppearance(ctx.da, nullptr);
    if (!g.SetFont(&g_StandardFont[c_nZapfDingbats], nullptr, -1)) {
        ctx.bResult = false;
        return eDrawAbort;
    }
    CRect box;
    box = RUV::CRect(0, 0, w, h);
    g.LayoutCheck(box, nGlyph);
    return eDrawFinish;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawRadioButtonAppearance(SAppearanceContext& ctx)
{
    if (ctx.nFieldFlags & eFieldFlagReadOnly) {
        ctx.bResult = true;
        return eDrawAbort;
    }
    if (ctx.nKey == eAnnotAPRollover) {
        WIDGET_AP_LOG_ERROR("Creation of rollover appearance stream for radio button not supported, obj={:d}.",
                      GetObjNumberForLog());
        ctx.bResult = false;
        return eDrawAbort;
    }
    if (!ctx.szState) {
        WIDGET_AP_LOG_ERROR("Appearance stream for radio button cannot be created without appearance state, obj={:d}",
                      GetObjNumberForLog());
        ctx.bResult = false;
        return eDrawAbort;
    }
    CAPGenerator& g = *ctx.pGenerator;
    bool const bDown = ctx.nKey == eAnnotAPDown;
    // The circles sit in the rectangle as it is on the page, before any turn of the box.
    double const cx = std::fabs(ctx.dWidth) / 2;
    double const cy = std::fabs(ctx.dHeight) / 2;
    double const r = std::min(cx, cy);
    CTransformMatrix const centre(1, 0, 0, 1, cx, cy);
    ctx.bResult = true;

    if (bDown)
        SetFill(g, m_pDocument, CColor::CreateRgbColor(0.749023, 0.250977, 0.250977));
    else
        SetFill(g, m_pDocument, Gray(1.0));

    CAppearanceCharacts const* const pMK = m_pAppearanceCharacts.get();
    bool const bMkStandsIn = pMK && !pMK->GetBorderColor();
    if (DrawsFrame(m_pBorder.get(), bMkStandsIn)) {
        g.Save();
        g.CTM(centre);
        g.Circle(0, 0, r);
        g.FillPath();
        g.Circle(0, 0, r - 0.5);
        g.CloseSubpath();
        g.StrokePath();
        g.Restore();
        if (!bDown)
            SetStroke(g, m_pDocument, Gray(c_dRingUpperGray));

        g.Save();
        g.CTM(CTransformMatrix(c_dCos45, c_dCos45, -c_dCos45, c_dCos45, cx, cy));
        double const r2 = r - 1.5;
        double const k = r2 * c_dQuarterCircle;
        g.Move(r2, 0);
        g.Curve(r2, k, k, r2, 0, r2);
        g.Curve(-k, r2, -r2, k, -r2, 0);
        g.StrokePath();
        SetStroke(g, m_pDocument, Gray(bDown ? 1.0 : c_dRingLowerGray));
        g.Move(-r2, 0);
        g.Curve(-r2, -k, -k, -r2, 0, -r2);
        g.Curve(k, -r2, r2, -k, r2, 0);
        g.StrokePath();
        g.Restore();
    }

    if (std::strcmp(ctx.szState, "Off") != 0) {
        SetFill(g, m_pDocument, Gray(0));
        g.CTM(centre);
        g.Circle(0, 0, r / 2 - 1);
        g.FillPath();
    }
    return eDrawFinish;
}

} // namespace PDF
