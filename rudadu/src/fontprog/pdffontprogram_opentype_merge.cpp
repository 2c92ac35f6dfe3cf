// Merging OpenType programs: the CFF outlines decide which glyphs are received and
// where, and the sfnt tables (cmap, hmtx, vmtx, post) follow the same glyph map. The CFF
// side is planned first and changed only once the sfnt side has been merged, so that a
// refusal of either leaves the receiver as it was.
#include <rudadu/fontprog/pdffontprogram_opentype.h>

#include <cstdlib>
#include <vector>

namespace PDF {

namespace {

// Lends the outer program's used-glyph set to an inner one; what the inner program made
// of it (grown, marked) goes back to the outer one.
class CLentSet {
public:
    CLentSet(CFontProgram& outer, CFontProgram& inner) : m_outer(outer), m_inner(inner)
    {
        m_inner.m_pGIDSet = m_outer.m_pGIDSet;
        m_inner.m_nGIDSet = m_outer.m_nGIDSet;
    }
    ~CLentSet()
    {
        m_outer.m_pGIDSet = m_inner.m_pGIDSet;
        m_outer.m_nGIDSet = m_inner.m_nGIDSet;
        m_inner.m_pGIDSet = nullptr;
        m_inner.m_nGIDSet = 0;
    }
    CLentSet(CLentSet const&) = delete;
    CLentSet& operator=(CLentSet const&) = delete;

private:
    CFontProgram& m_outer;
    CFontProgram& m_inner;
};

void DropGlyphCaches(CFontProgram& p) noexcept
{
    std::free(p.m_pWidths);
    p.m_pWidths = nullptr;
    std::free(p.m_pGIDToUnicode);
    p.m_pGIDToUnicode = nullptr;
    std::free(p.m_pCIDToGIDMap);
    p.m_pCIDToGIDMap = nullptr;
    p.m_nCIDToGIDMap = 0;
}

} // namespace

int CFontProgramOpenType::OnDoMerge(CFontProgram* pOther, int nFlags)
{
    auto* pOT = dynamic_cast<CFontProgramOpenType*>(pOther);
    if (!pOT || m_bCFF != pOT->m_bCFF || HasVORG() || pOT->HasVORG())
        return eMergeFailed;
    if (pOT == this)
        return OnGetGlyphCount() > 0 || !m_bCFF ? eMergeNothing : eMergeFailed;
    if (!m_bCFF) {
        int nResult;
        {
            CLentSet mine(*this, m_tt), theirs(*pOT, pOT->m_tt);
            nResult = m_tt.OnDoMerge2(&pOT->m_tt, nFlags, nullptr);
        }
        if (nResult == eMergeChanged)
            DropGlyphCaches(m_tt);
        return nResult;
    }
    if ((m_cff.OnIsCID() || pOT->m_cff.OnIsCID()) && (nFlags & 6))
        return eMergeFailed;
    // The sfnt tables that must agree are tested before anything is planned, and the
    // other's sfnt must hold every glyph its CFF data has.
    if (!m_tt.CanMergeTables(pOT->m_tt, true) || pOT->m_cff.OnGetGlyphCount() > pOT->m_tt.OnGetGlyphCount() ||
        m_cff.OnGetGlyphCount() != m_tt.OnGetGlyphCount())
        return eMergeFailed;
    std::vector<uint32_t> map;
    std::vector<int32_t> shared;
    int nResult;
    {
        CLentSet mine(*this, m_cff), theirs(*pOT, pOT->m_cff);
        nResult = m_cff.PlanMerge(&pOT->m_cff, nFlags, map, &shared);
    }
    if (nResult != eMergeChanged)
        return nResult;
    {
        CLentSet mine(*this, m_tt), theirs(*pOT, pOT->m_tt);
        nResult = m_tt.OnDoMerge2(&pOT->m_tt, nFlags, &map, &shared);
    }
    if (nResult != eMergeChanged)
        return eMergeFailed;
    {
        CLentSet mine(*this, m_cff), theirs(*pOT, pOT->m_cff);
        std::vector<uint32_t> applied;
        nResult = m_cff.OnDoMerge2(&pOT->m_cff, nFlags, applied);
    }
    DropGlyphCaches(m_tt);
    DropGlyphCaches(m_cff);
    // The plan was made on the same two programs: it cannot refuse now.
    return nResult == eMergeChanged ? eMergeChanged : eMergeFailed;
}

} // namespace PDF
