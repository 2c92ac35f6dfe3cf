// Installed fonts: the characteristics record, the substitution penalty and the
// per-directory cache file of font records.
#include <rudadu/font/pdfinstalledfonts.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PDF {

namespace {

// Writes the low nBytes bytes of n, lowest byte first, so cache files and hashed headers do not
// depend on the byte order of the machine. PutLE(p, 72, 4) gives 48 00 00 00 in hex. nBytes may be
// at most 8, since a shift by 64 bits or more is undefined.
void PutLE(unsigned char* p, uint64_t n, int nBytes) noexcept
{
    for (int i = 0; i < nBytes; ++i)
        p[i] = static_cast<unsigned char>(n >> (8 * i));
}

uint64_t GetLE(unsigned char const* p, int nBytes) noexcept
{
    uint64_t n = 0;
    // Going from the highest byte down, each shift makes room for the next lower one: the bytes 34
    // 12 give 0x12, then 0x1234.
    for (int i = nBytes - 1; i >= 0; --i)
        n = n << 8 | p[i];
    return n;
}

void PutDouble(unsigned char* p, double d) noexcept
{
    uint64_t n;
    // Copying the bits brings back exactly the same value after GetDouble, and memcpy avoids the
    // aliasing trouble of a pointer cast.
    std::memcpy(&n, &d, 8);
    PutLE(p, n, 8);
}

double GetDouble(unsigned char const* p) noexcept
{
    uint64_t const n = GetLE(p, 8);
    double d;
    std::memcpy(&d, &n, 8);
    return d;
}

// Bytes from the read position to the end of the stream; 0 when the length is unknown.
uint64_t BytesLeft(RUV::CBufferedInputStream* pStream)
{
    int64_t const nLength = pStream->GetLength();
    int64_t const nPosition = pStream->Tell();
    // Callers use the result as an upper limit for allocations, so with an unknown length every
    // non-empty string is refused.
    return nLength > nPosition && nPosition >= 0 ? static_cast<uint64_t>(nLength - nPosition) : 0;
}

// A u32 count; false at a short read or the 0xFFFFFFFF marker.
bool ReadCount(RUV::CBufferedInputStream* pStream, uint64_t& nCount)
{
    unsigned char bytes[4];
    if (pStream->ReadAll(bytes, 4) != 4)
        return false;
    nCount = GetLE(bytes, 4);
    // LoadFonts keeps this marker in the font count until the real number is known, and the
    // writers refuse text and path lengths that would collide with it.
    return nCount != 0xFFFFFFFFu;
}

bool WriteU32(RUV::CBufferedOutputStream* pStream, uint32_t n)
{
    unsigned char bytes[4];
    PutLE(bytes, n, 4);
    return pStream->WriteAll(bytes, 4);
}

} // namespace

// The layout is fixed: CodePages in bytes 0 to 7, seven doubles in bytes 8 to 63, eight flags in
// bytes 64 to 71. Restore must list the fields in the same order. Swapping two fields keeps the
// record size, so the size check in LoadCacheFile would not notice it; only a new g_iVersion keeps
// old files out.
void CFontCharacteristics::Store(unsigned char* p) const noexcept
{
    PutLE(p, CodePages, 8);
    double const values[] = {Ascent, Descent, XHeight, CapHeight, AvgWidth, Weight, ItalicAngle};
    for (int i = 0; i < 7; ++i)
        PutDouble(p + 8 + 8 * i, values[i]);
    bool const flags[] = {Bold, Italic, FixedPitch, Serif, Script, Symbolic, OldStyle, OtherClass};
    for (int i = 0; i < 8; ++i)
        p[64 + i] = flags[i] ? 1 : 0;
}

void CFontCharacteristics::Restore(unsigned char const* p) noexcept
{
    CodePages = GetLE(p, 8);
    double* const values[] = {&Ascent, &Descent, &XHeight, &CapHeight, &AvgWidth, &Weight, &ItalicAngle};
    for (int i = 0; i < 7; ++i)
        *values[i] = GetDouble(p + 8 + 8 * i);
    bool* const flags[] = {&Bold, &Italic, &FixedPitch, &Serif, &Script, &Symbolic, &OldStyle, &OtherClass};
    for (int i = 0; i < 8; ++i)
        *flags[i] = p[64 + i] != 0;
}

CInstalledFont::~CInstalledFont() = default;

