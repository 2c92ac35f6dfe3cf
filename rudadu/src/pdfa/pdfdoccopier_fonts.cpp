// Font dictionary, encoding, CIDSystemInfo and font descriptor rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// True keeps the entry, so no font key is dropped here.
bool CConverter::FilterFontEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

bool CConverter::FilterFontDescriptorEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

// Leaves the output value untouched and asks for the default treatment of each entry.
CConverter::TEntryRule CConverter::OnFontEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

// Hands back the very object it was given, including an empty one.
CObjectPtr CConverter::OnPostFont(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

CObjectPtr CConverter::OnPostFontDescriptor(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

// The kind already chosen for the encoding stands, whatever the value looks like.
TKind CConverter::NarrowEncoding(SDictionaryCopy&, CObjectPtr const&, TKind child)
{
    return child;
}

} // namespace PDF
