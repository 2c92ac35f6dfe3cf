// Paths, painting and clipping of the content rewriter, and the simulation of
// transparent fills for PDF/A-1.
//
// For PDF/A-1 painting under transparency is the rewriter's business: paint that is all
// but invisible (alpha below half a step of 255) is left out, a transparent fill is
// painted with the uncoloured hatch pattern "TTP010" in its own colour (with a hairline
// outline for fill-only operators), and a transparent stroke along one horizontal or
// vertical line becomes the rectangle it covers. Other targets get the paths as they
// are, with their numbers within the operand limit.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <algorithm>
#include <string>

namespace PDF {

namespace {

constexpr char const* c_szTranspPattern = "TTP010";
// Names of PDF/A-2 and later stay below 128 bytes.
constexpr size_t c_nMaxNameBytes = 127;

} // namespace

// The pattern colour-space name of a recorded fill colour-space name: the name plus
// "TTP", the name shortened first where the whole would pass 127 bytes.
std::string CConverterContentCopier::FormPatternSpaceName(char const* szName)
{
    std::string const suffix = "TTP";
    return CutName(szName ? szName : "", c_nMaxNameBytes - suffix.size()) + suffix;
}

void CConverterContentCopier::OnLineWidth(double d)
{
    CContentCopier::OnLineWidth(Limited(d));
}

void CConverterContentCopier::OnMove(double x, double y)
{
    x = Limited(x);
    y = Limited(y);
    CContentCopier::OnMove(x, y);
}

void CConverterContentCopier::OnLine(double x, double y)
{
    x = Limited(x);
    y = Limited(y);
    CContentCopier::OnLine(x, y);
}

void CConverterContentCopier::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    x1 = Limited(x1);
    y1 = Limited(y1);
    x2 = Limited(x2);
    y2 = Limited(y2);
    x3 = Limited(x3);
    y3 = Limited(y3);
    CContentCopier::OnCurve(x1, y1, x2, y2, x3, y3);
}

void CConverterContentCopier::OnRectangle(double x, double y, double w, double h)
{
    x = Limited(x);
    y = Limited(y);
    w = Limited(w);
    h = Limited(h);
    CContentCopier::OnRectangle(x, y, w, h);
}

void CConverterContentCopier::DoClip()
{
    // A clip set at this level keeps a later q of the level from being collapsed.
    if (m_bClip && m_bReduceNesting && !m_aClipSet.empty())
        m_aClipSet.back() = 1;
}

void CConverterContentCopier::DeclareDefaultColorSpace(bool bStroke)
{
    if (m_GraphicsState.m_bUncolored || !m_pDocument)
        return;
    CColorSpace* const pDefault = DefaultGray();
    CColorSpace* const pCurrent = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    if (pCurrent && pCurrent == (bStroke ? m_pInheritedStroke : m_pInheritedFill)) {
        // Painting in the colour of the content that paints this stream: read on its own
        // (by a validator, or painted from elsewhere) the stream starts in the initial
        // gray, so its resources define the default gray the target needs for it.
        if (!m_bInheritedGrayDeclared && m_pConverter) {
            m_bInheritedGrayDeclared = true;
            CObjectPtr const pTargetResources =
                m_pTargetContext ? static_cast<CObjectPtr const&>(m_pTargetContext->m_Resources) : CObjectPtr();
            m_pConverter->OnCopyDefaultCS(
                m_pContext ? static_cast<CObjectPtr const&>(m_pContext->m_Resources) : CObjectPtr(),
                pTargetResources, CObjectPtr(new CNameObject("DeviceGray")));
        }
        return;
    }
    if (!pDefault || pCurrent != pDefault)
        return;
    // The output is in the initial gray already: only a substitute needs writing, no
    // initial colour.
    bool& bInitial = bStroke ? m_bStrokeInitial : m_bFillInitial;
    bool const bWasInitial = bInitial;
    if (bStroke)
        OnStrokeColorSpace("DeviceGray");
    else
        OnFillColorSpace("DeviceGray");
    bInitial = bWasInitial;
}

