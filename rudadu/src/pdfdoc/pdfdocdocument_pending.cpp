// The factory slots of the document and the lookups of the wrapper caches whose families
// are not here yet: each answers empty, so a consumer carries on without the resource.
// A family's own file takes its group over, and the group leaves this file with it.
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>

namespace PDFDOC {

// glyph procedures
RUV::CObjectPtr<CCharProc> CResources::CreateCharProc(char const*, PDF::CObjectPtr const&, PDF::CResources&,
                                                      CDocument*, CGraphicsState const&, bool, RUV::CRect const&,
                                                      RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::ICharProc> CDocument::OnCreateCharProc(char const*, bool, double, RUV::CRect const&)
{
    return {};
}

} // namespace PDFDOC
