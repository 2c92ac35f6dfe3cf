// The content extractor's painting callbacks: each call of the interpreter becomes one
// painting operator with its parameter record, or one fragment of the pending text.
// Every resource comes from the document's caches, so a resource met twice yields what
// the cache keeps for it; one that cannot be wrapped is none, and the operator is queued
// all the same.
#include <rudadu/pdfdoc/pdfdoccontentextractor.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocextractors.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/content/pdfcontent.h>

#include "pdfdoc/pdfdocfontwrapper.h"

namespace PDFDOC {

namespace {

// Folds two PDF settings, the overprint flag and the overprint mode, into the one value a painting
// record stores. The flag wins: with overprint off, mode 1 still gives eOverprintOff. With it on,
// mode 0 gives eOverprintMode0 and any other number, not just 1, gives eOverprintNonzeroMode.
DOC::TOverprint OverprintOf(bool bOverprint, int32_t iMode) noexcept
{
    if (!bOverprint)
        return DOC::eOverprintOff;
    return iMode == 0 ? DOC::eOverprintMode0 : DOC::eOverprintNonzeroMode;
}

// The cast checks nothing, so it relies on the interpreter's intent numbers and
// DOC::TRenderingIntent agreeing. Renumbering one of them would silently change the intent of the
// extracted operators.
DOC::TRenderingIntent IntentOf(CColorParams const& cp) noexcept
{
    return static_cast<DOC::TRenderingIntent>(cp.m_iRenderingIntent);
}

} // namespace

// Fills the part of the record that paths and text fragments have in common. The two paints differ
// by their CPaint; blend mode, overprint mode, soft mask and smoothness come from the same current
// state and go into both. Fill rule, stroke shape and clipping are left to the callers, which set
// them afterwards.
void CContentExtractor::SetPathParams(DOC::CPathParams& target, PDF::CResources& resources, CPaint const& fill,
                                      CPaint const& stroke, CColorParams const& cp, double dSmoothness)
{
    SetPaint(target.m_Fill, resources, fill, cp.m_iBlendMode, cp.m_iOverprintMode, cp.m_bAlphaIsShape,
             cp.m_pSoftMask, cp.m_SoftMaskMatrix, dSmoothness);
    SetPaint(target.m_Stroke, resources, stroke, cp.m_iBlendMode, cp.m_iOverprintMode, cp.m_bAlphaIsShape,
             cp.m_pSoftMask, cp.m_SoftMaskMatrix, dSmoothness);
    target.m_iRenderingIntent = IntentOf(cp);
    SetTransferFunctions(target.m_TransferFunction, cp.m_apTransferFunctions);
}

void CContentExtractor::PaintPath(PDF::CResources& resources, RUV::CPath const& path, CPaint const& fill,
                                  TPDFFillRule iFillRule, CPaint const& stroke, DOC::CStrokeShape const& shape,
                                  bool bClip, TPDFFillRule iClipRule, double dFlatness, CColorParams const& cp,
                                  double dSmoothness)
{
    // The path is copied because the reference belongs to the caller, while the operator is queued
    // beyond this call.
    RUV::CObjectPtr<CPath> const pPath(new CPath(path));
    auto* const pParams = new DOC::CPaintPathParams(pPath.get());
    // Make comes before the calls that fill the record, so that op already holds it should one of
    // them throw. pParams still points to that same record and can be written through until op is
    // moved into AddOp.
    DOC::CTempOperator op = DOC::COperator::Make(pParams);
    SetPathParams(*pParams, resources, fill, stroke, cp, dSmoothness);
    pParams->m_Fill.m_iFillRule = iFillRule;
    // Through the base-class reference the assignment replaces the stroke shape alone; the paint
    // that SetPathParams put into m_Stroke stays.
    static_cast<DOC::CStrokeShape&>(pParams->m_Stroke) = shape;
    pParams->m_bClip = bClip;
    pParams->m_iClipRule = iClipRule;
    pParams->m_dFlatness = dFlatness;
    AddOp(static_cast<DOC::CTempOperator&&>(op));
}

// An image brings its own colours, so no CPaint arrives here. Overprint flag and fill alpha come
// as separate values, and the record takes transparency without a colour or pattern.
void CContentExtractor::PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                                   CColorParams const& cp, double dFillAlpha, bool bInline)
{
    auto* const pParams = new DOC::CPaintImageParams();
    DOC::CTempOperator op = DOC::COperator::Make(pParams);
    // Without a cache the member stays as the record's constructor left it. With one, get() reads
    // a temporary holder that ends with the statement, so m_pImage has to take its own reference
    // here.
    if (m_pCache)
        pParams->m_pImage = m_pCache->CreateImage(image, bInline, m_pContext).get();
    pParams->m_iOverprint = OverprintOf(bFillOverprint, cp.m_iOverprintMode);
    pParams->m_iRenderingIntent = IntentOf(cp);
    SetTransparency(pParams->m_Transparency, resources, dFillAlpha, cp.m_iBlendMode, cp.m_bAlphaIsShape,
                    cp.m_pSoftMask, cp.m_SoftMaskMatrix);
    SetTransferFunctions(pParams->m_TransferFunction, cp.m_apTransferFunctions);
    AddOp(static_cast<DOC::CTempOperator&&>(op));
}

