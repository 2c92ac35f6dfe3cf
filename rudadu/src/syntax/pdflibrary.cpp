// The process-wide object of the PDF layer.
#include <rudadu/syntax/pdflibrary.h>

#include <libdoc/doccms.h>

#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/system/ruvinifile.h>
#include <duzuru/core/ruvlog.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>

namespace PDF {

namespace {

// InstalledProfileFolder looks for these two names and Initialize appends them to the chosen
// folder, so both places must use the same constants.
char const g_szsRGBProfileName[] = "sRGB Color Space Profile.icm";
char const g_szCMYKProfileName[] = "USWebCoatedSWOP.icc";
char const g_szFontsIni[] = "fonts.ini";
char const g_szSystemFontsIni[] = "/etc/opt/vorlex/fonts/fonts.ini";

// Constructing a std::string from a null pointer is undefined, so null becomes an empty string.
std::string Text(char const* sz)
{
    return sz ? std::string(sz) : std::string();
}

// stat follows symbolic links, so a link to a regular file counts, while a directory or a broken
// link does not.
bool IsFile(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of the file holding this code (the shared library, or the program it is
// linked into), without its "/"; empty when it cannot be told.
std::string ModuleFolder()
{
    // dladdr finds the module that contains this very function, so the answer is the library's
    // place even when another program loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void const*>(&ModuleFolder), &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    char szReal[PATH_MAX];
    // realpath makes the path absolute and resolves links, so a library reached through a link
    // yields the folder of the real file. "/opt/app/lib/x.so" gives "/opt/app/lib".
    if (!realpath(info.dli_fname, szReal))
        return {};
    std::string path = szReal;
    std::string::size_type const nSlash = path.rfind('/');
    return nSlash == std::string::npos ? std::string() : path.substr(0, nSlash);
}

} // namespace

char const* CLibrary::GetInstalledProfileRelativePath()
{
#ifdef VORLEX_ICC_FROM_LIBRARY
    return VORLEX_ICC_FROM_LIBRARY;
#else
    return "";
#endif
}

// Returns the folder with a closing "/", or an empty string when no profile is found there. For
// example, "/opt/app/lib" and a relative path "../icc" give "/opt/app/lib/../icc/".
std::string CLibrary::InstalledProfileFolder(std::string const& moduleFolder)
{
    std::string const relative = GetInstalledProfileRelativePath();
    // A module folder that is not absolute is refused, because it would be resolved against the
    // current folder.
    if (relative.empty() || moduleFolder.empty() || moduleFolder[0] != '/')
        return {};
    std::string folder = moduleFolder + "/" + relative;
    if (folder.back() != '/')
        folder += '/';
    // One of the two profiles is enough. The path of the other may then name a missing file, in
    // which case WriteProfile writes the built-in one.
    if (IsFile(folder + g_szsRGBProfileName) || IsFile(folder + g_szCMYKProfileName))
        return folder;
    return {};
}

std::atomic<CLibrary*> CLibrary::m_pLibrary{nullptr};
CLibrary::CLibraryHandle CLibrary::m_handle;

// A local static is constructed on first use and only once, even with several threads, so code
// running during static initialisation can already take the lock.
RUV::CCriticalSection& GetLibraryLock()
{
    static RUV::CCriticalSection s_lock;
    return s_lock;
}

// Built when the library is loaded, so that it exists before any thread asks for it.
[[maybe_unused]] RUV::CCriticalSection& g_libraryLockAtLoad = GetLibraryLock();

// The pointer is published only after Initialize has finished. The release store pairs with the
// acquire load in GetInstance, so a thread that sees the pointer also sees the paths filled in.
bool CLibrary::CLibraryHandle::OnInitialize()
{
    CLibrary* pLibrary = new CLibrary();
    pLibrary->Initialize();
    m_pLibrary.store(pLibrary, std::memory_order_release);
    return true;
}

void CLibrary::CLibraryHandle::OnDestroy()
{
    // The exchange takes the pointer away before the object is destroyed, so GetInstance no longer
    // hands it out, and a second call deletes null, which does nothing.
    delete m_pLibrary.exchange(nullptr, std::memory_order_acq_rel);
}

// Once the library exists, one atomic load is enough. Otherwise the component library runs
// OnInitialize through the handle, and the pointer is read again because OnInitialize stores it
// there instead of returning it.
CLibrary* CLibrary::GetInstance()
{
    CLibrary* pLibrary = m_pLibrary.load(std::memory_order_acquire);
    if (pLibrary)
        return pLibrary;
    RUV::CLibrary::GetInstance()->Initialize(m_handle);
    return m_pLibrary.load(std::memory_order_acquire);
}

CLibrary::CLibrary() = default;

CLibrary::~CLibrary()
{
    Uninitialize();
}

bool CLibrary::Initialize()
{
    RUV::CMonitor monitor(&GetLibraryLock());
    char const* szFolder = std::getenv("PDF_ICC_PATH");
    // Without PDF_ICC_PATH the profiles installed with the library, else the built-in
    // ones: never the current folder, whose files anyone who can write there would plant.
    std::string folder = szFolder && *szFolder ? szFolder : InstalledProfileFolder(ModuleFolder());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string const sRGBPath = folder.empty() ? std::string() : folder + g_szsRGBProfileName;
    std::string const CMYKPath = folder.empty() ? std::string() : folder + g_szCMYKProfileName;
    // If either path is too long, both are cleared, so the two profiles never come from different
    // sources. An empty path makes WriteProfile use the built-in profile.
    if (sRGBPath.size() > kMaxText || CMYKPath.size() > kMaxText) {
        RUV_LOG_WARN("The folder of PDF_ICC_PATH is too long; the built-in colour profiles are used.");
        m_sRGBProfilePath.clear();
        m_CMYKProfilePath.clear();
    } else {
        m_sRGBProfilePath = sRGBPath;
        m_CMYKProfilePath = CMYKPath;
    }
    RUV_LOG_INFO("Initialized Telvanis PDF Library");
    return true;
}

void CLibrary::Uninitialize()
{
    RUV::CMonitor monitor(&GetLibraryLock());
    ReleaseInstalledFonts();
    m_pFontsIni = nullptr;
    // Clearing the flag makes the next GetFontsIni search again instead of returning the null
    // pointer set above.
    m_bFontsIniLookedUp.store(false, std::memory_order_release);
}

// Null or an empty text selects the built-in profile. A path longer than kMaxText returns false
// and leaves the previous one in force. Whether the file exists is not checked here; WriteProfile
// finds out when it opens it.
bool CLibrary::SetsRGBProfilePath(char const* szPath)
{
    std::string path = Text(szPath);
    if (path.size() > kMaxText)
        return false;
    RUV::CMonitor monitor(&GetLibraryLock());
    m_sRGBProfilePath = std::move(path);
    return true;
}

bool CLibrary::SetCMYKProfilePath(char const* szPath)
{
    std::string path = Text(szPath);
    if (path.size() > kMaxText)
        return false;
    RUV::CMonitor monitor(&GetLibraryLock());
    m_CMYKProfilePath = std::move(path);
    return true;
}

std::string CLibrary::GetsRGBProfilePath() const
{
    // The path is returned as a copy made under the lock, so a later change by another thread does
    // not affect the caller.
    RUV::CMonitor monitor(&GetLibraryLock());
    return m_sRGBProfilePath;
}

std::string CLibrary::GetCMYKProfilePath() const
{
    RUV::CMonitor monitor(&GetLibraryLock());
    return m_CMYKProfilePath;
}

bool CLibrary::SetCMSEngine(char const* szEngine)
{
    std::string engine = Text(szEngine);
    // An overlong engine name is cut to kMaxText rather than refused, so this setter returns true
    // in every case, unlike the two for the profile paths.
    if (engine.size() > kMaxText)
        engine.resize(kMaxText);
    RUV::CMonitor monitor(&GetLibraryLock());
    m_CMSEngine = std::move(engine);
    return true;
}

std::string CLibrary::GetCMSEngine() const
{
    RUV::CMonitor monitor(&GetLibraryLock());
    return m_CMSEngine;
}

// A null szEngine takes the engine set with SetCMSEngine; an empty string is passed on as it is.
// The three texts are copied under one lock, so they belong to the same state of the settings.
DOC::CCMS* CLibrary::CreateCMS(char const* szEngine, bool bBlackPointCompensation)
{
    std::string engine, sRGBPath, CMYKPath;
    {
        RUV::CMonitor monitor(&GetLibraryLock());
        engine = szEngine ? szEngine : m_CMSEngine;
        sRGBPath = m_sRGBProfilePath;
        CMYKPath = m_CMYKProfilePath;
    }
    // Made outside the library's lock: the engine's first use initialises its own
    // component under the component lock, which is taken before this one elsewhere.
    DOC::CCMS* pCms = DOC::CCMS::Create(engine.c_str(), sRGBPath.c_str(), CMYKPath.c_str());
    pCms->SetBlackPointCompensation(bBlackPointCompensation);
    return pCms;
}

// Searches once and remembers the outcome, including a null result, until Uninitialize. The file
// stays owned by the library, so callers must not delete it.
RUV::CIniFile* CLibrary::GetFontsIni()
{
    if (m_bFontsIniLookedUp.load(std::memory_order_acquire))
        return m_pFontsIni.get();
    RUV::CMonitor monitor(&GetLibraryLock());
    // Checked again under the lock, since another thread may have finished the search while this
    // one waited.
    if (m_bFontsIniLookedUp.load(std::memory_order_acquire))
        return m_pFontsIni.get();

    // The first file that exists; the system-wide one is tried without looking first.
    RUV::CFile file;
    char const* szFontDir = std::getenv("PDFFONTDIR");
    // A PDFFONTDIR without a fonts.ini in it does not end the search; the home folder comes next,
    // then the system-wide file.
    if (szFontDir && *szFontDir) {
        RUV::CFile candidate(szFontDir);
        candidate.SetChild(g_szFontsIni);
        if (candidate.Exists())
            file = candidate;
    }
    if (!file) {
        RUV::CFile candidate;
        if (candidate.SetUserHomeDirectory() && candidate.GetPath() && *candidate.GetPath()) {
            candidate.SetChild(".vorlex").SetChild("fonts").SetChild(g_szFontsIni);
            if (candidate.Exists())
                file = candidate;
        }
    }
    if (!file)
        file = g_szSystemFontsIni;

    // A missing or unreadable file is not an error of whoever asked.
    RUV::CLastErrorSetter keepLastError;
    keepLastError.Propagate();
    RUV::CObjectPtr<RUV::CFileStream> pStream(new RUV::CFileStream(file.GetPath(), RUV::CFileStream::eRead));
    if (pStream->IsValid()) {
        m_pFontsIni = RUV::CIniFile::Create(pStream.get(), RUV::CTextStream::eEncodingDetect);
        RUV_LOG_INFO("Font configuration read from {}.", file.GetPath());
    }
    // Set last, so a thread that sees the flag without taking the lock also sees the finished
    // pointer.
    m_bFontsIniLookedUp.store(true, std::memory_order_release);
    return m_pFontsIni.get();
}

// Writes the profile at path when it opens and has the wanted colour space, otherwise the built-in
// one. A bad configured file therefore costs only a warning, and a missing one not even that.
// False means that pOutput is no object, no valid profile could be made, or saving failed.
bool CLibrary::WriteProfile(std::string const& path, bool bCMYK, RUV::IBasicStream<unsigned char>* pOutput)
{
    if (!RUV::IsObjectAddress(pOutput))
        return false;
    std::unique_ptr<DOC::ClcmsProfile> pProfile;
    {
        RUV::CLastErrorSetter keepLastError;
        keepLastError.Propagate();
        RUV::CObjectPtr<RUV::CFileStream> pFile;
        {
            RUV::CMonitor monitor(&GetLibraryLock());
            if (!path.empty())
                pFile = new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead);
        }
        if (pFile && pFile->IsValid() && pFile->Reset()) {
            pProfile = std::make_unique<DOC::ClcmsProfile>(pFile.get());
            // A profile of another colour space would describe the wrong colours.
            DOC::CCMS::TColorSpace const iSpace = bCMYK ? DOC::CCMS::eCSCMYK : DOC::CCMS::eCSRGB;
            if (!pProfile->IsValid() || pProfile->GetColorSpace() != iSpace) {
                RUV_LOG_WARN("The colour profile {} is not a valid {} profile; the built-in profile is written.", path,
                             bCMYK ? "CMYK" : "RGB");
                // Emptying the pointer is what leads to the built-in profile below.
                pProfile.reset();
            }
        }
    }
    if (!pProfile)
        pProfile.reset(bCMYK ? DOC::ClcmsProfile::CreateCMYKProfile() : DOC::ClcmsProfile::CreatesRGBProfile());
    return pProfile && pProfile->IsValid() && pProfile->Save(pOutput);
}

bool CLibrary::WritesRGBProfile(RUV::IBasicStream<unsigned char>* pOutput)
{
    return WriteProfile(GetsRGBProfilePath(), false, pOutput);
}

bool CLibrary::WriteCMYKProfile(RUV::IBasicStream<unsigned char>* pOutput)
{
    return WriteProfile(GetCMYKProfilePath(), true, pOutput);
}

// There is no configurable path for gray, so the built-in profile is written every time.
bool CLibrary::WriteGrayProfile(RUV::IBasicStream<unsigned char>* pOutput)
{
    if (!RUV::IsObjectAddress(pOutput))
        return false;
    std::unique_ptr<DOC::ClcmsProfile> pProfile(DOC::ClcmsProfile::CreateGrayProfile());
    return pProfile && pProfile->IsValid() && pProfile->Save(pOutput);
}

} // namespace PDF
