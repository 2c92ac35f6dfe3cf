// The handle classes of page-to-image rendering: content options, the image options of
// each output format, the image section mappings, the profiles that combine them and the
// converter. Each options object writes its settings into the renderer's parameter record
// through Apply; the converter's actions are in vorlex_pdf2image_c.cpp.
#pragma once

#include "frame/capi.h"

#include <libren/renpdf2img.h>

#include <duzuru/core/ruvobject.h>

#include <cstdint>

// ---------------------------------------------------------------------------
// Content options

struct TVorlexPdf2Image_ContentOptions : public CApiObject {
    TVorlexPdf2Image_ContentOptions() = default;
    ~TVorlexPdf2Image_ContentOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the annotations value and the render-text flag as 0 or 1.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_ContentOptions* pOther) override;

    // Annotations (and open pop-ups for value 2) painted; text left out when not rendered.
    void Apply(RENDOC::CPdf2ImgParameters& parameters) const;

protected:
    bool OnIsValid() const override { return true; }

public:
    int32_t m_iAnnotations = 1;
    bool m_bRenderText = true;
};

// ---------------------------------------------------------------------------
// Image options

struct TVorlexPdf2Image_ImageOptions : public CApiObject {
    TVorlexPdf2Image_ImageOptions() = default;
    ~TVorlexPdf2Image_ImageOptions() override;

    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject*) override { return false; }

    virtual void Apply(RENDOC::CPdf2ImgParameters& parameters) = 0;
    // The file name the codec is chosen by: ".tif", ".png" or ".jpg".
    virtual char const* GetFileExtensionT() const = 0;
    virtual bool IsMultiPage() const = 0;
    // 1 fax, 2 TIFF JPEG, 3 TIFF LZW, 4 TIFF Flate, 5 PNG, 6 JPEG.
    virtual int32_t GetType() const = 0;

protected:
    bool OnIsValid() const override { return true; }
};

// An optional colour space: a stored 0 counts as not set.
struct TOptionalColorSpace {
    bool bHasValue = true;
    int32_t iValue = 1;

    bool IsSet() const noexcept { return bHasValue && iValue != 0; }
    // -1 when not set.
    int32_t HashValue() const noexcept { return IsSet() ? iValue : -1; }
    bool operator==(TOptionalColorSpace const& other) const noexcept
    {
        return IsSet() == other.IsSet() && (!IsSet() || iValue == other.iValue);
    }
};

struct TVorlexPdf2Image_FaxImageOptions : public TVorlexPdf2Image_ImageOptions {
    using CApiObject::OnEquals;
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_FaxImageOptions* pOther) override;
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    char const* GetFileExtensionT() const override { return ".tif"; }
    bool IsMultiPage() const override { return true; }
    int32_t GetType() const override { return 1; }

    int32_t m_iVerticalResolution = 1;
    int32_t m_iCompression = 1;
};

// The fields and rules that the TIFF JPEG and JPEG options share.
struct TJpegOptionValues {
    TOptionalColorSpace colorSpace;
    int32_t nQuality = 85;

    int32_t Hash() const;
    bool operator==(TJpegOptionValues const& other) const noexcept
    {
        return colorSpace == other.colorSpace && nQuality == other.nQuality;
    }
};

// The fields and rules that the TIFF LZW and TIFF Flate options share.
struct TTiffOptionValues {
    TOptionalColorSpace colorSpace;
    int32_t iBackground = 1;

    int32_t Hash() const;
    bool operator==(TTiffOptionValues const& other) const noexcept
    {
        return colorSpace == other.colorSpace && iBackground == other.iBackground;
    }
};

struct TVorlexPdf2Image_TiffJpegImageOptions : public TVorlexPdf2Image_ImageOptions {
    using CApiObject::OnEquals;
    int32_t GetHashCode() override { return m_values.Hash(); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_TiffJpegImageOptions* pOther) override { return m_values == pOther->m_values; }
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    char const* GetFileExtensionT() const override { return ".tif"; }
    bool IsMultiPage() const override { return true; }
    int32_t GetType() const override { return 2; }

    TJpegOptionValues m_values;
};

struct TVorlexPdf2Image_TiffLzwImageOptions : public TVorlexPdf2Image_ImageOptions {
    using CApiObject::OnEquals;
    int32_t GetHashCode() override { return m_values.Hash(); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_TiffLzwImageOptions* pOther) override { return m_values == pOther->m_values; }
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    char const* GetFileExtensionT() const override { return ".tif"; }
    bool IsMultiPage() const override { return true; }
    int32_t GetType() const override { return 3; }

