// The on-disk cache.
#include <duzuru/system/ruvfilecache.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace RUV {

namespace {

// Stores byte blocks as files, one per key, in a folder under the user's home or temporary
// directory. An entry is an optional UTC stamp, then a SHA-1 digest, then the data; Add writes the
// three in that order and Get reads them back in the same order, so the two must change together.
// Get hands out data after the digest matches and, if the caller gives a maximum age, the stamp is
// recent enough. Add and Get share a read-write lock, held around the file access but not around
// the hashing.
constexpr int kStampSize = 15;
constexpr int kDigestSize = 20;

template <bool bTimeStamped>
constexpr int HeaderSize() noexcept
{
    // Bytes in front of the data: 15 + 20 = 35 with a stamp, 20 without. Get subtracts this from
    // the file length, so a stamped file of 135 bytes holds 100 bytes of data.
    return bTimeStamped ? kStampSize + kDigestSize : kDigestSize;
}

// Keys name a file directly inside the folder. Anything that the path rules would read
// as another place (a separator, the folder itself, its parent) is refused rather than
// followed, so keys built from foreign data cannot reach outside the folder.
bool IsPlainFileName(char const* szKey) noexcept
{
    if (!szKey || !*szKey)
        return false;
    if (std::strcmp(szKey, ".") == 0 || std::strcmp(szKey, "..") == 0)
        return false;
    // Dots inside a longer name do no harm: "a..b" passes, while "a/b" and ".." are refused.
    return std::strchr(szKey, '/') == nullptr;
}

void SetInvalidKeyError(char const* szKey)
{
    IError::s_lastError.Replace(new CFileError(EINVAL, szKey));
}

// The current UTC time as "YYYYMMDDHHMMSSZ" plus terminator.
bool FormatStamp(char (&szStamp)[kStampSize + 1])
{
    CDate now;
    if (!now.SetUTC())
        return false;
    int const n = std::snprintf(szStamp, sizeof(szStamp), "%04d%02d%02d%02d%02d%02dZ", now.year, now.month, now.day,
                                now.hour, now.minute, now.second);
    // snprintf returns the length the full text needs: 4 + 5 * 2 + 1 = 15. A five-digit year would
    // need 16 and is reported as failure instead of storing a cut stamp.
    return n == kStampSize;
}

// Whether the stamp lies no further from now than the maximum age, in either direction.
bool IsFresh(unsigned char const (&stamp)[kStampSize], CTimeDiff const& maxAge)
{
    // The stamp on disk has no terminator, and sscanf needs one, hence the copy that is one byte
    // longer.
    char szStamp[kStampSize + 1];
    std::memcpy(szStamp, stamp, kStampSize);
    szStamp[kStampSize] = 0;
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    if (std::sscanf(szStamp, "%04d%02d%02d%02d%02d%02dZ", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond) < 6)
        return false;
    // The digest covers the data only; a damaged stamp must not pass as some odd date.
    if (nYear < 1 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 || nMinute < 0 ||
        nMinute > 59 || nSecond < 0 || nSecond > 60)
        return false;
    CDate const written(static_cast<int16_t>(nYear), static_cast<int16_t>(nMonth), static_cast<int16_t>(nDay),
                        static_cast<int16_t>(nHour), static_cast<int16_t>(nMinute), static_cast<int16_t>(nSecond), 0,
                        0);
    int64_t nDiff = (CTime::Now() - written.GetTime()).GetSeconds();
    // The absolute value makes a stamp ahead of the clock count like an old one. With a maximum of
    // 3600 seconds, a stamp 3000 seconds ahead passes and one 4000 seconds ahead does not.
    if (nDiff < 0)
        nDiff = -nDiff;
    return nDiff <= maxAge.GetSeconds();
}

} // namespace

CFile& SetUserDataFolder(CFile& folder)
{
    CFile base;
    if (base.SetUserHomeDirectory())
        return folder.SetChildOf(base, ".vorlex");
    if (base.SetTempDirectory())
        return folder.SetChildOf(base, "vorlex");
    // With neither directory available the result is an empty CFile, which the cache constructor
    // tests before it builds its own folder path.
    return folder = CFile();
}

template <bool bTimeStamped>
CFileCache<bTimeStamped>::CFileCache(char const* szName)
{
    // Without a name the folder stays empty. The object remains usable: Get then returns null, Add
    // returns false and Clear returns true.
    if (!szName || !*szName)
        return;
    CFile base;
    if (SetUserDataFolder(base))
        m_folder = CFile(base, "Caches", szName);
}

template <bool bTimeStamped>
CFileCache<bTimeStamped>::~CFileCache() = default;

template <bool bTimeStamped>
CFile CFileCache<bTimeStamped>::GetEntryFile(char const* szKey) const
{
    // A bad key gives an empty CFile here and sets no error, unlike in Get and Add.
    if (!m_folder || !IsPlainFileName(szKey))
        return CFile();
    return CFile(m_folder, szKey);
}

