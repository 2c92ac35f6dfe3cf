// The fonts installed on the system as the PDF layer sees them: each installed font with
// its characteristics, the per-directory cache of their records, and the process-wide
// collection that scans the font directories once, indexes the fonts by name (with the
// aliases of "fonts.ini") and answers lookups by name and by likeness.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RUV {
class CIniFile;
class CFile;
class CBufferedInputStream;
class CBufferedOutputStream;
class IErrorContext;
class CReadWriteSection;
template <class K, class V>
class CCIPtrMap;
template <class T>
class IBasicStream;
} // namespace RUV

namespace PDF {

class CFont;

// What a font looks like, in thousandths of an em: the record substitution compares and
// the font cache stores byte for byte (72 bytes, field order fixed).
class CFontCharacteristics {
public:
    CFontCharacteristics() = default;

    // Code-page bits as in the OS/2 ulCodePageRange fields (bit 0 Latin 1, 17 Japanese,
    // 18 simplified Chinese, 19 Korean, 20 traditional Chinese); 0 when unknown.
    uint64_t CodePages = 0;
    double Ascent = 0;
    double Descent = 0;
    double XHeight = 0;
    double CapHeight = 0;
    double AvgWidth = 600;
    double Weight = 400;
    double ItalicAngle = 0;
    bool Bold = false;
    bool Italic = false;
    bool FixedPitch = false;
    bool Serif = false;
    bool Script = false;
    bool Symbolic = false;
    bool OldStyle = false;
    bool OtherClass = false;
    // Whether AvgWidth was measured from the PDF font's widths of its letters (not
    // stored: an installed font's is always measured where its tables allow).
    bool MeasuredWidths = false;

    // The representative width of letters a to z (entries 0 to 25) and the space (26),
    // weighted by how often each occurs in English text; entries of 0 are missing and
    // left out. 0 when all are missing. Installed fonts and PDF fonts are measured alike.
    static double WeightedWidth(double const (&widths)[27]) noexcept;

    // Overwrites the record with what a PDF font says about itself (its descriptor, its
    // name's words, its widths); nothing for a null font. Start from a default record.
    void GetFromFont(CFont* pFont);

    static constexpr unsigned kRecordSize = 72;
    // The record in its stored form (little-endian numbers, one byte per flag).
    void Store(unsigned char* pRecord) const noexcept;
    void Restore(unsigned char const* pRecord) noexcept;
};

// Installed font files, each opened once for the length of one job (a PDF/A conversion
// reads the same file for the validator's fonts and again for every font record it
// rebuilds). While a scope over a cache is active on a thread, CInstalledFont::GetStream
// gives a stream of its own over the held descriptor of the file. At most
// c_nMaxHeldFiles files are held; others are opened per use, as without a cache.
class CInstalledFontFileCache {
public:
    static constexpr int c_nMaxHeldFiles = 64;

    CInstalledFontFileCache();
    ~CInstalledFontFileCache();
    CInstalledFontFileCache(CInstalledFontFileCache const&) = delete;
    CInstalledFontFileCache& operator=(CInstalledFontFileCache const&) = delete;

    // Makes the cache the thread's for its lifetime, unless a cache is active already
    // (the outer job's cache then serves the inner one too).
    class CScope {
    public:
        explicit CScope(CInstalledFontFileCache& cache) noexcept;
        ~CScope();
        CScope(CScope const&) = delete;
        CScope& operator=(CScope const&) = delete;

    private:
        bool m_bActivated = false;
    };

    // The thread's active cache, or null.
    static CInstalledFontFileCache* GetActive() noexcept;

    // A new counted stream over the file at position 0: over the held descriptor, the
    // file opened on first use; the file opened anew when it is not held.
    RUV::IBasicStream<unsigned char>* GetStream(std::string const& path, RUV::IErrorContext* pContext);
    // Closes every file held.
    void Clear() noexcept;
    // Times a file was opened through the cache, and the files it was asked for (each
    // counted once, and again after a Clear forgot it), for tests and diagnostics.
    int GetFileOpenCount() const noexcept { return m_nOpens; }
    int GetFileCount() const noexcept;

private:
    struct CFiles;
    std::unique_ptr<CFiles> m_pFiles;
    int m_nHeld = 0;
    int m_nOpens = 0;
};

// One font found in a font directory (or held in memory): where its bytes are, its
// names and its characteristics.
class CInstalledFont : private CFontCharacteristics {
public:
    CInstalledFont() = default;
    // A font held in memory: the stream is read from its start to its end into Data.
    CInstalledFont(RUV::IBasicStream<unsigned char>* pStream, bool bInstance);
    // Reads a font file; szName picks one font of a TrueType collection (may be null).
    // Usable when Path or Data is non-empty afterwards.
    CInstalledFont(RUV::CBufferedInputStream* pStream, unsigned short const* szName);
    virtual ~CInstalledFont();
    CInstalledFont(CInstalledFont const&) = default;
    CInstalledFont& operator=(CInstalledFont const&) = default;

