// The installed-font collection: where font files are searched, loading each directory
// once through its cache file, the name index with the aliases of "fonts.ini", and the
// lookups by name and by characteristics.
#include <rudadu/fontprog/pdffontprogram_ttc.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvinifile.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstringutils.h>
#include <duzuru/core/ruvthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace PDF {

// Builds a list of installed fonts on the first lookup and answers requests by name or by nearest
// characteristics. Initialize loads the directories under the write lock; each one is scanned, its
// fonts come from a cache file or are read afresh, and AddFont takes ownership and indexes their
// names, after which ApplyFontsIni adds aliases. GetFont and GetNearestFont initialize first and
// then search under the read lock. The helpers that load or search take no lock themselves and
// rely on their callers for it. The list of custom directories has a mutex of its own.
RUV::CReadWriteSection g_section;

// No internal font is carried yet: AddInternalFonts adds nothing while this is empty.
unsigned char const* const g_fonts_zdb = nullptr;
size_t const g_fonts_zdb_size = 0;

namespace {

unsigned short const g_szReplace[] = {'r', 'e', 'p', 'l', 'a', 'c', 'e', 0};

// Keys and values of "fonts.ini" are used without spaces and cut to this length.
constexpr size_t kMaxAliasLength = 79;

// Spaces do not count toward the limit. Names from sfnt fonts are indexed without spaces, so
// "Times New Roman" has to become "TimesNewRoman" here to meet its entry. Null gives an empty
// string, which ApplyFontsIni skips.
std::u16string AliasText(unsigned short const* sz)
{
    std::u16string text;
    for (; sz && *sz && text.size() < kMaxAliasLength; ++sz) {
        if (*sz != ' ')
            text += static_cast<char16_t>(*sz);
    }
    return text;
}

// For log messages: a lone surrogate shows as the replacement character.
std::string Utf8(unsigned short const* sz)
{
    std::string text;
    if (!sz)
        return text;
    unsigned short const* const pEnd = sz + ruv_wcslen(sz);
    while (sz < pEnd) {
        unsigned int c = 0;
        sz = UTF16_to_UTF32_char(&c, sz, pEnd);
        if (c == RUV_UTF_INVALID)
            c = 0xFFFD;
        char buf[4];
        text.append(buf, UTF32_to_UTF8_char(buf, buf + sizeof buf, c));
    }
    return text;
}

unsigned short const* Units(std::u16string const& text) noexcept
{
    return reinterpret_cast<unsigned short const*>(text.c_str());
}

using TDirectoryId = std::pair<dev_t, ino_t>;

// Depth-first walk that follows links, as stat does. Paths come in readdir's order, which is not
// sorted, and a folder that cannot be opened is passed over silently.
void Scan(std::string const& directory, int nDepth, std::set<TDirectoryId>& seen, std::vector<std::string>& paths)
{
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // A directory met again (a link back up the tree, or two links to one folder) is
    // not scanned twice: that ends loops and keeps each file listed once.
    if (!seen.insert({st.st_dev, st.st_ino}).second)
        return;
    DIR* pDir = opendir(directory.c_str());
    if (!pDir)
        return;
    std::string const prefix = directory.empty() || directory.back() != '/' ? directory + '/' : directory;
    while (dirent const* pEntry = readdir(pDir)) {
        char const* szName = pEntry->d_name;
        if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
            continue;
        std::string path = prefix + szName;
        struct stat entry {};
        if (stat(path.c_str(), &entry) != 0)
            continue;
        if (S_ISDIR(entry.st_mode)) {
            // The top directory has depth 0, so folders up to kMaxScanDepth levels below it are
            // read and deeper ones left out.
            if (nDepth < CInstalledFontCollection::kMaxScanDepth)
                Scan(path, nDepth + 1, seen, paths);
        } else if (S_ISREG(entry.st_mode) && CInstalledFontCollection::IsFontFile(path.c_str())) {
            paths.push_back(std::move(path));
        }
    }
    closedir(pDir);
}

} // namespace

