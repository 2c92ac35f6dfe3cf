// Graphics-state, transparency-group, soft-mask, pattern, shading, function and
// colorant rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// True for every key: no graphics state entry is filtered out.
bool CConverter::FilterExtGStateEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

// The value parameter stays unset, so only the returned rule counts.
CConverter::TEntryRule CConverter::OnExtGStateEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

bool CConverter::FilterPatternEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CConverter::TEntryRule CConverter::OnPatternEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

// The copied function passes through unchanged.
CObjectPtr CConverter::OnPostFunction(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

// The empty result carries no meaning of its own; bDone set to false tells the caller to go on.
CObjectPtr CConverter::OnEarlyColorantsRule(SDictionaryCopy&, bool& bDone)
{
    bDone = false;
    return CObjectPtr();
}

// Keeps the child kind found before the call.
TKind CConverter::NarrowGroupAttrs(SDictionaryCopy&, CObjectPtr const&, TKind child)
{
    return child;
}

} // namespace PDF
