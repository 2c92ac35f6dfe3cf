// The process-wide object of the PDF layer: the paths of the default colour profiles and
// the colour-management engine, the collection of installed fonts and the font
// configuration "fonts.ini". It is created on first use through the component
// registration of the base library object and lives until that finishes.
#pragma once

#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvthread.h>

#include <atomic>
#include <string>

namespace RUV {
class CIniFile;
template <class T>
class IBasicStream;
} // namespace RUV

namespace DOC {
class CCMS;
} // namespace DOC

namespace PDF {

class CInstalledFontCollection;

class CLibrary {
public:
    // Texts kept here are cut or refused beyond this many bytes.
    static constexpr size_t kMaxText = 1023;

    // The registration with the base library object.
    class CLibraryHandle : public RUV::CLibraryHandle {
    public:
        CLibraryHandle() noexcept : RUV::CLibraryHandle(&OnInitialize, &OnDestroy) {}

        // Creates the instance and runs Initialize; true.
        static bool OnInitialize();
        // Destroys the instance.
        static void OnDestroy();
    };

    // The instance, created on the first call.
    static CLibrary* GetInstance();

    // Sets the default profile paths: the folder of PDF_ICC_PATH (when set and not
    // empty, else the folder installed with the library, see InstalledProfileFolder) with
    // "sRGB Color Space Profile.icm" and "USWebCoatedSWOP.icc"; without either the paths
    // are empty and the built-in profiles are used. The current folder is never searched.
    // A folder so long that a path would exceed kMaxText bytes is refused (logged): the
    // paths are then empty and the built-in profiles are used. The build writes both
    // files (the built-in sRGB and generic CMYK profiles) into share/vorlex/icc of the
    // build tree, installed below the prefix at the same place.
    bool Initialize();
    // The profile folder installed with a library in moduleFolder (an absolute path):
    // share/vorlex/icc reached from the library folder as below the install prefix, with
    // a trailing "/", when it holds one of the two profiles; else empty.
    static std::string InstalledProfileFolder(std::string const& moduleFolder);
    // That path from the library folder to the profile folder ("../share/vorlex/icc" for
    // the usual layout); empty in a build that does not know it.
    static char const* GetInstalledProfileRelativePath();
    // Drops the installed-font collection and the font configuration; the next request
    // builds them again.
    void Uninitialize();

    // Paths of at most kMaxText bytes (null: empty); a longer one is refused (false)
    // and the path stays as it was.
    bool SetsRGBProfilePath(char const* szPath);
    bool SetCMYKProfilePath(char const* szPath);
    std::string GetsRGBProfilePath() const;
    std::string GetCMYKProfilePath() const;
    // The engine name (null: empty), cut to kMaxText bytes. Always true.
    bool SetCMSEngine(char const* szEngine);
    std::string GetCMSEngine() const;

    // A new colour-management module of the engine (null: the configured one) with the
    // default profile paths and black-point compensation as asked; never null, the
    // caller owns it.
    DOC::CCMS* CreateCMS(char const* szEngine, bool bBlackPointCompensation);

    // Made on the first call; never null. The font layer, which owns the collection,
    // defines it.
    CInstalledFontCollection* GetInstalledFontCollection();
    // The font configuration, looked up once: in the directory of PDFFONTDIR, else in
    // ".vorlex/fonts" of the user's home, else "/etc/opt/vorlex/fonts/fonts.ini"; null
    // when none was found or it could not be read.
    RUV::CIniFile* GetFontsIni();

    // Write the profile of the default path (or the built-in one when the file is
    // missing or not a valid profile) to the stream; true when written.
    bool WritesRGBProfile(RUV::IBasicStream<unsigned char>* pOutput);
    bool WriteCMYKProfile(RUV::IBasicStream<unsigned char>* pOutput);
    // The built-in grey profile.
    bool WriteGrayProfile(RUV::IBasicStream<unsigned char>* pOutput);

    static std::atomic<CLibrary*> m_pLibrary;
    static CLibraryHandle m_handle;

private:
    CLibrary();
    ~CLibrary();
    CLibrary(CLibrary const&) = delete;
    CLibrary& operator=(CLibrary const&) = delete;

    bool WriteProfile(std::string const& path, bool bCMYK, RUV::IBasicStream<unsigned char>* pOutput);
    // Deletes the installed font collection, under the library lock (font layer).
    void ReleaseInstalledFonts();

    std::string m_sRGBProfilePath;
    std::string m_CMYKProfilePath;
    std::string m_CMSEngine;
    std::atomic<CInstalledFontCollection*> m_pInstalledFonts{nullptr};
    RUV::CObjectPtr<RUV::CIniFile> m_pFontsIni;
    std::atomic<bool> m_bFontsIniLookedUp{false};
};

// The recursive lock of the library object's settings and lazily built members.
RUV::CCriticalSection& GetLibraryLock();

} // namespace PDF
