// The public headers compile as C++ and keep their C layout.
#include "vorlex_sdk.h"

#include <cstddef>

static_assert(sizeof(TVorlexSys_StreamDescriptor) == 7 * sizeof(void*), "seven pointer-sized fields");
static_assert(offsetof(TVorlexSys_StreamDescriptor, pHandle) == 6 * sizeof(void*), "handle last");
static_assert(sizeof(TVorlexSys_Date) == 9 * sizeof(short), "nine 16-bit fields");
static_assert(sizeof(TVorlex_Char16) == 2, "UTF-16 units");

int main()
{
    return eVorlex_Error_Retry == 25 ? 0 : 1;
}
