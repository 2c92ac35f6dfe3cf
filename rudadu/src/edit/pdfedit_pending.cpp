// Placeholder bodies of the editing classes that are not built yet, so that the library
// links. Each section goes when its class's own source file lands.
#include <rudadu/edit/pdfedit.h>

#include <utility>

namespace PDF {
namespace Edit {

// --- text fragments and the text helper cache -----------------------------------------

CTextHelperCache::~CTextHelperCache() = default;
DOC::CToUnicodeDecoder* CTextHelperCache::GetToUnicodeDecoder(DOC::IFont*)
{
    return nullptr;
}
DOC::CWidthsDecoder* CTextHelperCache::GetWidthsDecoder(DOC::IFont*)
{
    return nullptr;
}
DOC::CVerticalMetricsDecoder* CTextHelperCache::GetVerticalMetricsDecoder(DOC::ICidKeyedFont*)
{
    return nullptr;
}
DOC::CFontMetrics* CTextHelperCache::GetFontMetrics(DOC::IFont*)
{
    return nullptr;
}
void CTextHelperCache::Clear() {}

CTextFragment::CTextFragment(CElementStateTerminal* pTerminal, DOC::CTextFragmentParams* pParams,
                             CTextHelperCache* pCache, RUV::IErrorContext* pContext)
    : m_pTerminal(pTerminal), m_pCache(pCache), m_pContext(pContext), m_pParams(pParams)
{
}
CTextFragment::~CTextFragment() = default;
void CTextFragment::Extract() {}
unsigned short const* CTextFragment::GetUnicodeString() const
{
    static unsigned short const empty = 0;
    return &empty;
}
void CTextFragment::GetConcatenatedCTM(RUV::CTransformMatrix& matrix) const
{
    matrix = RUV::CTransformMatrix::Identity;
}
double CTextFragment::CalculateAdjustment(double, bool) const
{
    return 0.0;
}
void CTextFragment::UpdateGlyphs(unsigned long) {}
void CTextFragment::RemoveGlyphAt(int) {}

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