template <bool bTimeStamped>
bool CFileCache<bTimeStamped>::PrepareFolder() const
{
    // Called by each Get and Add, not by the constructor, so the folder is created when the cache
    // is first used.
    return m_folder && m_folder.CreateDirectory(true);
}

template <bool bTimeStamped>
CObjectPtr<CMemoryStream> CFileCache<bTimeStamped>::Get(char const* szKey, CTimeDiff const* pMaxAge)
{
    if (!PrepareFolder())
        return nullptr;
    if (!IsPlainFileName(szKey)) {
        SetInvalidKeyError(szKey);
        return nullptr;
    }
    CFile const entry(m_folder, szKey);

    unsigned char stamp[kStampSize] = {};
    unsigned char digest[kDigestSize] = {};
    CObjectPtr<CMemoryStream> pData;
    {
        // Add truncates the entry as it opens it, so a read without this lock could meet a
        // half-written file. The lock ends with the block; what follows works on the copy in
        // memory.
        CReadLock const guard(m_lock);
        CObjectPtr<CFileStream> pFile = new CFileStream(entry.GetPath(), CFileStream::eRead);
        if (!pFile->IsValid())
            return nullptr;
        if constexpr (bTimeStamped) {
            if (pFile->ReadAll(stamp, kStampSize) != kStampSize)
                return nullptr;
        }
        if (pFile->ReadAll(digest, kDigestSize) != kDigestSize)
            return nullptr;
        // GetLength answers -1 on failure, which makes this negative too. Zero is valid and yields
        // an empty stream.
        int64_t const nLength = pFile->GetLength() - HeaderSize<bTimeStamped>();
        if (nLength < 0)
            return nullptr;
        pData = new CMemoryStream(nLength, 0);
        // The length is compared as well, to catch a copy that ended early.
        if (!pData->Copy(pFile, nLength, false) || pData->GetLength() != nLength)
            return nullptr;
    }

    if constexpr (bTimeStamped) {
        // A null pMaxAge accepts an entry of any age.
        if (pMaxAge && !IsFresh(stamp, *pMaxAge))
            return nullptr;
    }
    unsigned char actual[kDigestSize] = {};
    CHashSHA1 sha1;
    if (!sha1.Hash(pData.get(), actual) || std::memcmp(actual, digest, kDigestSize) != 0)
        return nullptr;
    // The caller gets the stream positioned at its first byte.
    if (!pData->Reset())
        return nullptr;
    return pData;
}

template <bool bTimeStamped>
bool CFileCache<bTimeStamped>::Add(char const* szKey, void const* pData, unsigned long nLength)
{
    if (!PrepareFolder())
        return false;
    if (!IsPlainFileName(szKey)) {
        RUV_LOG_ERROR("Unable to add data to cache: {}", szKey ? szKey : "");
        SetInvalidKeyError(szKey);
        return false;
    }
    CFile const entry(m_folder, szKey);

    char szStamp[kStampSize + 1] = {};
    if constexpr (bTimeStamped) {
        if (!FormatStamp(szStamp))
            return false;
    }
    // Hashing comes before the lock and before the file is opened: readers do not wait for it, and
    // if it fails an existing entry keeps its content.
    unsigned char digest[kDigestSize] = {};
    CHashSHA1 sha1;
    if (!sha1.Hash(pData, nLength, digest))
        return false;

    CWriteLock const guard(m_lock);
    CObjectPtr<CFileStream> pFile = new CFileStream(entry.GetPath(), CFileStream::eWrite);
    if (!pFile->IsValid()) {
        RUV_LOG_ERROR("Unable to add data to cache: {}", entry.GetPath());
        return false;
    }
    // Once one part fails or comes up short, the && chain skips the parts after it.
    bool bWritten = true;
    if constexpr (bTimeStamped)
        bWritten = pFile->Write(reinterpret_cast<unsigned char const*>(szStamp), kStampSize) == kStampSize;
    bWritten = bWritten && pFile->Write(digest, kDigestSize) == kDigestSize;
    bWritten = bWritten && pFile->WriteAll(static_cast<unsigned char const*>(pData), nLength);
    return bWritten;
}

template <bool bTimeStamped>
bool CFileCache<bTimeStamped>::Clear()
{
    // A folder that was never made holds nothing; looking into it would only log.
    if (!m_folder || !m_folder.Exists())
        return true;
    bool bAllDeleted = true;
    for (CFileFinder finder(m_folder, true, nullptr); finder.WasFound(); finder.FindNextFile()) {
        // A failed deletion does not end the loop; the remaining files are still tried and the
        // result tells of the failure.
        if (!finder.GetFile().Delete())
            bAllDeleted = false;
    }
    return bAllDeleted;
}

// The member templates are defined in this source file, so other sources can link just the
// variants instantiated here.
template class CFileCache<true>;
template class CFileCache<false>;

} // namespace RUV
