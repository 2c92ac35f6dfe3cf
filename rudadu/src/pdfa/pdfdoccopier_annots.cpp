// Annotation rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// Annotation hooks with neutral answers: no early result, true for every entry, eEntryDefault as
// the rule with the output argument untouched, and the finished copy returned unchanged.
CObjectPtr CConverter::OnEarlyAnnotRule(SDictionaryCopy&, bool& bDone)
{
    bDone = false;
    return CObjectPtr();
}

bool CConverter::FilterAnnotEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CConverter::TEntryRule CConverter::OnAnnotEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostAnnot(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

} // namespace PDF
