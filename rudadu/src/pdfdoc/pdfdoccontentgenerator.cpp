// The content generator's frame (construction, the commit of the content, the dispatch of
// operators), optional-content blocks and the operations that set graphics-state
// parameters and paints.
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>
#include <rudadu/pdfdoc/pdfdocsoftmask.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>

#include <libdoc/docresource.h>

#include <cmath>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

// Thrown when the base class refuses a save or restore, and when SetPaint meets a paint that the
// content cannot express.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

// A free function, because the constructor needs the result for its base class, before the members
// exist. No document gives a null PDF document.
PDF::CDocument* PdfDocumentOf(CDocument* pDocument)
{
    return pDocument ? static_cast<PDF::CCreator*>(pDocument) : nullptr;
}

// Dereferences the owner unchecked, so a generator cannot be constructed without one.
PDF::CResources& OwnerResources(IContent* pOwner)
{
    return pOwner->GetResources(true);
}

// The PDF object of a function wrapper; empty for none. A function of another
// implementation was not copied into this document: it is left out and reported.
PDF::CObjectPtr FunctionObject(DOC::IFunction* pFunction)
{
    // No function is a normal case and returns empty without a log entry, whereas a foreign
    // function is reported below. Callers see the same empty object for both.
    if (!RUV::IsObjectAddress(pFunction))
        return PDF::CObjectPtr();
    if (auto* pOwn = dynamic_cast<CFunction*>(pFunction))
        return pOwn->GetObject();
    PDFDOC_LOG_ERROR("Content generator: transfer function was not copied");
    return PDF::CObjectPtr();
}

// No test for null is needed, as dynamic_cast of a null pointer gives null. No pattern and a
// foreign pattern both end as an empty object, which SetPaint refuses when a pattern was asked
// for.
PDF::CObjectPtr PatternObject(DOC::IPattern* pPattern)
{
    if (auto* pOwn = dynamic_cast<CPattern*>(pPattern))
        return pOwn->GetPatternObject();
    return PDF::CObjectPtr();
}

// The comparison is strict, and a NaN on either side fails it, so SetSoftMask then sets the mask
// anew. With a tolerance of 1e-6, 10 and 10.0000005 match while 10 and 10.00001 do not.
bool Within(double a, double b, double dTolerance)
{
    return std::fabs(a - b) < dTolerance;
}

} // namespace

// The base class is built first, from the document, the owner's resources and the stream, so those
// helpers must not depend on members. The stream is kept here as well, because the destructor
// hands it to the owner.
CContentGenerator::CContentGenerator(CDocument* pDocument, IContent* pOwner, RUV::IErrorContext* pContext,
                                     RUV::IBasicStream<unsigned char>* pStream)
    : PDF::CContentGeneratorEx(PdfDocumentOf(pDocument), OwnerResources(pOwner), pStream),
      m_pOwner(pOwner),
      m_pContext(pContext),
      m_pPlug(pDocument ? pDocument->GetErrorContextPlug() : RUV::CObjectPtr<RUV::CErrorContextPlug>()),
      m_pDocDocument(pDocument),
      m_pStream(pStream)
{
}

CContentGenerator::~CContentGenerator()
{
    // This is where the content is committed: the owner receives it when the generator is
    // destroyed, not when the last operator is appended. EndStream runs before SetContent, so that
    // the owner is given finished content. Without a stream there is nothing to hand over and the
    // content is just ended.
    if (RUV::IsObjectAddress(m_pStream.get()) && HasStream()) {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = m_pStream;
        EndStream();
        try {
            m_pOwner->SetContent(pStream.get());
        } catch (...) {
            // A destructor must not throw; what the owner refused stays unwritten.
            PDFDOC_LOG_ERROR("Content generator: the content could not be handed to its owner");
        }
    } else {
        EndStream();
    }
    m_pStream = nullptr;
    m_pPlug = nullptr;
    m_pOwner = nullptr;
}