    // A new counted stream over the font's bytes (the file, else a copy of Data); null
    // when the font has neither.
    RUV::IBasicStream<unsigned char>* GetStream(RUV::IErrorContext* pContext) const;

    CFontCharacteristics& Characteristics() noexcept { return *this; }
    CFontCharacteristics const& Characteristics() const noexcept { return *this; }

    // The mismatch score against a wanted record; lower is better, 0 a perfect match.
    double GetPenalty(CFontCharacteristics const* pWanted) const;

    // One cache record; false at the first failed write or read.
    bool SaveToCache(RUV::CBufferedOutputStream* pStream) const;
    bool LoadFromCache(RUV::CBufferedInputStream* pStream);

    bool IsInstance = false;
    std::string Path;
    std::u16string FamilyName;
    std::u16string StyleName;
    std::u16string FontName;
    std::vector<std::u16string> OtherNames;
    std::vector<unsigned char> Data;
};

// One cached string: a u32 count of UTF-16 units, then the units and a zero unit.
bool writeString(RUV::CBufferedOutputStream* pStream, std::u16string const& text);
bool readString(RUV::CBufferedInputStream* pStream, std::u16string& text);

// The lock that guards every installed-font collection: held for writing while fonts
// are loaded or a custom directory is added, for reading during each lookup.
extern RUV::CReadWriteSection g_section;

// A TrueType font carried in the library's constant data and added to the installed
// fonts ahead of every directory (empty for now: nothing is added).
extern unsigned char const* const g_fonts_zdb;
extern size_t const g_fonts_zdb_size;
// The multiple-master Type 1 fonts (PFB form) substitutes are made from: a sans-serif
// and a serif one, both with the axes Weight and Width. Null and 0 while none is carried.
extern unsigned char const* g_mm_zx;
extern size_t g_mm_zx_size;
extern unsigned char const* g_mm_zy;
extern size_t g_mm_zy_size;

// An owning list of installed fonts: fonts are appended and never reordered; Clear and
// the destructor delete them.
class CFontCollection {
public:
    CFontCollection() = default;
    virtual ~CFontCollection();
    CFontCollection(CFontCollection const&) = delete;
    CFontCollection& operator=(CFontCollection const&) = delete;

    // Takes ownership; a null font is ignored. Returns the font.
    CInstalledFont* Add(std::unique_ptr<CInstalledFont> pFont);
    CInstalledFont* Add(CInstalledFont* pFont) { return Add(std::unique_ptr<CInstalledFont>(pFont)); }
    int GetCount() const noexcept { return static_cast<int>(m_fonts.size()); }
    CInstalledFont* GetAt(int i) const noexcept
    {
        return i >= 0 && i < GetCount() ? m_fonts[static_cast<size_t>(i)].get() : nullptr;
    }
    CInstalledFont* operator[](int i) const noexcept { return GetAt(i); }
    void Clear() noexcept;

private:
    std::vector<std::unique_ptr<CInstalledFont>> m_fonts;
};

// The process-wide set of installed fonts: the internal font, the fonts of the default
// directories and of the directories callers add, each directory loaded through its
// cache file. It loads nothing when built; the first lookup loads everything once
// (Initialize). Lookups take g_section for reading; the Find* forms expect the caller
// to hold it (after Initialize) so that one search can make several lookups.
class CInstalledFontCollection {
public:
    // Reads the font configuration through PDF::CLibrary::GetFontsIni.
    CInstalledFontCollection();
    virtual ~CInstalledFontCollection();
    CInstalledFontCollection(CInstalledFontCollection const&) = delete;
    CInstalledFontCollection& operator=(CInstalledFontCollection const&) = delete;

    // Loads the internal font, the default directories and the custom directories queued
    // so far, once; concurrent first callers wait for the one loading.
    void Initialize();
    bool IsInitialized() const noexcept { return m_bInitialized.load(std::memory_order_acquire); }

    // Adds a directory whose font files join the search, after the system's and the
    // earlier custom ones: queued before Initialize, loaded at once after it. A trailing
    // "/" is dropped; a directory already present is not added again. False for a null
    // or empty path. Safe on any thread.
    bool AddCustomFontDirectory(char const* szPath);
    std::vector<std::string> GetCustomFontDirectories() const;
    // Leaves the default directories out: the collection then holds the internal font and
    // the custom directories only, whatever else the machine has installed. Call before
    // the first lookup (false after it, and nothing changes).
    bool UseCustomDirectoriesOnly();

