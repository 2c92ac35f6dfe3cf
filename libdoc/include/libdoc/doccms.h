// Colour management. Every colour conversion of the system goes through one module,
// DOC::CCMS: it owns the device profiles (gray, RGB, CMYK, XYZ), makes further profiles
// (calibrated gray and RGB, Lab, a CMYK profile from a Neugebauer table, ICC profiles
// read from streams) and transforms between two profiles for rows of pixels.
//
// Two engines implement it: DOC::Clcms over Little CMS 2 (the default), and
// DOC::CDefaultCMS, the built-in engine without ICC support (fixed sRGB arithmetic,
// Bradford adaptation, an optional Neugebauer table for CMYK). DOC::CCMS::Create picks
// one by name.
//
// Modules, profiles and transforms are plain polymorphic objects deleted by whoever
// created them; one thread uses them at a time.
#pragma once

#include <duzuru/core/ruvstring.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace RUV {
template <class T>
class IBasicStream;
} // namespace RUV

namespace DOC {

class CColorProfile;
class CColorTransform;

class CCMS {
public:
    // The colour space of a profile.
    enum TColorSpace : int32_t {
        eCSUnknown = 0,
        eCSGray = 1,
        eCSRGB = 2,
        eCSCMYK = 3,
        eCSXYZ = 4,
        eCSLab = 5,
    };

    // The layout of one pixel in the byte rows of a transform, pixels packed one after
    // another: gray; R, G, B; B, G, R, A (alpha ignored on input, written 255);
    // C, M, Y, K (0 no ink); L * 255 / 100, a + 128, b + 128; X, Y, Z as unsigned 16-bit
    // values in the machine's byte order (the scale is the engine's). eFmtDefault is the
    // profile's own format, accepted only by CreateTransform.
    enum TColorFormat : int32_t {
        eFmtNone = 0,
        eFmtGray8 = 1,
        eFmtRGB8 = 2,
        eFmtBGRA8 = 3,
        eFmtCMYK8 = 4,
        eFmtLab8 = 5,
        eFmtXYZ16 = 6,
        eFmtDefault = 7,
    };

    // In the order of the PDF rendering-intent names.
    enum TRenderingIntent : int32_t {
        eIntentAbsoluteColorimetric = 0,
        eIntentRelativeColorimetric = 1,
        eIntentSaturation = 2,
        eIntentPerceptual = 3,
    };

    // The module of the engine named: "lcms" (or "msicm") for Little CMS with the two
    // profile paths (null or empty: the built-in profiles), "neugebauer" for the built-in
    // engine with its Neugebauer table, "none" for the built-in engine without table, any
    // other name first as the path of a table file (up to 16 lines "%f, %f, %f") for the
    // built-in engine. Keywords are compared case-insensitively on the first 39
    // characters. Little CMS is used only when its RGB and CMYK profiles load; the
    // built-in engine without table is the last resort. Never null; the caller owns it.
    static CCMS* Create(char const* szEngine, char const* szRGBProfilePath, char const* szCMYKProfilePath);

    virtual ~CCMS();
    CCMS(CCMS const&) = delete;
    CCMS& operator=(CCMS const&) = delete;