void CConverterContentCopier::OnStroke()
{
    // Invisible paint is left out also where a clip is pending (the clip is written with
    // n): painted, it would show once the alpha goes from the graphics state.
    if (m_bSimulateStroke && m_GraphicsState.m_dStrokeAlpha < g_dCaMin) {
        OnEndPath();
        return;
    }
    if (m_bSimulateStroke && !m_bClip) {
        double const w = m_GraphicsState.m_dLineWidth;
        CRect box(0, 0, 0, 0);
        m_path.GetBBox(box, CTransformMatrix(), 0);
        double const dWidth = box.right - box.left;
        double const dHeight = box.top - box.bottom;
        if (!m_path.IsEmpty() && std::min(dWidth, dHeight) == 0 && w > 0 && m_pGenerator) {
            // A line along one axis stroked transparently: the area it covers, painted
            // as a shape with a hairline. Across the line the stroke reaches w/2 on
            // either side; along it only round and projecting caps reach beyond the ends.
            double const dAcross = w / 2;
            double const dAlong = m_GraphicsState.m_iLineCap == 0 ? 0.0 : w / 2;
            double const dx = dWidth == 0 ? dAcross : dAlong;
            double const dy = dHeight == 0 ? dAcross : dAlong;
            m_path.Reset();
            m_path.Rectangle(box.left - dx, box.bottom - dy, dWidth + 2 * dx, dHeight + 2 * dy);
            m_pGenerator->LineWidth(0);
            // The area is the stroke's: filled in the stroke colour (the content's fill
            // colour is written again before its next fill), an implicit initial gray
            // declared first.
            if (!m_actualState.m_pStrokeCS)
                DeclareDefaultColorSpace(true);
            CActualGraphicsState const& r = m_actualState;
            if (r.m_pStrokeCS && (r.m_strokeColor.m_nCount > 0 || RUV::IsObjectAddress(r.m_pStrokePattern.get()))) {
                CActualGraphicsState const kept = m_actualState;
                m_actualState.m_fillCSName = kept.m_strokeCSName;
                m_actualState.m_pFillCS = kept.m_pStrokeCS;
                m_actualState.m_fillColor = kept.m_strokeColor;
                m_actualState.m_fillPatternName = kept.m_strokePatternName;
                m_actualState.m_pFillPattern = kept.m_pStrokePattern;
                OnStrokeAndFill();
                m_actualState = kept;
            } else {
                OnStroke();
            }
            m_pGenerator->LineWidth(w);
            return;
        }
    }
    DoClip();
    RestoreColors(true, false);
    DeclareDefaultColorSpace(true);
    CContentCopier::OnStroke();
}

void CConverterContentCopier::OnFill()
{
    if (m_bSimulateFill) {
        if (m_GraphicsState.m_dFillAlpha < g_dCaMin) {
            OnEndPath();
            return;
        }
        if (DoSimulateTransparency(false, true))
            return;
    }
    DoClip();
    RestoreColors(false, true);
    DeclareDefaultColorSpace(false);
    CContentCopier::OnFill();
}

void CConverterContentCopier::OnStrokeAndFill()
{
    if (m_bSimulateStroke || m_bSimulateFill) {
        // Also with a pending clip, which the hooks below write with their operator.
        bool const bNoStroke = m_GraphicsState.m_dStrokeAlpha < g_dCaMin;
        bool const bNoFill = m_GraphicsState.m_dFillAlpha < g_dCaMin;
        if (bNoStroke && bNoFill) {
            OnEndPath();
            return;
        }
        if (bNoStroke) {
            OnFill();
            return;
        }
        if (bNoFill) {
            OnStroke();
            return;
        }
        if (DoSimulateTransparency(true, true))
            return;
    }
    DoClip();
    RestoreColors(true, true);
    DeclareDefaultColorSpace(true);
    DeclareDefaultColorSpace(false);
    CContentCopier::OnStrokeAndFill();
}

void CConverterContentCopier::OnEndPath()
{
    DoClip();
    CContentCopier::OnEndPath();
}

CObjectPtr CConverterContentCopier::PatternSpaceBase()
{
    CActualGraphicsState const& r = m_actualState;
    if (!r.m_pFillCS)
        return CObjectPtr();
    CObjectPtr const pObject = r.m_pFillCS->GetObject();
    // A space of the output document is its own object; one of the input reaches the
    // output through its resource entry or the converter's copy.
    if (r.m_pFillCS->GetDocument() == m_pTargetDocument && RUV::IsObjectAddress(pObject.get()))
        return pObject;
    if (RUV::IsObjectAddress(pObject.get()) && pObject->IsName())
        return pObject;
    if (m_pTargetContext && !r.m_fillCSName.IsEmpty()) {
        CObjectPtr const pEntry = m_pTargetContext->m_Resources.GetResource("ColorSpace", r.m_fillCSName.c_str());
        if (RUV::IsObjectAddress(pEntry.get()))
            return pEntry;
    }
    return CopyColorSpace(pObject);
}

