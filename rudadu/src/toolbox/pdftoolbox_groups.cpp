// Toolbox groups: form XObjects that collect content and are painted onto pages, into
// other groups or as annotation appearances, with what must follow them onto the page
// where they are finally placed.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace PDF {
namespace TBX {

namespace {

PDF::CObjectPtr Boolean(bool b)
{
    return PDF::CObjectPtr(new PDF::CBooleanObject(b));
}

// Whether the start group, or a group painted into it at any depth, satisfies the test.
// Each group is visited once, so a cycle that direct calls may have built still ends.
template <class F>
bool AnyPaintedGroup(CGroup const& start, F&& test)
{
    std::vector<CGroup const*> pending{&start};
    std::unordered_set<CGroup const*> seen{&start};
    while (!pending.empty()) {
        CGroup const* const pGroup = pending.back();
        pending.pop_back();
        if (test(*pGroup))
            return true;
        for (auto const& pRef : pGroup->GetPaintedGroups()) {
            CGroup const* const pPainted = pRef ? pRef->m_pGroup.get() : nullptr;
            if (pPainted && seen.insert(pPainted).second)
                pending.push_back(pPainted);
        }
    }
    return false;
}

} // namespace

CGroup::CGroupRef::~CGroupRef() = default;
CGroup::CXObject::~CXObject() = default;

CGroup::CGroup(RUV::CObjectPtr<PDFDOC::CForm> const& pForm, int nContentState, int nSourceInput, int nSourcePage,
               bool bAllowPaintWithInteractive)
    : CContent(pForm ? new PDF::Edit::CContent(pForm.get()) : nullptr, nContentState, pForm.get()),
      m_form(pForm ? pForm->GetFormObject() : PDF::CObjectPtr()),
      m_pDocument(pForm ? pForm->GetDocument() : nullptr),
      m_nSourceInput(nSourceInput),
      m_nSourcePage(nSourcePage),
      m_bPainted(false),
      m_bAllowPaintWithInteractive(bAllowPaintWithInteractive)
{
}

CGroup::~CGroup() = default;

bool CGroup::IsOpen() const
{
    PDF::CObjectPtr pForm = m_form;
    return RUV::IsObjectAddress(pForm.get()) && pForm->IsLocked();
}

bool CGroup::Equals(CContent const* pOther) const
{
    return pOther && pOther->Equals(this);
}

bool CGroup::Equals(CGroup const* pOther) const
{
    return pOther && RUV::IsObjectAddress(m_form.get()) && pOther->m_form.get() == m_form.get();
}

bool CGroup::CanPaintGroup(CGroup& group)
{
    // A group's content would invoke itself.
    if (&group == this)
        return false;
    if (!m_bAllowPaintWithInteractive && HasInteractiveContent())
        return false;
    return CContent::CanPaintGroup(group);
}

void CGroup::PaintedGroup(CGroup& group, PDF::CTransformMatrix const& matrix)
{
    // A group that (through the groups painted into it) holds this one would place itself
    // without end and keep itself alive.
    if (AnyPaintedGroup(group, [this](CGroup const& g) { return &g == this; })) {
        RUV_LOG_ERROR("A group cannot be painted into itself.");
        return;
    }
    m_paintedGroups.push_back(RUV::CObjectPtr<CGroupRef>(new CGroupRef(&group, matrix)));
    group.m_bPainted = true;
}

void CGroup::GetLtoRTransform(PDF::CTransformMatrix& matrix)
{
    matrix = m_form->GetEntry("Matrix");
}

bool CGroup::AddContentStream(RUV::IBasicStream<unsigned char>* pStream, bool)
{
    // A group takes exactly one content stream; it closes the group.
    if (!IsOpen())
        return false;
    // No content is empty content. The caller's stream is used, not held.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pEmpty;
    RUV::IBasicStream<unsigned char>* pData = pStream;
    if (!RUV::IsObjectAddress(pData)) {
        pEmpty = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(new RUV::CMemoryStream());
        pData = pEmpty.get();
    }
    // The form's format-neutral content encodes (Flate), unlocks and stores it.
    if (m_pContent) {
        if (!m_pContent->SetContent(pData))
            return false;
    } else {
        if (!m_form->Encode(pData, "FlateDecode", PDF::CObjectPtr()))
            return false;
        m_form->Unlock();
        m_form->Store(true);
    }
    m_nContentState = eContentClosed;
    return true;
}

PDF::CObjectPtr CGroup::CreateResources()
{
    if (!IsOpen())
        return PDF::CObjectPtr();
    PDF::CObjectPtr pResources = m_form->GetEntry("Resources");
    if (pResources->IsDictionary())
        return pResources;
    // Through the format-neutral form, so that its resource cache binds this dictionary.
    if (m_pContent) {
        PDF::CObjectPtr const pCreated = m_pContent->GetResources(true);
        if (pCreated->IsDictionary())
            return pCreated;
    }
    pResources = PDF::CObjectPtr(new PDF::CDictionaryObject());
    m_form->AddEntry("Resources", pResources);
    return pResources;
}

void CGroup::GetBBox(PDF::CRect& box)
{
    PDF::CRect bbox;
    bbox = m_form->GetEntry("BBox");
    PDF::CTransformMatrix const matrix(m_form->GetEntry("Matrix"));
    matrix.RUV::CTransformMatrix::Transform(bbox);
    box = static_cast<RUV::CRect const&>(bbox);
}

bool CGroup::SetBBox(PDF::CRect const& box)
{
    if (!IsOpen())
        return false;
    PDF::CRect bbox(box.left, box.bottom, box.right, box.top);
    PDF::CTransformMatrix inverse(m_form->GetEntry("Matrix"));
    if (!inverse.IsIdentity()) {
        // A singular form matrix shows nothing; no box maps onto the one asked for.
        if (!inverse.Invert())
            return false;
        inverse.RUV::CTransformMatrix::Transform(bbox);
    }
    m_form->AddEntry("BBox", static_cast<PDF::CObjectPtr>(bbox));
    return true;
}

bool CGroup::IsIsolated() const
{
    PDF::CObjectPtr pForm = m_form;
    return pForm->GetEntry("Group")->GetEntry("I")->GetBooleanValue();
}

bool CGroup::IsKnockOut() const
{
    PDF::CObjectPtr pForm = m_form;
    return pForm->GetEntry("Group")->GetEntry("K")->GetBooleanValue();
}

namespace {

// Writes the flag into the group attributes (true) or removes it (false).
bool SetGroupFlag(PDF::CObjectPtr const& pForm, bool bPainted, char const* szKey, bool bValue)
{
    if (!RUV::IsObjectAddress(pForm.get()) || bPainted)
        return false;
    PDF::CObjectPtr const pGroup = pForm->GetEntry("Group");
    if (!pGroup->IsDictionary())
        return false;
    if (bValue)
        pGroup->AddEntry(szKey, Boolean(true));
    else
        pGroup->DeleteEntry(szKey);
    return true;
}

} // namespace

bool CGroup::SetIsolated(bool bIsolated)
{
    return SetGroupFlag(m_form, m_bPainted, "I", bIsolated);
}

bool CGroup::SetKnockOut(bool bKnockOut)
{
    return SetGroupFlag(m_form, m_bPainted, "K", bKnockOut);
}

bool CGroup::HasInteractiveContent() const
{
    return AnyPaintedGroup(*this,
                           [](CGroup const& g) { return !g.m_structElems.empty() || !g.m_annots.empty(); });
}

bool CGroup::SetAsAnnotationAppearance(PDF::CAnnotation& annotation, RUV::CTransformMatrix const& matrix)
{
    // What cannot live in an appearance stream would be lost.
    if (HasInteractiveContent() || !RUV::IsObjectAddress(m_form.get()))
        return false;
    // The given matrix first, then the form's own.
    PDF::CTransformMatrix formMatrix(m_form->GetEntry("Matrix"));
    formMatrix.Concatenate(matrix);
    if (formMatrix.IsIdentity())
        m_form->DeleteEntry("Matrix");
    else
        m_form->AddEntry("Matrix", static_cast<PDF::CObjectPtr>(formMatrix));
    annotation.SetAppearance(PDF::CAnnotation::eAppearanceNormal, nullptr, m_form);
    m_bPainted = true;
    return true;
}

void CGroup::AddXObject(PDF::CObjectPtr const& pXObject, PDF::CTransformMatrix const& matrix)
{
    if (!RUV::IsObjectAddress(pXObject.get()))
        return;
    m_xobjects.push_back(RUV::CObjectPtr<CXObject>(new CXObject(pXObject, matrix)));
}

void CGroup::AddAnnot(PDF::CObjectPtr const& pAnnot, bool bUnique)
{
    if (!RUV::IsObjectAddress(pAnnot.get()))
        return;
    if (bUnique && std::any_of(m_annots.begin(), m_annots.end(),
                               [&pAnnot](PDF::CObjectPtr const& p) { return p.get() == pAnnot.get(); }))
        return;
    // Kept loaded until the group is placed, which unlocks it again.
    PDF::CObjectPtr pHeld = pAnnot;
    pHeld->Lock();
    m_annots.push_back(pHeld);
}

} // namespace TBX
} // namespace PDF
