// Placeholder bodies of the editing classes that are not built yet, so that the library
// links. Each section goes when its class's own source file lands.
#include <rudadu/edit/pdfedit.h>

#include <utility>

namespace PDF {
namespace Edit {


// --- element copier ------------------------------------------------------------------------

CCopier::CCopier(RUV::IErrorContext* pContext, DOC::IResourceContainer* pSource, DOC::IResourceContainer* pTarget)
    : m_Driver(pContext), m_pSource(pSource), m_pTarget(pTarget), m_TextHelperCache(pContext), m_pContext(pContext)
{
}
CCopier::~CCopier() = default;
RUV::CObjectPtr<CElement> CCopier::CopyElement(RUV::CObjectPtr<CElement> const&)
{
    return nullptr;
}
RUV::CObjectPtr<CGroupElement> CCopier::CopyGroupElementWithoutContent(RUV::CObjectPtr<CGroupElement> const&)
{
    return nullptr;
}
RUV::CObjectPtr<DOC::IFont> CCopier::CopyFont(RUV::CObjectPtr<DOC::IFont> const&)
{
    return nullptr;
}
RUV::CObjectPtr<DOC::IPath> CCopier::CopyPath(RUV::CObjectPtr<DOC::IPath> const&)
{
    return nullptr;
}
RUV::CObjectPtr<CElementStateTerminal> CCopier::CopyState(RUV::CObjectPtr<CElement> const&, DOC::IResourceContainer*,
                                                          DOC::IResourceContainer*)
{
    return nullptr;
}

} // namespace Edit
} // namespace PDF