    // The module can make its device profiles: its engine is usable and its configured
    // files hold profiles of their colour spaces.
    bool IsValid() const { return OnIsValid(); }
    // New profiles owned by the caller (null when the engine cannot make one).
    CColorProfile* CreateGrayProfile() { return OnCreateGrayProfile(); }
    CColorProfile* CreatesRGBProfile() { return OnCreatesRGBProfile(); }
    CColorProfile* CreateCMYKProfile() { return OnCreateCMYKProfile(); }
    CColorProfile* CreateXYZProfile() { return OnCreateXYZProfile(); }
    // White point X, Y, Z; gamma.
    CColorProfile* CreateCalGrayProfile(double const* pWhitePoint, double dGamma)
    {
        return OnCreateCalGrayProfile(pWhitePoint, dGamma);
    }
    // White point; nine matrix values in the order of the PDF Matrix entry (X, Y, Z of
    // the red primary, then green, then blue); three gammas.
    CColorProfile* CreateCalRGBProfile(double const* pWhitePoint, double const* pMatrix, double const* pGamma)
    {
        return OnCreateCalRGBProfile(pWhitePoint, pMatrix, pGamma);
    }
    // 16 rows of red, green, blue (0 to 1) printed by the ink combinations of the rows
    // (none, C, M, Y, K, CM, CY, CK, MY, MK, YK, CMY, CMK, CYK, MYK, CMYK).
    CColorProfile* CreateCalCMYKProfile(double const (*pTable)[3]) { return OnCreateCalCMYKProfile(pTable); }
    CColorProfile* CreateLabProfile(double const* pWhitePoint) { return OnCreateLabProfile(pWhitePoint); }
    // An ICC profile read from the stream; null when it holds none or the engine reads
    // no ICC profiles.
    CColorProfile* CreateProfile(RUV::IBasicStream<unsigned char>* pStream) { return OnCreateProfile(pStream); }
    // A transform between two profiles of this engine for the formats (eFmtDefault: the
    // profile's own); null when a profile is missing or of the other engine, or a format
    // does not fit its profile. The caller owns it; it must not outlive the profiles.
    CColorTransform* CreateTransform(CColorProfile* pSource, CColorProfile* pDestination, TColorFormat iSourceFormat,
                                     TColorFormat iDestinationFormat, TRenderingIntent iIntent,
                                     bool bBlackPointCompensation, bool bOptimize)
    {
        return OnCreateTransform(pSource, pDestination, iSourceFormat, iDestinationFormat, iIntent,
                                 bBlackPointCompensation, bOptimize);
    }

    // Drops the cached CMYK-to-BGRA transform when the value changes. Transforms held
    // elsewhere keep the setting they were made with.
    void SetBlackPointCompensation(bool bOn);
    bool GetBlackPointCompensation() const noexcept { return m_bBlackPointCompensation; }
    // From the CMYK profile in eFmtCMYK8 to the RGB profile in eFmtBGRA8, relative
    // colorimetric, made on first use and kept by the module; null when it cannot be
    // made (tried again at the next call).
    CColorTransform* GetCMYKtoBGRATransform();

    // Bytes of one pixel: 1, 3, 4, 4, 3, 6 for gray to XYZ; 0 otherwise.
    static int GetPixelSize(TColorFormat iFormat) noexcept;
    // The profile format of a colour space: gray eFmtGray8, RGB eFmtRGB8, CMYK eFmtCMYK8,
    // XYZ eFmtXYZ16, Lab eFmtLab8, anything else eFmtNone.
    static TColorFormat GetDefaultFormat(TColorSpace iColorSpace) noexcept;
    // Whether rows of the format belong to a profile of the space (RGB takes BGRA too).
    static bool IsFormatOf(TColorSpace iColorSpace, TColorFormat iFormat) noexcept;

    // The device profiles (gray, RGB, CMYK, XYZ), owned by the module; null when the
    // engine cannot make one (asked again at the next call). The built-in ones are made at
    // the first call: building them costs Little CMS a few million instructions, which a
    // job that converts no colour (bitonal images to PDF) does not need.
    CColorProfile* GetGrayProfile() { return DeviceProfile(eCSGray); }
    CColorProfile* GetRGBProfile() { return DeviceProfile(eCSRGB); }
    CColorProfile* GetCMYKProfile() { return DeviceProfile(eCSCMYK); }
    CColorProfile* GetXYZProfile() { return DeviceProfile(eCSXYZ); }

protected:
    CCMS() noexcept = default;

    // The module's device profile of the space (eCSGray, eCSRGB, eCSCMYK or eCSXYZ) for
    // the getters above, made at the first call; null when it cannot be made.
    virtual CColorProfile* OnCreateDeviceProfile(TColorSpace iColorSpace) = 0;
    // The device profile the module holds, without making it; null for another space.
    CColorProfile* HeldDeviceProfile(TColorSpace iColorSpace) const noexcept;
    // For an engine that reads a device profile when made (a configured file): the
    // module takes it over.
    void SetDeviceProfile(TColorSpace iColorSpace, CColorProfile* pProfile) noexcept;