// Dispatches one operator. Save and restore carry no record and are settled in the first switch;
// the second one fetches the record that belongs to the kind and passes it on. A missing record is
// logged and the operator dropped, while a refused save or restore throws, since later operators
// would then run under the wrong state.
void CContentGenerator::OnAppend(DOC::CTempOperator op)
{
    // The guard is bound to this scope, so what it sets up for the plug and the context lasts for
    // one operator, also when a step below throws.
    RUV::CErrorContextPlugGuard const guard(m_pPlug.get(), m_pContext);
    switch (op.m_iType) {
    case DOC::COperator::eNone:
        return;
    case DOC::COperator::eSave:
        if (!Save())
            throw RUV::CError(c_unexpected);
        return;
    case DOC::COperator::eRestore:
        if (!Restore())
            throw RUV::CError(c_unexpected);
        return;
    default:
        break;
    }
    // A painting kind with the record of another kind (or none) has nothing to paint.
    auto missing = [&op]() { PDFDOC_LOG_ERROR("Content generator: operator {:d} without its parameters", op.m_iType); };
    switch (op.m_iType) {
    // This changes the transformation that SetSoftMask reads back through GetCTM, which is why a
    // mask's placement is compared there and not its matrix.
    case DOC::COperator::eModifyTransform:
        if (RUV::CTransformMatrix const* p = op.GetMatrix())
            CTM(PDF::CTransformMatrix(*p));
        else
            missing();
        return;
    case DOC::COperator::ePaintPath:
        if (DOC::CPaintPathParams const* p = op.GetPathParams())
            PaintPath(*p);
        else
            missing();
        return;
    case DOC::COperator::ePaintImage:
        if (DOC::CPaintImageParams const* p = op.GetImageParams())
            PaintImage(*p);
        else
            missing();
        return;
    case DOC::COperator::ePaintImageMask:
        if (DOC::CPaintImageMaskParams const* p = op.GetImageMaskParams())
            PaintImageMask(*p);
        else
            missing();
        return;
    case DOC::COperator::ePaintGroup:
        if (DOC::CPaintGroupParams const* p = op.GetGroupParams())
            PaintGroup(*p);
        else
            missing();
        return;
    case DOC::COperator::ePaintShading:
        if (DOC::CPaintShadingParams const* p = op.GetShadingParams())
            PaintShading(*p);
        else
            missing();
        return;
    case DOC::COperator::ePaintText:
        if (DOC::CPaintTextParams const* p = op.GetTextParams())
            PaintText(*p);
        else
            missing();
        return;
    default:
        // An unknown kind is logged and skipped, so the operators after it are still written.
        PDFDOC_LOG_ERROR("TODO: Content generator: {:d} (unknown)", op.m_iType);
        return;
    }
}

// Keeps m_SoftMaskPlacements in step with the base class's own saved states. The push comes after
// the base call, so a refused save leaves no extra entry behind.
bool CContentGenerator::Save()
{
    if (!PDF::CContentGeneratorEx::Save())
        return false;
    m_SoftMaskPlacements.push_back(m_SoftMaskPlacement);
    return true;
}

// The placement has to return together with the soft mask it describes. Otherwise SetSoftMask
// would compare the restored mask with the placement of one set inside the block, and could skip a
// mask that is needed.
bool CContentGenerator::Restore()
{
    if (!PDF::CContentGeneratorEx::Restore())
        return false;
    // With no saved entry the current placement is kept, which avoids calling back() on an empty
    // vector.
    if (!m_SoftMaskPlacements.empty()) {
        m_SoftMaskPlacement = m_SoftMaskPlacements.back();
        m_SoftMaskPlacements.pop_back();
    }
    return true;
}

// --- Optional content ------------------------------------------------------------------------

bool CContentGenerator::BeginOptionalContent(PDF::CObjectPtr const& pProperties)
{
    // A false return means that no marked content was begun, so the caller must not match it with
    // EndOptionalContent.
    if (!RUV::IsObjectAddress(pProperties.get()))
        return false;
    // Marked content refers to its properties by a resource name, so they are entered into the
    // resources first. This happens before the path and text are closed, so a failure here leaves
    // the open objects as they are.
    char const* szName = GetResources().AddProperties(GetDocument(), pProperties);
    if (!szName)
        return false;
    PDF::CObjectPtr const pName(new PDF::CNameObject(szName));
    // Marked content encloses whole path and text objects.
    FinishPath();
    EndTextObject();
    BeginMarkedContent("OC", pName);
    // Counted after BeginMarkedContent, so a block whose opening throws is not counted as open.
    ++m_nOptionalContentDepth;
    return true;
}

bool CContentGenerator::EndOptionalContent()
{
    // With no open block nothing is written, which prevents an end of marked content without its
    // beginning. The path and text begun inside the block are closed before it, mirroring the
    // begin.
    if (m_nOptionalContentDepth <= 0)
        return false;
    FinishPath();
    EndTextObject();
    EndMarkedContent();
    --m_nOptionalContentDepth;
    return true;
}

