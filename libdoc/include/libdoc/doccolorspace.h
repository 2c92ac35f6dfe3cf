// Colour spaces of the document layer. DOC::CColorSpace binds a colour space to a
// colour-management module and one of its profiles, decodes pixels into colours and
// converts colours and pixel rows to RGB, CMYK, gray and XYZ through transforms it makes
// on first use and keeps. The device gray, RGB and CMYK spaces and the YCbCr space derive
// from it; so do the PDF colour spaces.
//
// Conversions report failure by returning false and leave their outputs untouched; only
// a request for calibration data that a space does not have throws (RUV::CError*
// 0x8030FFFF). Conversions a space makes on its own behalf use the relative colorimetric
// intent and the module's black-point compensation. A space is used by one thread at a
// time; the module must outlive it.
#pragma once

#include <libdoc/doccms.h>
#include <libdoc/docresource.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace DOC {

// A colour value: the components in the order of its colour space's components, of
// which the first m_nCount count.
class CColor {
public:
    static constexpr int c_nMaxComponents = 32;

    double m_aComponents[c_nMaxComponents] = {};
    int32_t m_nCount = 0;
};

class CColorSpace : public RUV::CObject, public virtual IColorSpace {
public:
    enum TType : int32_t {
        eDeviceGray = 0,
        eDeviceRGB = 1,
        eDeviceCMYK = 2,
        eCalGray = 3,
        eCalRGB = 4,
        eLab = 5,
        eICCBased = 6,
        eIndexed = 7,
        eYCbCr = 8,
        ePattern = 9,
        eSeparation = 10,
        // DeviceN and NChannel.
        eDeviceN = 11,
    };

    // The module (not owned) must outlive the space.
    explicit CColorSpace(CCMS* pCMS) noexcept;
    ~CColorSpace() override;

    CCMS* GetCMS() const { return OnGetCMS(); }
    // Calibration data; the base throws 0x8030FFFF, a kind that has the data overrides.
    void GetWhitePoint(CColor& color) const { OnGetWhitePoint(color); }
    void GetBlackPoint(CColor& color) const { OnGetBlackPoint(color); }
    void GetGamma(CColor& color) const { OnGetGamma(color); }
    void GetMatrix(RUV::CSlice<double>& matrix) const { OnGetMatrix(matrix); }
    // (minimum, maximum) per component; (0, 1) each unless the space set its own.
    RUV::CSlice<double const> GetRange() const { return OnGetRange(); }
    CColorProfile* GetColorProfile() const { return OnGetColorProfile(); }
    CColorSpace* GetBase() const { return OnGetBase(); }
    RUV::CSlice<unsigned char const> GetLookup() { return OnGetLookup(); }
    CColorSpace* GetAlternate() const { return OnGetAlternate(); }
    TType GetType() const { return OnGetType(); }
    char const* GetName() const { return OnGetName(); }
    // Null for an index the space has no colorant for.
    char const* GetColorantName(int nIndex) const { return OnGetColorantName(nIndex); }
    // One pixel of bytes, one per component, into a colour scaled to the ranges.
    bool Decode(unsigned char const* pPixel, CColor& color) const { return OnDecode(pPixel, color); }
    bool IsMonochrome() const { return OnIsMonochrome(); }
    bool IsColor() const { return OnIsColor(); }
    bool ColorToAlternate(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
    {
        return OnColorToAlternate(pSource, pDestination, nCount);
    }
    // One colour to red, green, blue, to C, M, Y, K or to gray, each 0 to 1.
    bool ColorToRGB(CColor const& color, double* pRGB) const { return OnColorToRGB(color, pRGB); }
    bool ColorToCMYK(CColor const& color, double* pCMYK) const { return OnColorToCMYK(color, pCMYK); }
    bool ColorToGray(CColor const& color, double& dGray) const { return OnColorToGray(color, dGray); }
    // Rows of pixels in the space's own format to the module's XYZ, RGB (in the format
    // given: eFmtRGB8 or eFmtBGRA8), CMYK and gray profiles.
    bool ColorToXYZ(unsigned char const* pSource, unsigned short* pDestination, int nCount) const
    {
        return OnColorToXYZ(pSource, pDestination, nCount);
    }
    bool ColorToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    CCMS::TColorFormat iFormat) const
    {
        return OnRowToRGB(pSource, pDestination, nCount, iFormat);
    }
    bool ColorToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
    {
        return OnRowToCMYK(pSource, pDestination, nCount);
    }
    bool ColorToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
    {
        return OnRowToGray(pSource, pDestination, nCount);
    }

protected:
    virtual CCMS* OnGetCMS() const;
    virtual void OnGetWhitePoint(CColor& color) const;
    virtual void OnGetBlackPoint(CColor& color) const;
    virtual void OnGetGamma(CColor& color) const;
    virtual void OnGetMatrix(RUV::CSlice<double>& matrix) const;
    virtual RUV::CSlice<double const> OnGetRange() const;
    virtual CColorProfile* OnGetColorProfile() const;
    virtual CColorSpace* OnGetBase() const;
    virtual RUV::CSlice<unsigned char const> OnGetLookup();
    virtual CColorSpace* OnGetAlternate() const;
    virtual TType OnGetType() const = 0;
    virtual char const* OnGetName() const = 0;
    virtual char const* OnGetColorantName(int nIndex) const = 0;
    virtual bool OnDecode(unsigned char const* pPixel, CColor& color) const;
    virtual bool OnIsMonochrome() const = 0;
    virtual bool OnIsColor() const = 0;
    // Copies the bytes unchanged.
    virtual bool OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination, int nCount) const;
    virtual bool OnColorToRGB(CColor const& color, double* pRGB) const;
    virtual bool OnColorToCMYK(CColor const& color, double* pCMYK) const;
    virtual bool OnColorToGray(CColor const& color, double& dGray) const;
    virtual bool OnColorToXYZ(unsigned char const* pSource, unsigned short* pDestination, int nCount) const;
    virtual bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                            CCMS::TColorFormat iFormat) const;
    virtual bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const;
    virtual bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const;
    // Does nothing.
    void OnFinalize() override;

    // The colour as one pixel in m_iFormat: device formats by 255 x component clamped to
    // 0..255, others scaled over each component's range. Answers the bytes written.
    int Quantize(CColor const& color, unsigned char* pPixel) const;
    // The cached transform from the profile to the module's profile of that format, made
    // on first use; null when it cannot be made or the format is no cache slot.
    CColorTransform* GetTransform(CCMS::TColorFormat iFormat) const;
    // Converts a row through GetTransform.
    bool Transform(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                   CCMS::TColorFormat iFormat) const;
    // The space's profile: m_pProfile, made first from OnCreateProfile when deferred.
    CColorProfile* Profile() const;
    // The profile of a space that defers it (DeferProfile), made at its first use; null
    // by default.
    virtual CColorProfile* OnCreateProfile() const;
    // The profile is made at first use (the device spaces: most documents name them and
    // never convert a colour).
    void DeferProfile() noexcept { m_bProfileDeferred = m_pCMS != nullptr; }

    CCMS* m_pCMS;
    mutable RUV::CBuffer<double, false, 32> m_aRange;
    CCMS::TColorFormat m_iFormat = CCMS::eFmtNone;
    // Made by the const Profile() when deferred: a space is used by one thread at a time.
    mutable CColorProfile* m_pProfile = nullptr;
    mutable bool m_bProfileDeferred = false;
    mutable CColorTransform* m_aTransforms[8] = {};
};

