// Metadata conversion.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

CObjectPtr CConverter::OnMetadata(CObjectPtr const& pMetadata)
{
    return OnTraverse(pMetadata);
}

} // namespace PDF
