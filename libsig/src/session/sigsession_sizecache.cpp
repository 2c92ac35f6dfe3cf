// The on-disk memory of signature and time-stamp token sizes.
#include <libsig/session/sigsizecache.h>

#include <cstdio>
#include <cstdlib>

namespace SIG {

namespace {

// Remembers on disk how large the signature or time-stamp token for a configuration was. A
// provider feeds the configuration into SHA-1, the digest becomes the entry's file name, and the
// entry holds the size as hexadecimal text. Signature and time-stamp entries share one cache, so
// only what the provider hashes keeps them apart.
constexpr unsigned long kKeyBits = 160;

// The key from the provider's digest of a configuration; false when it declines.
template <class TConfig>
bool MakeKey(ISignatureSizeHashProvider& provider, RUV::CObjectPtr<TConfig> const& pConfig, RUV::CBitString& key)
{
    RUV::CHashSHA1 sha1;
    sha1.BeginHash();
    if (!provider.CalculateHash(sha1, pConfig))
        return false;
    // The length must be set before the digest is written, as EndHash writes straight into the
    // key's storage.
    key.SetLength(kKeyBits);
    sha1.EndHash(key.GetData());
    return true;
}

} // namespace

CSignatureSizeCache::CSignatureSizeCache() : m_cache("Signature Sizes") {}

CSignatureSizeCache::~CSignatureSizeCache() = default;

CSignatureSizeCache& CSignatureSizeCache::GetInstance()
{
    // Made once, safely when threads race for it, and destroyed at exit.
    static CSignatureSizeCache s_instance;
    return s_instance;
}

// Base32 takes five bits per character, so a 160-bit key gives 32 characters before the suffix.
RUV::CBasicString<char> CSignatureSizeCache::GetEntryName(RUV::CBitString const& key)
{
    RUV::CBasicString<char> name;
    key.EncodeBase32(name);
    name += ".bin";
    return name;
}

// 0 stands for unknown: no entry, no leading number or a number too large. A stored size of 0
// therefore cannot be told from a missing entry.
unsigned long CSignatureSizeCache::Get(RUV::CBitString const& key)
{
    RUV::CBasicString<char> const name = GetEntryName(key);
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream = m_cache.Get(name, nullptr);
    if (!pStream)
        return 0;
    char text[256] = {};
    uint64_t nRead = 0;
    // A read may return fewer octets than asked for, so it repeats until the buffer is full or the
    // stream ends. The last octet is then overwritten with zero so that strtoull stops inside the
    // buffer.
    while (nRead < sizeof text) {
        uint64_t const n = pStream->Read(reinterpret_cast<unsigned char*>(text) + nRead, sizeof text - nRead);
        if (n == 0)
            break;
        nRead += n;
    }
    text[sizeof text - 1] = 0;
    // "%x" as written by Add; a number past 32 bits is no size we wrote and reads as unknown.
    char* pEnd = nullptr;
    unsigned long long const nValue = std::strtoull(text, &pEnd, 16);
    if (pEnd == text || nValue > 0xFFFFFFFFull)
        return 0;
    return static_cast<unsigned long>(nValue);
}

bool CSignatureSizeCache::Add(RUV::CBitString const& key, unsigned long nSize)
{
    char text[256];
    // A size of 8192 is written as "2000", five octets with the terminator, and Get reads it back
    // in base 16.
    int const nLength = std::snprintf(text, sizeof text, "%lx", nSize);
    if (nLength <= 0)
        return false;
    RUV::CBasicString<char> const name = GetEntryName(key);
    // The text and its terminating zero.
    return m_cache.Add(name, text, static_cast<unsigned long>(nLength) + 1);
}

// A provider that declines the configuration gives 0, the same answer as an entry that was never
// stored.
unsigned long CSignatureSizeCache::Get(ISignatureSizeHashProvider& provider,
                                       RUV::CObjectPtr<CSignatureConfiguration> const& pConfig)
{
    RUV::CBitString key;
    return MakeKey(provider, pConfig, key) ? Get(key) : 0;
}

unsigned long CSignatureSizeCache::Get(ISignatureSizeHashProvider& provider,
                                       RUV::CObjectPtr<CTimestampConfiguration> const& pConfig)
{
    RUV::CBitString key;
    return MakeKey(provider, pConfig, key) ? Get(key) : 0;
}

// False covers both a provider that declined, when nothing is written, and a failed write.
bool CSignatureSizeCache::Add(ISignatureSizeHashProvider& provider,
                              RUV::CObjectPtr<CSignatureConfiguration> const& pConfig, unsigned long nSize)
{
    RUV::CBitString key;
    return MakeKey(provider, pConfig, key) && Add(key, nSize);
}

bool CSignatureSizeCache::Add(ISignatureSizeHashProvider& provider,
                              RUV::CObjectPtr<CTimestampConfiguration> const& pConfig, unsigned long nSize)
{
    RUV::CBitString key;
    return MakeKey(provider, pConfig, key) && Add(key, nSize);
}

} // namespace SIG
