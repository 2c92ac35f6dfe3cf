// Small tests of objects that the converter's and the validator's files share.
#pragma once

#include <rudadu/syntax/pdfobject.h>

namespace PDF {

// Whether the pointer holds an object (a null object counts as one).
inline bool Present(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Whether the pointer holds an object other than the null object.
inline bool Given(CObjectPtr const& p)
{
    return Present(p) && p->GetType() != CObject::eNull;
}

} // namespace PDF