// --- Graphics state ------------------------------------------------------------------------

void CContentGenerator::SetGraphicsState(CGraphicsState const& state, uint32_t mask)
{
    // The mask selects which parameters are applied. With eLineWidth alone, for example, LineWidth
    // is called and the other values of state are ignored.
    if (mask == 0)
        return;
    using P = CGraphicsState;
    CColorParams const& color = state.m_ColorParams;
    if (mask & P::eFlatnessTolerance)
        FlatnessTolerance(state.m_dFlatness);
    if (mask & P::eRenderingIntent)
        RenderingIntent(static_cast<PDF::TPDFRenderingIntent>(color.m_iRenderingIntent));
    // In PDF the blend mode has no content operator of its own but is an entry of a graphics state
    // dictionary. It is noted in m_current as a pending value, as are the overprint, alpha source
    // and smoothness settings below.
    if (mask & P::eBlendMode)
        m_current.m_iBlendMode = color.m_iBlendMode;
    if (mask & P::eOverprintMode)
        m_current.m_iOverprintMode = color.m_iOverprintMode;
    if (mask & P::eAlphaIsShape)
        m_current.m_bAlphaIsShape = color.m_bAlphaIsShape;
    // The mask is set without a matrix and so takes effect under the transformation now in force.
    // That transformation is recorded as its placement, for SetSoftMask to compare with later.
    if (mask & P::eSoftMask) {
        PDF::CContentGeneratorEx::SetSMask(color.m_pSoftMask);
        GetCTM(m_SoftMaskPlacement);
    }
    if (mask & P::eTransferFunction) {
        PDF::CObjectPtr const* p = color.m_apTransferFunctions;
        // Four identical pointers become one entry, and four empty ones an empty transfer. If they
        // differ, the array needs four entries: F, F, F and none become [F F F /Identity].
        if (p[0].get() == p[1].get() && p[0].get() == p[2].get() && p[0].get() == p[3].get()) {
            m_current.m_transfer = p[0];
        } else {
            PDF::CObjectPtr const pArray(new PDF::CArrayObject());
            for (int i = 0; i < 4; ++i)
                pArray->Add(RUV::IsObjectAddress(p[i].get()) ? p[i]
                                                             : PDF::CObjectPtr(new PDF::CNameObject("Identity")));
            m_current.m_transfer = pArray;
        }
    }
    if (mask & P::eSmoothnessTolerance)
        m_current.m_dSmoothness = state.m_dSmoothness;
    // The space goes before the colour because selecting a colour space in PDF resets the colour
    // to its initial value; the other order would lose the colour. The same holds for the stroke
    // pair below.
    if (mask & P::eFillColorSpace)
        SetFillColorSpace(state.m_Fill.m_pColorSpace);
    if (mask & P::eFillColor)
        SetFillColor(PDF::CColor(state.m_Fill.m_Color), state.m_Fill.m_pPattern);
    if (mask & P::eFillAlpha)
        FillAlpha(state.m_Fill.m_dAlpha);
    if (mask & P::eFillOverprint)
        m_current.m_bFillOverprint = state.m_Fill.m_bOverprint;
    if (mask & P::eStrokeColorSpace)
        SetStrokeColorSpace(state.m_Stroke.m_pColorSpace);
    if (mask & P::eStrokeColor)
        SetStrokeColor(PDF::CColor(state.m_Stroke.m_Color), state.m_Stroke.m_pPattern);
    if (mask & P::eStrokeAlpha)
        StrokeAlpha(state.m_Stroke.m_dAlpha);
    if (mask & P::eStrokeOverprint)
        m_current.m_bStrokeOverprint = state.m_Stroke.m_bOverprint;
    DOC::CStrokeShape const& shape = state.m_StrokeShape;
    if (mask & P::eStrokeAdjust)
        m_current.m_bStrokeAdjustment = shape.m_bStrokeAdjust;
    if (mask & P::eDashPattern)
        DashPattern(shape.m_DashArray.begin(), static_cast<int>(shape.m_DashArray.size()), shape.m_dDashPhase);
    if (mask & P::eLineCap)
        LineCap(shape.m_iLineCap);
    if (mask & P::eLineJoin)
        LineJoin(shape.m_iLineJoin);
    if (mask & P::eLineWidth)
        LineWidth(shape.m_dLineWidth);
    if (mask & P::eMiterLimit)
        MiterLimit(shape.m_dMiterLimit);
    CTextParams const& text = state.m_TextParams;
    if (mask & P::eCharacterSpacing)
        CharacterSpacing(text.m_dCharacterSpacing);
    if (mask & P::eWordSpacing)
        WordSpacing(text.m_dWordSpacing);
    if (mask & P::eHorizontalScaling)
        HorizontalScaling(text.m_dHorizontalScaling);
    if (mask & P::eLeading)
        m_current.m_dLeading = state.m_dLeading;
    if (mask & P::eFontSize)
        SetFontSize(text.m_dFontSize);
    if (mask & P::eFont)
        SetFont(text.m_pFont);
    if (mask & P::eTextRenderingMode)
        TextRenderingMode(state.m_iTextRenderingMode);
    if (mask & P::eTextRise)
        TextRise(text.m_dTextRise);
    if (mask & P::eTextKnockout)
        m_current.m_bKnockout = state.m_bTextKnockout;
}

