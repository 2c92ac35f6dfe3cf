// Optional content rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// Does nothing, so it sets up no state for the rules below.
void CConverter::PrepareOCGs() {}

void CConverter::OnPreOCProperties(SDictionaryCopy&) {}

// Each optional content entry is kept.
bool CConverter::FilterOCEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

// Returns the default rule and sets no replacement value.
CConverter::TEntryRule CConverter::OnOCConfEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

// The copied configuration is returned as it is.
CObjectPtr CConverter::OnPostOCConf(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

} // namespace PDF
