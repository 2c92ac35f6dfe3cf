// A form XObject seen through the format-neutral interfaces: a DOC::ITransparencyGroup
// (a form or transparency group that consumers read and write), a content owner for the
// content extractor and generator (IContent), and a context-dependent resource: its
// content may read graphics-state parameters it never sets, so the wrapper caches keep one
// wrapper per form and distinguishable calling context (CResources::CreateForm).
//
// A wrapper of a form met in content starts in a copy of the calling state with nothing
// marked set, so the interpreter records what the content reads before it sets it; until
// an extractor has walked the content to its end the dependency is a conservative
// superset. A wrapper of a new form (CDocument::CreateTransparencyGroup) starts in the
// document's default state with an empty, known dependency. The wrapper keeps a plain
// pointer to its document, which must outlive it.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/content/pdfgraphics_paths.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/docgraphics.h>

namespace PDFDOC {

class CDocument;

class CForm : public RUV::CObject,
              public IContent,
              public IContextDependentResource,
              public DOC::ITransparencyGroup {
public:
    // The parameters a transparency group (and a tiling pattern) starts with at their
    // defaults whatever the calling state: blend mode, fill alpha, stroke alpha, alpha
    // source and soft mask. They never belong to such content's dependency.
    static constexpr TParams c_nGroupResetMask = 0x60000884;

    // A form met in content: the calling state and resource dictionary (used when the
    // form has none of its own) and the parent group's knockout flag.
    CForm(PDF::CObjectPtr const& pForm, CDocument* pDocument, PDF::CObjectPtr const& pResources,
          CGraphicsState const& state, bool bParentKnockout);
    // A new or copied form: the document's default state, dependency empty and known.
    CForm(PDF::CObjectPtr const& pForm, CDocument* pDocument);
    ~CForm() override;
    CForm(CForm const&) = delete;
    CForm& operator=(CForm const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;
    using DOC::ITransparencyGroup::GetColorSpace;
    using DOC::ITransparencyGroup::GetOptions;

    // The form XObject's stream (empty for a wrapper without form).
    PDF::CObjectPtr const& GetFormObject() const noexcept { return m_Form; }
    PDF::CForm const& GetPdfForm() const noexcept { return m_Form; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // The resource dictionary of the content that painted the form, or empty.
    PDF::CObjectPtr const& GetInheritedResources() const noexcept { return m_pInheritedResources; }
    // Group is a dictionary whose S is /Transparency.
    bool IsTransparencyGroup() const;
    bool IsContextDependencyKnown() const noexcept { return m_bDependencyKnown; }
    // BBox normalised; all zero when missing.
    void GetBoundingBox(RUV::CRect& rect) const;

    // IContent.
    // Once resolved, the same dictionary: the form's own Resources; else with bCreate a
    // new empty one added to the form; else the painting content's resources.
    PDF::CResources& GetResources(bool bCreate) override;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() override;
    // Matrix; the identity when it is missing or not six numbers.
    RUV::CTransformMatrix GetMatrix() const override;
    // Encodes the stream into the form (FlateDecode), unlocks and stores it; true, also
    // without a form (nothing happens then).
    bool SetContent(RUV::IBasicStream<unsigned char>* pStream) override;
    bool IsColored() const override { return true; }
    // Bit 2 of the options: a form that is no group passes its parent's flag down.
    bool IsKnockout() const override;
    void SetContextDependency(TParams params) override;

    // IContextDependentResource.
    // Until recorded: the conservative value, with an information record each time.
    TParams GetContextDependency() const override;
    CGraphicsState const& GetInitialGraphicsState() const override { return m_InitialState; }
    // A group composites its content itself; any other form depends on its parent's flag.
    bool GetKnockoutDependency() const override { return !IsTransparencyGroup(); }
    bool GetParentKnockout() const override { return m_bParentKnockout; }

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    // DOC::ITransparencyGroup.
    void OnGetBoundingBox(RUV::CRect& rect) const override { GetBoundingBox(rect); }
    RUV::CTransformMatrix OnGetMatrix() const override { return GetMatrix(); }
    // A group: 1 for I true, plus 2 for K true; another form: 2 in a knockout parent.
    TOption OnGetOptions() const override;
    // The group's CS as a colour space of the document, or null.
    RUV::CObjectPtr<DOC::IColorSpace> OnGetColorSpace() override;
    // DOC::IContentStream.
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> OnGetResourceExtractor(
        RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> OnGetContentExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IResourceContainer> OnGetResourceContainer() override;
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> OnGetContentGenerator(RUV::IErrorContext* pContext) override;
    // DOC::IResource: the content is stored by SetContent; nothing to do.
    void OnFinalize() override;

    // Fields in this order.
    PDF::CForm m_Form;
    CDocument* m_pDocument;
    PDF::CResources m_Resources;
    PDF::CObjectPtr m_pInheritedResources;
    CGraphicsState m_InitialState;
    TParams m_Dependency;
    bool m_bDependencyKnown;
    bool m_bParentKnockout;
};

} // namespace PDFDOC
