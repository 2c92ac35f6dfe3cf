#include <libren/pdfrenderer_transparency.h>

#include <rudadu/syntax/pdfobject.h>

namespace RENDOC {

bool CTransparencyChecker::IsTransparent(PDF::CObjectPtr const&)
{
    return false;
}

bool CTransparencyChecker::IsXObjectTransparent(PDF::CObjectPtr const&)
{
    return false;
}

} // namespace RENDOC