    // The directories searched by default: "/usr/share/fonts", "/usr/local/share/fonts",
    // ".fonts" in the user's home, then the directory of PDFFONTDIR or, when that is not
    // set, "/usr/lib/X11/fonts/Type1".
    static std::vector<std::string> GetDefaultFontDirectories();
    // The default directories followed by the custom ones.
    std::vector<std::string> GetFontDirectories() const;

    // The installed font that replaces a font name, from the section "replace" of the
    // font configuration (key compared without regard to case); empty when none.
    std::u16string GetReplacement(unsigned short const* szFontName) const;
    // The font configuration, or null when none was found.
    RUV::CIniFile* GetFontsIni() const noexcept { return m_pFontsIni.get(); }

    // Lookups. Each calls Initialize and holds g_section for reading.
    // The font of that name (case ignored, spaces not: give it without spaces), or null.
    CInstalledFont* GetFont(unsigned short const* szName);
    CInstalledFont* GetFont(char16_t const* szName) { return GetFont(reinterpret_cast<unsigned short const*>(szName)); }
    // Of the fonts whose penalty against a wanted record is below 1000000, the first of
    // the lowest mismatch rank (GetMismatchRank) and then the lowest penalty, or null.
    CInstalledFont* GetNearestFont(CFontCharacteristics const* pWanted);

    // The same lookups without locking or loading: call with g_section held.
    CInstalledFont* FindFont(unsigned short const* szName) const;
    CInstalledFont* FindFont(char16_t const* szName) const { return FindFont(reinterpret_cast<unsigned short const*>(szName)); }
    CInstalledFont* FindNearestFont(CFontCharacteristics const* pWanted) const;
    // How a font's kind differs from the wanted one, as bits ranked from the worst: 16
    // code pages not covered or a symbolic font, 8 pitch, 4 serifs, 2 weight class (bold
    // or not), 1 slant. The nearest font has the lowest rank, then the lowest penalty.
    static int GetMismatchRank(CInstalledFont const& font, CFontCharacteristics const& wanted);
    // How far a font's representative width is from the wanted one, relative to it: 0
    // when the wanted record's width was not measured from widths, 1 for a font without
    // one. Among fonts of the best rank, those within kWidthTolerance of the closest
    // stay and the lowest penalty decides among them.
    static double GetWidthError(CInstalledFont const& font, CFontCharacteristics const& wanted);
    static constexpr double kWidthTolerance = 0.02;
    // Every font in the order added (the internal font first); with g_section held once
    // loading may run on another thread.
    size_t GetFontCount() const noexcept { return static_cast<size_t>(m_fonts.GetCount()); }
    CInstalledFont* GetFontAt(size_t nIndex) const noexcept
    {
        return nIndex < GetFontCount() ? m_fonts.GetAt(static_cast<int>(nIndex)) : nullptr;
    }

    // Loading; called with g_section held for writing (Initialize and
    // AddCustomFontDirectory take it).
    // Scans and loads one directory: the number of fonts added, 0 when the path was
    // added before, -1 when its cache could not be written completely.
    int AddFontDirectory(char const* szPath);
    int AddDefaultDirectories();
    int AddInternalFonts();
    // Appends the paths of all font files below a directory, in listing order, each
    // subdirectory where it is met. Symbolic links are followed; a directory reached
    // twice (a link loop) is skipped, and nesting stops at kMaxScanDepth.
    static void ScanDirectory(RUV::CFile const& directory, std::vector<std::string>& paths);
    static constexpr int kMaxScanDepth = 32;
    // True for the extensions ttf, ttc, otf, otc, pfb and pfa in any case.
    static bool IsFontFile(RUV::CFile const& file);
    static bool IsFontFile(char const* szPath);
    // Loads one directory's font files through its cache file (read, else rebuilt); on a
    // positive result applies the aliases of "fonts.ini". The number added, or -1.
    int LoadFontDirectory(std::vector<std::string> const& paths, char const* szDirectory);
    // Adds the alias names of the section "replace" of "fonts.ini"; returns 1.
    int ApplyFontsIni();