// Adds up how far this font is from the wanted characteristics; lower is closer. The sum is not
// symmetric: lacking a wanted fixed pitch costs 15000, while having an unwanted one costs 350.
double CInstalledFont::GetPenalty(CFontCharacteristics const* pWanted) const
{
    CFontCharacteristics const& w = *pWanted;
    double d = 0;
    // Each wanted code page bit must be present here. Wanted 0x20001 against 0x1 leaves bit
    // 0x20000 uncovered and costs 65000.
    if (w.CodePages != 0 && (CodePages == 0 || (w.CodePages & ~CodePages) != 0))
        d = 65000;
    // Assigned, not added, so a font that fails both this test and the code page test pays 65000
    // once. It has to stay ahead of the additions below, which it would otherwise wipe out.
    if (Symbolic)
        d = 65000;
    if (OtherClass)
        d += 9000;
    if (OldStyle)
        d += 9000;
    if (w.FixedPitch && !FixedPitch)
        d += 15000;
    if (FixedPitch && !w.FixedPitch)
        d += 350;
    if (Serif != w.Serif)
        d += 9000;
    if (Script != w.Script)
        d += 9000;
    // Angles are compared only when both sides are italic: -12 against -15 adds 3.
    if (Italic != w.Italic)
        d += 350;
    else if (Italic)
        d += std::fabs(ItalicAngle - w.ItalicAngle);
    // A weight of 700 against 400 adds 9000, as much as a serif mismatch.
    if (Weight != 0)
        d += 30 * std::fabs(Weight - w.Weight);
    if (AvgWidth != 0 && w.AvgWidth != 0) {
        double const diff = std::fabs(AvgWidth - w.AvgWidth);
        // Width matters far more between two fixed pitch fonts: 600 against 550 adds 2500 there,
        // but only 5 otherwise.
        d += FixedPitch && w.FixedPitch ? 50 * diff : diff / 10;
    }
    double const mine[] = {Ascent, Descent, XHeight, CapHeight};
    double const wanted[] = {w.Ascent, w.Descent, w.XHeight, w.CapHeight};
    for (int i = 0; i < 4; ++i) {
        // Zero on either side counts as unknown and adds nothing, instead of being taken as a real
        // distance. Heights of 718 and 698 add 2.
        if (mine[i] != 0 && wanted[i] != 0)
            d += std::fabs(mine[i] - wanted[i]) / 10;
    }
    return d;
}

// Writes a u32 count of UTF-16 units, then the units and a zero terminator that the count leaves
// out. "AB" takes 4 + 6 bytes; an empty text is the count 0 alone, which readString relies on.
bool writeString(RUV::CBufferedOutputStream* pStream, std::u16string const& text)
{
    bool bOk = text.size() < 0xFFFFFFFFu && WriteU32(pStream, static_cast<uint32_t>(text.size()));
    if (bOk && !text.empty()) {
        std::vector<unsigned char> bytes((text.size() + 1) * 2, 0);
        for (size_t i = 0; i < text.size(); ++i)
            PutLE(&bytes[2 * i], text[i], 2);
        bOk = pStream->WriteAll(bytes.data(), bytes.size());
    }
    if (!bOk)
        RUV_LOG_ERROR("Error writing to font cache.");
    return bOk;
}

// Counterpart of writeString. Each failure returns before text is resized, so text is empty
// whenever the result is false.
bool readString(RUV::CBufferedInputStream* pStream, std::u16string& text)
{
    text.clear();
    uint64_t nCount = 0;
    if (!ReadCount(pStream, nCount))
        return false;
    if (nCount == 0)
        return true;
    // The count is bounded by what the file still holds before anything is allocated.
    uint64_t const nBytes = (nCount + 1) * 2;
    if (nBytes > BytesLeft(pStream))
        return false;
    std::vector<unsigned char> bytes(nBytes);
    // The terminator is read along with the units so that the stream stands at the next field, but
    // it is not copied into text.
    if (pStream->ReadAll(bytes.data(), nBytes) != nBytes)
        return false;
    text.resize(nCount);
    for (uint64_t i = 0; i < nCount; ++i)
        text[i] = static_cast<char16_t>(GetLE(&bytes[2 * i], 2));
    return true;
}

