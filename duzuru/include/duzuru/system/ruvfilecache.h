// The on-disk cache: byte blobs kept in files below the user's cache folder, one file
// per key, so that expensive answers survive the process.
//
// An entry file holds, without any header, the time of writing as 15 ASCII characters
// "YYYYMMDDHHMMSSZ" in UTC (time-stamped caches only), the 20-byte SHA-1 digest of the
// data, then the data. An entry whose data does not match its digest is never returned,
// so a half-written entry reads as missing.
//
//     static RUV::CFileCache<true> s_cache("CRLs");    // $HOME/.vorlex/Caches/CRLs
//     RUV::CTimeDiff const maxAge(86400);
//     if (RUV::CObjectPtr<RUV::CMemoryStream> p = s_cache.Get("host.der", &maxAge)) ...
#pragma once

#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvthread.h>

namespace RUV {

// The per-user folder: ".vorlex" in the home directory, or "vorlex" in the temporary
// directory when there is no home directory. The empty path when there is neither.
// Touches nothing on disk.
CFile& SetUserDataFolder(CFile& folder);

// bTimeStamped: entries carry the time they were written and Get can refuse entries
// older than a maximum age. One object may be used by several threads: reads share the
// object's lock, writes take it alone. Processes sharing a folder are not coordinated.
template <bool bTimeStamped>
class CFileCache {
public:
    // The folder is szName inside "Caches" inside the per-user folder; it is created by
    // the first Get or Add. A null or empty name gives a cache without folder, which
    // keeps nothing.
    explicit CFileCache(char const* szName);
    virtual ~CFileCache();
    CFileCache(CFileCache const&) = delete;
    CFileCache& operator=(CFileCache const&) = delete;

    // A new memory stream with the entry's data at its start; null when there is no
    // valid entry (missing, short, damaged, stale, or a key that is not a plain file
    // name). pMaxAge (null: any age) bounds the absolute difference between the stamp
    // and now; the plain form ignores it. Never reports an error.
    CObjectPtr<CMemoryStream> Get(char const* szKey, CTimeDiff const* pMaxAge);
    // Writes the entry, replacing any entry under the same key; true when all of it was
    // written. The key must be a plain file name: empty keys, "." and "..", and keys
    // containing "/" are refused.
    bool Add(char const* szKey, void const* pData, unsigned long nLength);
    // Deletes every file in the folder; true when all were deleted (also when there is
    // no folder). Takes no lock.
    bool Clear();

    CFile const& GetFolder() const noexcept { return m_folder; }
    // The path of the entry file of a key; the empty path for a key that is refused.
    CFile GetEntryFile(char const* szKey) const;

private:
    // The folder exists afterwards.
    bool PrepareFolder() const;

    CFile m_folder;
    CReadWriteSection m_lock;
};

extern template class CFileCache<true>;
extern template class CFileCache<false>;

} // namespace RUV
