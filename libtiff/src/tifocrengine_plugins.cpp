// Recognition plug-in libraries and their manager.
#include <libtiff/tifocrengine_plugins.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstringutils.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvlibrary.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TIFF {

namespace {

// Literals written as u"..." are char16_t, while the string classes take unsigned short. Both are
// 16 bits wide here, so only the pointer type changes.
unsigned short const* W(char16_t const* szText) noexcept
{
    return reinterpret_cast<unsigned short const*>(szText);
}

unsigned short const s_szEmpty[] = {0};

// Where plug-in code is loaded from must not be chosen by the caller of a set-user-ID
// program: in such a process both variables read as unset.
char const* PluginEnvironment(char const* szName)
{
    return ::secure_getenv(szName);
}

// Returns a string by value. In the log calls the temporary lives until the end of the full
// statement, so its data() may be passed on there but not stored.
RUV::CBasicString<char> Narrow(unsigned short const* szText)
{
    return RUV::CStringAdapter<unsigned short, char>(szText != nullptr ? szText : s_szEmpty);
}

// The map key of an engine name, whatever its length.
RUV::CBasicString<char> LowerName(char const* szName)
{
    // AddPlugin and GetPlugin both build their keys here, which makes lookup independent of case:
    // "Abc" and "ABC" lead to the same entry.
    RUV::CBasicString<char> name(szName);
    name.ToLower();
    return name;
}

// The containers hand out plain IObject pointers. A null or an object of another type comes back
// as null.
COCRPlugin* AsPlugin(RUV::IObject* pObject)
{
    return pObject != nullptr ? dynamic_cast<COCRPlugin*>(pObject) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// One plug-in.

COCRPlugin::COCRPlugin(char const* szPath) : RUV::CDynamicLibrary(szPath)
{
    // If the library can't be opened, no symbol is looked up and no name is set, so the manager
    // won't store this plug-in under any key.
    if (!RUV::CDynamicLibrary::IsValid()) {
        m_errorMessage = GetErrorText();
        RUV_LOG_ERROR("{}", Narrow(m_errorMessage.data()).data());
        return;
    }
    // Every symbol is looked up before any is judged. A missing one stays null, and HasEntryPoints
    // decides which of them are indispensable.
    m_pfnInitialize = reinterpret_cast<TInitialize>(GetSymbolAddress("PdfOCRInitialize"));
    m_pfnGetEngineName = reinterpret_cast<TGetText>(GetSymbolAddress("PdfOCRGetEngineName"));
    m_pfnIsInstalled = reinterpret_cast<TIsInstalled>(GetSymbolAddress("PdfOCRIsInstalled"));
    m_pfnGetVersion = reinterpret_cast<TGetText>(GetSymbolAddress("PdfOCRGetVersion"));
    m_pfnCreateEngine = reinterpret_cast<TCreate>(GetSymbolAddress("PdfOCRCreateEngine"));
    m_pfnCreateEngineWithParams =
        reinterpret_cast<TCreateWithParams>(GetSymbolAddress("PdfOCRCreateEngineWithParams"));
    m_pfnDestroyEngine = reinterpret_cast<TDestroy>(GetSymbolAddress("PdfOCRDestroyEngine"));
    m_pfnGetErrorMessage = reinterpret_cast<TGetError>(GetSymbolAddress("PdfOCRGetErrorMessage"));

    // The name is taken first, so that a plug-in failing a check can still be reported
    // under it.
    if (m_pfnGetEngineName != nullptr) {
        char const* szName = m_pfnGetEngineName();
        if (szName != nullptr) {
            // The name is kept in a member, so GetEngineName still works after the library has
            // been unloaded.
            m_engineName = szName;
            m_bHasName = true;
        }
    }

    bool bFailed = false;
    if (!HasEntryPoints()) {
        SetFormattedError(W(u"Entry points not found in plugin '%S'"), szPath);
        bFailed = true;
    }
    else {
        // The version is checked before any other code of the plug-in runs, so that a
        // library built for another version is never initialised in this process.
        char const* szVersion = m_pfnGetVersion();
        char const* szOwnVersion = RUV::CLibrary::GetInstance()->GetVersionA();
        // The versions must match character for character; "1.2" and "1.2.0" would count as
        // different. A null on either side is a mismatch too.
        if (szVersion == nullptr || szOwnVersion == nullptr || std::strcmp(szVersion, szOwnVersion) != 0) {
            unsigned short const* szOwnVersionW = RUV::CLibrary::GetInstance()->GetVersion();
            // In these formats %S takes a narrow string and %s one of 16-bit units, so the type of
            // each argument has to follow its letter.
            SetFormattedError(W(u"Version mismatch for plugin '%S'. Plugin version %S, Consumer version %s"),
                              szPath, szVersion != nullptr ? szVersion : "(null)",
                              szOwnVersionW != nullptr ? szOwnVersionW : s_szEmpty);
            bFailed = true;
        }
        else {
            // Initialisation is optional and comes before the installed check, so that the plug-in
            // can answer that check in its initialised state.
            if (m_pfnInitialize != nullptr)
                m_pfnInitialize();
            // A plug-in without this entry point is taken as installed. If it answers 0, its own
            // message is preferred and the general text is used only when that is null or empty.
            if (m_pfnIsInstalled != nullptr && m_pfnIsInstalled() == 0) {
                unsigned short const* szMessage = m_pfnGetErrorMessage();
                if (szMessage != nullptr && szMessage[0] != 0)
                    m_errorMessage = szMessage;
                else
                    SetFormattedError(W(u"OCR engine not installed for plugin '%S'"), szPath);
                bFailed = true;
            }
        }
    }
    if (bFailed) {
        // The message is logged before unloading. The object itself lives on with its name and
        // m_errorMessage, from which GetPlugin later explains the failure.
        RUV_LOG_ERROR("{}", Narrow(m_errorMessage.data()).data());
        Unload();
    }
}

COCRPlugin::~COCRPlugin()
{
    Unload();
}

// Initialize and IsInstalled may be missing, and one of the two creation functions is enough. The
// constructor and CreateEngine rely on this test when they call the others without checking them
// for null.
bool COCRPlugin::HasEntryPoints() const noexcept
{
    return m_pfnGetEngineName != nullptr && m_pfnGetVersion != nullptr && m_pfnDestroyEngine != nullptr &&
           m_pfnGetErrorMessage != nullptr && (m_pfnCreateEngine != nullptr || m_pfnCreateEngineWithParams != nullptr);
}

void COCRPlugin::SetFormattedError(unsigned short const* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    m_errorMessage.FormatV(szFormat, args);
    va_end(args);
    // Messages can contain a path of any length, so they are cut to kMaxMessage.
    if (m_errorMessage.size() > kMaxMessage)
        m_errorMessage.Trim(0, kMaxMessage);
}

// Copies the plug-in's current message, or an empty one, replacing the message of an earlier
// failure.
void COCRPlugin::SetLibraryError()
{
    unsigned short const* szMessage = m_pfnGetErrorMessage != nullptr ? m_pfnGetErrorMessage() : nullptr;
    m_errorMessage = szMessage != nullptr ? szMessage : s_szEmpty;
}

char const* COCRPlugin::GetEngineName() const
{
    // The flag tells an engine without a name from one whose name is empty; only the first gives
    // null.
    return m_bHasName ? m_engineName.data() : nullptr;
}

unsigned short const* COCRPlugin::GetErrorMessage() const
{
    return m_errorMessage.data();
}

// Returns an engine that has passed IsValid, or null with the reason in m_errorMessage and in the
// log. The caller owns the engine and gives it back through DestroyEngine.
COCREngine* COCRPlugin::CreateEngine(unsigned short const* szParams)
{
    COCREngine* pEngine = nullptr;
    // The function pointers aren't reset when the constructor unloads a failed library, so the
    // library's state is asked before any of them is used.
    if (RUV::CDynamicLibrary::IsValid() && HasEntryPoints()) {
        bool bTried = true;
        // The variant with parameters is preferred even when szParams is null. The plain one
        // serves only calls without parameters.
        if (m_pfnCreateEngineWithParams != nullptr)
            pEngine = m_pfnCreateEngineWithParams(szParams);
        else if (szParams != nullptr) {
            SetFormattedError(W(u"Construction parameters are not supported by the OCR plugin"));
            // No plug-in code ran in this case, so SetLibraryError must not replace the message
            // just set.
            bTried = false;
        }
        else
            pEngine = m_pfnCreateEngine();
        if (bTried) {
            if (pEngine == nullptr)
                SetLibraryError();
            else if (!pEngine->IsValid()) {
                // The description is copied before the engine is destroyed, because the pointer
                // comes from the engine and may not survive it.
                unsigned short const* szDescription = pEngine->GetLastErrorDescription();
                m_errorMessage = szDescription != nullptr ? szDescription : s_szEmpty;
                m_pfnDestroyEngine(pEngine);
                pEngine = nullptr;
            }
        }
    }
    if (pEngine == nullptr) {
        RUV_LOG_ERROR("Failed to create OCR engine for plugin '{}'.", m_bHasName ? m_engineName.data() : "");
        RUV_LOG_ERROR("  Error '{}'.", Narrow(m_errorMessage.data()).data());
    }
    return pEngine;
}

void COCRPlugin::DestroyEngine(COCREngine* pEngine)
{
    // Does nothing once the library is no longer loaded, so engines have to be returned while
    // their plug-in is still alive.
    if (RUV::CDynamicLibrary::IsValid() && HasEntryPoints())
        m_pfnDestroyEngine(pEngine);
}

// ---------------------------------------------------------------------------
// The manager.

bool COCRPluginManager::GetPluginDirectories(RUV::CBasicString<char>& directories)
{
    // A non-empty variable replaces the default list entirely; the home and system directories are
    // then not searched.
    char const* szPath = PluginEnvironment("PDFOCRPLUGINPATH");
    if (szPath != nullptr && szPath[0] != 0) {
        directories = szPath;
        return true;
    }
    directories.Clear();
    if (char const* szHome = PluginEnvironment("HOME"); szHome != nullptr) {
        // The home directory comes first and the separator is already appended. With HOME set to
        // /home/u the list is /home/u/.vorlex/ocr-plugins:/etc/opt/vorlex/ocr-plugins; without
        // HOME only the system directory remains.
        directories = szHome;
        directories += "/.vorlex/ocr-plugins:";
    }
    directories += "/etc/opt/vorlex/ocr-plugins";
    return true;
}

bool COCRPluginManager::Load()
{
    // Loading happens once, as soon as something was stored. Named plug-ins that failed count here
    // too, whereas with an empty map every call searches the directories again.
    if (m_plugins.GetCount() > 0)
        return true;
    RUV::CBasicString<char> directories;
    GetPluginDirectories(directories);
    // Read from the end, so that a directory earlier in the list replaces the engines
    // of the same name found in later ones.
    RUV::CTokenizer<char> tokenizer(directories.data(), ':', '"', true, true);
    int32_t nAdded = 0;
    for (; tokenizer.WasFound(); tokenizer.FindNextToken())
        nAdded += Load(tokenizer.GetToken());
    return nAdded > 0;
}

int32_t COCRPluginManager::Load(char const* szDirectory)
{
    int32_t nAdded = 0;
    if (szDirectory == nullptr)
        return 0;
    RUV::CFileFinder finder(RUV::CFile(szDirectory), true, "ocr");
    for (; finder.WasFound(); finder.FindNextFile()) {
        COCRPlugin* pPlugin = new COCRPlugin(finder.GetFile().GetPath());
        // This reference keeps the plug-in alive while AddPlugin decides. If neither container
        // kept it, for example because it has no name, the Release below gives up the last
        // reference.
        pPlugin->AddRef();
        if (AddPlugin(pPlugin))
            ++nAdded;
        pPlugin->Release();
    }
    return nAdded;
}

bool COCRPluginManager::AddPlugin(COCRPlugin* pPlugin)
{
    if (pPlugin == nullptr || pPlugin->GetEngineName() == nullptr)
        return false;
    RUV::CBasicString<char> key = LowerName(pPlugin->GetEngineName());
    // The plug-in is stored under its name before its validity is checked, so GetPlugin can tell a
    // plug-in that failed to load from one that was never found. Only valid ones reach
    // m_validPlugins and are counted.
    m_plugins.AddEntry(key.data(), pPlugin);
    if (!pPlugin->IsValid())
        return false;
    m_validPlugins.Add(pPlugin);
    return true;
}

COCRPlugin* COCRPluginManager::GetPlugin(char const* szEngineName)
{
    if (szEngineName == nullptr)
        return nullptr;
    // Callers needn't load anything beforehand; the first lookup does it.
    Load();
    RUV::CBasicString<char> key = LowerName(szEngineName);
    COCRPlugin* pPlugin = AsPlugin(m_plugins.GetEntry(key.data()));
    if (pPlugin == nullptr) {
        SetError(W(u"Plugin '%S' not found"), key.data());
        return nullptr;
    }
    if (!pPlugin->IsValid()) {
        unsigned short const* szMessage = pPlugin->GetErrorMessage();
        // The plug-in's own message is passed on, with a general text when it is null or empty, so
        // the error never ends after the colon.
        SetError(W(u"Error loading plugin '%S': %s"), key.data(),
                 szMessage != nullptr && szMessage[0] != 0 ? szMessage : W(u"Unknown error"));
        return nullptr;
    }
    return pPlugin;
}

int32_t COCRPluginManager::GetPluginCount()
{
    Load();
    return m_validPlugins.size();
}

char const* COCRPluginManager::GetPluginName(int32_t nIndex) const
{
    // This method is const and doesn't load, so before GetPluginCount or another loading call
    // every index is out of range and gives null. Valid indexes run from 0 to the count minus 1.
    if (nIndex < 0 || nIndex >= m_validPlugins.size())
        return nullptr;
    COCRPlugin* pPlugin = AsPlugin(m_validPlugins[nIndex]);
    return pPlugin != nullptr ? pPlugin->GetEngineName() : nullptr;
}

void COCRPluginManager::ListPlugins()
{
    Load();
    std::fputs("List of available OCR engines:\n", stdout);
    for (int32_t i = 0; i < m_validPlugins.size(); ++i) {
        char const* szName = GetPluginName(i);
        // A null name is replaced because printf must not be given a null for %s.
        std::printf(" - %s\n", szName != nullptr ? szName : "");
    }
    std::fputs("End of list.\n", stdout);
    std::fflush(stdout);
}

void COCRPluginManager::SetError(unsigned short const* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    m_errorMessage.FormatV(szFormat, args);
    va_end(args);
    // The error is both kept in m_errorMessage and logged at once, so a caller that only sees a
    // null result still leaves a trace.
    RUV_LOG_ERROR("{}", Narrow(m_errorMessage.data()).data());
}

} // namespace TIFF
