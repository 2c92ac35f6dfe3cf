// The optimizer's copy of the outline tree: the tree copier of pdfcopy.h that can leave
// out the structure references ("SE") of outline items, for an output whose structure
// tree is removed. The page, catalog and metadata hooks of PDF::COptimizer
// (pdfoptimizepages.cpp) use it.
#pragma once

#include <rudadu/copy/pdfcopy.h>

namespace PDF {

class COptOutlinesCopier : public CTreeCopier {
public:
    COptOutlinesCopier(CFile* pInput, CFile* pOutput, TObjStmCategory category, bool bRemoveStructure)
        : CTreeCopier(pInput, pOutput, category), m_bRemoveStructure(bRemoveStructure)
    {
    }
    ~COptOutlinesCopier() override;

    // Null for "SE" while structure references are removed; else the tree copier's.
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;

    bool m_bRemoveStructure = false;
};

} // namespace PDF
