// libssl opened on first use (see ruvsslapi.h).
#include "ruvsslapi.h"

#include <duzuru/core/ruvlog.h>

#include <dlfcn.h>

#include <atomic>

namespace RUV::Tls {

namespace {

// OpenSSL 3's TLS library by its versioned name, as the linker would have recorded it.
constexpr char kLibraryName[] = "libssl.so.3";

std::atomic<CApi const*> g_pLoaded{nullptr};

CApi const* Open()
{
    static CApi s_api;
    // Kept open for the life of the process: OpenSSL runs libssl's clean-up at exit.
    void* const pLibrary = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary) {
        char const* szError = dlerror();
        RUV_LOG_ERROR("TLS is not available: {}", szError ? szError : kLibraryName);
        return nullptr;
    }
    char const* szMissing = nullptr;
#define RUV_SSL_ENTRY_FIND(name)                                                                             \
    s_api.name = reinterpret_cast<decltype(&::name)>(dlsym(pLibrary, #name));                                \
    if (!s_api.name && !szMissing)                                                                           \
        szMissing = #name;
    RUV_SSL_ENTRIES(RUV_SSL_ENTRY_FIND)
#undef RUV_SSL_ENTRY_FIND
    if (szMissing) {
        RUV_LOG_ERROR("TLS is not available: {} lacks {}", kLibraryName, szMissing);
        return nullptr;
    }
    return &s_api;
}

} // namespace

CApi const* Load()
{
    static CApi const* const s_pApi = [] {
        CApi const* pApi = Open();
        g_pLoaded.store(pApi, std::memory_order_release);
        return pApi;
    }();
    return s_pApi;
}

CApi const* Loaded() noexcept
{
    return g_pLoaded.load(std::memory_order_acquire);
}

} // namespace RUV::Tls
