// The fonts installed on the system as the PDF layer sees them: the directories that
// are searched for font files (the system's and those a caller adds) and the font
// replacements of the font configuration "fonts.ini". Scanning the directories for
// font files belongs to the font subsystem; this collection keeps where to look.
#pragma once

#include <duzuru/ruvobject.h>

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

    // Overwrites the record with what a PDF font says about itself (its descriptor, its
    // name's words, its widths); nothing for a null font. Start from a default record.
    void GetFromFont(CFont* pFont);

    static constexpr unsigned kRecordSize = 72;
    // The record in its stored form (little-endian numbers, one byte per flag).
    void Store(unsigned char* pRecord) const noexcept;
    void Restore(unsigned char const* pRecord) noexcept;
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

class CInstalledFontCollection {
public:
    // Reads the font configuration through PDF::CLibrary::GetFontsIni.
    CInstalledFontCollection();
    ~CInstalledFontCollection();
    CInstalledFontCollection(CInstalledFontCollection const&) = delete;
    CInstalledFontCollection& operator=(CInstalledFontCollection const&) = delete;

    // Adds a directory whose font files join the search, after the system's and the
    // earlier custom ones. A trailing "/" is dropped; a directory already present is
    // not added again. False for a null or empty path. Safe on any thread.
    bool AddCustomFontDirectory(char const* szPath);
    std::vector<std::string> GetCustomFontDirectories() const;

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

    static constexpr int g_iVersion = 7;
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
    // Reads one font file and adds its font, writing its record to the cache stream when
    // there is one; the number of fonts added (0 or 1).
    int AddFontFile(RUV::IBasicStream<unsigned char>* pFile, RUV::CBufferedOutputStream* pCache);
    // Takes ownership of a font.
    void AddFont(std::unique_ptr<CInstalledFont> pFont);
    size_t GetFontCount() const;
    CInstalledFont const* GetFont(size_t nIndex) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CInstalledFont>> m_fonts;
    // A record of the cache being written failed: the file is not put in place.
    bool m_bCacheWriteFailed = false;
    std::vector<std::string> m_customDirectories;
    RUV::CObjectPtr<RUV::CIniFile> m_pFontsIni;
};

} // namespace PDF
