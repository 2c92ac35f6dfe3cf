// Form XObjects of the format-neutral layer: the wrapper, its lookup in the form cache
// (one wrapper per form and distinguishable calling context) and the document's factory
// of new transparency groups.
#include <rudadu/pdfdoc/pdfdocform.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>

#include <string_view>

#include "pdfdoc/pdfdoccreation.h"
#include "pdfdoc/pdfdocowned.h"
#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

// CDocument has several bases, so the pointer is converted to its PDF::CDocument part here, in one
// place. A null document stays null.
PDF::CDocument* PdfDocument(CDocument* pDocument) noexcept
{
    return pDocument ? static_cast<PDF::CDocument*>(pDocument) : nullptr;
}

// The state for a form that no content has painted: the document's own defaults, or a plain
// default state when there is no document to take them from.
CGraphicsState DefaultState(CDocument* pDocument)
{
    return pDocument ? CGraphicsState(PdfDocument(pDocument)) : CGraphicsState();
}

// The content's initial state: the calling state with nothing marked set, so that the
// interpreter records every parameter the content reads before it sets it.
CGraphicsState CallingState(CGraphicsState const& state)
{
    CGraphicsState initial(state);
    // Only the marks are cleared. The parameter values copied from the caller stay, so content
    // that reads a parameter before setting it still sees the caller's value.
    initial.m_nSet = 0;
    return initial;
}

} // namespace

// Wraps a form met while content is being read. Until SetContextDependency is called, the form
// counts as depending on every parameter of the caller's state, which is the conservative
// assumption.
CForm::CForm(PDF::CObjectPtr const& pForm, CDocument* pDocument, PDF::CObjectPtr const& pResources,
             CGraphicsState const& state, bool bParentKnockout)
    : m_Form(pForm),
      m_pDocument(pDocument),
      m_pInheritedResources(pResources),
      m_InitialState(CallingState(state)),
      m_Dependency(CGraphicsState::eAll),
      m_bDependencyKnown(false),
      m_bParentKnockout(bParentKnockout)
{
    // The test reads m_Form, which the initializer list has already set. A group starts with the
    // parameters of c_nGroupResetMask reset, so the caller's values for them cannot reach its
    // content. They therefore leave the dependency too, while the rest stays assumed and
    // m_bDependencyKnown stays false.
    if (IsTransparencyGroup()) {
        m_InitialState.Initialize(PdfDocument(pDocument), c_nGroupResetMask);
        m_Dependency &= ~c_nGroupResetMask;
    }
}

// Wraps a form that was just created and has no caller. It depends on nothing and this is known
// from the start, so GetContextDependency answers 0 without logging. No resources are inherited
// either.
CForm::CForm(PDF::CObjectPtr const& pForm, CDocument* pDocument)
    : m_Form(pForm),
      m_pDocument(pDocument),
      m_InitialState(DefaultState(pDocument)),
      m_Dependency(0),
      m_bDependencyKnown(true),
      m_bParentKnockout(false)
{
}

CForm::~CForm() = default;

// True only for a Group dictionary whose S entry is the name Transparency. A Group entry of
// another type or subtype leaves the form an ordinary one.
bool CForm::IsTransparencyGroup() const
{
    if (!m_Form)
        return false;
    PDF::CObjectPtr const pGroup = m_Form->GetEntry("Group");
    if (!pGroup->IsDictionary())
        return false;
    PDF::CObjectPtr const pSubtype = pGroup->GetEntry("S");
    char const* const szSubtype = pSubtype->IsName() ? pSubtype->GetName() : nullptr;
    // The null test must come first, because a string_view cannot be built from a null pointer.
    return szSubtype && std::string_view(szSubtype) == "Transparency";
}

DOC::ITransparencyGroup::TOption CForm::OnGetOptions() const
{
    if (!IsTransparencyGroup())
        return m_bParentKnockout ? eKnockout : eNone;
    PDF::CObjectPtr const pGroup = m_Form->GetEntry("Group");
    int iOptions = eNone;
    if (pGroup->GetEntry("I")->GetBooleanValue())
        iOptions |= eIsolated;
    if (pGroup->GetEntry("K")->GetBooleanValue())
        iOptions |= eKnockout;
    return static_cast<TOption>(iOptions);
}

