// Action rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// Action hooks that alter nothing: the early rule clears bDone and returns null, the filter
// accepts every entry, and the post step returns its result as given.
CObjectPtr CConverter::OnEarlyActionRule(SDictionaryCopy&, bool& bDone)
{
    bDone = false;
    return CObjectPtr();
}

bool CConverter::FilterActionEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CConverter::TEntryRule CConverter::OnActionEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostAction(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

} // namespace PDF
