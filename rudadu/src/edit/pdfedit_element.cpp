// Content elements: one painting operator each, under the terminal state that ends its
// chain, with the element-space boxes, the CTM moves (at the terminal or together with
// the clips above) and, for text, the fragments that view the operator's runs.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/pdfdoc/pdfdocextractors.h>

#include <cmath>
#include <utility>

namespace PDF {
namespace Edit {

namespace {

// Only bits 0 (the element) and 1 (the clipping above it) of a scope mean anything.
constexpr int32_t c_nScopeBits = CElement::eScopeElementAndClipping;

// Grows box to the union of both: 0..10 widened by 5..20 gives 0..20. Both rectangles need left <=
// right and bottom <= top. fmin and fmax pass over a NaN operand, so one bad edge does not replace
// a good one.
void Widen(RUV::CRect& box, RUV::CRect const& other) noexcept
{
    box.left = std::fmin(box.left, other.left);
    box.bottom = std::fmin(box.bottom, other.bottom);
    box.right = std::fmax(box.right, other.right);
    box.top = std::fmax(box.top, other.top);
}

} // namespace

// --- the base ----------------------------------------------------------------------------

CElement::CElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                   PDF::COptionalContentMembership ocm)
    : m_Operator(std::move(op)), m_Ocm(std::move(ocm)), m_pTerminal(pTerminal), m_pContext(pContext)
{
}

CElement::~CElement() = default;

// Writes the element as it stands under its chain: the bare operator when the terminal's matrix is
// the identity, otherwise save, transform, operator, restore. Without the save and restore the
// matrix would also act on whatever the generator receives next.
void CElement::Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const
{
    if (!RUV::IsObjectAddress(pGenerator))
        return;
    // The states above are written by the content; only the element's own matrix is ours.
    RUV::CTransformMatrix const matrix = m_pTerminal ? m_pTerminal->GetMatrix() : RUV::CTransformMatrix::Identity;
    bool const bOwnMatrix = !matrix.IsIdentity();
    if (bOwnMatrix) {
        pGenerator->Append(DOC::COperator::MakeSave());
        pGenerator->Append(DOC::COperator::MakeTransform(matrix));
    }
    // A clone is appended because the element keeps its own operator and may be generated again.
    pGenerator->Append(DOC::CTempOperator(m_Operator.Clone()));
    if (bOwnMatrix)
        pGenerator->Append(DOC::COperator::MakeRestore());
}

// Gives the operator alone; unlike Generate, the terminal's matrix is not part of the result.
DOC::COperator CElement::Clone() const
{
    return m_Operator.Clone();
}

// Computed on first use and then kept. Each override of OnGetBoundingBox has to set the valid flag
// itself, or the box is worked out again on every call. The reference is to the member, so it
// changes when the box is next recomputed.
RUV::CRect const& CElement::GetBoundingBox() const
{
    if (!m_bBoundingBoxValid)
        OnGetBoundingBox();
    return m_BoundingBox;
}

RUV::CTransformMatrix const& CElement::GetConcatenatedCTM() const
{
    if (!m_bCtmValid)
        OnGetConcatenatedCTM();
    return m_Ctm;
}

// The work is in the virtual hook, because a group has to take its form matrix out of the wanted
// CTM before the chain is set.
bool CElement::SetConcatenatedCTM(RUV::CTransformMatrix const& matrix, int32_t iScope)
{
    return OnSetConcatenatedCTM(matrix, iScope);
}

// The matrix acts before the terminal's own. With a terminal that scales by 2 and nothing above
// it, a translation by 10 moves the element by 20. For a group it acts after the form's matrix.
bool CElement::Transform(RUV::CTransformMatrix const& matrix, int32_t iScope)
{
    int32_t const iBits = iScope & c_nScopeBits;
    // Tested before the matrix, so a scope with neither bit set succeeds without doing anything,
    // even with an invalid matrix. A scope of 4, for instance, masks to 0.
    if (iBits == eScopeNone)
        return true;
    // The clipping cannot be moved without its element: the terminal's operations move either the
    // element alone or both together.
    if (iBits == eScopeClipping || !matrix.IsValid() || !m_pTerminal)
        return false;
    m_bCtmValid = false;
    // The result of the terminal's operation is not the element's: the element moved as
    // far as its chain allowed.
    if (iBits & eScopeClipping)
        m_pTerminal->TransformBeforeClipping(matrix);
    else
        m_pTerminal->TransformAtTerminal(matrix);
    return true;
}

void CElement::OnGetConcatenatedCTM() const
{
    // An element without a terminal has no chain, so the identity is its answer.
    m_Ctm = RUV::CTransformMatrix::Identity;
    if (m_pTerminal)
        m_pTerminal->ComputeConcatenatedCTM(m_Ctm);
    m_bCtmValid = true;
}

// Unlike Transform, this passes on the terminal's answer: false when a matrix that has to be
// undone in the chain has no inverse.
bool CElement::OnSetConcatenatedCTM(RUV::CTransformMatrix const& matrix, int32_t iScope)
{
    int32_t const iBits = iScope & c_nScopeBits;
    if (iBits == eScopeNone)
        return true;
    if (iBits == eScopeClipping || !matrix.IsValid() || !m_pTerminal)
        return false;
    // Dropped before the chain is touched, so the next read walks the chain again whether or not
    // the terminal accepts the matrix.
    m_bCtmValid = false;
    // The change goes in above the topmost clip, so the clips move with the element. States from
    // that clip down are copied first when another chain or holder shares them.
    if (iBits & eScopeClipping)
        return m_pTerminal->SetConcatenatedCtmBeforeClipping(matrix);
    // Only the terminal's matrix changes and the clips stay where they are. If the states above
    // scale by 2 and the wanted CTM scales by 6, the terminal ends up scaling by 3.
    return m_pTerminal->SetConcatenatedCtmAtTerminal(matrix);
}

// --- paths ---------------------------------------------------------------------------------

CPathElement::CPathElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                           PDF::COptionalContentMembership const& ocm)
    : CElement(pTerminal, std::move(op), pContext, ocm)
{
}

