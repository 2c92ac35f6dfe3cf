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

} // namespace Edit
} // namespace PDF