// Called with a painting record's functions, where SetGraphicsState takes PDF objects directly.
// The same function four times gives a single object, and no functions at all clear the pending
// entry.
void CContentGenerator::SetTransferFunctions(DOC::CTransferFunction const& functions)
{
    RUV::CObjectPtr<DOC::IFunction> const* p = functions.m_apFunctions;
    if (p[0].get() == p[1].get() && p[0].get() == p[2].get() && p[0].get() == p[3].get()) {
        m_current.m_transfer = FunctionObject(p[0].get());
        return;
    }
    PDF::CObjectPtr objects[4];
    for (int i = 0; i < 4; ++i)
        objects[i] = FunctionObject(p[i].get());
    // The pending array of the same four functions stays, so that the writer sees no
    // change and writes no new dictionary for each painting operator.
    PDF::CObjectPtr const& pPending = m_current.m_transfer;
    // An existing array counts as the same when its functions are the identical objects and a name
    // stands where there is no function. For F, F, F and none, a pending [F F F /Identity] is
    // kept; one different object leads to a new array.
    if (RUV::IsObjectAddress(pPending.get()) && pPending->IsArray() && pPending->GetSize() == 4) {
        bool bSame = true;
        for (int i = 0; i < 4 && bSame; ++i)
            bSame = RUV::IsObjectAddress(objects[i].get()) ? pPending->GetAt(i).get() == objects[i].get()
                                                           : pPending->GetAt(i)->IsName();
        if (bSame)
            return;
    }
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (int i = 0; i < 4; ++i) {
        // An array entry must be a function or the name Identity.
        pArray->Add(RUV::IsObjectAddress(objects[i].get()) ? objects[i]
                                                           : PDF::CObjectPtr(new PDF::CNameObject("Identity")));
    }
    m_current.m_transfer = pArray;
}

void CContentGenerator::SetSoftMask(DOC::ISoftMask* pSoftMask)
{
    // No mask is a setting too: it has to remove a mask left by an earlier operator. The placement
    // goes back to identity, so no stale one remains.
    if (!RUV::IsObjectAddress(pSoftMask)) {
        PDF::CContentGeneratorEx::SetSMask(PDF::CObjectPtr());
        m_SoftMaskPlacement = RUV::CTransformMatrix::Identity;
        return;
    }
    auto* pOwn = dynamic_cast<CSoftMask*>(pSoftMask);
    if (!pOwn || !RUV::IsObjectAddress(pOwn->GetMaskObject().get())) {
        // A mask that is not in this document cannot be named; painting without it is
        // the closest the content can come.
        PDFDOC_LOG_ERROR("Content generator: soft mask was not copied");
        PDF::CContentGeneratorEx::SetSMask(PDF::CObjectPtr());
        m_SoftMaskPlacement = RUV::CTransformMatrix::Identity;
        return;
    }
    PDF::CObjectPtr const& pObject = pOwn->GetMaskObject();
    RUV::CTransformMatrix const m = pSoftMask->GetMatrix();
    // The matrix is relative to the current space: the same mask is where it should be
    // only when its placement on the page (the matrix undone from the transformation in
    // force) is the same, whatever was transformed since it was set.
    RUV::CTransformMatrix placement;
    GetCTM(placement);
    RUV::CTransformMatrix inverse = m;
    bool const bInvertible = inverse.Invert();
    // Suppose a mask was set with a translation by 10 under an identity transformation: its
    // placement is a translation by -10. After the content moves by 5, the same mask arrives with
    // a translation by 15, and 5 - 15 is again -10. Nothing has to be written.
    if (bInvertible)
        placement.Concatenate(inverse);
    RUV::CTransformMatrix const& p = m_SoftMaskPlacement;
    // Both conditions are needed: the same object at another placement must be set again, and so
    // must another object at the same placement. The tolerance absorbs rounding from inverting and
    // multiplying matrices.
    if (bInvertible && pObject.get() == m_current.m_softMask.get() && Within(placement.a, p.a, 1e-6) &&
        Within(placement.b, p.b, 1e-6) && Within(placement.c, p.c, 1e-6) && Within(placement.d, p.d, 1e-6) &&
        Within(placement.e, p.e, 1e-6) && Within(placement.f, p.f, 1e-6))
        return;
    // The order of the test matters: for a singular matrix, such as a scale of 0, the call with
    // the matrix is not even tried.
    if (!bInvertible || !PDF::CContentGeneratorEx::SetSMask(pObject, PDF::CTransformMatrix(m))) {
        // A singular matrix cannot be undone around the mask; the mask then takes effect
        // under the current transformation.
        PDFDOC_LOG_ERROR("Content generator: soft mask matrix is not invertible");
        PDF::CContentGeneratorEx::SetSMask(pObject);
        // Without a matrix the placement is the plain current transformation, the same value the
        // calculation above gives for an identity matrix.
        GetCTM(m_SoftMaskPlacement);
        return;
    }
    // Recorded after SetSMask has succeeded, so the stored placement describes the mask in force.
    m_SoftMaskPlacement = placement;
}