class CDeviceGrayColorSpace : public virtual CColorSpace, public virtual IDeviceColorSpace {
public:
    explicit CDeviceGrayColorSpace(CCMS* pCMS);

protected:
    CColorProfile* OnCreateProfile() const override;
    int OnGetComponentsPerPixel() const override;
    TDeviceType OnGetDeviceType() const override;
    TType OnGetType() const override;
    char const* OnGetName() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    bool OnColorToRGB(CColor const& color, double* pRGB) const override;
    bool OnColorToCMYK(CColor const& color, double* pCMYK) const override;
    bool OnColorToGray(CColor const& color, double& dGray) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    CCMS::TColorFormat iFormat) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
};

class CDeviceRGBColorSpace : public virtual CColorSpace, public virtual IDeviceColorSpace {
public:
    explicit CDeviceRGBColorSpace(CCMS* pCMS);

protected:
    CColorProfile* OnCreateProfile() const override;
    int OnGetComponentsPerPixel() const override;
    TDeviceType OnGetDeviceType() const override;
    TType OnGetType() const override;
    char const* OnGetName() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    bool OnColorToRGB(CColor const& color, double* pRGB) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    CCMS::TColorFormat iFormat) const override;
};

class CDeviceCMYKColorSpace : public virtual CColorSpace, public virtual IDeviceColorSpace {
public:
    explicit CDeviceCMYKColorSpace(CCMS* pCMS);

protected:
    CColorProfile* OnCreateProfile() const override;
    int OnGetComponentsPerPixel() const override;
    TDeviceType OnGetDeviceType() const override;
    TType OnGetType() const override;
    char const* OnGetName() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    bool OnColorToCMYK(CColor const& color, double* pCMYK) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
};

// YCbCr without profile; works with a null module, with which only its own conversions
// work.
class CColorSpaceYCC : public virtual CColorSpace, public virtual IDeviceColorSpace {
public:
    explicit CColorSpaceYCC(CCMS* pCMS);

    // Rows of R, G, B bytes to Y, Cb, Cr bytes; true.
    bool RGBToColor(unsigned char const* pSource, unsigned char* pDestination, int nCount) const;

protected:
    int OnGetComponentsPerPixel() const override;
    TDeviceType OnGetDeviceType() const override;
    TType OnGetType() const override;
    char const* OnGetName() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    CCMS::TColorFormat iFormat) const override;
};

} // namespace DOC
