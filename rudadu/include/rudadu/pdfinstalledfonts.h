// The fonts installed on the system as the PDF layer sees them: the directories that
// are searched for font files (the system's and those a caller adds) and the font
// replacements of the font configuration "fonts.ini". Scanning the directories for
// font files belongs to the font subsystem; this collection keeps where to look.
#pragma once

#include <duzuru/ruvobject.h>

#include <mutex>
#include <string>
#include <vector>

namespace RUV {
class CIniFile;
} // namespace RUV

namespace PDF {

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

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_customDirectories;
    RUV::CObjectPtr<RUV::CIniFile> m_pFontsIni;
};

} // namespace PDF
