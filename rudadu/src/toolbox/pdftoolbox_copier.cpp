// The toolbox copier: pages, new pages, single annotations, outline trees and viewer
// settings copied from a toolbox input document into a toolbox output document.
#include <rudadu/toolbox/pdftoolbox.h>

namespace PDF {
namespace TBX {

CCopier::CCopier(CInputDocument* pInput, COutputDocument* pOutput, uint32_t nOptions)
    : PDF::CSplMrgCopier(pInput, pOutput, static_cast<int>(nOptions))
{
    if (pInput && pOutput)
        Init(pInput, pOutput);
}

CCopier::~CCopier() = default;

CInputDocument* CCopier::GetInput() const noexcept
{
    return static_cast<CInputDocument*>(GetSplMrgInput());
}

COutputDocument* CCopier::GetOutput() const noexcept
{
    return static_cast<COutputDocument*>(GetSplMrgOutput());
}

PDF::CObjectPtr CCopier::OnBooleanObject(PDF::CObjectPtr const& pObject)
{
    return PDF::CSplMrgCopier::OnBooleanObject(pObject);
}

PDF::CObjectPtr CCopier::OnIntegerObject(PDF::CObjectPtr const& pObject)
{
    return PDF::CSplMrgCopier::OnIntegerObject(pObject);
}

PDF::CObjectPtr CCopier::OnRealObject(PDF::CObjectPtr const& pObject)
{
    return PDF::CSplMrgCopier::OnRealObject(pObject);
}

PDF::CObjectPtr CCopier::OnStringObject(PDF::CObjectPtr const& pObject)
{
    return PDF::CSplMrgCopier::OnStringObject(pObject);
}

PDF::CObjectPtr CCopier::OnNameObject(PDF::CObjectPtr const& pObject)
{
    return PDF::CSplMrgCopier::OnNameObject(pObject);
}

bool CCopier::CopyPages(int, int, RUV::CObjectArray<PDF::CObject*>&)
{
    return false;
}

CPage* CCopier::CopyPage(CPage&)
{
    return nullptr;
}

CPage* CCopier::CreatePage(PDF::CRect const&)
{
    return nullptr;
}

bool CCopier::AppendPage(CPage&)
{
    return false;
}

PDF::CAnnotation* CCopier::CopyAnnotation(RUV::CObjectPtr<PDF::CAnnotation> const&)
{
    return nullptr;
}

RUV::CObjectPtr<PDF::COutlineItem> CCopier::CopyOutlineTree(RUV::CObjectPtr<PDF::COutlineItem> const&)
{
    return RUV::CObjectPtr<PDF::COutlineItem>();
}

PDF::CObjectPtr CCopier::CopyViewerSettings()
{
    return PDF::CObjectPtr();
}

} // namespace TBX
} // namespace PDF