    virtual bool OnIsValid() const = 0;
    virtual CColorProfile* OnCreateGrayProfile() = 0;
    virtual CColorProfile* OnCreatesRGBProfile() = 0;
    virtual CColorProfile* OnCreateCMYKProfile() = 0;
    virtual CColorProfile* OnCreateXYZProfile() = 0;
    virtual CColorProfile* OnCreateCalGrayProfile(double const* pWhitePoint, double dGamma) = 0;
    virtual CColorProfile* OnCreateCalRGBProfile(double const* pWhitePoint, double const* pMatrix,
                                                 double const* pGamma) = 0;
    virtual CColorProfile* OnCreateCalCMYKProfile(double const (*pTable)[3]) = 0;
    virtual CColorProfile* OnCreateLabProfile(double const* pWhitePoint) = 0;
    virtual CColorProfile* OnCreateProfile(RUV::IBasicStream<unsigned char>* pStream) = 0;
    virtual CColorTransform* OnCreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                               TColorFormat iSourceFormat, TColorFormat iDestinationFormat,
                                               TRenderingIntent iIntent, bool bBlackPointCompensation,
                                               bool bOptimize) = 0;

private:
    CColorProfile* DeviceProfile(TColorSpace iColorSpace);

    CColorTransform* m_pCMYKtoBGRATransform = nullptr;
    // By space, eCSGray to eCSXYZ.
    CColorProfile* m_apDeviceProfiles[4] = {};
    bool m_bBlackPointCompensation = true;
};

class CColorProfile {
public:
    virtual ~CColorProfile();
    CColorProfile(CColorProfile const&) = delete;
    CColorProfile& operator=(CColorProfile const&) = delete;

    bool IsValid() const { return OnIsValid(); }
    // Whether both describe the same colours (each engine decides how); false for null.
    bool IsEqual(CColorProfile const* pOther) const { return OnIsEqual(pOther); }
    int GetComponents() const { return OnGetComponents(); }
    CCMS::TColorSpace GetColorSpace() const { return OnGetColorSpace(); }
    CCMS::TColorFormat GetDefaultFormat() const { return OnGetDefaultFormat(); }
    // Writes the profile as ICC data; true when all of it was written.
    bool Save(RUV::IBasicStream<unsigned char>* pStream) { return OnSave(pStream); }
    bool SaveToFile(char const* szPath) { return OnSaveToFile(szPath); }

protected:
    CColorProfile() noexcept = default;

    virtual bool OnIsValid() const = 0;
    virtual bool OnIsEqual(CColorProfile const* pOther) const = 0;
    virtual int OnGetComponents() const = 0;
    virtual CCMS::TColorSpace OnGetColorSpace() const = 0;
    virtual CCMS::TColorFormat OnGetDefaultFormat() const = 0;
    // Write nothing and answer false.
    virtual bool OnSave(RUV::IBasicStream<unsigned char>* pStream);
    virtual bool OnSaveToFile(char const* szPath);
};

class CColorTransform {
public:
    virtual ~CColorTransform();
    CColorTransform(CColorTransform const&) = delete;
    CColorTransform& operator=(CColorTransform const&) = delete;

    bool IsValid() const { return OnIsValid(); }
    // Converts nCount pixels from the source row in the source format into the
    // destination row in the destination format. False for a null row or a negative
    // count.
    bool TransformColor(unsigned char const* pSource, unsigned char* pDestination, int nCount)
    {
        return OnTransformColor(pSource, pDestination, nCount);
    }

protected:
    CColorTransform() noexcept = default;

    virtual bool OnIsValid() const = 0;
    virtual bool OnTransformColor(unsigned char const* pSource, unsigned char* pDestination, int nCount) = 0;
};

// ---------------------------------------------------------------------------------------
// The engine over Little CMS 2. Every profile and transform lives in a Little CMS context
// of the library's own, set up once through the base library object, whose error handler
// drops every message: a host application's handler on Little CMS's global context is
// never touched, and failures show only as null results.

class ClcmsProfile : public CColorProfile {
public:
    // Streams and files larger than this are not read: no real profile comes near it.
    static constexpr uint64_t kMaxProfileSize = 64u * 1024u * 1024u;