// A mask has a shape but no colours: the current paint is pushed through it. The record therefore
// gets a full paint from SetPaint, where PaintImage sets just the transparency and the overprint.
void CContentExtractor::PaintImageMask(PDF::CResources& resources, PDF::CImage& image, CPaint const& paint,
                                       CColorParams const& cp, double dSmoothness, bool bInline)
{
    auto* const pParams = new DOC::CPaintImageMaskParams();
    DOC::CTempOperator op = DOC::COperator::Make(pParams);
    if (m_pCache)
        pParams->m_pImageMask = m_pCache->CreateImageMask(image, bInline, m_pContext).get();
    SetPaint(pParams->m_Paint, resources, paint, cp.m_iBlendMode, cp.m_iOverprintMode, cp.m_bAlphaIsShape,
             cp.m_pSoftMask, cp.m_SoftMaskMatrix, dSmoothness);
    pParams->m_iRenderingIntent = IntentOf(cp);
    SetTransferFunctions(pParams->m_TransferFunction, cp.m_apTransferFunctions);
    AddOp(static_cast<DOC::CTempOperator&&>(op));
}

// The shading supplies the colours, so the state adds no paint. Smoothness, which SetPaint would
// otherwise put into a paint, is stored in the record directly.
void CContentExtractor::PaintShading(PDF::CResources& resources, PDF::CObjectPtr const& pShading,
                                     bool bFillOverprint, CColorParams const& cp, double dFillAlpha,
                                     double dSmoothness)
{
    auto* const pParams = new DOC::CPaintShadingParams();
    DOC::CTempOperator op = DOC::COperator::Make(pParams);
    if (m_pCache)
        pParams->m_pShading = m_pCache->CreateShading(pShading, m_pDocument, m_pContext).get();
    pParams->m_iOverprint = OverprintOf(bFillOverprint, cp.m_iOverprintMode);
    pParams->m_iRenderingIntent = IntentOf(cp);
    SetTransparency(pParams->m_Transparency, resources, dFillAlpha, cp.m_iBlendMode, cp.m_bAlphaIsShape,
                    cp.m_pSoftMask, cp.m_SoftMaskMatrix);
    SetTransferFunctions(pParams->m_TransferFunction, cp.m_apTransferFunctions);
    pParams->m_dSmoothness = dSmoothness;
    AddOp(static_cast<DOC::CTempOperator&&>(op));
}

// Uses the same record type as PaintGroup but sets neither overprint, intent nor transparency. The
// owner's knockout is passed down to the form; without an owner it counts as false.
void CContentExtractor::PaintForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm,
                                  CGraphicsState const& state)
{
    auto* const pParams = new DOC::CPaintGroupParams();
    DOC::CTempOperator op = DOC::COperator::Make(pParams);
    // The calling state reaches the form's own operators as the initial state of its
    // content, so the operator itself paints with the defaults.
    bool const bParentKnockout = m_pOwner && m_pOwner->IsKnockout();
    if (m_pCache)
        pParams->m_pGroup = m_pCache
                                ->CreateForm(pForm, m_pDocument, static_cast<PDF::CObjectPtr const&>(resources), state,
                                             bParentKnockout, m_pContext)
                                .get();
    AddOp(static_cast<DOC::CTempOperator&&>(op));
}

