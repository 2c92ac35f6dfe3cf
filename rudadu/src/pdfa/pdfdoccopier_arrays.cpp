// Array rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

CObjectPtr CConverter::OnArrayObject(CObjectPtr const& pObject)
{
    return CObjectCopier::OnArrayObject(pObject);
}

} // namespace PDF
