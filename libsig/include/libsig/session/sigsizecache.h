// Remembered signature sizes: a remote signing service does not say beforehand how large
// its signature or time-stamp token will be, so its session keeps the size of the last one
// per configuration on disk ("Signature Sizes" below the user's cache folder) and reserves
// that much next time. Keys are SHA-1 digests the provider computes from its configuration.
#pragma once

#include <libsig/session/sigsignature.h>

#include <duzuru/core/ruvbitstring.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/system/ruvfilecache.h>

namespace SIG {

// Implemented by a provider session next to CSession.
class ISignatureSizeHashProvider {
public:
    virtual ~ISignatureSizeHashProvider() = default;

    // Feeds what identifies the configuration into the hash; false when sizes for it are
    // not kept.
    virtual bool CalculateHash(RUV::CHashFunction& hash,
                               RUV::CObjectPtr<CSignatureConfiguration> const& pConfig) const = 0;
    virtual bool CalculateHash(RUV::CHashFunction& hash,
                               RUV::CObjectPtr<CTimestampConfiguration> const& pConfig) const = 0;
};

// One per process. Entries never expire and are replaced by the next Add; a missing or
// damaged entry reads as 0, the unknown size. Thread-safe through the file cache's lock.
class CSignatureSizeCache {
public:
    static CSignatureSizeCache& GetInstance();

    // The size under the key (160 bits), or 0.
    unsigned long Get(RUV::CBitString const& key);
    // Stores the size; the file cache's result.
    bool Add(RUV::CBitString const& key, unsigned long nSize);

    // Keyed by the provider's digest of the configuration; 0 and false, without touching
    // any file, when the provider declines.
    unsigned long Get(ISignatureSizeHashProvider& provider, RUV::CObjectPtr<CSignatureConfiguration> const& pConfig);
    unsigned long Get(ISignatureSizeHashProvider& provider, RUV::CObjectPtr<CTimestampConfiguration> const& pConfig);
    bool Add(ISignatureSizeHashProvider& provider, RUV::CObjectPtr<CSignatureConfiguration> const& pConfig,
             unsigned long nSize);
    bool Add(ISignatureSizeHashProvider& provider, RUV::CObjectPtr<CTimestampConfiguration> const& pConfig,
             unsigned long nSize);

    // The entry's file name: 32 RFC 4648 Base32 characters of the key and ".bin".
    static RUV::CBasicString<char> GetEntryName(RUV::CBitString const& key);

    CSignatureSizeCache(CSignatureSizeCache const&) = delete;
    CSignatureSizeCache& operator=(CSignatureSizeCache const&) = delete;

private:
    CSignatureSizeCache();
    ~CSignatureSizeCache();

    RUV::CFileCache<false> m_cache;
};

} // namespace SIG