    // Takes over a Little CMS profile handle (cmsHPROFILE; may be null).
    explicit ClcmsProfile(void* hProfile) noexcept;
    // Opens the profile file.
    explicit ClcmsProfile(char const* szPath);
    // Reads the stream from its start into memory (kept for the profile's life).
    explicit ClcmsProfile(RUV::IBasicStream<unsigned char>* pStream);
    ~ClcmsProfile() override;

    // The bytes the profile was read from a stream (null for a profile built here or
    // opened from a file).
    unsigned char const* GetData(int& nSize) const noexcept
    {
        nSize = m_nSize;
        return m_pData;
    }

    // The version as the header encodes it (0x02100000 for 2.1); 0 without profile.
    uint32_t GetProfileICCversion() const;
    // The device class signature ('prtr', 'mntr', ...); 0 without profile.
    uint32_t GetDeviceClass() const;
    // The English description, read once and kept by the profile; null without one.
    char const* TakeProductDesc();
    // The Little CMS profile handle, owned by this object.
    void* GetHandle() const noexcept { return m_hProfile; }

    // New built-in profiles (null when Little CMS cannot build them): sRGB
    // ("sRGB IEC61966-2.1"), gray with the sRGB curve at 6504 K ("sGray IEC 61966-2.1"),
    // the built-in CMYK output profile ("CMYK built-in profile"), all three ICC version
    // 2 with the creation date 2021-07-07 14:13:15; and the XYZ identity profile.
    static ClcmsProfile* CreatesRGBProfile();
    static ClcmsProfile* CreateGrayProfile();
    static ClcmsProfile* CreateCMYKProfile();
    static ClcmsProfile* CreateXYZProfile();

protected:
    bool OnIsValid() const override;
    // Same colour space and the same English description (its first 79 characters).
    bool OnIsEqual(CColorProfile const* pOther) const override;
    int OnGetComponents() const override;
    CCMS::TColorSpace OnGetColorSpace() const override;
    CCMS::TColorFormat OnGetDefaultFormat() const override;
    // A version 2 profile is written as version 2.2; a profile of another version read
    // from memory is written as it was read, one built here as Little CMS serialises it.
    bool OnSave(RUV::IBasicStream<unsigned char>* pStream) override;
    bool OnSaveToFile(char const* szPath) override;

private:
    // Opens the bytes held in m_pData.
    void OpenData();

    void* m_hProfile = nullptr;
    char* m_szDescription = nullptr;
    unsigned char* m_pData = nullptr;
    int m_nSize = 0;

public:
    // The bytes that open as this profile: those it was read from, else as Little CMS
    // writes it (written once and kept); empty when it cannot be written.
    std::vector<unsigned char> GetBytes() const;

private:
    mutable std::mutex m_bytesMutex;
    mutable std::vector<unsigned char> m_written;
    mutable bool m_bWritten = false;
};

class ClcmsTransform : public CColorTransform {
public:
    // Takes over a Little CMS transform handle (cmsHTRANSFORM; may be null).
    explicit ClcmsTransform(void* hTransform);
    ~ClcmsTransform() override;

    // Shares a Little CMS transform handle with other transforms (Little CMS transforms
    // convert on several threads at once); pSampler is taken over as below.
    struct CSampler;
    ClcmsTransform(std::shared_ptr<void> pHandle, CSampler* pSampler) noexcept;
    // The Little CMS transform handle, shared by the transforms made alike.
    void* GetHandle() const noexcept { return m_pHandle.get(); }

    // The sampled grid (defined with the transform's code).
    struct CGrid;

    // For an optimised transform of 8-bit CMYK input: pSampler (taken over) keeps the
    // two profiles, from which a transform that has converted many pixels samples the
    // grid Little CMS interpolates, so that long rows run in our own loop with the same
    // results (checked against the transform before use).
    ClcmsTransform(void* hTransform, CSampler* pSampler);