// Follows OnGetOptions, so for an ordinary form this is the parent's knockout.
bool CForm::IsKnockout() const
{
    return (OnGetOptions() & eKnockout) != 0;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CForm::GetStream()
{
    if (!m_Form)
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return m_Form->GetDecodedStream();
}

RUV::CTransformMatrix CForm::GetMatrix() const
{
    if (!m_Form)
        return RUV::CTransformMatrix();
    return PDF::CTransformMatrix(m_Form->GetEntry("Matrix"));
}

void CForm::GetBoundingBox(RUV::CRect& rect) const
{
    // Cleared first, so that the caller's old rectangle never survives a missing form or a BBox
    // that is not an array.
    rect = RUV::CRect();
    if (!m_Form)
        return;
    PDF::CObjectPtr const pBox = m_Form->GetEntry("BBox");
    if (pBox->IsArray())
        rect = PDF::CRect(pBox);
}

// Gives the group's CS entry as a colour space, or null when the form, document, group or entry is
// missing or the space cannot be built. The S entry is not tested, so here a Group dictionary is
// enough.
RUV::CObjectPtr<DOC::IColorSpace> CForm::OnGetColorSpace()
{
    if (!m_Form || !m_pDocument)
        return RUV::CObjectPtr<DOC::IColorSpace>();
    PDF::CObjectPtr const pGroup = m_Form->GetEntry("Group");
    if (!pGroup->IsDictionary())
        return RUV::CObjectPtr<DOC::IColorSpace>();
    PDF::CObjectPtr const pEntry = pGroup->GetEntry("CS");
    if (!RUV::IsObjectAddress(pEntry.get()))
        return RUV::CObjectPtr<DOC::IColorSpace>();
    PDF::CColorSpace* const pSpace = PDF::CColorSpace::Create(PdfDocument(m_pDocument), pEntry);
    if (!pSpace)
        return RUV::CObjectPtr<DOC::IColorSpace>();
    // The caches complete what Create leaves open (tint transforms, bases, alternates), so
    // that a copy of the group gets a usable space.
    RUV::CObjectPtr<PDF::CColorSpace> const pComplete = m_pDocument->CResources::CreateColorSpace(pSpace, nullptr);
    if (!RUV::IsObjectAddress(pComplete.get()))
        return RUV::CObjectPtr<DOC::IColorSpace>();
    return RUV::CObjectPtr<DOC::IColorSpace>(static_cast<DOC::CColorSpace*>(pComplete.get()));
}

// Looks for resources in a fixed order: those found earlier, the form's own, then either a new
// dictionary (bCreate) or the inherited ones. With bCreate the inherited ones are passed over. The
// reference may be to an unset m_Resources when none of these applies.
PDF::CResources& CForm::GetResources(bool bCreate)
{
    // A result is kept for later calls. A call that finds nothing leaves m_Resources unset, so the
    // next one searches again.
    if (RUV::IsObjectAddress(m_Resources.get()))
        return m_Resources;
    if (m_Form) {
        PDF::CObjectPtr const pOwn = m_Form->GetEntry("Resources");
        if (pOwn->IsDictionary()) {
            m_Resources = pOwn;
            return m_Resources;
        }
    }
    if (bCreate) {
        if (m_Form) {
            PDF::CObjectPtr const pNew(new PDF::CDictionaryObject);
            // The object entered in the form is the one remembered in m_Resources.
            m_Form->AddEntry("Resources", pNew);
            m_Resources = pNew;
        }
    } else if (m_pInheritedResources->IsDictionary()) {
        // A form without resources of its own uses those of the content that painted it.
        m_Resources = m_pInheritedResources;
    }
    return m_Resources;
}

// Receives the finished content from the generator. Encoding comes before Store, so that the
// object is stored with its new content. Without a form there is nothing to write, and this counts
// as success.
bool CForm::SetContent(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!m_Form)
        return true;
    Creation::EncodeContent(m_Form, pStream);
    // The finished form can be written and its data let go.
    if (m_Form->IsLocked())
        m_Form->Unlock();
    m_Form->Store(true);
    return true;
}

// Replaces the assumed dependency as a whole, including what the constructor removed for a group,
// and ends the logging in GetContextDependency.
void CForm::SetContextDependency(TParams params)
{
    m_Dependency = params;
    m_bDependencyKnown = true;
}