CFontCollection::~CFontCollection()
{
    Clear();
}

// Takes ownership. The returned pointer stays good until Clear, because the list holds unique_ptrs
// and its growth does not move the fonts themselves.
CInstalledFont* CFontCollection::Add(std::unique_ptr<CInstalledFont> pFont)
{
    if (!pFont)
        return nullptr;
    m_fonts.push_back(std::move(pFont));
    return m_fonts.back().get();
}

void CFontCollection::Clear() noexcept
{
    m_fonts.clear();
}

CInstalledFontCollection::CInstalledFontCollection()
    : m_pByName(std::make_unique<RUV::CCIPtrMap<unsigned short*, CInstalledFont*>>()),
      m_pFontsIni(CLibrary::GetInstance()->GetFontsIni())
{
}

CInstalledFontCollection::~CInstalledFontCollection()
{
    // The index holds bare pointers into m_fonts, so it is emptied before the fonts are destroyed.
    m_pByName->Clear();
    m_fonts.Clear();
}

// Does its work once, on the first lookup. The acquire load pairs with the release store at the
// end, so a thread that sees true also sees the finished list; others wait at the lock and test
// again, as another thread may have done the work meanwhile.
void CInstalledFontCollection::Initialize()
{
    if (m_bInitialized.load(std::memory_order_acquire))
        return;
    RUV::CWriteLock lock(g_section);
    if (m_bInitialized.load(std::memory_order_relaxed))
        return;
    AddInternalFonts();
    if (m_bDefaultDirectories.load(std::memory_order_relaxed))
        AddDefaultDirectories();
    std::vector<std::string> pending;
    pending.swap(m_pendingDirectories);
    for (std::string const& directory : pending)
        AddFontDirectory(directory.c_str());
    m_bInitialized.store(true, std::memory_order_release);
}

bool CInstalledFontCollection::AddCustomFontDirectory(char const* szPath)
{
    if (!szPath || !*szPath)
        return false;
    std::string path(szPath);
    // Makes "/fonts//" and "/fonts" the same entry; the size test keeps the root "/" from becoming
    // empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    {
        // This lock ends before g_section is taken, so GetCustomFontDirectories can read the list
        // while a long load is running.
        std::lock_guard lock(m_mutex);
        if (std::find(m_customDirectories.begin(), m_customDirectories.end(), path) != m_customDirectories.end())
            return true;
        m_customDirectories.push_back(path);
    }
    RUV::CWriteLock lock(g_section);
    // After initialization the pending list is not read any more, so the directory is loaded at
    // once. The relaxed load is enough, as the flag is written under this same lock.
    if (m_bInitialized.load(std::memory_order_relaxed))
        AddFontDirectory(path.c_str());
    else
        m_pendingDirectories.push_back(std::move(path));
    return true;
}

bool CInstalledFontCollection::UseCustomDirectoriesOnly()
{
    RUV::CWriteLock lock(g_section);
    if (m_bInitialized.load(std::memory_order_relaxed))
        return false;
    m_bDefaultDirectories.store(false, std::memory_order_relaxed);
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
    // PDFFONTDIR, when not empty, takes the place of the X11 Type1 folder and does not add to it.
    char const* szFontDir = std::getenv("PDFFONTDIR");
    directories.emplace_back(szFontDir && *szFontDir ? szFontDir : "/usr/lib/X11/fonts/Type1");
    return directories;
}

std::vector<std::string> CInstalledFontCollection::GetFontDirectories() const
{
    std::vector<std::string> directories;
    if (m_bDefaultDirectories.load(std::memory_order_relaxed))
        directories = GetDefaultFontDirectories();
    for (std::string const& custom : GetCustomFontDirectories()) {
        if (std::find(directories.begin(), directories.end(), custom) == directories.end())
            directories.push_back(custom);
    }
    return directories;
}

