// The colour-management module: conversions between the default grey, RGB and CMYK
// spaces of a document, either by the built-in formulas or through Little CMS with the
// default profiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace DOC {

class ClcmsProfile;

class CCMS {
public:
    // The default device spaces, numbered by their component count.
    enum TColorSpace : int32_t {
        eGray = 1,
        eRGB = 3,
        eCMYK = 4,
    };

    // The module of the engine: "lcms" converts through Little CMS with the profiles
    // of the two paths (a missing or unreadable file gives the built-in profile); an
    // empty or null name is the built-in engine, which uses the device formulas of PDF.
    // An unknown name is logged and gives the built-in engine. The caller owns the result.
    static CCMS* Create(char const* szEngine, char const* szsRGBProfilePath, char const* szCMYKProfilePath);

    virtual ~CCMS();
    CCMS(CCMS const&) = delete;
    CCMS& operator=(CCMS const&) = delete;

    // "" for the built-in engine, "lcms" for Little CMS.
    virtual char const* GetEngineName() const;

    void SetBlackPointCompensation(bool bOn) noexcept { m_bBlackPointCompensation = bOn; }
    bool GetBlackPointCompensation() const noexcept { return m_bBlackPointCompensation; }

    std::string const& GetsRGBProfilePath() const noexcept { return m_sRGBPath; }
    std::string const& GetCMYKProfilePath() const noexcept { return m_CMYKPath; }

    // Converts nCount colours from one default space to another; components run from
    // 0 to 1 (values outside are clamped). False when the conversion cannot be made.
    virtual bool Convert(TColorSpace from, TColorSpace to, float const* pIn, float* pOut, size_t nCount);

protected:
    CCMS(char const* szsRGBProfilePath, char const* szCMYKProfilePath);

    std::string m_sRGBPath;
    std::string m_CMYKPath;
    bool m_bBlackPointCompensation = false;
};

} // namespace DOC
