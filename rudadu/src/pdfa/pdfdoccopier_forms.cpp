// Interactive form and signature rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

bool CConverter::FilterFormEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CObjectPtr CConverter::OnPostAcroForm(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

} // namespace PDF