    // Whether rows now run through the sampled grid (for tests and benchmarks).
    bool UsesGrid() const noexcept { return m_pGrid.load(std::memory_order_acquire) != nullptr; }

protected:
    bool OnIsValid() const override;
    // The alpha byte of BGRA output is set to 255.
    bool OnTransformColor(unsigned char const* pSource, unsigned char* pDestination, int nCount) override;

private:
    // The grid once enough pixels went through Little CMS; null when it cannot be made
    // or does not give Little CMS's results.
    CGrid const* Grid(int nCount);

    std::shared_ptr<void> m_pHandle;
    // A transform may be shared by threads: the count and the one build of the grid go
    // under the lock; the grid, once made, is read without it.
    std::mutex m_gridMutex;
    CSampler* m_pSampler = nullptr;
    std::atomic<CGrid*> m_pGrid{nullptr};
};

class Clcms : public CCMS {
public:
    // The registration of the Little CMS component with the base library object.
    class CLibraryHandle;
    static CLibraryHandle m_handle;

    // The profile paths (null or empty: the built-in profiles); a path is kept only when
    // the file can be opened for reading, and its profile is read here (the built-in ones
    // at first use). Throws what the first call into Little CMS throws when the library
    // cannot be loaded.
    Clcms(char const* szRGBProfilePath, char const* szCMYKProfilePath);
    ~Clcms() override;

    // The library's Little CMS context (cmsContext), the component initialised first
    // when needed; null when Little CMS could not be set up.
    static void* GetContext();

protected:
    // Little CMS is set up, and each configured RGB or CMYK file holds a profile of its
    // colour space.
    bool OnIsValid() const override;
    // The built-in profiles; for RGB and CMYK null when a file is configured (its profile
    // was read when the module was made).
    CColorProfile* OnCreateDeviceProfile(TColorSpace iColorSpace) override;
    CColorProfile* OnCreateGrayProfile() override;
    CColorProfile* OnCreatesRGBProfile() override;
    CColorProfile* OnCreateCMYKProfile() override;
    CColorProfile* OnCreateXYZProfile() override;
    CColorProfile* OnCreateCalGrayProfile(double const* pWhitePoint, double dGamma) override;
    CColorProfile* OnCreateCalRGBProfile(double const* pWhitePoint, double const* pMatrix,
                                         double const* pGamma) override;
    CColorProfile* OnCreateCalCMYKProfile(double const (*pTable)[3]) override;
    CColorProfile* OnCreateLabProfile(double const* pWhitePoint) override;
    CColorProfile* OnCreateProfile(RUV::IBasicStream<unsigned char>* pStream) override;
    CColorTransform* OnCreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                       TColorFormat iSourceFormat, TColorFormat iDestinationFormat,
                                       TRenderingIntent iIntent, bool bBlackPointCompensation,
                                       bool bOptimize) override;

private:
    // The profile of the configured file, or null.
    CColorProfile* ReadConfigured(RUV::CBasicString<char> const& path);

    RUV::CBasicString<char> m_strRGBProfilePath;
    RUV::CBasicString<char> m_strCMYKProfilePath;
    bool m_bContext = false;
};

// Writes the description and the copyright "No copyright, use freely" into a Little CMS
// profile (cmsHPROFILE) as English texts; true when both were written.
bool cmsSetTextTags(void* hProfile, char const* szDescription);

// ---------------------------------------------------------------------------------------
// The built-in engine.

// A 3 x 3 matrix, row-major.
class CColorMatrix {
public:
    // The identity.
    CColorMatrix() noexcept;
    explicit CColorMatrix(double const* pValues) noexcept;

    CColorMatrix operator*(CColorMatrix const& other) const noexcept;
    // Inverts in place by Gauss-Jordan elimination with full pivoting; false (the
    // matrix then undefined) when a pivot is below 1e-8 in magnitude.
    bool Invert() noexcept;
    // out = this x in (in and out may be the same).
    void Apply(double const* pIn, double* pOut) const noexcept;
    bool IsIdentity() const noexcept;

    double m_a[9];
};

class CDefaultProfile : public CColorProfile {
public:
    explicit CDefaultProfile(CCMS::TColorSpace iColorSpace) noexcept;

