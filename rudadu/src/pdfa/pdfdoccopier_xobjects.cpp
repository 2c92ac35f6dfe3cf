// XObject and image dictionary rules, soft masks as stencil masks, and the
// transparency tiling pattern.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/document/pdfvaluetypes.h>

namespace PDF {

bool CConverter::FilterXObjectEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CConverter::TEntryRule CConverter::OnImageEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostXObject(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

CObjectPtr CConverter::GetTranspTilingPattern(CTransformMatrix const&)
{
    return CObjectPtr();
}

} // namespace PDF
