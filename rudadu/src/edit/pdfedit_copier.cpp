// The element copier: elements of one document copied into another with the resources
// their operators use, every resource through one driver (so each is copied once per
// target), and each copy under a state chain of its own rebuilt in the target.
#include <rudadu/edit/pdfedit.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <utility>

namespace PDF {
namespace Edit {

namespace {

// Reports a copy of an error that a copy threw and deletes the thrown one, unless it is
// the shared out-of-memory error.
void ReportThrown(RUV::IErrorContext* pContext, RUV::CContextError const* pError)
{
    RUV::IError* pClone = nullptr;
    try {
        pClone = pError->Clone();
    } catch (RUV::CContextError*) {
    }
    if (auto* pContextError = dynamic_cast<RUV::CContextError*>(pClone))
        RUV::IErrorContext::ReportError(pContext, pContextError);
    else
        delete pClone;
}

void ReportThrownPointer(RUV::IErrorContext* pContext, RUV::CContextError* pError)
{
    ReportThrown(pContext, pError);
    if (pError != RUV::CError::GetMemoryAllocateError())
        delete pError;
}

// The result of a copy step, or an empty one after reporting what the step threw.
template <class F>
auto Guarded(RUV::IErrorContext* pContext, F&& step) -> decltype(step())
{
    try {
        return step();
    } catch (RUV::CContextError* pError) {
        ReportThrownPointer(pContext, pError);
    } catch (RUV::CContextError const& error) {
        ReportThrown(pContext, &error);
    }
    return decltype(step())();
}

} // namespace

CCopier::CCopier(RUV::IErrorContext* pContext, DOC::IResourceContainer* pSource, DOC::IResourceContainer* pTarget)
    : m_Driver(pContext), m_pSource(pSource), m_pTarget(pTarget), m_TextHelperCache(pContext), m_pContext(pContext)
{
    m_Driver.CheckCache(m_pSource.get(), m_pTarget.get());
}

CCopier::~CCopier()
{
    // The cached decoders hold target fonts: gone before the containers.
    m_TextHelperCache.Clear();
}

RUV::CObjectPtr<DOC::IFont> CCopier::CopyFont(RUV::CObjectPtr<DOC::IFont> const& pFont)
{
    if (!RUV::IsObjectAddress(pFont.get()))
        return nullptr;
    DOC::CDriver::TResourcePtr const pCopy = Guarded(
        m_pContext, [&] { return m_Driver.GetOrCopyMappedResource(pFont.get(), m_pSource.get(), m_pTarget.get()); });
    return RUV::CObjectPtr<DOC::IFont>(dynamic_cast<DOC::IFont*>(pCopy.get()));
}

RUV::CObjectPtr<DOC::IPath> CCopier::CopyPath(RUV::CObjectPtr<DOC::IPath> const& pPath)
{
    if (!RUV::IsObjectAddress(pPath.get()))
        return nullptr;
    DOC::CDriver::TResourcePtr const pCopy =
        Guarded(m_pContext, [&] { return m_Driver.CopyPath(pPath.get(), m_pSource.get(), m_pTarget.get()); });
    return RUV::CObjectPtr<DOC::IPath>(dynamic_cast<DOC::IPath*>(pCopy.get()));
}

RUV::CObjectPtr<CElementStateTerminal> CCopier::CopyState(RUV::CObjectPtr<CElement> const& pElement,
                                                          DOC::IResourceContainer*, DOC::IResourceContainer*)
{
    if (!RUV::IsObjectAddress(pElement.get()))
        return nullptr;
    CElementStateTerminal const* pTerminal = pElement->GetTerminalState();
    if (!RUV::IsObjectAddress(pTerminal))
        return RUV::CObjectPtr<CElementStateTerminal>(
            new CElementStateTerminal(nullptr, RUV::CTransformMatrix::Identity));
    RUV::CPtrArray<CElementState const*> trace;
    pTerminal->GetTrace(trace);
    // From the root down, each copy under the previous one: the copied chain has its own
    // root and shares nothing with the source chain.
    RUV::CObjectPtr<CElementState> pParent;
    for (int i = trace.size() - 1; i >= 1; --i) {
        RUV::CObjectPtr<CElementState> pCopy = trace[i]->CreateCopy(pParent.get(), this);
        if (pCopy)
            pParent = std::move(pCopy);
    }
    return RUV::CObjectPtr<CElementStateTerminal>(new CElementStateTerminal(pParent.get(), pTerminal->GetMatrix()));
}

RUV::CObjectPtr<CElement> CCopier::CopyElement(RUV::CObjectPtr<CElement> const& pElement)
{
    if (!RUV::IsObjectAddress(pElement.get()))
        return nullptr;
    DOC::CTempOperator op = Guarded(m_pContext, [&] {
        return m_Driver.CopyOperator(DOC::CTempOperator(pElement->Clone()), m_pSource.get(), m_pTarget.get());
    });
    if (op.m_iType == DOC::COperator::eNone) {
        RUV_LOG_ERROR("Failed to copy content operator");
        return nullptr;
    }
    RUV::CObjectPtr<CElementStateTerminal> const pTerminal = CopyState(pElement, m_pSource.get(), m_pTarget.get());
    RUV::CObjectPtr<CElement> pCopy = pElement->CreateCopy(pTerminal.get(), std::move(op));
    // A membership names groups of the source's document by their objects and list
    // positions: in another document it would name nothing or other groups.
    if (pCopy && !pCopy->GetOcm().IsEmpty() && m_pSource.get() != m_pTarget.get()) {
        pCopy->SetOcm(PDF::COptionalContentMembership());
        if (!m_bOcmDropLogged) {
            m_bOcmDropLogged = true;
            RUV_LOG_ERROR("Optional-content membership not copied: its groups are of another document.");
        }
    }
    return pCopy;
}

RUV::CObjectPtr<CGroupElement> CCopier::CopyGroupElementWithoutContent(RUV::CObjectPtr<CGroupElement> const& pElement)
{
    if (!RUV::IsObjectAddress(pElement.get()))
        return nullptr;
    DOC::CPaintGroupParams const* pParams = pElement->GetOperator().GetGroupParams();
    DOC::ITransparencyGroup* pGroup = pParams ? pParams->m_pGroup.get() : nullptr;
    if (!RUV::IsObjectAddress(pGroup)) {
        // Without a group there is nothing to rebuild.
        RUV_LOG_ERROR("Failed to create group");
        return nullptr;
    }
    try {
        // Through the memo, like every other resource: a soft mask or colour space that
        // an earlier copy brought over is not copied again.
        RUV::CObjectPtr<DOC::ISoftMask> pSoftMask;
        if (RUV::IsObjectAddress(pParams->m_Transparency.m_pSoftMask.get())) {
            DOC::CDriver::TResourcePtr const pCopy = m_Driver.GetOrCopyMappedResource(
                pParams->m_Transparency.m_pSoftMask.get(), m_pSource.get(), m_pTarget.get());
            pSoftMask = dynamic_cast<DOC::ISoftMask*>(pCopy.get());
            if (!pSoftMask) {
                RUV_LOG_ERROR("Failed to copy soft mask");
                return nullptr;
            }
        }
        RUV::CRect bbox(0, 0, 0, 0);
        pGroup->GetBoundingBox(bbox);
        DOC::ITransparencyGroup::TOption const iOptions = pGroup->GetOptions();
        RUV::CObjectPtr<DOC::IColorSpace> pColorSpace;
        RUV::CObjectPtr<DOC::IColorSpace> const pSourceColorSpace = pGroup->GetColorSpace();
        if (RUV::IsObjectAddress(pSourceColorSpace.get())) {
            DOC::CDriver::TResourcePtr const pCopy =
                m_Driver.GetOrCopyMappedResource(pSourceColorSpace.get(), m_pSource.get(), m_pTarget.get());
            pColorSpace = dynamic_cast<DOC::IColorSpace*>(pCopy.get());
        }
        RUV::CTransformMatrix const matrix = pGroup->GetMatrix();
        RUV::CObjectPtr<DOC::ITransparencyGroup> pNewGroup;
        if (RUV::IsObjectAddress(m_pTarget.get()))
            pNewGroup = m_pTarget->CreateTransparencyGroup(bbox, matrix, pColorSpace.get(), iOptions);
        if (!RUV::IsObjectAddress(pNewGroup.get())) {
            RUV_LOG_ERROR("Failed to create group");
            return nullptr;
        }
        auto* pNewParams = new DOC::CPaintGroupParams(pNewGroup.get());
        pNewParams->m_iOverprint = pParams->m_iOverprint;
        pNewParams->m_iRenderingIntent = pParams->m_iRenderingIntent;
        pNewParams->m_Transparency.m_dAlpha = pParams->m_Transparency.m_dAlpha;
        pNewParams->m_Transparency.m_iBlendMode = pParams->m_Transparency.m_iBlendMode;
        pNewParams->m_Transparency.m_iAlphaSource = pParams->m_Transparency.m_iAlphaSource;
        pNewParams->m_Transparency.m_pSoftMask = pSoftMask;
        DOC::CTempOperator op = DOC::COperator::Make(pNewParams);
        RUV::CObjectPtr<CElementStateTerminal> const pTerminal =
            CopyState(RUV::CObjectPtr<CElement>(pElement.get()), m_pSource.get(), m_pTarget.get());
        return RUV::CObjectPtr<CGroupElement>(
            new CGroupElement(pTerminal.get(), std::move(op), m_pContext, PDF::COptionalContentMembership()));
    } catch (RUV::CContextError* pError) {
        ReportThrownPointer(m_pContext, pError);
    } catch (RUV::CContextError const& error) {
        ReportThrown(m_pContext, &error);
    }
    RUV_LOG_ERROR("Failed to create group");
    return nullptr;
}

} // namespace Edit
} // namespace PDF