CPathElement::~CPathElement() = default;

CElement::TType CPathElement::GetType() const
{
    return ePath;
}

// The context and the optional content membership carry over; the terminal and the operator come
// from the caller. The boxes are not copied, so the new element works out its own.
RUV::CObjectPtr<CElement> CPathElement::CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const
{
    return RUV::CObjectPtr<CElement>(new CPathElement(pTerminal, std::move(op), m_pContext, m_Ocm));
}

// The box of the vertices alone, without the stroke's width that GetBoundingBox adds.
RUV::CRect const& CPathElement::GetAlignmentBox() const
{
    Extract();
    return m_AlignmentBox;
}

void CPathElement::Extract() const
{
    OnGetBoundingBox();
}

void CPathElement::OnGetBoundingBox() const
{
    // Extract calls this directly, past the check in GetBoundingBox, so the flag is tested here as
    // well. One flag covers both boxes, since they are filled together.
    if (m_bBoundingBoxValid)
        return;
    m_AlignmentBox = RUV::CRect();
    DOC::CPaintPathParams const* const pParams = m_Operator.GetPathParams();
    // Only the PDF layer's path shows its vertices without a walk; any other stays zero.
    if (pParams) {
        if (auto const* pPath = dynamic_cast<PDFDOC::CPath const*>(pParams->m_pPath.get()))
            pPath->GetBBox(m_AlignmentBox);
    }
    m_BoundingBox = m_AlignmentBox;
    // A stroke reaches half its width beyond the path; a pattern strokes as wide as a colour.
    if (pParams && pParams->m_Stroke.Paints()) {
        // The absolute value keeps a negative width from shrinking the box. A path over 0..100 by
        // 0..50 with width 4 gives -2..102 by -2..52.
        double const dHalf = std::fabs(pParams->m_Stroke.m_dLineWidth) / 2;
        // An infinite or NaN width would spoil all four edges, so the box then stays at the
        // vertices.
        if (std::isfinite(dHalf)) {
            m_BoundingBox.left -= dHalf;
            m_BoundingBox.bottom -= dHalf;
            m_BoundingBox.right += dHalf;
            m_BoundingBox.top += dHalf;
        }
    }
    m_bBoundingBoxValid = true;
}

// --- images and image masks ----------------------------------------------------------------

