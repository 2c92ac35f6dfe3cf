// A soft mask (an ExtGState's SMask: a mask dictionary with a transparency group) seen as
// a DOC::ISoftMask. Its group is a form wrapper whose content runs in the state where the
// mask was set, so the mask is a context-dependent resource that answers as its group
// does; it is also bound to a matrix (the state's soft-mask matrix) that lives only in
// the wrapper. The caches keep one wrapper per mask dictionary, state and matrix
// (CResources::CreateSoftMask).
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/docgraphics.h>

namespace PDFDOC {

class CSoftMask : public RUV::CObject, public DOC::ISoftMask, private IContextDependentResource {
public:
    // References the mask, the group and the function (either may be null) and copies the
    // matrix.
    CSoftMask(PDF::CObjectPtr const& pMask, RUV::CTransformMatrix const& matrix, CForm* pGroup, CFunction* pTransfer);
    ~CSoftMask() override;
    CSoftMask(CSoftMask const&) = delete;
    CSoftMask& operator=(CSoftMask const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;
    using DOC::ISoftMask::Finalize;
    using DOC::ISoftMask::IsInline;

    // The mask dictionary; empty without one.
    PDF::CObjectPtr const& GetMaskObject() const noexcept { return m_pMask; }
    // The group's and the function's wrappers (not counted), or null.
    CForm* GetGroupForm() const noexcept { return m_pGroup.get(); }
    CFunction* GetTransferWrapper() const noexcept { return m_pTransfer.get(); }
    // The mask's answers as a context-dependent resource (those of its group).
    IContextDependentResource const& AsContextDependentResource() const noexcept { return *this; }

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    // DOC::ISoftMask.
    RUV::CTransformMatrix OnGetMatrix() const override { return m_Matrix; }
    RUV::CObjectPtr<DOC::ITransparencyGroup> OnGetGroup() override;
    // S: Alpha 0, Luminosity 1; anything else is logged and read as 0.
    TSubtype OnGetSubtype() const override;
    RUV::CObjectPtr<DOC::IFunction> OnGetTransferFunction() override;
    // BC as up to 32 components; false when it is missing, not an array or longer than a
    // colour holds (the colour is left as it was then).
    bool OnGetBackdropColor(DOC::CColor& color) const override;
    void OnSetBackdropColor(DOC::CColor const& color) override;
    // Stores the mask dictionary, which writes it to the file.
    void OnFinalize() override;

private:
    // IContextDependentResource: the group's answers; without a group an empty
    // dependency and a state without document.
    TParams GetContextDependency() const override;
    CGraphicsState const& GetInitialGraphicsState() const override;
    bool GetKnockoutDependency() const override;
    bool GetParentKnockout() const override;

    // Fields in this order.
    PDF::CObjectPtr m_pMask;
    RUV::CTransformMatrix m_Matrix;
    RUV::CObjectPtr<CForm> m_pGroup;
    RUV::CObjectPtr<CFunction> m_pTransfer;
};

} // namespace PDFDOC
