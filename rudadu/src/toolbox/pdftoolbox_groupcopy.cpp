// A page of an input document copied as a group (form XObject) of the output, and new
// empty groups.
#include <rudadu/toolbox/pdftoolbox.h>

namespace PDF {
namespace TBX {

CGroup* CCopier::CopyGroup(CPage&)
{
    return nullptr;
}

CGroup* CCopier::OnDoCopyGroup(CPage&)
{
    return nullptr;
}

CGroup* CCopier::CreateGroup(PDF::CRect const&)
{
    return nullptr;
}

CCopyGroupCICopier::CCopyGroupCICopier(PDF::CSplMrgCopier* pCopier, CGroup* pGroup)
    : PDF::CContentItemCopier(pCopier), m_pGroup(pGroup)
{
}

CCopyGroupCICopier::~CCopyGroupCICopier() = default;

void CCopyGroupCICopier::SetStructElem(PDF::CObjectPtr const& pElement)
{
    PDF::CContentItemCopier::SetStructElem(pElement);
}

PDF::CObjectPtr CCopyGroupCICopier::Copy(PDF::CObjectPtr const& pItem)
{
    return PDF::CContentItemCopier::Copy(pItem);
}

PDF::CObjectPtr CCopyGroupCICopier::CopyMCID(int nMCID)
{
    return PDF::CContentItemCopier::CopyMCID(nMCID);
}

} // namespace TBX
} // namespace PDF
