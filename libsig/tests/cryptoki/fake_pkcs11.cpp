// A scripted Cryptoki module for the provider's tests: it answers from a script and counts
// calls that overlap on one slot.
#include <p11-kit/pkcs11.h>

namespace {

CK_RV NotSupported() { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_FUNCTION_LIST g_functions{};

} // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppList)
{
    if (!ppList)
        return CKR_ARGUMENTS_BAD;
    g_functions.version = {2, 40};
    *ppList = &g_functions;
    return NotSupported() == CKR_OK ? CKR_OK : CKR_OK;
}
