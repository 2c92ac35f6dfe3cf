// The visitor that turns annotations of FDF and XFDF files into annotations of a target
// document.
#include <rudadu/fdf/fdffile.h>

namespace FDF {

CCopier::CCopier(PDF::CDocument* pTarget)
    : m_pTarget(pTarget), m_copier(nullptr, nullptr, PDF::eObjStmCategoryNone)
{
}

CCopier::CCopier(PDF::CDocument* pTarget, RUV::CObjectPtr<CFdfFile> const& pFdfFile)
    : m_pTarget(pTarget), m_pFdfFile(pFdfFile), m_copier(nullptr, nullptr, PDF::eObjStmCategoryNone)
{
}

CCopier::~CCopier() = default;

PDF::CObjectPtr CCopier::Visit(CFdfAnnotation&)
{
    return PDF::CObjectPtr();
}

PDF::CObjectPtr CCopier::Visit(CXfdfAnnotation&)
{
    return PDF::CObjectPtr();
}

} // namespace FDF
