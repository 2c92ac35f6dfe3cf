#include <duzuru/ruvobject.h>
#include <duzuru/ruverror.h>

namespace RUV {

void ThrowMemoryAllocateError()
{
    throw const_cast<CError*>(CError::GetMemoryAllocateError());
}

} // namespace RUV
