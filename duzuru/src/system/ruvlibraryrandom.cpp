// The library's random numbers, seeded from an MD5 digest of the time, the clock and two
// addresses. Apart from the rest of the library object so that programs that never ask
// for a random number do not link the digest code.
#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvhash.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace RUV {

uint32_t CLibrary::GetRandSeed()
{
    unsigned char digest[16];
    int64_t const nTime = static_cast<int64_t>(std::time(nullptr));
    int64_t const nClock = static_cast<int64_t>(std::clock());
    uint64_t const nThis = reinterpret_cast<uintptr_t>(this);
    uint64_t const nLocal = reinterpret_cast<uintptr_t>(digest);

    // The four values one after the other, as the digest would be fed them; the digest is
    // made here rather than by OpenSSL, whose first digest starts its providers.
    unsigned char input[4 * sizeof(int64_t)];
    std::memcpy(input, &nTime, sizeof nTime);
    std::memcpy(input + 8, &nClock, sizeof nClock);
    std::memcpy(input + 16, &nThis, sizeof nThis);
    std::memcpy(input + 24, &nLocal, sizeof nLocal);
    ComputeMD5(input, sizeof input, digest);
    return static_cast<uint32_t>(digest[12]) | static_cast<uint32_t>(digest[13]) << 8 |
           static_cast<uint32_t>(digest[14]) << 16 | static_cast<uint32_t>(digest[15]) << 24;
}

int CLibrary::GetRandomNumber()
{
    unsigned int nState = m_randState.Get();
    if (nState == 0)
        nState = GetRandSeed();
    int const nNumber = rand_r(&nState);
    m_randState.Set(nState);
    return nNumber;
}

} // namespace RUV