// --- Paints ----------------------------------------------------------------------------------

void CContentGenerator::SetFillPaint(DOC::CPaint const& paint)
{
    SetPaint(paint, false);
}

void CContentGenerator::SetStrokePaint(DOC::CPaint const& paint)
{
    SetPaint(paint, true);
}

// Writes the colour first and then the settings that apply to coloured and uncoloured content
// alike. An unusable colour throws before alpha, mask or overprint are touched.
void CContentGenerator::SetPaint(DOC::CPaint const& paint, bool bStroke)
{
    DOC::IColorSpace* const pSpace = RUV::IsObjectAddress(paint.m_pColorSpace.get()) ? paint.m_pColorSpace.get()
                                                                                       : nullptr;
    DOC::IPattern* const pPattern = RUV::IsObjectAddress(paint.m_pPattern.get()) ? paint.m_pPattern.get() : nullptr;
    if (m_pOwner->IsColored()) {
        // The cast is repeated when the space differs from that of the previous paint. A failed
        // cast is remembered as well, as null, and leads to the error below if no pattern is used.
        if (pSpace != m_pLastSpace.get()) {
            m_pLastPdfSpace = dynamic_cast<PDF::CColorSpace*>(pSpace);
            m_pLastSpace = pSpace;
        }
        PDF::CColorSpace* const pPdfSpace = m_pLastPdfSpace;
        PDF::CColorSpace* pUse = nullptr;
        PDF::CObjectPtr pPatternObject;
        if (pPattern) {
            pPatternObject = PatternObject(pPattern);
            // Three outcomes are possible for a pattern: with a colour space it uses [/Pattern
            // space], without one the plain Pattern space, and without a pattern object no space
            // at all, which throws below.
            if (pPdfSpace) {
                // An uncoloured pattern painted in the paint's colour space.
                PDF::CObjectPtr const pArray(new PDF::CArrayObject());
                pArray->Add(PDF::CObjectPtr(new PDF::CNameObject("Pattern")));
                pArray->Add(pPdfSpace->GetObject());
                pUse = PDF::CColorSpace::Create(GetDocument(), pArray);
            } else if (GetDocument()) {
                pUse = GetDocument()->CreateColorSpace(DOC::CColorSpace::ePattern);
            }
            // A pattern of another implementation has no object to name.
            if (!RUV::IsObjectAddress(pPatternObject.get()))
                pUse = nullptr;
        } else {
            pUse = pPdfSpace;
        }
        // Throwing is preferred to painting on, because the content would otherwise keep the
        // colour of an earlier operator.
        if (!pUse) {
            PDFDOC_LOG_ERROR("Content generator: color space or pattern was not copied");
            throw RUV::CError(c_unexpected);
        }
        if (bStroke) {
            SetStrokeColorSpace(pUse);
            SetStrokeColor(PDF::CColor(paint.m_Color), pPatternObject);
        } else {
            SetFillColorSpace(pUse);
            SetFillColor(PDF::CColor(paint.m_Color), pPatternObject);
        }
    } else if (pSpace) {
        // In PDF an uncoloured pattern or glyph must not set colours; they come from wherever it
        // is used. The paint may therefore name DeviceGray as a placeholder, which is checked and
        // not written.
        auto* const pDevice = dynamic_cast<DOC::IDeviceColorSpace*>(pSpace);
        if (!pDevice || pDevice->GetDeviceType() != DOC::IDeviceColorSpace::eDeviceGray) {
            PDFDOC_LOG_ERROR("Content generator: invalid color space used in uncolored content stream.");
            throw RUV::CError(c_unexpected);
        }
        // Black, component 0.0, is the one value accepted; 0.5 throws. Written as a negated
        // equality, the test also refuses a NaN.
        if (!(paint.m_Color.m_aComponents[0] == 0.0)) {
            PDFDOC_LOG_ERROR("Content generator: invalid color value used in uncolored content stream.");
            throw RUV::CError(c_unexpected);
        }
    }
    DOC::CTransparency const& t = paint.m_Transparency;
    if (bStroke) {
        StrokeAlpha(t.m_dAlpha);
    } else {
        FillAlpha(t.m_dAlpha);
    }
    // Soft mask, blend mode and alpha source exist once in the graphics state, not per paint. If
    // an operator sets both a fill and a stroke paint, the one set last decides them, whereas
    // alpha is separate for each.
    SetSoftMask(t.m_pSoftMask.get());
    m_current.m_iBlendMode = t.m_iBlendMode;
    m_current.m_bAlphaIsShape = t.m_iAlphaSource == DOC::eAlphaIsShape;
    bool const bOverprint = paint.m_iOverprint != DOC::eOverprintOff;
    if (bStroke)
        m_current.m_bStrokeOverprint = bOverprint;
    else
        m_current.m_bFillOverprint = bOverprint;
    // The reverse of the extractor's OverprintOf: eOverprintNonzeroMode gives flag true and mode
    // 1, eOverprintMode0 gives true and 0. With overprint off the mode is left alone, because it
    // has no effect then and a change would be needless.
    if (bOverprint)
        m_current.m_iOverprintMode = paint.m_iOverprint == DOC::eOverprintNonzeroMode ? 1 : 0;
    // A negative smoothness leaves the current value in force; zero is a real setting and is
    // applied.
    if (paint.m_dSmoothness >= 0)
        m_current.m_dSmoothness = paint.m_dSmoothness;
}