    TTiffOptionValues m_values;
};

struct TVorlexPdf2Image_TiffFlateImageOptions : public TVorlexPdf2Image_ImageOptions {
    using CApiObject::OnEquals;
    int32_t GetHashCode() override { return m_values.Hash(); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_TiffFlateImageOptions* pOther) override { return m_values == pOther->m_values; }
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    char const* GetFileExtensionT() const override { return ".tif"; }
    bool IsMultiPage() const override { return true; }
    int32_t GetType() const override { return 4; }

    TTiffOptionValues m_values;
};

struct TVorlexPdf2Image_PngImageOptions : public TVorlexPdf2Image_ImageOptions {
    using CApiObject::OnEquals;
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_PngImageOptions* pOther) override;
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    char const* GetFileExtensionT() const override { return ".png"; }
    bool IsMultiPage() const override { return false; }
    int32_t GetType() const override { return 5; }

    int32_t m_iBackground = 1;
    int32_t m_iColorSpace = 1;
};

struct TVorlexPdf2Image_JpegImageOptions : public TVorlexPdf2Image_ImageOptions {
    using CApiObject::OnEquals;
    int32_t GetHashCode() override { return m_values.Hash(); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_JpegImageOptions* pOther) override { return m_values == pOther->m_values; }
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    char const* GetFileExtensionT() const override { return ".jpg"; }
    bool IsMultiPage() const override { return false; }
    int32_t GetType() const override { return 6; }

    TJpegOptionValues m_values;
};

// ---------------------------------------------------------------------------
// Image section mappings

struct TVorlexPdf2Image_ImageSectionMapping : public CApiObject {
    TVorlexPdf2Image_ImageSectionMapping() = default;
    ~TVorlexPdf2Image_ImageSectionMapping() override;

    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject*) override { return false; }

    virtual void Apply(RENDOC::CPdf2ImgParameters& parameters) = 0;
    // 1 as fax, 2 at resolution, 3 to maximum image size.
    virtual int32_t GetType() const = 0;

protected:
    bool OnIsValid() const override { return true; }
};

struct TVorlexPdf2Image_RenderPageAsFax : public TVorlexPdf2Image_ImageSectionMapping {
    using CApiObject::OnEquals;
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_RenderPageAsFax*) override { return true; }
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    int32_t GetType() const override { return 1; }
};

struct TVorlexPdf2Image_RenderPageAtResolution : public TVorlexPdf2Image_ImageSectionMapping {
    explicit TVorlexPdf2Image_RenderPageAtResolution(TVorlexGeomUnits_Resolution const& resolution)
        : m_resolution(resolution)
    {
    }
    using CApiObject::OnEquals;
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_RenderPageAtResolution* pOther) override;
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    int32_t GetType() const override { return 2; }

    TVorlexGeomUnits_Resolution m_resolution;
};

struct TVorlexPdf2Image_RenderPageToMaxImageSize : public TVorlexPdf2Image_ImageSectionMapping {
    explicit TVorlexPdf2Image_RenderPageToMaxImageSize(TVorlexGeomInt_Size const& size) : m_size(size) {}
    using CApiObject::OnEquals;
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_RenderPageToMaxImageSize* pOther) override;
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    int32_t GetType() const override { return 3; }

    TVorlexGeomInt_Size m_size;
};

// ---------------------------------------------------------------------------
// Profiles

struct TVorlexPdf2ImageProfiles_Profile : public CApiObject {
    // Fresh content options with their defaults.
    TVorlexPdf2ImageProfiles_Profile();
    ~TVorlexPdf2ImageProfiles_Profile() override;

    // Releases the content options; the profile is no longer valid.
    bool DoClose() override;
    // CRC-32 of the content options' hash code.
    int32_t GetHashCode() override;
    bool Equals(CApiObject*) override { return false; }

    // The content options only; each profile adds its own steps.
    virtual void Apply(RENDOC::CPdf2ImgParameters& parameters);
    // 1 fax, 2 archive, 3 viewing.
    virtual int32_t GetType() const { return 0; }
    // Without a reference of its own.
    virtual TVorlexPdf2Image_ImageOptions* GetImageOptions() const { return nullptr; }

