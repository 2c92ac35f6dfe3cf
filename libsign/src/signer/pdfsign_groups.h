// Transparency groups, which the widget and its image appearances both ask about.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <cstring>

namespace PDFSIGN {

// Whether the dictionary is a transparency group.
inline bool IsTransparencyGroup(PDF::CObjectPtr const& pGroup)
{
    if (!RUV::IsObjectAddress(pGroup.get()) || !pGroup->IsDictionary())
        return false;
    PDF::CObjectPtr const pS = pGroup->GetEntry("S");
    return RUV::IsObjectAddress(pS.get()) && pS->IsName() && std::strcmp(pS->GetName(), "Transparency") == 0;
}

} // namespace PDFSIGN