    // 8: installed fonts without a family class take serif and pitch from PANOSE; 9: the
    // average width is measured from the letters' advance widths; records of older
    // versions are read again from their files.
    static constexpr int g_iVersion = 9;
    // The smallest cache record: the characteristics, the path length, three empty names.
    static constexpr uint64_t kMinRecordSize = 72 + 4 + 3 * 4;
    // Where the per-directory cache files live: "~/.vorlex/Caches/Installed Fonts", or,
    // with no home, a folder of the temporary directory that only this user owns. False
    // when no safe folder can be had (the fonts are then read without a cache).
    static bool GetCacheDirectory(RUV::CFile& directory);
    // The cache file of a font directory: SHA-1 of the version, the record size and the
    // path, in upper-case hex, ".dat".
    static bool GetCacheFilename(RUV::CFile& file, char const* szDirectory);
    // Identifies a directory's list of font files: each path with its length, the file's
    // size and modification time, so a font replaced in place invalidates the cache.
    static bool ComputeDigest(std::vector<std::string> const& paths, unsigned char* pDigest);
    // Adds the fonts of a cache file; their number, or -1 when the cache is unusable (the
    // fonts it added are then dropped again).
    int LoadCacheFile(std::vector<std::string> const& paths, char const* szCacheFile);
    // Reads every font file, adds its fonts and writes a new cache file (built beside it
    // under a fresh name and renamed into place); the number of fonts added, or -1.
    int LoadFonts(std::vector<std::string> const& paths, char const* szCacheFile);
    // Reads one font file and adds every font in it (each member of a collection),
    // writing their records to the cache stream when there is one; the number of fonts
    // added, or -1 when the stream cannot be read.
    int AddFontFile(RUV::IBasicStream<unsigned char>* pFile, RUV::CBufferedOutputStream* pCache);
    // Takes ownership of a font and indexes it by its name and its other names.
    void AddFont(std::unique_ptr<CInstalledFont> pFont);

    // --- Substitution: the installed font that stands in for a PDF font without an
    // embedded program.
    // Result flags of GetNearestFont for a PDF font, or-ed.
    static constexpr int kSubstituteByLikeness = 1; // code pages, penalty, or a suffix removed
    static constexpr int kSubstituteInstance = 2;   // a new multiple-master instance
    static constexpr int kSubstituteBoldRemoved = 4;
    static constexpr int kSubstituteItalicRemoved = 8;
    // By name (configured replacement, standard-font synonym, configured alias, style
    // suffix, the standard font's substitutes), then by the code pages of a CJK
    // ordering, then a multiple-master instance (only with a collection to keep it, for
    // simple non-symbolic fonts), then by the lowest penalty. nFlags is set to 0 and
    // or-ed with the flags above. Code c matters when c < nCount and pUsed[c]; without
    // pUsed every code does. The font belongs to this collection, an instance to
    // pCollection. Null when nothing fits.
    CInstalledFont* GetNearestFont(CFont* pFont, CFontCollection* pCollection, int& nFlags, bool const* pUsed,
                                   int nCount);
    // A font covering the code pages (two words: OS/2 ulCodePageRange1 and 2), from a
    // list of well-known fonts per script, else any font covering them all; null when
    // none. Holds g_section for reading for the whole search.
    CInstalledFont* GetFont(unsigned int const* pCodePages);
    // The installed font for a standard-font row (0 to 13): its Windows name, else the
    // first installed substitute; null when none.
    CInstalledFont* GetNearestStandardFont(int nRow);
    // The first installed substitute of a standard-font row, or null; with it, at
    // pName, the substitute's name of the row's list. The list names URW's clones of the
    // PostScript fonts first where their designs differ from Liberation's; a name of the
    // Windows families (Arial, Courier New, Times New Roman and their forms, szName
    // without spaces) takes Liberation's clones of those first, as fontconfig does.
    CInstalledFont* GetStandardSubstitute(int nRow, unsigned short const* szName,
                                          unsigned short const** pName = nullptr);
    // The same for the standard font a simple PDF font resembles; null for a null or a
    // CID-keyed font.
    CInstalledFont* GetNearestStandardFont(CFont* pFont);

private:
    CInstalledFont* LookupName(std::u16string const& name);

    void IndexName(std::u16string const& name, CInstalledFont* pFont);

    std::atomic<bool> m_bInitialized{false};
    CFontCollection m_fonts;
    // Folded name to font; does not own.
    std::unique_ptr<RUV::CCIPtrMap<unsigned short*, CInstalledFont*>> m_pByName;
    // Every path given to AddFontDirectory, as given.
    std::vector<std::string> m_directories;
    // Custom directories queued before Initialize.
    std::vector<std::string> m_pendingDirectories;
    std::atomic<bool> m_bDefaultDirectories{true};
    // A record of the cache being written failed: the file is not put in place.
    bool m_bCacheWriteFailed = false;
    // Custom directories as given (for GetCustomFontDirectories); under m_mutex.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_customDirectories;
    RUV::CObjectPtr<RUV::CIniFile> m_pFontsIni;
};

} // namespace PDF