// The order is record, path, family, style, font name, other names. Nothing in the file labels the
// fields, so LoadFromCache has to read them in exactly this order.
bool CInstalledFont::SaveToCache(RUV::CBufferedOutputStream* pStream) const
{
    unsigned char record[kRecordSize];
    Characteristics().Store(record);
    bool bOk = pStream->WriteAll(record, kRecordSize) && Path.size() < 0xFFFFFFFFu &&
               WriteU32(pStream, static_cast<uint32_t>(Path.size()));
    // The count excludes the terminator while the data includes it: "/a.ttf" is stored as 6
    // followed by 7 bytes. An empty path is its count alone.
    if (bOk && !Path.empty())
        bOk = pStream->WriteAll(reinterpret_cast<unsigned char const*>(Path.c_str()), Path.size() + 1);
    if (!bOk) {
        RUV_LOG_ERROR("Error writing to font cache.");
        return false;
    }
    // writeString logs its own failures, so none is logged again here.
    if (!writeString(pStream, FamilyName) || !writeString(pStream, StyleName) || !writeString(pStream, FontName))
        return false;
    if (!WriteU32(pStream, static_cast<uint32_t>(OtherNames.size()))) {
        RUV_LOG_ERROR("Error writing to font cache.");
        return false;
    }
    for (std::u16string const& name : OtherNames) {
        if (!writeString(pStream, name))
            return false;
    }
    return true;
}

// Fills the members as it reads, so after false the object may be half filled and has to be
// dropped, as LoadCacheFile does. Other names are appended, which calls for a freshly made object.
bool CInstalledFont::LoadFromCache(RUV::CBufferedInputStream* pStream)
{
    unsigned char record[kRecordSize];
    if (pStream->ReadAll(record, kRecordSize) != kRecordSize)
        return false;
    Characteristics().Restore(record);
    uint64_t nPath = 0;
    if (!ReadCount(pStream, nPath))
        return false;
    if (nPath > 0) {
        // Checked before the allocation, so a damaged count cannot ask for gigabytes.
        if (nPath + 1 > BytesLeft(pStream))
            return false;
        std::string path(nPath + 1, '\0');
        if (pStream->ReadAll(reinterpret_cast<unsigned char*>(path.data()), nPath + 1) != nPath + 1)
            return false;
        // Cuts off the stored terminator, which would otherwise count as a character of the path.
        path.resize(nPath);
        Path = std::move(path);
    }
    if (!readString(pStream, FamilyName) || !readString(pStream, StyleName) || !readString(pStream, FontName))
        return false;
    // A missing or empty list of other names is no failure.
    uint64_t nNames = 0;
    if (!ReadCount(pStream, nNames) || nNames == 0 || nNames > 0x7FFFFFFFu)
        return true;
    // Every name takes at least its 4-byte count.
    if (nNames * 4 > BytesLeft(pStream))
        return false;
    for (uint64_t i = 0; i < nNames; ++i) {
        std::u16string name;
        if (!readString(pStream, name))
            return false;
        OtherNames.push_back(std::move(name));
    }
    return true;
}