CImageElementBase::CImageElementBase(CElementStateTerminal* pTerminal, DOC::CTempOperator op,
                                     RUV::IErrorContext* pContext, PDF::COptionalContentMembership const& ocm)
    : CElement(pTerminal, std::move(op), pContext, ocm)
{
    // Called during construction, so this class's version runs whatever the derived type is. The
    // box depends on nothing in the operator and is valid from the start.
    OnGetBoundingBox();
}

CImageElementBase::~CImageElementBase() = default;

void CImageElementBase::OnGetBoundingBox() const
{
    // An image always fills the unit square of its own space; place and size come from the CTM.
    // The matrix 200 0 0 100 50 50 puts it over 50..250 by 50..150.
    m_BoundingBox = RUV::CRect(0, 0, 1, 1);
    m_BoundingBox.Normalize();
    m_bBoundingBoxValid = true;
}

CImageElement::CImageElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                             PDF::COptionalContentMembership const& ocm)
    : CImageElementBase(pTerminal, std::move(op), pContext, ocm)
{
}

CImageElement::~CImageElement() = default;

CElement::TType CImageElement::GetType() const
{
    return eImage;
}

RUV::CObjectPtr<CElement> CImageElement::CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const
{
    return RUV::CObjectPtr<CElement>(new CImageElement(pTerminal, std::move(op), m_pContext, m_Ocm));
}

CImageMaskElement::CImageMaskElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op,
                                     RUV::IErrorContext* pContext, PDF::COptionalContentMembership const& ocm)
    : CImageElementBase(pTerminal, std::move(op), pContext, ocm)
{
}

CImageMaskElement::~CImageMaskElement() = default;

CElement::TType CImageMaskElement::GetType() const
{
    return eImageMask;
}

RUV::CObjectPtr<CElement> CImageMaskElement::CreateCopy(CElementStateTerminal* pTerminal,
                                                        DOC::CTempOperator op) const
{
    return RUV::CObjectPtr<CElement>(new CImageMaskElement(pTerminal, std::move(op), m_pContext, m_Ocm));
}

// --- text ----------------------------------------------------------------------------------

CTextElement::CTextElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, CTextHelperCache* pCache,
                           RUV::IErrorContext* pContext, PDF::COptionalContentMembership const& ocm)
    : CElement(pTerminal, std::move(op), pContext, ocm)
{
    // An operator that paints no text leaves the fragment list empty.
    DOC::CPaintTextParams* const pParams = m_Operator.GetTextParams();
    if (!pParams)
        return;
    // Fragments and list stay parallel: a run without a string paints nothing and goes.
    for (int i = 0; i < pParams->m_Fragments.size();) {
        DOC::CTextFragmentParams* const pEntry = pParams->m_Fragments[i];
        if (!pEntry || pEntry->m_Text.GetCount() == 0) {
            // The index stays put, because the next entry moves into this place. With runs A,
            // empty, B the second is dropped, B is then read at index 1, and both lists end as A,
            // B.
            pParams->DeleteFragment(i);
            continue;
        }
        // The fragment only views the run, which the operator goes on owning until Delete or Clear
        // hands it over. The local reference ends with this pass; the list's own keeps the
        // fragment alive.
        RUV::CObjectPtr<CTextFragment> const pFragment(new CTextFragment(pTerminal, pEntry, pCache, pContext));
        m_Fragments.Add(pFragment.get());
        ++i;
    }
}

CTextElement::~CTextElement()
{
    // The operator goes with the element; a fragment a caller still holds keeps its run.
    Clear();
}

CElement::TType CTextElement::GetType() const
{
    return eText;
}

RUV::CObjectPtr<CElement> CTextElement::CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const
{
    // The constructor gives one cache to all its fragments, so the first can answer for them. The
    // copy builds new fragments over the runs of the operator it is given.
    CTextFragment* const pFirst = m_Fragments[0];
    CTextHelperCache* const pCache = pFirst ? pFirst->GetTextHelperCache() : nullptr;
    return RUV::CObjectPtr<CElement>(new CTextElement(pTerminal, std::move(op), pCache, m_pContext, m_Ocm));
}