    // Calibrated profiles convert with their own parameters, uncalibrated ones with the
    // fixed sRGB formulas.
    bool m_bCalibrated = false;
    CCMS::TColorSpace m_iColorSpace;
    double m_aGamma[3] = {2.2, 2.2, 2.2};
    double m_aWhitePoint[3] = {0.9505, 1.0, 1.089};
    // Rows X, Y, Z; columns R, G, B.
    double m_aToXYZ[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    // Rows R, G, B; columns X, Y, Z.
    double m_aFromXYZ[9] = {3.241, -1.5374, -0.4986, -0.9692, 1.876, 0.0416, 0.0556, -0.204, 1.057};
    // Set for a calibrated CMYK profile only.
    double m_aNeugebauer[16][3] = {};

protected:
    bool OnIsValid() const override;
    // Another built-in profile of the same colour space.
    bool OnIsEqual(CColorProfile const* pOther) const override;
    int OnGetComponents() const override;
    CCMS::TColorSpace OnGetColorSpace() const override;
    CCMS::TColorFormat OnGetDefaultFormat() const override;
};

class CDefaultTransform : public CColorTransform {
public:
    // The profiles are not owned and must outlive the transform.
    CDefaultTransform(CDefaultProfile const* pSource, CDefaultProfile const* pDestination,
                      CCMS::TColorFormat iSourceFormat, CCMS::TColorFormat iDestinationFormat);

    bool m_bIdentity = false;
    CDefaultProfile const* m_pSource;
    CDefaultProfile const* m_pDestination;
    CCMS::TColorFormat m_iSourceFormat;
    CCMS::TColorFormat m_iDestinationFormat;
    // From the source white point to the destination white point.
    CColorMatrix m_aAdaptation;

protected:
    bool OnIsValid() const override;
    bool OnTransformColor(unsigned char const* pSource, unsigned char* pDestination, int nCount) override;

private:
    void CopyOrReorder(unsigned char const* pSource, unsigned char* pDestination, int nCount) const;
    void DeviceToDevice(unsigned char const* pSource, unsigned char* pDestination, int nCount) const;
    void Pipeline(unsigned char const* pSource, unsigned char* pDestination, int nCount) const;
};

class CDefaultCMS : public CCMS {
public:
    // The Neugebauer table of 16 rows (null: none).
    explicit CDefaultCMS(double const (*pNeugebauer)[3]);
    ~CDefaultCMS() override;

    // The table used for the name "neugebauer".
    static double const s_aBuiltinNeugebauer[16][3];

    // The module has a table: its first value is not 0.
    bool HasTable() const noexcept { return m_aNeugebauer[0][0] != 0.0; }

    double m_aNeugebauer[16][3];

protected:
    bool OnIsValid() const override;
    // The profiles this engine's own OnCreate...Profile functions make.
    CColorProfile* OnCreateDeviceProfile(TColorSpace iColorSpace) override;
    CColorProfile* OnCreateGrayProfile() override;
    CColorProfile* OnCreatesRGBProfile() override;
    CColorProfile* OnCreateCMYKProfile() override;
    CColorProfile* OnCreateXYZProfile() override;
    CColorProfile* OnCreateCalGrayProfile(double const* pWhitePoint, double dGamma) override;
    CColorProfile* OnCreateCalRGBProfile(double const* pWhitePoint, double const* pMatrix,
                                         double const* pGamma) override;
    CColorProfile* OnCreateCalCMYKProfile(double const (*pTable)[3]) override;
    CColorProfile* OnCreateLabProfile(double const* pWhitePoint) override;
    // Always null: this engine reads no ICC profiles.
    CColorProfile* OnCreateProfile(RUV::IBasicStream<unsigned char>* pStream) override;
    CColorTransform* OnCreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                       TColorFormat iSourceFormat, TColorFormat iDestinationFormat,
                                       TRenderingIntent iIntent, bool bBlackPointCompensation,
                                       bool bOptimize) override;
};

// The RGB (0 to 1) that the Neugebauer table gives for the inks (0 to 1 each).
void NeugebauerInterpolate(double const (*pTable)[3], double c, double m, double y, double k, double* pRGB) noexcept;

} // namespace DOC
