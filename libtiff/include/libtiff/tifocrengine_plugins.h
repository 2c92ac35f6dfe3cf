// Recognition engines from plug-in libraries: one loaded library with its checked entry
// points, and the manager that finds the libraries in a list of directories and hands
// the valid ones out by engine name.
#pragma once

#include <libtiff/tifocrengine.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdynlib.h>

#include <cstdint>

namespace TIFF {

// One plug-in library. Valid only when it loaded, exports the required entry points,
// has the system's version and reports its engine installed; otherwise the library is
// unloaded again and the error message says why.
class COCRPlugin : public IOCRPlugin, public RUV::CDynamicLibrary {
public:
    explicit COCRPlugin(char const* szPath);
    ~COCRPlugin() override;

    COCRPlugin(COCRPlugin const&) = delete;
    COCRPlugin& operator=(COCRPlugin const&) = delete;

    using RUV::CDynamicLibrary::IsValid;

    // Null when the library has no name entry point.
    char const* GetEngineName() const override;
    // Null (with the reason as the error message, logged) when no valid engine is made.
    COCREngine* CreateEngine(unsigned short const* szParams) override;
    void DestroyEngine(COCREngine* pEngine) override;
    unsigned short const* GetErrorMessage() const override;

private:
    using TInitialize = void* (*)();
    using TGetText = char const* (*)();
    using TIsInstalled = int (*)();
    using TCreate = COCREngine* (*)();
    using TCreateWithParams = COCREngine* (*)(unsigned short const*);
    using TDestroy = void (*)(COCREngine*);
    using TGetError = unsigned short const* (*)();

    // The messages the plug-in formats itself are kept to this many units.
    static constexpr uint64_t kMaxMessage = 528;

    void SetFormattedError(unsigned short const* szFormat, ...);
    void SetLibraryError();
    bool HasEntryPoints() const noexcept;

    TInitialize m_pfnInitialize = nullptr;
    TGetText m_pfnGetEngineName = nullptr;
    TIsInstalled m_pfnIsInstalled = nullptr;
    TGetText m_pfnGetVersion = nullptr;
    TCreate m_pfnCreateEngine = nullptr;
    TCreateWithParams m_pfnCreateEngineWithParams = nullptr;
    TDestroy m_pfnDestroyEngine = nullptr;
    TGetError m_pfnGetErrorMessage = nullptr;
    RUV::CBasicString<char> m_engineName;
    bool m_bHasName = false;
    RUV::CBasicString<unsigned short> m_errorMessage;
};

// Finds the plug-in files ("*.ocr") of the plug-in directories once and keeps them.
class COCRPluginManager {
public:
    COCRPluginManager() = default;
    COCRPluginManager(COCRPluginManager const&) = delete;
    COCRPluginManager& operator=(COCRPluginManager const&) = delete;
    ~COCRPluginManager() = default;

    // PDFOCRPLUGINPATH, or when that is unset or empty the directory under HOME (when
    // set) and the system one, separated by ':'. Always true.
    static bool GetPluginDirectories(RUV::CBasicString<char>& directories);

    // Loads the directories of the list, the last first, unless plug-ins were already
    // found; true when any valid plug-in was added.
    bool Load();
    // The number of valid plug-ins added from the files of the directory.
    int32_t Load(char const* szDirectory);
    // Enters the plug-in under its lower-cased engine name (replacing an entry of that
    // name) and, when valid, appends it to the valid ones. True for a valid plug-in.
    bool AddPlugin(COCRPlugin* pPlugin);
    // The valid plug-in of that engine name, any case; null (with the manager's message
    // set and logged) otherwise.
    COCRPlugin* GetPlugin(char const* szEngineName);
    int32_t GetPluginCount();
    // Null outside 0 to count - 1.
    char const* GetPluginName(int32_t nIndex) const;
    // Prints the engine names of the valid plug-ins to standard output.
    void ListPlugins();
    unsigned short const* GetErrorMessage() const noexcept { return m_errorMessage.data(); }

private:
    void SetError(unsigned short const* szFormat, ...);

    RUV::CIObjectMap<char*> m_plugins;
    RUV::CIObjectArray m_validPlugins;
    RUV::CBasicString<unsigned short> m_errorMessage;
};

} // namespace TIFF