// Unlike in PaintForm, the current transparency goes into the operator, and the knockout argument
// is a fixed false whatever the owner says.
void CContentExtractor::PaintGroup(PDF::CResources& resources, PDF::CObjectPtr const& pForm,
                                   CGraphicsState const& state, bool bFillOverprint, CColorParams const& cp,
                                   double dFillAlpha)
{
    auto* const pParams = new DOC::CPaintGroupParams();
    DOC::CTempOperator op = DOC::COperator::Make(pParams);
    if (m_pCache)
        pParams->m_pGroup = m_pCache
                                ->CreateForm(pForm, m_pDocument, static_cast<PDF::CObjectPtr const&>(resources), state,
                                             false, m_pContext)
                                .get();
    // A group is composited as a whole with the current alpha, blend mode and soft mask.
    pParams->m_iOverprint = OverprintOf(bFillOverprint, cp.m_iOverprintMode);
    pParams->m_iRenderingIntent = IntentOf(cp);
    SetTransparency(pParams->m_Transparency, resources, dFillAlpha, cp.m_iBlendMode, cp.m_bAlphaIsShape,
                    cp.m_pSoftMask, cp.m_SoftMaskMatrix);
    AddOp(static_cast<DOC::CTempOperator&&>(op));
}

// Turns one show operation into a fragment of m_pPendingText and queues no operator itself. The
// operands may be a single string or the mixed entries of an array; both take the same loop.
void CContentExtractor::PaintText(PDF::CResources& resources, CGraphicsState const& state,
                                  PDF::CContentOperand const* pOperands, int nOperands,
                                  PDF::CTransformMatrix const& textMatrix, CTextParams const& textParams,
                                  CPaint const& fill, CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip,
                                  double dFlatness, CColorParams const& cp, double dSmoothness)
{
    // The interpreter opens a text object before it shows text outside BT ... ET; a
    // fragment without one would have nowhere to go.
    if (!m_pPendingText)
        BeginText(false);
    // With a fresh text state the font does not see the calling knockout.
    bool bParentKnockout = false;
    // Knockout of either the text object or the owner is enough. m_pPendingText is read without a
    // test, which relies on BeginText having set it above.
    if (!(GetOption() & eFreshTextState))
        bParentKnockout = m_pPendingText->m_bKnockout || (m_pOwner && m_pOwner->IsKnockout());
    RUV::CObjectPtr<DOC::IFont> pFont;
    if (m_pCache)
        pFont = CreateFontResource(*m_pCache, textParams.m_pFont, m_pDocument, state, bParentKnockout, m_pContext);
    // The auto pointer holds the fragment until Detach, so it is disposed of if a step in between
    // throws. Without a cache pFont is empty and the fragment is made without a font.
    RUV::CAutoDisposePtr<DOC::CTextFragmentParams> pFragment(
        new DOC::CTextFragmentParams(pFont.get(), textParams.m_dFontSize));
    // Strings and numbers enter m_Text in their order of appearance. The entries of [(AB) -120
    // (C)] give AddString with 2 bytes, AddAdjustment(-120) and AddString with 1 byte. An operand
    // of another kind is skipped, and no operands at all still give a fragment, with empty text.
    for (int i = 0; i < nOperands; ++i) {
        PDF::CContentOperand const& operand = pOperands[i];
        if (operand.m_iKind == PDF::CScanner::eTokenString) {
            pFragment->m_Text.AddString(operand.m_String.GetData(),
                                        static_cast<uint64_t>(operand.m_String.GetLength()));
        } else {
            bool const bNumber = operand.m_iKind == PDF::CScanner::eTokenInteger ||
                                 operand.m_iKind == PDF::CScanner::eTokenReal;
            // A zero adds nothing, so the array stays as short as its last non-zero entry.
            if (bNumber)
                pFragment->m_Text.AddAdjustment(operand.m_dValue);
        }
    }
    pFragment->m_Matrix = RUV::CTransformMatrix(textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d, textMatrix.e,
                                                textMatrix.f);
    pFragment->m_dFlatness = dFlatness;
    SetPathParams(*pFragment, resources, fill, stroke, cp, dSmoothness);
    // PDF has no even-odd variant for showing text, so the fill and clip rules are constants here
    // and not arguments as in PaintPath.
    pFragment->m_Fill.m_iFillRule = ePDFFillNonZero;
    static_cast<DOC::CStrokeShape&>(pFragment->m_Stroke) = shape;
    pFragment->m_bClip = bClip;
    pFragment->m_iClipRule = ePDFFillNonZero;
    pFragment->m_dCharSpacing = textParams.m_dCharacterSpacing;
    pFragment->m_dWordSpacing = textParams.m_dWordSpacing;
    pFragment->m_dHorizontalScaling = textParams.m_dHorizontalScaling;
    pFragment->m_dRise = textParams.m_dTextRise;
    // Detach ends the auto pointer's hold as the pending text receives the fragment; pFragment
    // must not be used after this.
    m_pPendingText->AddFragment(pFragment.Detach());
}

} // namespace PDFDOC