bool CConverterContentCopier::DoSimulateTransparency(bool bStroke, bool bFill)
{
    if (!m_bTargetPdfA1 || !bFill || !m_pGenerator || !m_pTargetContext || !m_pConverter)
        return false;
    if (!m_bSimulateGroup && m_GraphicsState.m_dFillAlpha >= 0.75 && m_GraphicsState.m_iBlendMode == 0)
        return false;
    // A content that never set a fill colour paints in the initial gray: declared (and
    // recorded) here, or the fill would be painted opaque.
    if (!m_actualState.m_pFillCS)
        DeclareDefaultColorSpace(false);
    CActualGraphicsState const& r = m_actualState;
    if (!r.m_pFillCS || (r.m_fillColor.m_nCount <= 0 && !RUV::IsObjectAddress(r.m_pFillPattern.get())))
        return false;
    bool const bPatternFill = r.m_pFillCS->GetType() == DOC::CColorSpace::ePattern;
    CResources& resources = m_pTargetContext->m_Resources;
    if (!RUV::IsObjectAddress(resources.get()))
        return false;

    // What the hatch needs is settled before anything is written: without the pattern or
    // the colour space under it the fill is painted as usual.
    CObjectPtr pHatch;
    CObjectPtr pBase;
    if (!bPatternFill) {
        CObjectPtr const pPatterns = resources->GetEntry("Pattern");
        if (pPatterns->IsDictionary())
            pHatch = pPatterns->GetEntry(c_szTranspPattern);
        if (!RUV::IsObjectAddress(pHatch.get()))
            pHatch = m_pConverter->GetTranspTilingPattern(m_pContext ? m_pContext->m_InitialState.m_ctm
                                                                     : CTransformMatrix());
        if (!RUV::IsObjectAddress(pHatch.get()))
            return false;
        pBase = PatternSpaceBase();
        if (!RUV::IsObjectAddress(pBase.get()))
            return false;
    }

    CStrokeGraphicsState saved;
    bool bSaved = false;
    if (!bStroke) {
        if (!PrepareStrokeGS(saved))
            return false;
        bSaved = true;
        OnClosePath();
        m_pGenerator->LineWidth(0);
    } else {
        // The content's own stroke: in its own colour, which an earlier fill-only
        // simulation may have replaced in the output.
        RestoreColors(true, false);
    }

    {
        // The implicit initial gray gets its substitute declared; the recorded state
        // stays the content's.
        CActualGraphicsState const kept = m_actualState;
        DeclareDefaultColorSpace(true);
        if (!bPatternFill)
            DeclareDefaultColorSpace(false);
        m_actualState = kept;
    }

    if (bPatternFill) {
        // A pattern cannot be hatched: only the outline is painted.
        DoClip();
        CContentCopier::OnStroke();
    } else {
        CObjectPtr pPatterns = resources->GetEntry("Pattern");
        if (!pPatterns->IsDictionary()) {
            pPatterns = CObjectPtr(new CDictionaryObject());
            resources->AddEntry("Pattern", pPatterns);
        }
        if (pPatterns->GetIndex(c_szTranspPattern) < 0)
            pPatterns->AddEntry(c_szTranspPattern, pHatch);

        CObjectPtr const pSpaceArray(new CArrayObject());
        pSpaceArray->Add(CObjectPtr(new CNameObject("Pattern")));
        pSpaceArray->Add(pBase);
        CColorSpace* const pPatternSpace = CColorSpace::Create(m_pTargetDocument, pSpaceArray);
        if (!pPatternSpace || m_GraphicsState.m_pFillColorSpace != pPatternSpace) {
            std::string const name = FormPatternSpaceName(r.m_fillCSName.c_str());
            CObjectPtr pSpaces = resources->GetEntry("ColorSpace");
            if (!pSpaces->IsDictionary()) {
                pSpaces = CObjectPtr(new CDictionaryObject());
                resources->AddEntry("ColorSpace", pSpaces);
            }
            if (pSpaces->GetIndex(name.c_str()) < 0)
                pSpaces->AddEntry(name.c_str(), pSpaceArray);
            m_GraphicsState.m_pFillColorSpace = CColorSpace::Create(m_pTargetDocument, pSpaces->GetEntry(name.c_str()));
            m_bFillInitial = false;
            m_pGenerator->FillColorSpace(name.c_str());
        }
        if (m_GraphicsState.m_fillColor != r.m_fillColor || m_GraphicsState.m_fillPattern.get() != pHatch.get()) {
            m_pGenerator->SetColor(r.m_fillColor, c_szTranspPattern, false);
            m_GraphicsState.m_fillColor = r.m_fillColor;
            m_GraphicsState.m_fillPattern = pHatch;
        }
        DoClip();
        CContentCopier::OnStrokeAndFill();
    }

    if (bSaved) {
        if (saved.m_iTextRenderingMode >= 0)
            m_pGenerator->TextRenderingMode(saved.m_iTextRenderingMode);
        if (saved.m_dLineWidth >= 0.0)
            m_pGenerator->LineWidth(saved.m_dLineWidth);
        if (saved.m_iDashCount >= 0)
            m_pGenerator->DashPattern(saved.m_aDash, saved.m_iDashCount, saved.m_dDashPhase);
    }
    return true;
}

} // namespace PDF