// Takes one fragment out of the element and its run out of the operator, so the two lists stay
// parallel. An index out of range changes nothing and gives false.
bool CTextElement::Delete(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_Fragments.size())
        return false;
    m_bBoundingBoxValid = false;
    CTextFragment* const pFragment = m_Fragments[nIndex];
    if (pFragment) {
        if (DOC::CPaintTextParams* const pParams = m_Operator.GetTextParams()) {
            // The entry at the index is the fragment's own unless a caller reordered the list.
            int nEntry = nIndex;
            if (pParams->m_Fragments[nEntry] != pFragment->GetParams())
                nEntry = pParams->m_Fragments.Find(pFragment->GetParams());
            // This removes the entry from the list but leaves the run itself alive, as the
            // fragment still points to it.
            pParams->m_Fragments.Delete(nEntry);
        }
        // Set once the entry has left the operator's list, so that the operator and the fragment
        // do not both free the run.
        pFragment->SetOwnsParams(true);
    }
    // The release may destroy the fragment, and its run with it, now that it owns it.
    m_Fragments.Delete(nIndex);
    return true;
}

void CTextElement::Clear()
{
    m_bBoundingBoxValid = false;
    DOC::CPaintTextParams* const pParams = m_Operator.GetTextParams();
    // A fragment held elsewhere takes its run over, as Delete hands it; the rest go with
    // the list.
    for (int i = 0; i < m_Fragments.size(); ++i) {
        CTextFragment* const pFragment = m_Fragments[i];
        // A count of 1 is the list's own reference, so the fragment goes with the list and its run
        // with the operator. A count of 2 or more means a caller holds it too. One that already
        // owns its run needs no handover.
        if (!pFragment || pFragment->GetRefCount() <= 1 || pFragment->OwnsParams())
            continue;
        if (pParams) {
            int const nEntry = pParams->m_Fragments.Find(pFragment->GetParams());
            // Find gives the list's size when the run is not there; ownership passes only for a
            // run that was really taken out.
            if (nEntry < pParams->m_Fragments.size()) {
                pParams->m_Fragments.Delete(nEntry);
                pFragment->SetOwnsParams(true);
            }
        }
    }
    // Runs handed over have left the list by now, so this clears only those that no outside holder
    // needs.
    if (pParams)
        pParams->Clear();
    m_Fragments.Clear();
}

void CTextElement::OnGetBoundingBox() const
{
    m_BoundingBox = RUV::CRect();
    // The first box is taken as it is. Starting the union from the zero rectangle would pull in
    // the origin: a line of text at 100..200 by 700..712 would get the box 0..200 by 0..712.
    bool bFirst = true;
    for (int i = 0; i < m_Fragments.size(); ++i) {
        CTextFragment const* const pFragment = m_Fragments[i];
        if (!pFragment)
            continue;
        RUV::CRect box = pFragment->GetBoundingBox();
        // Each fragment's box is in the run's own space; the run's matrix brings it into element
        // space, where the boxes can be joined.
        if (DOC::CTextFragmentParams const* const pParams = pFragment->GetParams())
            pParams->m_Matrix.Transform(box);
        if (bFirst)
            m_BoundingBox = box;
        else
            Widen(m_BoundingBox, box);
        bFirst = false;
    }
    m_bBoundingBoxValid = true;
}

// --- groups --------------------------------------------------------------------------------

CGroupElement::CGroupElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                             PDF::COptionalContentMembership const& ocm)
    : CElement(pTerminal, std::move(op), pContext, ocm)
{
}

CGroupElement::~CGroupElement() = default;

CElement::TType CGroupElement::GetType() const
{
    return eGroup;
}

RUV::CObjectPtr<CElement> CGroupElement::CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const
{
    return RUV::CObjectPtr<CElement>(new CGroupElement(pTerminal, std::move(op), m_pContext, m_Ocm));
}

// True when painting the group gives the same as painting its content as a plain form: no group
// options, no soft mask, full opacity and normal blending. The alpha test is exact, so 0.999 still
// counts as a group.
bool CGroupElement::IsEquivalentToForm() const
{
    DOC::CPaintGroupParams const* const pParams = m_Operator.GetGroupParams();
    if (!pParams || !RUV::IsObjectAddress(pParams->m_pGroup.get()))
        return false;
    DOC::CTransparency const& transparency = pParams->m_Transparency;
    return pParams->m_pGroup->GetOptions() == DOC::ITransparencyGroup::eNone &&
           !RUV::IsObjectAddress(transparency.m_pSoftMask.get()) && transparency.m_dAlpha == 1.0 &&
           transparency.m_iBlendMode == DOC::eBlendNormal;
}