// A fill that does not paint leaves the state as it is, so nothing is written for it and its
// colour space need not be usable.
void CContentGenerator::SetFillParams(DOC::CFillParams const& params)
{
    if (!params.Paints())
        return;
    SetFillPaint(params);
    SetFillMode(params.m_iFillRule == ePDFFillEvenOdd);
}

// As with fills, a stroke that does not paint changes nothing. Otherwise the line parameters
// follow the paint, so they are not reached if SetPaint throws.
void CContentGenerator::SetStrokeParams(DOC::CStrokeParams const& params)
{
    if (!params.Paints())
        return;
    SetStrokePaint(params);
    m_current.m_bStrokeAdjustment = params.m_bStrokeAdjust;
    LineWidth(params.m_dLineWidth);
    LineCap(params.m_iLineCap);
    LineJoin(params.m_iLineJoin);
    // The limit means nothing for round and bevel joins.
    if (params.m_iLineJoin == 0)
        MiterLimit(params.m_dMiterLimit);
    // An empty array is passed on too, with count 0, which in PDF means a solid line and cancels
    // an earlier dash pattern.
    DashPattern(params.m_DashArray.begin(), static_cast<int>(params.m_DashArray.size()), params.m_dDashPhase);
}

// --- The owners' generators -------------------------------------------------------------------

RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CPage::OnGetContentGenerator(RUV::IErrorContext* pContext)
{
    // The content is gathered in memory and reaches the page through SetContent in the generator's
    // destructor. The page's content is therefore not replaced until the last reference to the
    // returned generator is gone.
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, 8192));
    // The page is passed as the owner, which makes it the source of the resources and the receiver
    // of the finished stream.
    RUV::CObjectPtr<CContentGenerator> const pGenerator(new CContentGenerator(m_pDocument, this, pContext, pStream.get()));
    return RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>>(pGenerator.get());
}

} // namespace PDFDOC