// Looks up the name as given and returns the value uncut and with its spaces, unlike the aliases
// that ApplyFontsIni puts in the index. Empty means no replacement.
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

// Call with g_section held for writing, as Initialize and AddCustomFontDirectory do. Returns what
// LoadFontDirectory reports, or 0 for null or a directory already added; the comparison is on the
// text as passed in, before it is made absolute.
int CInstalledFontCollection::AddFontDirectory(char const* szPath)
{
    if (!szPath)
        return 0;
    if (std::find(m_directories.begin(), m_directories.end(), szPath) != m_directories.end())
        return 0;
    m_directories.emplace_back(szPath);
    RUV::CFile directory(szPath);
    directory.MakeAbsolute();
    std::vector<std::string> paths;
    ScanDirectory(directory, paths);
    return LoadFontDirectory(paths, directory.GetPath());
}

int CInstalledFontCollection::AddDefaultDirectories()
{
    for (std::string const& directory : GetDefaultFontDirectories())
        AddFontDirectory(directory.c_str());
    return 1;
}

int CInstalledFontCollection::AddInternalFonts()
{
    if (!g_fonts_zdb || g_fonts_zdb_size == 0)
        return 1;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    pStream->WriteAll(g_fonts_zdb, g_fonts_zdb_size);
    AddFontFile(pStream.get(), nullptr);
    return 1;
}

void CInstalledFontCollection::ScanDirectory(RUV::CFile const& directory, std::vector<std::string>& paths)
{
    if (!directory.GetPath() || !*directory.GetPath())
        return;
    // Starts empty for each call, so links are recognised within one tree and not between two
    // configured directories.
    std::set<TDirectoryId> seen;
    Scan(directory.GetPath(), 0, seen, paths);
}

bool CInstalledFontCollection::IsFontFile(RUV::CFile const& file)
{
    return IsFontFile(file.GetPath());
}

