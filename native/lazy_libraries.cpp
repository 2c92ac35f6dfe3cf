// Shared libraries bound on first use. Loading libcrypto, FreeType, Little CMS, libpng,
// libjpeg, jbig2dec and libxml2 (with ICU and liblzma behind it) with the library costs
// every process the loader's binding of their own symbols (some 4,000; libcrypto's 3,400
// nearly half of all the loader does) and the mapping of their pages, though a short job
// needs few of them, and the start-up none.
// Every function the library calls in them (lazy_entries.h) is therefore defined here as
// a jump through a slot of its own. Each slot starts at a stub that binds its library: the
// first call opens the library, looks all its functions up and then goes on to the one
// called, with its arguments as they were. Later calls cost one indirect jump. A library
// that cannot be opened fails that call with an error (see Fail below), never the process.
//
// x86-64 System V only; elsewhere the libraries are linked as usual (see CMakeLists.txt).
#include "lazy_entries.h"

#include <duzuru/core/ruverror.h>

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <string>

// The base library's generic "not found" code, whose message is its text alone.
#define VORLEX_LAZY_MISSING_CODE 0x80300105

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
// binds the library (telling it the slot), restores them and jumps to the function the
// binder returns (kept where r11 was saved) as the caller would have. It has unwind information, so that an error thrown by
// the binder reaches the caller's handlers.
// On entry the stack is 8 off 16-byte alignment (the return address); eight pushes keep
// it so, and 136 bytes more align it for the call.
#define VORLEX_LAZY_BIND_AND_GO(lib, file, package, list)                                                            \
    asm(".text\n"                                                                                           \
        ".p2align 4\n"                                                                                      \
        ".type vorlex_lazy_bind_and_go_" #lib ", @function\n"                                               \
        "vorlex_lazy_bind_and_go_" #lib ":\n"                                                               \
        "    .cfi_startproc\n"                                                                              \
        "    pushq %r11\n"                                                                                  \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    pushq %rdi\n"                                                                                  \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    pushq %rsi\n"                                                                                  \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    pushq %rdx\n"                                                                                  \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    pushq %rcx\n"                                                                                  \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    pushq %r8\n"                                                                                   \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    pushq %r9\n"                                                                                   \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    pushq %rax\n"                                                                                  \
        "    .cfi_adjust_cfa_offset 8\n"                                                                    \
        "    subq $136, %rsp\n"                                                                             \
        "    .cfi_adjust_cfa_offset 136\n"                                                                  \
        "    movdqu %xmm0, 0(%rsp)\n"                                                                       \
        "    movdqu %xmm1, 16(%rsp)\n"                                                                      \
        "    movdqu %xmm2, 32(%rsp)\n"                                                                      \
        "    movdqu %xmm3, 48(%rsp)\n"                                                                      \
        "    movdqu %xmm4, 64(%rsp)\n"                                                                      \
        "    movdqu %xmm5, 80(%rsp)\n"                                                                      \
        "    movdqu %xmm6, 96(%rsp)\n"                                                                      \
        "    movdqu %xmm7, 112(%rsp)\n"                                                                     \
        "    movq %r11, %rdi\n"                                                                             \
        "    call vorlex_lazy_bind_" #lib "\n"                                                              \
        "    movq %rax, 192(%rsp)\n"                                                                        \
        "    movdqu 0(%rsp), %xmm0\n"                                                                       \
        "    movdqu 16(%rsp), %xmm1\n"                                                                      \
        "    movdqu 32(%rsp), %xmm2\n"                                                                      \
        "    movdqu 48(%rsp), %xmm3\n"                                                                      \
        "    movdqu 64(%rsp), %xmm4\n"                                                                      \
        "    movdqu 80(%rsp), %xmm5\n"                                                                      \
        "    movdqu 96(%rsp), %xmm6\n"                                                                      \
        "    movdqu 112(%rsp), %xmm7\n"                                                                     \
        "    addq $136, %rsp\n"                                                                             \
        "    .cfi_adjust_cfa_offset -136\n"                                                                 \
        "    popq %rax\n"                                                                                   \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    popq %r9\n"                                                                                    \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    popq %r8\n"                                                                                    \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    popq %rcx\n"                                                                                   \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    popq %rdx\n"                                                                                   \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    popq %rsi\n"                                                                                   \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    popq %rdi\n"                                                                                   \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    popq %r11\n"                                                                                   \
        "    .cfi_adjust_cfa_offset -8\n"                                                                   \
        "    jmp *%r11\n"                                                                                   \
        "    .cfi_endproc\n"                                                                                \
        ".size vorlex_lazy_bind_and_go_" #lib ", . - vorlex_lazy_bind_and_go_" #lib "\n");                  \
    list(VORLEX_LAZY_TRAMPOLINE, lib)

VORLEX_LAZY_LIBRARIES(VORLEX_LAZY_BIND_AND_GO)

#define VORLEX_LAZY_SLOT(lib, name)                                                                         \
    extern "C" __attribute__((visibility("hidden"))) void vorlex_lazy_stub_##name();                        \
    extern "C" {                                                                                            \
    __attribute__((visibility("hidden"), used)) void* vorlex_lazy_slot_##name =                             \
        reinterpret_cast<void*>(&vorlex_lazy_stub_##name);                                                  \
    }
#define VORLEX_LAZY_SLOTS(lib, file, package, list) list(VORLEX_LAZY_SLOT, lib)
VORLEX_LAZY_LIBRARIES(VORLEX_LAZY_SLOTS)

// What a release function of a library that could not be opened goes on to (see IsRelease).
extern "C" __attribute__((visibility("hidden"))) long vorlex_lazy_nothing()
{
    return 0;
}

namespace {

struct SEntry {
    char const* szName;
    void** ppSlot;
};

struct SLibrary {
    SLibrary(char const* szFile_, char const* szPackage_, SEntry const* pEntries_, size_t nEntries_)
        : szFile(szFile_), szPackage(szPackage_), pEntries(pEntries_), nEntries(nEntries_)
    {
    }
    char const* szFile;
    char const* szPackage;
    SEntry const* pEntries;
    size_t nEntries;
    std::mutex mutex;
    bool bBound = false;
};

// Whether the function only releases what the library made (or clears its error queue):
// while the library is not open nothing of it exists, so such a call has nothing to do.
// Cleanup code (destructors) calls them on what it might have made, also when the library
// could not be opened and nothing was.
bool IsRelease(char const* szName)
{
    size_t const n = std::strlen(szName);
    if (n >= 4 && std::strcmp(szName + n - 4, "free") == 0)
        return true;
    for (char const* szPrefix : {"png_destroy_", "jpeg_destroy", "jpeg_abort", "FT_Done_", "xmlFree", "cmsClose",
                                 "cmsDelete", "cmsFree", "jbig2_release", "xmlOutputBufferClose", "ERR_clear_error"})
        if (std::strncmp(szName, szPrefix, std::strlen(szPrefix)) == 0)
            return true;
    return false;
}

// A library that cannot be opened (or lacks a function) fails the call that needed it, as
// the library's "not found" error (code 5 at the C API) naming the file and its package:
// thrown from the stub, it unwinds through the binder (which has unwind information) into
// the caller, whose frames end at the C API's guard. Nothing is printed, and the next call
// that needs the library tries again.
[[noreturn]] void Fail(SLibrary const& library, char const* szWhat, char const* szDetail)
{
    std::string message = std::string("The library ") + library.szFile + " (Debian package " + library.szPackage +
                          ") " + szWhat;
    if (szDetail && *szDetail)
        message += std::string(": ") + szDetail;
    message += '.';
    throw new RUV::CError(VORLEX_LAZY_MISSING_CODE, "error", message.c_str());
}

// Opens a library by the versioned name the linker would have recorded and fills its
// slots. Kept open for the life of the process, as a linked library is; global, as one
// is, so that what it loads later (libcrypto's providers and engines, libssl) finds it.
// Called by the first call of any of its slots, from any thread: the others wait until
// every slot holds its function. Not std::call_once, which an exception would leave to
// the thread library's unwinding.
// Returns the function to go on to: the one called, or, when the library cannot be opened,
// vorlex_lazy_nothing for a release function (from then on) and for any call made while
// an error unwinds (cleanup of what the failed operation began: throwing there would end
// the process); any other call fails.
void* Bind(SLibrary& library, void** ppCalled)
{
    if (!__atomic_load_n(&library.bBound, __ATOMIC_ACQUIRE)) {
        std::lock_guard<std::mutex> const lock(library.mutex);
        if (!library.bBound) {
            void* const pLibrary = dlopen(library.szFile, RTLD_NOW | RTLD_GLOBAL);
            if (!pLibrary) {
                char const* const szError = dlerror();
                void* const pNothing = reinterpret_cast<void*>(&vorlex_lazy_nothing);
                for (size_t i = 0; i < library.nEntries; ++i) {
                    if (library.pEntries[i].ppSlot == ppCalled && IsRelease(library.pEntries[i].szName)) {
                        // Binding the library later replaces it.
                        __atomic_store_n(ppCalled, pNothing, __ATOMIC_RELEASE);
                        return pNothing;
                    }
                }
                if (std::uncaught_exceptions() > 0)
                    return pNothing;
                Fail(library, "cannot be loaded", szError);
            }
            for (size_t i = 0; i < library.nEntries; ++i) {
                void* const pFunction = dlsym(pLibrary, library.pEntries[i].szName);
                if (!pFunction)
                    Fail(library, "lacks the function", library.pEntries[i].szName);
                __atomic_store_n(library.pEntries[i].ppSlot, pFunction, __ATOMIC_RELEASE);
            }
            __atomic_store_n(&library.bBound, true, __ATOMIC_RELEASE);
        }
    }
    return __atomic_load_n(ppCalled, __ATOMIC_ACQUIRE);
}

} // namespace

#define VORLEX_LAZY_ENTRY(lib, name) {#name, &vorlex_lazy_slot_##name},
#define VORLEX_LAZY_BINDER(lib, file, package, list)                                                        \
    extern "C" __attribute__((visibility("hidden"), used)) void* vorlex_lazy_bind_##lib(void** ppCalled)    \
    {                                                                                                       \
        static SEntry const s_aEntries[] = {list(VORLEX_LAZY_ENTRY, lib)};                                  \
        static SLibrary s_library(file, package, s_aEntries, sizeof s_aEntries / sizeof s_aEntries[0]);     \
        return Bind(s_library, ppCalled);                                                                   \
    }
VORLEX_LAZY_LIBRARIES(VORLEX_LAZY_BINDER)
