// Shared libraries bound on first use. Loading libcrypto, FreeType, Little CMS, libpng,
// libjpeg, jbig2dec and libxml2 (with ICU and liblzma behind it) with the library costs
// every process the loader's binding of their own symbols (some 4,000; libcrypto's 3,400
// nearly half of all the loader does) and the mapping of their pages, though a short job
// needs few of them, and the start-up none.
// Every function the library calls in them (lazy_entries.h) is therefore defined here as
// a jump through a slot of its own. Each slot starts at a stub that binds its library: the
// first call opens the library, looks all its functions up and then goes on to the one
// called, with its arguments as they were. Later calls cost one indirect jump.
//
// x86-64 System V only; elsewhere the libraries are linked as usual (see CMakeLists.txt).
#include "lazy_entries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

// The function, jumping through its slot, and the slot's first target, which keeps the
// slot's address for its library's binder. Both begin with endbr64 for indirect branch
// tracking.
#define VORLEX_LAZY_TRAMPOLINE(lib, name)                                                                   \
    asm(".text\n"                                                                                           \
        ".p2align 4\n"                                                                                      \
        ".globl " #name "\n"                                                                                \
        ".hidden " #name "\n"                                                                               \
        ".type " #name ", @function\n" #name ":\n"                                                          \
        "    endbr64\n"                                                                                     \
        "    jmp *vorlex_lazy_slot_" #name "(%rip)\n"                                                       \
        ".size " #name ", . - " #name "\n"                                                                  \
        ".p2align 4\n"                                                                                      \
        ".type vorlex_lazy_stub_" #name ", @function\n"                                                     \
        "vorlex_lazy_stub_" #name ":\n"                                                                     \
        "    endbr64\n"                                                                                     \
        "    leaq vorlex_lazy_slot_" #name "(%rip), %r11\n"                                                 \
        "    jmp vorlex_lazy_bind_and_go_" #lib "\n"                                                        \
        ".size vorlex_lazy_stub_" #name ", . - vorlex_lazy_stub_" #name "\n");

// Entered with the called function's slot in r11 and the caller's arguments in their
// registers (and, for a variadic call, the count of vector registers in al): saves them,
// binds the library, restores them and jumps to the function as the caller would have.
// On entry the stack is 8 off 16-byte alignment (the return address); eight pushes keep
// it so, and 136 bytes more align it for the call.
#define VORLEX_LAZY_BIND_AND_GO(lib, file, list)                                                            \
    asm(".text\n"                                                                                           \
        ".p2align 4\n"                                                                                      \
        ".type vorlex_lazy_bind_and_go_" #lib ", @function\n"                                               \
        "vorlex_lazy_bind_and_go_" #lib ":\n"                                                               \
        "    pushq %r11\n"                                                                                  \
        "    pushq %rdi\n"                                                                                  \
        "    pushq %rsi\n"                                                                                  \
        "    pushq %rdx\n"                                                                                  \
        "    pushq %rcx\n"                                                                                  \
        "    pushq %r8\n"                                                                                   \
        "    pushq %r9\n"                                                                                   \
        "    pushq %rax\n"                                                                                  \
        "    subq $136, %rsp\n"                                                                             \
        "    movdqu %xmm0, 0(%rsp)\n"                                                                       \
        "    movdqu %xmm1, 16(%rsp)\n"                                                                      \
        "    movdqu %xmm2, 32(%rsp)\n"                                                                      \
        "    movdqu %xmm3, 48(%rsp)\n"                                                                      \
        "    movdqu %xmm4, 64(%rsp)\n"                                                                      \
        "    movdqu %xmm5, 80(%rsp)\n"                                                                      \
        "    movdqu %xmm6, 96(%rsp)\n"                                                                      \
        "    movdqu %xmm7, 112(%rsp)\n"                                                                     \
        "    call vorlex_lazy_bind_" #lib "\n"                                                              \
        "    movdqu 0(%rsp), %xmm0\n"                                                                       \
        "    movdqu 16(%rsp), %xmm1\n"                                                                      \
        "    movdqu 32(%rsp), %xmm2\n"                                                                      \
        "    movdqu 48(%rsp), %xmm3\n"                                                                      \
        "    movdqu 64(%rsp), %xmm4\n"                                                                      \
        "    movdqu 80(%rsp), %xmm5\n"                                                                      \
        "    movdqu 96(%rsp), %xmm6\n"                                                                      \
        "    movdqu 112(%rsp), %xmm7\n"                                                                     \
        "    addq $136, %rsp\n"                                                                             \
        "    popq %rax\n"                                                                                   \
        "    popq %r9\n"                                                                                    \
        "    popq %r8\n"                                                                                    \
        "    popq %rcx\n"                                                                                   \
        "    popq %rdx\n"                                                                                   \
        "    popq %rsi\n"                                                                                   \
        "    popq %rdi\n"                                                                                   \
        "    popq %r11\n"                                                                                   \
        "    jmp *(%r11)\n"                                                                                 \
        ".size vorlex_lazy_bind_and_go_" #lib ", . - vorlex_lazy_bind_and_go_" #lib "\n");                  \
    list(VORLEX_LAZY_TRAMPOLINE, lib)

VORLEX_LAZY_LIBRARIES(VORLEX_LAZY_BIND_AND_GO)

#define VORLEX_LAZY_SLOT(lib, name)                                                                         \
    extern "C" __attribute__((visibility("hidden"))) void vorlex_lazy_stub_##name();                        \
    extern "C" {                                                                                            \
    __attribute__((visibility("hidden"), used)) void* vorlex_lazy_slot_##name =                             \
        reinterpret_cast<void*>(&vorlex_lazy_stub_##name);                                                  \
    }
#define VORLEX_LAZY_SLOTS(lib, file, list) list(VORLEX_LAZY_SLOT, lib)
VORLEX_LAZY_LIBRARIES(VORLEX_LAZY_SLOTS)

namespace {

struct SEntry {
    char const* szName;
    void** ppSlot;
};

[[noreturn]] void Fail(char const* szWhat, char const* szDetail)
{
    // The library cannot work without it, as it could not have started had the library
    // been linked: the process ends as the loader would have ended it.
    std::fprintf(stderr, "libVorlexSdk: %s: %s\n", szWhat, szDetail ? szDetail : "");
    std::abort();
}

// Opens a library by the versioned name the linker would have recorded and fills its
// slots. Kept open for the life of the process, as a linked library is; global, as one
// is, so that what it loads later (libcrypto's providers and engines, libssl) finds it.
void Bind(char const* szFile, SEntry const* pEntries, size_t nEntries)
{
    void* const pLibrary = dlopen(szFile, RTLD_NOW | RTLD_GLOBAL);
    if (!pLibrary)
        Fail("cannot load a library it needs", dlerror());
    for (size_t i = 0; i < nEntries; ++i) {
        void* const pFunction = dlsym(pLibrary, pEntries[i].szName);
        if (!pFunction)
            Fail(szFile, pEntries[i].szName);
        __atomic_store_n(pEntries[i].ppSlot, pFunction, __ATOMIC_RELEASE);
    }
}

} // namespace

// Called by the first call of any of a library's slots, from any thread: the others wait
// until every slot of the library holds its function.
#define VORLEX_LAZY_ENTRY(lib, name) {#name, &vorlex_lazy_slot_##name},
#define VORLEX_LAZY_BINDER(lib, file, list)                                                                 \
    extern "C" __attribute__((visibility("hidden"), used)) void vorlex_lazy_bind_##lib()                    \
    {                                                                                                       \
        static SEntry const s_aEntries[] = {list(VORLEX_LAZY_ENTRY, lib)};                                  \
        static std::once_flag s_once;                                                                       \
        std::call_once(s_once, [] { Bind(file, s_aEntries, sizeof s_aEntries / sizeof s_aEntries[0]); });   \
    }
VORLEX_LAZY_LIBRARIES(VORLEX_LAZY_BINDER)