namespace {

// The identity stands in when there is no group, so callers can multiply by the result without
// asking.
RUV::CTransformMatrix FormMatrix(DOC::COperator const& op)
{
    DOC::CPaintGroupParams const* const pParams = op.GetGroupParams();
    if (!pParams || !RUV::IsObjectAddress(pParams->m_pGroup.get()))
        return RUV::CTransformMatrix::Identity;
    return pParams->m_pGroup->GetMatrix();
}

} // namespace

void CGroupElement::OnGetConcatenatedCTM() const
{
    // The base marks the CTM valid before the form's matrix is in it, so the multiplication must
    // follow at once in this same call.
    CElement::OnGetConcatenatedCTM();
    // The form's matrix acts first, inside the chain.
    m_Ctm.Concatenate(FormMatrix(m_Operator));
}

bool CGroupElement::OnSetConcatenatedCTM(RUV::CTransformMatrix const& matrix, int32_t iScope)
{
    int32_t const iBits = iScope & c_nScopeBits;
    if (iBits == eScopeNone)
        return true;
    RUV::CTransformMatrix inverse = FormMatrix(m_Operator);
    // A form matrix without an inverse cannot be taken out of the wanted CTM; this is refused
    // before the cache or the chain is touched.
    if (!inverse.Invert())
        return false;
    // X := F^-1 x m, so that the form matrix followed by the chain gives m.
    RUV::CTransformMatrix chain = matrix;
    // The argument acts first. With a form that scales by 2 and a wanted translation by 10, x = 4
    // becomes 8 in the form, 4 again through the inverse, then 14, just as the wanted matrix alone
    // would give.
    chain.Concatenate(inverse);
    // The product is tested rather than the caller's matrix, since the product is what goes into
    // the chain.
    if (iBits == eScopeClipping || !chain.IsValid() || !m_pTerminal)
        return false;
    m_bCtmValid = false;
    if (iBits & eScopeClipping)
        return m_pTerminal->SetConcatenatedCtmBeforeClipping(chain);
    return m_pTerminal->SetConcatenatedCtmAtTerminal(chain);
}

// Without a group the box stays zero, and it is still marked valid so the question is not asked
// again.
void CGroupElement::OnGetBoundingBox() const
{
    m_BoundingBox = RUV::CRect();
    DOC::CPaintGroupParams const* const pParams = m_Operator.GetGroupParams();
    if (pParams && RUV::IsObjectAddress(pParams->m_pGroup.get()))
        pParams->m_pGroup->GetBoundingBox(m_BoundingBox);
    m_bBoundingBoxValid = true;
}

// --- shadings ------------------------------------------------------------------------------

CShadingElement::CShadingElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op,
                                 RUV::IErrorContext* pContext, PDF::COptionalContentMembership const& ocm)
    : CElement(pTerminal, std::move(op), pContext, ocm)
{
}

CShadingElement::~CShadingElement() = default;

CElement::TType CShadingElement::GetType() const
{
    return eShading;
}

RUV::CObjectPtr<CElement> CShadingElement::CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const
{
    return RUV::CObjectPtr<CElement>(new CShadingElement(pTerminal, std::move(op), m_pContext, m_Ocm));
}

// The box is set back to zero when the shading reports none, so nothing a failed call may have
// written shows through.
void CShadingElement::OnGetBoundingBox() const
{
    m_BoundingBox = RUV::CRect();
    DOC::CPaintShadingParams const* const pParams = m_Operator.GetShadingParams();
    // A shading without BBox reaches everywhere; its box stays zero.
    if (pParams && RUV::IsObjectAddress(pParams->m_pShading.get()) &&
        !pParams->m_pShading->GetBoundingBox(m_BoundingBox))
        m_BoundingBox = RUV::CRect();
    m_bBoundingBoxValid = true;
}

} // namespace Edit
} // namespace PDF