// Only builds the path below the home directory; the folders themselves are created in LoadFonts.
bool CInstalledFontCollection::GetCacheDirectory(RUV::CFile& directory)
{
    RUV::CFile home;
    if (home.SetUserHomeDirectory().GetPath() && *home.GetPath()) {
        directory.SetChildOf(home, ".vorlex").SetChild("Caches").SetChild("Installed Fonts");
        return true;
    }
    // Without a home the folder sits in the shared temporary directory, where another
    // user could create it first: it must be a real directory of ours that nobody else
    // can write, else there is no cache.
    RUV::CFile temp;
    if (!temp.SetTempDirectory().GetPath() || !*temp.GetPath())
        return false;
    RUV::CFile base;
    // The effective user id keeps users apart in the shared directory: id 1000 gives
    // "vorlex-1000".
    base.SetChildOf(temp, ("vorlex-" + std::to_string(static_cast<unsigned long>(geteuid()))).c_str());
    // An existing entry is accepted here because the checks below decide whether it can be used.
    if (mkdir(base.GetPath(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails S_ISDIR even when it points to a
    // directory. Any group or other permission bit rejects it: 0700 passes, 0755 does not.
    if (lstat(base.GetPath(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return false;
    directory.SetChildOf(base, "Caches").SetChild("Installed Fonts");
    return true;
}

// Derives a fixed-length name from the font directory: 40 hex digits of a SHA-1 plus ".dat".
// Slashes and long paths therefore never reach the file name.
bool CInstalledFontCollection::GetCacheFilename(RUV::CFile& file, char const* szDirectory)
{
    if (!szDirectory)
        return false;
    RUV::CFile directory;
    if (!GetCacheDirectory(directory))
        return false;
    unsigned char header[12];
    // With the version and record size in the hash, a build with another format looks for another
    // file instead of finding one it must reject.
    PutLE(header, static_cast<uint32_t>(g_iVersion), 4);
    PutLE(header + 4, CFontCharacteristics::kRecordSize, 8);
    RUV::CHashSHA1 sha1;
    sha1.BeginHash();
    sha1.ContinueHash(header, sizeof header);
    sha1.ContinueHash(szDirectory, std::strlen(szDirectory));
    unsigned char digest[20];
    sha1.EndHash(digest);
    static char const g_szHex[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned char b : digest) {
        // High half first, so the byte 0x3F becomes "3F".
        name += g_szHex[b >> 4];
        name += g_szHex[b & 15];
    }
    name += ".dat";
    file.SetChildOf(directory, name.c_str());
    return true;
}

// Fingerprints the font files by path, size and modification time without opening them. The order
// of paths counts, so the same files listed differently make the cache look outdated.
bool CInstalledFontCollection::ComputeDigest(std::vector<std::string> const& paths, unsigned char* pDigest)
{
    RUV::CHashSHA1 sha1;
    sha1.BeginHash();
    for (std::string const& path : paths) {
        unsigned char bytes[4 + 8 + 8 + 8];
        // The length before each path marks where it ends; without it the names "ab", "c" and "a",
        // "bc" would feed the same characters.
        PutLE(bytes, static_cast<uint32_t>(path.size()), 4);
        sha1.ContinueHash(bytes, 4);
        sha1.ContinueHash(path.data(), path.size());
        struct stat st {};
        // A file that cannot be examined is hashed with zero size and time, so its later
        // appearance changes the digest.
        if (stat(path.c_str(), &st) != 0)
            st = {};
        PutLE(bytes + 4, static_cast<uint64_t>(st.st_size), 8);
        PutLE(bytes + 12, static_cast<uint64_t>(st.st_mtim.tv_sec), 8);
        PutLE(bytes + 20, static_cast<uint64_t>(st.st_mtim.tv_nsec), 8);
        sha1.ContinueHash(bytes + 4, 24);
    }
    sha1.EndHash(pDigest);
    return true;
}

// Returns the number of fonts added, or -1 with none added. The header is read in the order
// LoadFonts writes it: version byte, record size, digest length, digest, font count.
int CInstalledFontCollection::LoadCacheFile(std::vector<std::string> const& paths, char const* szCacheFile)
{
    if (!szCacheFile)
        return -1;
    // A planted symlink must not redirect the read.
    int const nDescriptor = open(szCacheFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (nDescriptor < 0)
        return -1;
    RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(nDescriptor, RUV::CFileStream::eRead, true));
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pStream(new RUV::CBufferedInputStream(pFile.get(), false, 8192));
    if (!pStream->IsValid())
        return -1;
    unsigned char header[4];
    if (pStream->GetByte() != g_iVersion) {
        RUV_LOG_ERROR("Font cache has incompatible version.");
        return -1;
    }
    if (pStream->ReadAll(header, 4) != 4 || GetLE(header, 4) != CFontCharacteristics::kRecordSize) {
        RUV_LOG_ERROR("Font cache has incompatible size of font characteristics structure.");
        return -1;
    }
    unsigned char digest[20];
    if (!ComputeDigest(paths, digest)) {
        RUV_LOG_ERROR("Error computing font directory digest.");
        return -1;
    }
    if (pStream->ReadAll(header, 4) != 4 || GetLE(header, 4) != sizeof digest) {
        RUV_LOG_ERROR("Font cache has incompatible digest length.");
        return -1;
    }
    unsigned char stored[20];
    if (pStream->ReadAll(stored, sizeof stored) != sizeof stored) {
        RUV_LOG_ERROR("Error reading from font cache");
        return -1;
    }
    // A font file that was added, removed or changed since the cache was written shows up here.
    if (std::memcmp(stored, digest, sizeof digest) != 0) {
        RUV_LOG_INFO("Font cache is outdated (different digest).");
        return -1;
    }
    uint64_t nFonts = 0;
    if (!ReadCount(pStream.get(), nFonts)) {
        RUV_LOG_ERROR("Error reading from font cache");
        return -1;
    }
    // Read all records first: a cache that fails halfway adds nothing, so the rebuild
    // does not add its fonts twice.
    std::vector<std::unique_ptr<CInstalledFont>> fonts;
    // The first limit keeps the product within 64 bits and the returned count within an int; the
    // second refuses a count the remaining bytes cannot hold.
    bool bValid = nFonts <= 0x7FFFFFFFu && nFonts * kMinRecordSize <= BytesLeft(pStream.get());
    // Reads on until a record fails, normally at the end of the file, rather than stopping at
    // nFonts. With a count of 3, a fourth readable record makes the cache invalid, and so does a
    // failure after two.
    while (bValid) {
        auto pFont = std::make_unique<CInstalledFont>();
        if (!pFont->LoadFromCache(pStream.get()))
            break;
        fonts.push_back(std::move(pFont));
        if (fonts.size() > nFonts)
            bValid = false;
    }
    if (!bValid || fonts.size() != nFonts) {
        RUV_LOG_ERROR("Invalid number of fonts in cache.");
        return -1;
    }
    for (auto& pFont : fonts)
        AddFont(std::move(pFont));
    return static_cast<int>(nFonts);
}

int CInstalledFontCollection::LoadFonts(std::vector<std::string> const& paths, char const* szCacheFile)
{
    // The cache is written to a new file of its own (never through a planted link or
    // into a file another rebuild is writing) and renamed over the old one when complete.
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pCache;
    std::string temporary;
    if (szCacheFile && *szCacheFile) {
        RUV::CFile directory(szCacheFile);
        directory.SetParent().CreateDirectory(true);
        // The same directory keeps the later rename within one file system. mkostemp replaces the
        // X characters in place, so this string then holds the real name for unlink and rename.
        temporary = std::string(szCacheFile) + ".XXXXXX";
        int const nDescriptor = mkostemp(temporary.data(), O_CLOEXEC);
        if (nDescriptor >= 0) {
            RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(nDescriptor, RUV::CFileStream::eWrite, true));
            pCache = new RUV::CBufferedOutputStream(pFile.get(), false);
        }
        if (!pCache || !pCache->IsValid()) {
            RUV_LOG_ERROR("Error creating font cache {}.", szCacheFile);
            pCache = nullptr;
            if (nDescriptor >= 0)
                unlink(temporary.c_str());
            temporary.clear();
        }
    }
    // Gives up the cache but not the fonts: with pCache null the loop below still reads them.
    // Clearing the name prevents a second unlink.
    auto dropCache = [&] {
        pCache = nullptr;
        if (!temporary.empty())
            unlink(temporary.c_str());
        temporary.clear();
    };
    int64_t nCountPosition = 0;
    if (pCache) {
        unsigned char header[9 + 20 + 4];
        header[0] = static_cast<unsigned char>(g_iVersion);
        PutLE(header + 1, CFontCharacteristics::kRecordSize, 4);
        PutLE(header + 5, 20, 4);
        ComputeDigest(paths, header + 9);
        // The count is known only after all fonts are read. Until then the marker at offset 29 (1
        // + 4 + 4 + 20) makes ReadCount refuse the file.
        PutLE(header + 29, 0xFFFFFFFFu, 4);
        nCountPosition = 29;
        // A header that cannot be written (a full disk) only costs the cache: the fonts
        // are still read.
        if (!pCache->WriteAll(header, sizeof header) || !pCache->Flush()) {
            RUV_LOG_ERROR("Error writing to font cache.");
            dropCache();
        }
    }
    int nFonts = 0;
    // Reset before the loop, since a failure left from an earlier run would discard this cache.
    m_bCacheWriteFailed = false;
    for (std::string const& path : paths) {
        RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        int const n = AddFontFile(pFile.get(), pCache.get());
        if (n > 0)
            nFonts += n;
    }
    if (!pCache)
        return nFonts;
    unsigned char count[4];
    PutLE(count, static_cast<uint32_t>(nFonts), 4);
    // The first flush pushes out the buffered records before the position moves back to the count;
    // the last one makes sure the count itself is written before the rename.
    if (m_bCacheWriteFailed || !pCache->Flush() || !pCache->Seek(nCountPosition) || !pCache->WriteAll(count, 4) || !pCache->Flush()) {
        RUV_LOG_ERROR("Error writing to font cache.");
        dropCache();
        return -1;
    }
    // The stream is released before the finished file takes its final name.
    pCache = nullptr;
    if (rename(temporary.c_str(), szCacheFile) != 0)
        unlink(temporary.c_str());
    return nFonts;
}

} // namespace PDF