    TVorlexPdf2Image_ContentOptions* GetContentOptions() const noexcept { return m_pContentOptions.get(); }

protected:
    bool OnIsValid() const override { return IsValidHandle(m_pContentOptions.get()); }
    // The base equality: the content options.
    bool ContentEquals(TVorlexPdf2ImageProfiles_Profile const& other) const;

public:
    RUV::CObjectPtr<TVorlexPdf2Image_ContentOptions> m_pContentOptions;
};

// What the three profiles share: a section mapping and image options, held with one
// reference each.
struct TVorlexPdf2ImageProfiles_ProfileParts : public TVorlexPdf2ImageProfiles_Profile {
    TVorlexPdf2ImageProfiles_ProfileParts(TVorlexPdf2Image_ImageSectionMapping* pMapping,
                                          TVorlexPdf2Image_ImageOptions* pImageOptions);
    ~TVorlexPdf2ImageProfiles_ProfileParts() override;

    // Releases the image options and the mapping, then the content options.
    bool DoClose() override;
    // CRC-32 over the profile part, the mapping's and the image options' hash codes.
    int32_t GetHashCode() override;
    // Content options, then mapping and image options by their own steps.
    void Apply(RENDOC::CPdf2ImgParameters& parameters) override;
    TVorlexPdf2Image_ImageOptions* GetImageOptions() const override { return m_pImageOptions.get(); }

    // The object is shared; the replaced one is released after the new one is held.
    void SetImageOptions(TVorlexPdf2Image_ImageOptions* pImageOptions);
    void SetImageSectionMapping(TVorlexPdf2Image_ImageSectionMapping* pMapping);

protected:
    // The settings between the content options and the image options.
    virtual void ApplyOwn(RENDOC::CPdf2ImgParameters& parameters) = 0;
    bool PartsEqual(TVorlexPdf2ImageProfiles_ProfileParts const& other) const;

public:
    RUV::CObjectPtr<TVorlexPdf2Image_ImageSectionMapping> m_pMapping;
    RUV::CObjectPtr<TVorlexPdf2Image_ImageOptions> m_pImageOptions;
};

struct TVorlexPdf2ImageProfiles_Fax : public TVorlexPdf2ImageProfiles_ProfileParts {
    TVorlexPdf2ImageProfiles_Fax();
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2ImageProfiles_Fax* pOther) override { return PartsEqual(*pOther); }
    int32_t GetType() const override { return 1; }

protected:
    // Text without anti-aliasing, one bit, one component; the dithering stays ordered.
    void ApplyOwn(RENDOC::CPdf2ImgParameters& parameters) override;
};

struct TVorlexPdf2ImageProfiles_Archive : public TVorlexPdf2ImageProfiles_ProfileParts {
    TVorlexPdf2ImageProfiles_Archive();
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2ImageProfiles_Archive* pOther) override { return PartsEqual(*pOther); }
    int32_t GetType() const override { return 2; }

protected:
    void ApplyOwn(RENDOC::CPdf2ImgParameters& parameters) override;
};

struct TVorlexPdf2ImageProfiles_Viewing : public TVorlexPdf2ImageProfiles_ProfileParts {
    TVorlexPdf2ImageProfiles_Viewing();
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2ImageProfiles_Viewing* pOther) override { return PartsEqual(*pOther); }
    int32_t GetType() const override { return 3; }

protected:
    void ApplyOwn(RENDOC::CPdf2ImgParameters& parameters) override;
};

// ---------------------------------------------------------------------------
// The converter

struct TVorlexPdf2Image_Converter : public CApiObject {
    TVorlexPdf2Image_Converter() = default;
    ~TVorlexPdf2Image_Converter() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf2Image_Converter* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }
};

// The largest page image the converter asks the renderer for, in pixels (a quarter
// gigapixel), and the largest row in bytes; a page past either fails with the converter's
// size-limit error, naming the size and the limit, before anything is allocated for it.
constexpr uint64_t c_nPdf2ImageMaxPixels = uint64_t{1} << 28;
constexpr uint64_t c_nPdf2ImageMaxRowBytes = (uint64_t{1} << 31) - 1;

// Whether page n of the engine's open document fits the bounds above; when it does not,
// the size-limit error is reported to the engine's handler. Pages the renderer cannot size pass,
// so that the renderer reports them itself.
bool CheckPdf2ImagePageSize(RENDOC::CPdf2ImgConverter& engine, int nPage);
