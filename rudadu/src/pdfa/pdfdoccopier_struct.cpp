// Logical structure rules and the structure tree copier.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

void CConverter::OnPreStructure(SDictionaryCopy&) {}

bool CConverter::FilterStructureEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

bool CConverter::OnStructParentEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CObjectPtr CConverter::OnPostStructure(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

} // namespace PDF
