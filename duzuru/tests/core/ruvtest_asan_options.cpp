// The address sanitizer's settings of the core tests. Huge requests must fail with a null
// result under the sanitizer as they do on the plain heap, so that the out-of-memory paths
// of the buffers and objects can be exercised. One strong definition for the program: a
// weak one loses to the runtime's own where the runtime is linked into the program (clang).
#include "vorlex_test_sanitizers.h"

#if VORLEX_TEST_ASAN
extern "C" __attribute__((visibility("default"), used)) char const* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif
