// Toolbox groups: form XObjects that collect content and are painted onto pages, into
// other groups or as annotation appearances.
#include <rudadu/toolbox/pdftoolbox.h>

namespace PDF {
namespace TBX {

// Placeholder bodies: the group behaviour lands with its own change.

CGroup::CGroupRef::~CGroupRef() = default;
CGroup::CXObject::~CXObject() = default;

CGroup::CGroup(RUV::CObjectPtr<PDFDOC::CForm> const& pForm, int nContentState, int nSourceInput, int nSourcePage,
               bool bAllowPaintWithInteractive)
    : CContent(nullptr, nContentState, pForm.get()),
      m_form(pForm ? pForm->GetFormObject() : PDF::CObjectPtr()),
      m_pDocument(pForm ? pForm->GetDocument() : nullptr),
      m_nSourceInput(nSourceInput),
      m_nSourcePage(nSourcePage),
      m_bPainted(false),
      m_bAllowPaintWithInteractive(bAllowPaintWithInteractive)
{
}

CGroup::~CGroup() = default;

bool CGroup::IsOpen() const { return false; }
bool CGroup::Equals(CContent const* pOther) const { return pOther && pOther->Equals(this); }
bool CGroup::Equals(CGroup const* pOther) const { return pOther && pOther->m_form.get() == m_form.get(); }
bool CGroup::CanPaintGroup(CGroup& group) { return CContent::CanPaintGroup(group); }
void CGroup::PaintedGroup(CGroup& group, PDF::CTransformMatrix const&) { group.m_bPainted = true; }
void CGroup::GetLtoRTransform(PDF::CTransformMatrix& matrix) { matrix = PDF::CTransformMatrix::Identity; }
bool CGroup::AddContentStream(RUV::IBasicStream<unsigned char>*, bool) { return false; }
PDF::CObjectPtr CGroup::CreateResources() { return PDF::CObjectPtr(); }
void CGroup::GetBBox(PDF::CRect& box) { box = PDF::CRect::Null; }
bool CGroup::SetBBox(PDF::CRect const&) { return false; }
bool CGroup::IsIsolated() const { return false; }
bool CGroup::IsKnockOut() const { return false; }
bool CGroup::SetIsolated(bool) { return false; }
bool CGroup::SetKnockOut(bool) { return false; }
bool CGroup::HasInteractiveContent() const { return !m_structElems.empty() || !m_annots.empty(); }
bool CGroup::SetAsAnnotationAppearance(PDF::CAnnotation&, RUV::CTransformMatrix const&) { return false; }
void CGroup::AddXObject(PDF::CObjectPtr const&, PDF::CTransformMatrix const&) {}
void CGroup::AddAnnot(PDF::CObjectPtr const&, bool) {}
bool CGroup::PlaceOnPage(CPage&, PDF::CTransformMatrix const&) { return false; }

} // namespace TBX
} // namespace PDF
