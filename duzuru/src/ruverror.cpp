#include <duzuru/ruverror.h>

namespace RUV {

CError const* CError::GetMemoryAllocateError()
{
    static CError const* const s_pError = new CError(0x80308001u);
    return s_pError;
}

} // namespace RUV