bool CInstalledFontCollection::IsFontFile(char const* szPath)
{
    if (!szPath)
        return false;
    // The dot is sought in the last path part alone: "/a.ttf/readme" has none there and is
    // refused.
    char const* szSlash = std::strrchr(szPath, '/');
    char const* szName = szSlash ? szSlash + 1 : szPath;
    char const* szDot = std::strrchr(szName, '.');
    if (!szDot || std::strlen(szDot + 1) != 3)
        return false;
    char extension[4] = {};
    for (int i = 0; i < 3; ++i) {
        char const c = szDot[1 + i];
        extension[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    static char const* const g_extensions[] = {"ttf", "ttc", "otf", "otc", "pfb", "pfa"};
    for (char const* sz : g_extensions) {
        if (std::strcmp(extension, sz) == 0)
            return true;
    }
    return false;
}

int CInstalledFontCollection::LoadFontDirectory(std::vector<std::string> const& paths, char const* szDirectory)
{
    RUV::CFile cacheFile;
    // -1 means no usable cache. A result of 0 is an answer too and does not cause the files to be
    // read again.
    int nFonts = -1;
    if (szDirectory && GetCacheFilename(cacheFile, szDirectory))
        nFonts = LoadCacheFile(paths, cacheFile.GetPath());
    if (nFonts < 0)
        nFonts = LoadFonts(paths, cacheFile.GetPath());
    // Runs after each directory that brought fonts, since the target of an alias may have arrived
    // just now.
    if (nFonts > 0)
        ApplyFontsIni();
    return nFonts;
}

int CInstalledFontCollection::ApplyFontsIni()
{
    if (!m_pFontsIni)
        return 1;
    RUV::CIniFile::CSection const* pSection = static_cast<RUV::CIniFile const*>(m_pFontsIni.get())->GetSection(g_szReplace);
    if (!pSection)
        return 1;
    auto const& entries = pSection->m_entries;
    for (int i = entries.GetBegin(); i != entries.GetEnd(); i = entries.GetNext(i)) {
        std::u16string const key = AliasText(entries.GetKey(i));
        std::u16string const value = AliasText(entries.GetValue(i));
        if (key.empty() || value.empty())
            continue;
        // An alias whose font is not indexed is skipped until a later run. The index also holds
        // aliases made before, so a value can name an earlier key: once A stands for B's font, C =
        // A reaches that font too.
        if (CInstalledFont* pFont = m_pByName->GetEntry(Units(value)))
            IndexName(key, pFont);
    }
    return 1;
}

void CInstalledFontCollection::IndexName(std::u16string const& name, CInstalledFont* pFont)
{
    if (!name.empty())
        m_pByName->AddEntry(Units(name), pFont);
}

void CInstalledFontCollection::AddFont(std::unique_ptr<CInstalledFont> pFont)
{
    CInstalledFont* const p = m_fonts.Add(std::move(pFont));
    if (!p)
        return;
    IndexName(p->FontName, p);
    for (std::u16string const& name : p->OtherNames)
        IndexName(name, p);
}

// Returns -1 when the file cannot be opened, 0 when it gives no font, otherwise the number of
// faces added. pCache may be null.
int CInstalledFontCollection::AddFontFile(RUV::IBasicStream<unsigned char>* pFile, RUV::CBufferedOutputStream* pCache)
{
    char const* szFile = pFile ? pFile->GetFileName() : nullptr;
    std::string const fileName = szFile && *szFile ? szFile : "stream";
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn;
    if (pFile && pFile->IsValid())
        pIn = new RUV::CBufferedInputStream(pFile, true, 8192);
    if (!pIn || !pIn->IsValid()) {
        if (szFile && *szFile)
            RUV_LOG_ERROR("Font file could not be opened: {}", szFile);
        else
            RUV_LOG_ERROR("Font file stream could not be read.");
        return -1;
    }
    auto const add = [&](std::unique_ptr<CInstalledFont> pFont) {
        // Saved before the move, which gives pFont away. Fonts held in memory have no path and are
        // not cached; a failed write sets the flag and the font is still added.
        if (pCache && !pFont->Path.empty() && !pFont->SaveToCache(pCache))
            m_bCacheWriteFailed = true;
        AddFont(std::move(pFont));
    };
    int nFonts = 0;
    CTrueTypeCollection const collection(pIn.get());
    if (collection.GetCount() > 0) {
        for (int i = 0; i < collection.GetCount(); ++i) {
            RUV::CBasicString<unsigned short> const& name = collection.GetAt(i)->Name;
            auto pFont = std::make_unique<CInstalledFont>(pIn.get(), static_cast<unsigned short const*>(name));
            // Both empty is how the constructor reports failure. One bad face is logged and
            // skipped, and the rest of the collection is still loaded.
            if (pFont->Path.empty() && pFont->Data.empty()) {
                RUV_LOG_ERROR("Error reading font family '{}' from font file {}", Utf8(name), fileName);
                continue;
            }
            add(std::move(pFont));
            ++nFonts;
        }
        return nFonts;
    }
    auto pFont = std::make_unique<CInstalledFont>(pIn.get(), nullptr);
    if (pFont->Path.empty() && pFont->Data.empty()) {
        RUV_LOG_ERROR("Error reading font file {}", fileName);
        return 0;
    }
    add(std::move(pFont));
    return 1;
}

CInstalledFont* CInstalledFontCollection::FindFont(unsigned short const* szName) const
{
    if (!szName || !*szName)
        return nullptr;
    return m_pByName->GetEntry(szName);
}

// Lower is better. Each bit outweighs all those below it together: a regular italic serif for a
// bold upright serif request has rank 2 + 1 = 3 and beats a bold upright sans with rank 4.
int CInstalledFontCollection::GetMismatchRank(CInstalledFont const& font, CFontCharacteristics const& wanted)
{
    CFontCharacteristics const& f = font.Characteristics();
    // Wanted pages 0x5 against a font with 0x1 leave 0x4, so the request is not covered. A request
    // without code pages is met by any font.
    bool const bCovered = wanted.CodePages == 0 || (f.CodePages != 0 && (wanted.CodePages & ~f.CodePages) == 0);
    auto const bold = [](double dWeight) { return dWeight >= 600; };
    int nRank = 0;
    if (!bCovered || f.Symbolic)
        nRank |= 16;
    if (f.FixedPitch != wanted.FixedPitch)
        nRank |= 8;
    if (f.Serif != wanted.Serif)
        nRank |= 4;
    if (f.Weight != 0 && bold(f.Weight) != bold(wanted.Weight))
        nRank |= 2;
    if (f.Italic != wanted.Italic)
        nRank |= 1;
    return nRank;
}

// Relative error: 435 for a wanted 500 gives 0.13. Without measured widths in the request the
// result is 0 for all fonts, so width does not decide; a font without a width gets 1, a full 100%
// off.
double CInstalledFontCollection::GetWidthError(CInstalledFont const& font, CFontCharacteristics const& wanted)
{
    double const dHave = font.Characteristics().AvgWidth;
    if (!wanted.MeasuredWidths || wanted.AvgWidth <= 0)
        return 0;
    if (dHave <= 0)
        return 1;
    return std::fabs(dHave - wanted.AvgWidth) / wanted.AvgWidth;
}

CInstalledFont* CInstalledFontCollection::FindNearestFont(CFontCharacteristics const* pWanted) const
{
    if (!pWanted)
        return nullptr;
    // The penalty alone lets a sans face win a serif request: the serif mismatch costs no
    // more than the old-style or unknown family class that most installed serif faces
    // carry, so metrics decide between them. Coverage, pitch, serifs, weight class (bold
    // or not) and slant therefore rank first, in that order. Among the faces of the best
    // rank the widths come next (a face whose letters are 13% narrower draws the text
    // squeezed or spaced out): only faces within kWidthTolerance of the closest widths
    // stay, and the penalty decides among them.
    int nBestRank = -1;
    double dBestError = 0;
    for (int i = 0; i < m_fonts.GetCount(); ++i) {
        CInstalledFont* const pFont = m_fonts.GetAt(i);
        if (pFont->GetPenalty(pWanted) >= 1000000)
            continue;
        int const nRank = GetMismatchRank(*pFont, *pWanted);
        double const dError = GetWidthError(*pFont, *pWanted);
        if (nBestRank < 0 || nRank < nBestRank || (nRank == nBestRank && dError < dBestError)) {
            nBestRank = nRank;
            dBestError = dError;
        }
    }
    if (nBestRank < 0)
        return nullptr;
    CInstalledFont* pBest = nullptr;
    double dBest = 1000000;
    for (int i = 0; i < m_fonts.GetCount(); ++i) {
        CInstalledFont* const pFont = m_fonts.GetAt(i);
        double const d = pFont->GetPenalty(pWanted);
        if (d >= 1000000 || GetMismatchRank(*pFont, *pWanted) != nBestRank ||
            GetWidthError(*pFont, *pWanted) > dBestError + kWidthTolerance)
            continue;
        // On equal penalty the font added earlier stays.
        if (!pBest || d < dBest) {
            pBest = pFont;
            dBest = d;
        }
    }
    return pBest;
}

CInstalledFont* CInstalledFontCollection::GetFont(unsigned short const* szName)
{
    if (!szName)
        return nullptr;
    // Has to come before the read lock: it may take the write lock on the same section, which
    // would block against a read lock held by this thread.
    Initialize();
    RUV::CReadLock lock(g_section);
    return FindFont(szName);
}

CInstalledFont* CInstalledFontCollection::GetNearestFont(CFontCharacteristics const* pWanted)
{
    Initialize();
    // Keeps AddCustomFontDirectory on another thread from changing the list during the search. The
    // font returned stays owned by the collection.
    RUV::CReadLock lock(g_section);
    return FindNearestFont(pWanted);
}

} // namespace PDF
