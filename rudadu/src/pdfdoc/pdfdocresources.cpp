// The wrapper caches: the arrays of context-dependent wrappers and the two matching rules
// the families share.
#include <rudadu/pdfdoc/pdfdocresources.h>

namespace PDFDOC {

// Maps that hold arrays of wrappers go through DeleteArrays, because the arrays are allocated with
// new and clearing the map does not delete them. The remaining maps have no such arrays and are
// cleared directly.
CResources::~CResources()
{
    DeleteArrays(m_Type3Fonts);
    DeleteArrays(m_CharProcs);
    DeleteArrays(m_Forms);
    DeleteArrays(m_TilingPatterns);
    DeleteArrays(m_SoftMasksByNumber);
    DeleteArrays(m_SoftMasksByDigest);
    m_Fonts.Clear();
    m_Images.Clear();
    m_ImageMasks.Clear();
    m_ShadingPatterns.Clear();
    m_Shadings.Clear();
    m_Functions.Clear();
    m_Jbig2Compressions.Clear();
}

// The values are untyped pointers cast back to arrays, so a map passed here must hold nothing but
// arrays made by GetContextArray. Clearing afterwards keeps the deleted pointers out of reach.
void CResources::DeleteArrays(RUV::CBasicMap& cache) noexcept
{
    for (int i = cache.GetBegin(); i != cache.GetEnd(); i = cache.GetNext(i))
        delete static_cast<RUV::CIObjectArray*>(cache.GetValue(i));
    cache.Clear();
}

// Counts wrappers, not keys: two keys whose arrays hold 3 and 0 wrappers give 3. Empty arrays do
// occur, since GetContextArray adds the array before a wrapper exists.
int CResources::CountInArrays(RUV::CBasicMap const& cache) noexcept
{
    int nCount = 0;
    for (int i = cache.GetBegin(); i != cache.GetEnd(); i = cache.GetNext(i))
        if (auto* pArray = static_cast<RUV::CIObjectArray*>(cache.GetValue(i)))
            nCount += pArray->size();
    return nCount;
}

int CResources::GetWrapperCount() const
{
    return m_Fonts.GetCount() + CountInArrays(m_Type3Fonts) + CountInArrays(m_CharProcs) + m_Images.GetCount() +
           m_ImageMasks.GetCount() + CountInArrays(m_Forms) + CountInArrays(m_TilingPatterns) +
           m_ShadingPatterns.GetCount() + m_Shadings.GetCount() + CountInArrays(m_SoftMasksByNumber) +
           CountInArrays(m_SoftMasksByDigest) + m_Functions.GetCount() + m_Jbig2Compressions.GetCount();
}

// The array lives on the heap, so the returned reference stays good while other keys are added,
// until DeleteArrays runs.
RUV::CIObjectArray& CResources::GetContextArray(RUV::CBasicMap& cache, void const* pKey, unsigned long nKeyLength)
{
    if (auto* pArray = static_cast<RUV::CIObjectArray*>(cache.GetEntry(pKey, nKeyLength)))
        return *pArray;
    auto* pArray = new RUV::CIObjectArray;
    cache.AddEntry(pKey, nKeyLength, pArray);
    return *pArray;
}

// A difference in a parameter outside the wrapper's dependency does not prevent reuse.
bool CResources::MatchesContext(IContextDependentResource const& wrapper, CGraphicsState const& state,
                                bool bKnockoutRule, bool bParentKnockout)
{
    if (wrapper.GetInitialGraphicsState().PartialCompare(state, wrapper.GetContextDependency()) != 0)
        return false;
    if (bKnockoutRule && wrapper.GetKnockoutDependency() && wrapper.GetParentKnockout() != bParentKnockout)
        return false;
    return true;
}

} // namespace PDFDOC
