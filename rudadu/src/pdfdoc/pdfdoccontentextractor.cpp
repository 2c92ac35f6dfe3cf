// The content extractor's frame: construction over a content owner, the operator ring,
// Reset and GetNext, the callbacks that paint nothing, and the conversions of paints,
// transparency and transfer functions that every painting callback uses.
#include <rudadu/pdfdoc/pdfdoccontentextractor.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/colour/pdfcolor.h>

#include <duzuru/core/ruverror.h>

namespace PDFDOC {

namespace {

// The interpreter keeps no reference on the stream beyond its scanner's, so the owner's
// answer is held only for the construction.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> StreamOf(IContent* pOwner)
{
    return RUV::IsObjectAddress(pOwner) ? pOwner->GetStream() : RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
}

PDF::CResources& ResourcesOf(IContent* pOwner)
{
    static PDF::CResources none;
    return RUV::IsObjectAddress(pOwner) ? pOwner->GetResources(false) : none;
}

} // namespace

CContentExtractor::CContentExtractor(CDocument* pDocument, CResources* pCache, IContent* pOwner,
                                     CGraphicsState const* pInitial, RUV::IErrorContext* pContext)
    : CContentStreamParser(pDocument, StreamOf(pOwner).get(), ResourcesOf(pOwner), pInitial,
                           RUV::IsObjectAddress(pOwner) ? pOwner->IsColored() : true,
                           RUV::IsObjectAddress(pOwner) ? pOwner->GetMatrix() : RUV::CTransformMatrix()),
      m_pCache(pCache), m_pDocument(pDocument), m_pOwner(pOwner), m_pContext(pContext)
{
    RUV::CErrorContextPlugGuard const guard(PlugOf(pDocument).get(), pContext);
    m_pOperators = this;
    m_iOption = c_iOption;
    if (IsStreamEmpty())
        m_bEmpty = true;
    else
        Reset();
}

CContentExtractor::~CContentExtractor()
{
    m_pPendingText.Dispose();
    m_pOwner = nullptr;
    for (DOC::COperator& op : m_aRing)
        op = DOC::COperator();
}

RUV::CObjectPtr<RUV::CErrorContextPlug> CContentExtractor::PlugOf(CDocument* pDocument)
{
    return RUV::IsObjectAddress(pDocument) ? pDocument->GetErrorContextPlug() : RUV::CObjectPtr<RUV::CErrorContextPlug>();
}

void CContentExtractor::Reset()
{
    RUV::CErrorContextPlugGuard const guard(PlugOf(m_pDocument).get(), m_pContext);
    CContentStreamParser::Reset();
    while (m_iRead != m_iWrite)
        RemoveOp();
    m_iRead = m_iWrite = 0;
    m_bStopped = false;
}

DOC::CTempOperator CContentExtractor::OnGetNext()
{
    RUV::CErrorContextPlugGuard const guard(PlugOf(m_pDocument).get(), m_pContext);
    while (m_iRead == m_iWrite) {
        if (m_bStopped)
            return DOC::CTempOperator();
        if (m_bEmpty) {
            // Nothing to interpret: the content ends at once, having used nothing.
            End(GetState());
            return DOC::CTempOperator();
        }
        int const token = GetNextOperator();
        // The stopping operator is not consumed: it would stop every later call again.
        if (token == c_iTokenAbort)
            m_bStopped = true;
        if (m_iRead == m_iWrite && (token == c_iTokenEnd || token == c_iTokenAbort))
            return DOC::CTempOperator();
    }
    return RemoveOp();
}

void CContentExtractor::AddOp(DOC::CTempOperator op) noexcept
{
    m_aRing[m_iWrite] = static_cast<DOC::CTempOperator&&>(op);
    m_iWrite = (m_iWrite + 1) % c_nRingSize;
}

DOC::CTempOperator CContentExtractor::RemoveOp() noexcept
{
    if (m_iRead == m_iWrite)
        return DOC::CTempOperator();
    DOC::CTempOperator op(static_cast<DOC::COperator&&>(m_aRing[m_iRead]));
    m_iRead = (m_iRead + 1) % c_nRingSize;
    return op;
}

void CContentExtractor::Save()
{
    AddOp(DOC::COperator::MakeSave());
}

void CContentExtractor::Restore()
{
    AddOp(DOC::COperator::MakeRestore());
}

void CContentExtractor::ModifyTransform(PDF::CTransformMatrix const& m)
{
    AddOp(DOC::COperator::MakeTransform(RUV::CTransformMatrix(m.a, m.b, m.c, m.d, m.e, m.f)));
}

void CContentExtractor::SetSoftMask(PDF::CResources&, PDF::CObjectPtr const&, CGraphicsState const&)
{
    // A soft mask reaches the consumer inside the transparency of each painting operator.
}

void CContentExtractor::BeginText(bool bTextKnockout)
{
    m_pPendingText = RUV::CAutoDisposePtr<DOC::CPaintTextParams>(new DOC::CPaintTextParams(bTextKnockout));
}

void CContentExtractor::EndText()
{
    RUV::CAutoDisposePtr<DOC::CPaintTextParams> pText(static_cast<RUV::CAutoDisposePtr<DOC::CPaintTextParams>&&>(m_pPendingText));
    if (pText && pText->m_Fragments.size() > 0)
        AddOp(DOC::COperator::Make(pText.Detach()));
}

void CContentExtractor::End(CGraphicsStateStack& stack)
{
    if (m_pOwner)
        m_pOwner->SetContextDependency(stack.GetUsedButNotSet());
}

void CContentExtractor::SetTransparency(DOC::CTransparency& target, PDF::CResources& resources, double dAlpha,
                                        int32_t iBlendMode, bool bAlphaIsShape, PDF::CObjectPtr const& pSoftMask,
                                        RUV::CTransformMatrix const& softMaskMatrix)
{
    target.m_dAlpha = dAlpha;
    target.m_iBlendMode = static_cast<DOC::TBlendMode>(iBlendMode);
    target.m_iAlphaSource = bAlphaIsShape ? DOC::eAlphaIsShape : DOC::eAlphaIsOpacity;
    target.m_pSoftMask = nullptr;
    // The name None that an ExtGState may give is no mask: nothing is drawn in the state.
    if (!pSoftMask || !pSoftMask->IsDictionary() || !m_pCache)
        return;
    // The mask is drawn in the whole current state: every parameter not set counts as used.
    CGraphicsState const& current = GetState().GetCurrent();
    target.m_pSoftMask = m_pCache->CreateSoftMask(pSoftMask, softMaskMatrix, m_pDocument,
                                                  static_cast<PDF::CObjectPtr const&>(resources), current, m_pContext);
}

void CContentExtractor::SetPaint(DOC::CPaint& target, PDF::CResources& resources, CPaint const& source,
                                 int32_t iBlendMode, int32_t iOverprintMode, bool bAlphaIsShape,
                                 PDF::CObjectPtr const& pSoftMask, RUV::CTransformMatrix const& softMaskMatrix,
                                 double dSmoothness)
{
    PDF::CColorSpace* const pSpace = source.m_pColorSpace;
    if (!RUV::IsObjectAddress(pSpace) || !m_pCache) {
        target.m_pColorSpace = nullptr;
        return;
    }
    if (pSpace->GetType() == DOC::CColorSpace::ePattern) {
        PDF::CColorSpace* const pBase = pSpace->GetBase();
        if (RUV::IsObjectAddress(pBase))
            target.m_pColorSpace = m_pCache->CreateColorSpace(pBase, m_pContext).get();
        else
            target.m_pColorSpace = nullptr;
        // A pattern is drawn in the state in effect at the start of the content.
        target.m_pPattern = m_pCache->CreatePattern(source.m_pPattern, m_pDocument, GetState().GetInitial(), m_pContext);
        target.m_dSmoothness = dSmoothness;
        if (RUV::IsObjectAddress(pBase) && !target.m_pColorSpace) {
            target.m_pPattern = nullptr;
            return;
        }
    } else {
        target.m_pColorSpace = m_pCache->CreateColorSpace(pSpace, m_pContext).get();
    }
    if (!target.Paints())
        return;
    target.m_Color = source.m_Color;
    SetTransparency(target.m_Transparency, resources, source.m_dAlpha, iBlendMode, bAlphaIsShape, pSoftMask,
                    softMaskMatrix);
    if (!source.m_bOverprint)
        target.m_iOverprint = DOC::eOverprintOff;
    else
        target.m_iOverprint = iOverprintMode == 0 ? DOC::eOverprintMode0 : DOC::eOverprintNonzeroMode;
}

void CContentExtractor::SetTransferFunctions(DOC::CTransferFunction& target, PDF::CObjectPtr const* apFunctions)
{
    for (int i = 0; i < 4; ++i) {
        target.m_apFunctions[i] = nullptr;
        if (apFunctions[i] && m_pCache)
            target.m_apFunctions[i] = m_pCache->CreateFunction(apFunctions[i], m_pContext).get();
    }
}

} // namespace PDFDOC

namespace PDFDOC {

// A page's content starts in the document's default state.
RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CPage::OnGetContentExtractor(RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(m_pDocument) || !HasDictionary())
        return {};
    return RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, m_pDocument, this, nullptr, pContext));
}

} // namespace PDFDOC
