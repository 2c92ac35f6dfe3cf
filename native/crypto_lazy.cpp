// libcrypto bound on first use. Loading it with the library costs every process about a
// millisecond and a half of its start-up (the loader binds some 3,400 of libcrypto's own
// symbols), though most runs of a short job never sign, verify or decrypt. Every
// libcrypto function the library calls is therefore defined here as a jump through a slot
// of its own. Each slot starts at a stub that binds them all: the first call opens
// libcrypto, looks every function up and then goes on to the one called, with its
// arguments as they were. Later calls cost one indirect jump.
//
// x86-64 System V only; elsewhere the library links libcrypto as usual (see
// CMakeLists.txt).
#include "crypto_entries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#define VORLEX_CRYPTO_STR2(x) #x
#define VORLEX_CRYPTO_STR(x) VORLEX_CRYPTO_STR2(x)

// The function, jumping through its slot, and the slot's first target, which keeps the
// slot's address for the binder. Both begin with endbr64 for indirect branch tracking.
#define VORLEX_CRYPTO_TRAMPOLINE(name)                                                                      \
    asm(".text\n"                                                                                           \
        ".p2align 4\n"                                                                                      \
        ".globl " #name "\n"                                                                                \
        ".hidden " #name "\n"                                                                               \
        ".type " #name ", @function\n" #name ":\n"                                                          \
        "    endbr64\n"                                                                                     \
        "    jmp *vorlex_crypto_slot_" #name "(%rip)\n"                                                     \
        ".size " #name ", . - " #name "\n"                                                                  \
        ".p2align 4\n"                                                                                      \
        ".type vorlex_crypto_stub_" #name ", @function\n"                                                   \
        "vorlex_crypto_stub_" #name ":\n"                                                                   \
        "    endbr64\n"                                                                                     \
        "    leaq vorlex_crypto_slot_" #name "(%rip), %r11\n"                                               \
        "    jmp vorlex_crypto_bind_and_go\n"                                                               \
        ".size vorlex_crypto_stub_" #name ", . - vorlex_crypto_stub_" #name "\n");
VORLEX_CRYPTO_ENTRIES(VORLEX_CRYPTO_TRAMPOLINE)

// Entered with the called function's slot in r11 and the caller's arguments in their
// registers (and, for a variadic call, the count of vector registers in al): saves them,
// binds, restores them and jumps to the function as the caller would have. On entry the
// stack is 8 off 16-byte alignment (the return address); eight pushes keep it so, and
// 136 bytes more align it for the call.
asm(".text\n"
    ".p2align 4\n"
    ".type vorlex_crypto_bind_and_go, @function\n"
    "vorlex_crypto_bind_and_go:\n"
    "    pushq %r11\n"
    "    pushq %rdi\n"
    "    pushq %rsi\n"
    "    pushq %rdx\n"
    "    pushq %rcx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    pushq %rax\n"
    "    subq $136, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n"
    "    movdqu %xmm1, 16(%rsp)\n"
    "    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n"
    "    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n"
    "    movdqu %xmm7, 112(%rsp)\n"
    "    call vorlex_crypto_bind\n"
    "    movdqu 0(%rsp), %xmm0\n"
    "    movdqu 16(%rsp), %xmm1\n"
    "    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n"
    "    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n"
    "    movdqu 112(%rsp), %xmm7\n"
    "    addq $136, %rsp\n"
    "    popq %rax\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rcx\n"
    "    popq %rdx\n"
    "    popq %rsi\n"
    "    popq %rdi\n"
    "    popq %r11\n"
    "    jmp *(%r11)\n"
    ".size vorlex_crypto_bind_and_go, . - vorlex_crypto_bind_and_go\n");

#define VORLEX_CRYPTO_SLOT(name)                                                                            \
    extern "C" __attribute__((visibility("hidden"))) void vorlex_crypto_stub_##name();                                                            \
    extern "C" {                                                                                            \
    __attribute__((visibility("hidden"), used)) void* vorlex_crypto_slot_##name =                           \
        reinterpret_cast<void*>(&vorlex_crypto_stub_##name);                                                \
    }
VORLEX_CRYPTO_ENTRIES(VORLEX_CRYPTO_SLOT)

namespace {

struct SEntry {
    char const* szName;
    void** ppSlot;
};

#define VORLEX_CRYPTO_TABLE(name) {#name, &vorlex_crypto_slot_##name},
SEntry const g_aEntries[] = {VORLEX_CRYPTO_ENTRIES(VORLEX_CRYPTO_TABLE)};

// OpenSSL 3's library by the versioned name the linker would have recorded.
constexpr char kLibraryName[] = "libcrypto.so.3";

[[noreturn]] void Fail(char const* szWhat, char const* szDetail)
{
    // The library cannot work without it, as it could not have started had libcrypto
    // been linked: the process ends as the loader would have ended it.
    std::fprintf(stderr, "libVorlexSdk: %s: %s\n", szWhat, szDetail ? szDetail : "");
    std::abort();
}

void BindAll()
{
    // Kept open for the life of the process, as a linked library is; global, as one is,
    // so that what libcrypto loads later (providers, engines, libssl) finds the same one.
    void* const pLibrary = dlopen(kLibraryName, RTLD_NOW | RTLD_GLOBAL);
    if (!pLibrary)
        Fail("cannot load libcrypto", dlerror());
    for (SEntry const& entry : g_aEntries) {
        void* const pFunction = dlsym(pLibrary, entry.szName);
        if (!pFunction)
            Fail("libcrypto lacks a function", entry.szName);
        __atomic_store_n(entry.ppSlot, pFunction, __ATOMIC_RELEASE);
    }
}

} // namespace

// Called by the first call of any slot, from any thread: the others wait until every
// slot holds its function.
extern "C" __attribute__((visibility("hidden"), used)) void vorlex_crypto_bind()
{
    static std::once_flag s_once;
    std::call_once(s_once, BindAll);
}
