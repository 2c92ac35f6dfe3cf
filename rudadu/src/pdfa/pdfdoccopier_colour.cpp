// Colour conversion: the output intent, ICC profiles and device colour substitutes,
// colour-space preparation and default colour spaces.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

CObjectPtr CConverter::CreateICCProfileStream(int)
{
    return CObjectPtr();
}

CObjectPtr CConverter::CreateSubstituteForDevCS(int)
{
    return CObjectPtr();
}

void CConverter::CopyOutputIntent() {}

void CConverter::PrepareColorSpaces() {}

void CConverter::OnCopyDefaultCS(CObjectPtr const&, CObjectPtr const&, CObjectPtr const&) {}

} // namespace PDF
