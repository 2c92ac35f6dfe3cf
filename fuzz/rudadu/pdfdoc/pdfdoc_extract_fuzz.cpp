// A format-neutral document opened from the input bytes: every page's content extractor
// walked to its end (and the first page again after a reset), and the extractors of the
// forms, groups, tiling patterns and soft-mask groups its operators carry, to a fixed
// depth. Every walk must end, the end must stay the end, and no operator may come out
// without its record.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/doccontent.h>
#include <libdoc/docgraphics.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int c_nMaxPages = 200;
constexpr int c_nMaxDepth = 3;
// Operators read per input over all walks: content streams are finite, but nested
// resources multiply them.
constexpr int64_t c_nMaxOperators = 200000;

struct SBudget {
    int64_t nOperators = 0;
};

void Walk(DOC::IContentStream* pContent, int nDepth, SBudget& budget);

void Paint(DOC::CPaint const& paint, int nDepth, SBudget& budget)
{
    if (auto* pTiling = dynamic_cast<DOC::ITilingPattern*>(paint.m_pPattern.get()))
        Walk(pTiling, nDepth + 1, budget);
    if (DOC::ISoftMask* pMask = paint.m_Transparency.m_pSoftMask.get())
        Walk(pMask->GetGroup().get(), nDepth + 1, budget);
}

void Transparency(DOC::CTransparency const& transparency, int nDepth, SBudget& budget)
{
    if (DOC::ISoftMask* pMask = transparency.m_pSoftMask.get())
        Walk(pMask->GetGroup().get(), nDepth + 1, budget);
}

void Operator(DOC::COperator const& op, int nDepth, SBudget& budget)
{
    switch (op.m_iType) {
    case DOC::COperator::eSave:
    case DOC::COperator::eRestore:
        return;
    case DOC::COperator::eModifyTransform:
        if (!op.GetMatrix())
            std::abort();
        return;
    case DOC::COperator::ePaintPath: {
        DOC::CPaintPathParams const* p = op.GetPathParams();
        if (!p || !p->m_pPath)
            std::abort();
        Paint(p->m_Fill, nDepth, budget);
        Paint(p->m_Stroke, nDepth, budget);
        return;
    }
    case DOC::COperator::ePaintImage:
        if (!op.GetImageParams())
            std::abort();
        Transparency(op.GetImageParams()->m_Transparency, nDepth, budget);
        return;
    case DOC::COperator::ePaintImageMask:
        if (!op.GetImageMaskParams())
            std::abort();
        Paint(op.GetImageMaskParams()->m_Paint, nDepth, budget);
        return;
    case DOC::COperator::ePaintGroup:
        if (!op.GetGroupParams())
            std::abort();
        Transparency(op.GetGroupParams()->m_Transparency, nDepth, budget);
        Walk(op.GetGroupParams()->m_pGroup.get(), nDepth + 1, budget);
        return;
    case DOC::COperator::ePaintShading:
        if (!op.GetShadingParams())
            std::abort();
        Transparency(op.GetShadingParams()->m_Transparency, nDepth, budget);
        return;
    case DOC::COperator::ePaintText: {
        DOC::CPaintTextParams const* p = op.GetTextParams();
        if (!p || p->m_Fragments.size() == 0)
            std::abort(); // a text object without text comes out as nothing
        for (int i = 0; i < p->m_Fragments.size(); ++i) {
            Paint(p->m_Fragments[i]->m_Fill, nDepth, budget);
            Paint(p->m_Fragments[i]->m_Stroke, nDepth, budget);
        }
        return;
    }
    default:
        std::abort(); // no other kind is made
    }
}

void Walk(DOC::IContentStream* pContent, int nDepth, SBudget& budget)
{
    if (!RUV::IsObjectAddress(pContent) || nDepth > c_nMaxDepth || budget.nOperators >= c_nMaxOperators)
        return;
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = pContent->GetContentExtractor(nullptr);
    if (!pExtractor)
        return;
    for (;;) {
        DOC::COperator const op(pExtractor->GetNext());
        if (op.m_iType == DOC::COperator::eNone)
            break;
        if (++budget.nOperators >= c_nMaxOperators)
            return;
        Operator(op, nDepth, budget);
    }
    if (pExtractor->GetNext().m_iType != DOC::COperator::eNone)
        std::abort(); // the end must stay the end
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    pdffuzz::CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
    } catch (RUV::CError const&) {
        return 0;
    }
    if (!pDocument)
        std::abort();
    SBudget budget;
    int const nCount = pDocument->GetPageCount();
    for (int i = 1; i <= nCount && i <= c_nMaxPages; ++i) {
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(i);
        if (!pPage)
            continue;
        Walk(pPage.get(), 0, budget);
        if (i == 1) {
            // Reset in the middle of the content starts it again.
            RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = pPage->GetContentExtractor(&handler);
            if (pExtractor) {
                int n = 0;
                for (; n < 3 && pExtractor->GetNext().m_iType != DOC::COperator::eNone; ++n) {
                }
                pExtractor->Reset();
                for (int k = 0; k < 100000 && pExtractor->GetNext().m_iType != DOC::COperator::eNone; ++k) {
                }
            }
        }
    }
    return 0;
}