TParams CForm::GetContextDependency() const
{
    // The request is only logged. The answer is still usable: all parameters, less those a
    // transparency group resets.
    if (!m_bDependencyKnown)
        PDFDOC_LOG_INFO("Context dependency of form xobject ({:d} 0 obj) is requested but not yet determined. Using "
                        "conservative approximation.",
                        m_Form ? m_Form->GetObjNumber() : 0);
    return m_Dependency;
}

RUV::CObjectPtr<DOC::IResourceContainer> CForm::OnGetResourceContainer()
{
    if (!m_pDocument)
        return RUV::CObjectPtr<DOC::IResourceContainer>();
    return RUV::CObjectPtr<DOC::IResourceContainer>(static_cast<DOC::IResourceContainer*>(m_pDocument));
}

void CForm::OnFinalize()
{
    PDFDOC_LOG_ERROR("TODO: CForm::Finalize");
}

// ---------------------------------------------------------------------------------------
// The form cache

RUV::CObjectPtr<CForm> CResources::CreateForm(PDF::CObjectPtr const& pForm, CDocument* pDocument,
                                              PDF::CObjectPtr const& pResources, CGraphicsState const& state,
                                              bool bParentKnockout, RUV::IErrorContext*)
{
    // Nothing to key on.
    if (!RUV::IsObjectAddress(pForm.get()))
        return RUV::CObjectPtr<CForm>();
    // The key is the object's address, taken as raw bytes. Identity decides, not content: two form
    // objects with equal entries get separate wrappers.
    PDF::CObject* const pKey = pForm.get();
    return FindOrCreateInContext<CForm>(
        m_Forms, &pKey, sizeof pKey, state, true, bParentKnockout, [](CForm const&) { return true; },
        [&]() { return RUV::CObjectPtr<CForm>(new CForm(pForm, pDocument, pResources, state, bParentKnockout)); });
}

// ---------------------------------------------------------------------------------------
// New transparency groups

RUV::CObjectPtr<DOC::ITransparencyGroup> CDocument::OnCreateTransparencyGroup(RUV::CRect const& bbox,
                                                                              RUV::CTransformMatrix const& matrix,
                                                                              DOC::IColorSpace* pColorSpace,
                                                                              DOC::ITransparencyGroup::TOption iOptions)
{
    // Only this document's colour spaces can be referenced; another implementation's
    // has no PDF object and is left out.
    PDF::CColorSpace* pSpace = nullptr;
    // This check and the refusal below come before CreateObject, so a group that is turned down
    // leaves no unused object in the file.
    if (RUV::IsObjectAddress(pColorSpace) && dynamic_cast<PDF::CColorSpace*>(pColorSpace)) {
        // A device space of another document stands as this one's; any other would be
        // written as a reference into another file.
        pSpace = OwnColorSpace(*this, pColorSpace);
        if (!pSpace) {
            PDFDOC_LOG_ERROR("The group colour space belongs to another document");
            return {};
        }
    }
    // Without a file, or when no object can be created, the result is a null group.
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pObject = pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    PDF::CForm form(pObject);
    pObject->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("XObject")));
    pObject->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Form")));
    pObject->AddEntry("FormType", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    PDF::CRect box;
    box = bbox;
    form.SetBBox(box);
    // An identity matrix is left out, as that is what a form without a Matrix entry has.
    if (!matrix.IsIdentity())
        form.SetMatrix(PDF::CTransformMatrix(matrix));

    PDF::CObjectPtr const pGroup(new PDF::CDictionaryObject);
    pGroup->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Transparency")));
    if (pSpace)
        pGroup->AddEntry("CS", pSpace->GetObject());
    if (iOptions & DOC::ITransparencyGroup::eIsolated)
        pGroup->AddEntry("I", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    if (iOptions & DOC::ITransparencyGroup::eKnockout)
        pGroup->AddEntry("K", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    form.SetGroup(pGroup);
    // The wrapper made here has no calling context, so its content starts from the document's
    // default state.
    return RUV::CObjectPtr<DOC::ITransparencyGroup>(new CForm(pObject, this));
}

} // namespace PDFDOC
