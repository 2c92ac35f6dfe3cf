// The installed-font collection: where font files are searched and which fonts replace
// which.
#include <rudadu/pdfinstalledfonts.h>
#include <rudadu/pdflibrary.h>

#include <duzuru/ruvfile.h>
#include <duzuru/ruvinifile.h>

#include <algorithm>
#include <cstdlib>

namespace PDF {

namespace {

unsigned short const g_szReplace[] = {'r', 'e', 'p', 'l', 'a', 'c', 'e', 0};

} // namespace

CInstalledFontCollection::CInstalledFontCollection() : m_pFontsIni(CLibrary::GetInstance()->GetFontsIni()) {}

CInstalledFontCollection::~CInstalledFontCollection() = default;

bool CInstalledFontCollection::AddCustomFontDirectory(char const* szPath)
{
    if (!szPath || !*szPath)
        return false;
    std::string path(szPath);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::lock_guard lock(m_mutex);
    if (std::find(m_customDirectories.begin(), m_customDirectories.end(), path) == m_customDirectories.end())
        m_customDirectories.push_back(std::move(path));
    return true;
}

std::vector<std::string> CInstalledFontCollection::GetCustomFontDirectories() const
{
    std::lock_guard lock(m_mutex);
    return m_customDirectories;
}

std::vector<std::string> CInstalledFontCollection::GetDefaultFontDirectories()
{
    std::vector<std::string> directories = {"/usr/share/fonts", "/usr/local/share/fonts"};
    RUV::CFile home;
    if (home.SetUserHomeDirectory() && home.GetPath() && *home.GetPath()) {
        home.SetChild(".fonts");
        directories.emplace_back(home.GetPath());
    }
    char const* szFontDir = std::getenv("PDFFONTDIR");
    directories.emplace_back(szFontDir && *szFontDir ? szFontDir : "/usr/lib/X11/fonts/Type1");
    return directories;
}

std::vector<std::string> CInstalledFontCollection::GetFontDirectories() const
{
    std::vector<std::string> directories = GetDefaultFontDirectories();
    for (std::string const& custom : GetCustomFontDirectories()) {
        if (std::find(directories.begin(), directories.end(), custom) == directories.end())
            directories.push_back(custom);
    }
    return directories;
}

std::u16string CInstalledFontCollection::GetReplacement(unsigned short const* szFontName) const
{
    if (!szFontName || !m_pFontsIni)
        return {};
    RUV::CIniFile::CSection const* pSection = static_cast<RUV::CIniFile const*>(m_pFontsIni.get())->GetSection(g_szReplace);
    unsigned short const* szValue = pSection ? pSection->GetValue(szFontName) : nullptr;
    if (!szValue)
        return {};
    return std::u16string(reinterpret_cast<char16_t const*>(szValue));
}

} // namespace PDF
