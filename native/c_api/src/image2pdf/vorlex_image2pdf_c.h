// The handle classes of image-to-PDF conversion: the four image mappings that size each
// page, the image options that hold a mapping and choose the importer's compressions, the
// Default and Archive profiles and the converter. The converter's actions are in
// vorlex_image2pdf_c.cpp.
#pragma once

#include "frame/capi.h"
#include "frame/capi_containers.h"
#include "document/vorlex_c_impl.h"

#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace PDF {
class CCodec;
class CImageImport;
} // namespace PDF

// ---------------------------------------------------------------------------
// Image mappings

// The five standard page sizes (short side, long side) in points: A3, A4, A5, Letter,
// Legal.
struct TStandardPageSize {
    double dShort;
    double dLong;
};
extern TStandardPageSize const g_aPageSizes[5];

struct TVorlexImage2Pdf_ImageMapping : public CApiObject {
    TVorlexImage2Pdf_ImageMapping();
    ~TVorlexImage2Pdf_ImageMapping() override;

    bool DoClose() override { return true; }
    // CRC-32 over width, height, bottom, left, right and top (8 bytes each), then forceFit
    // (4 bytes).
    int32_t GetHashCode() override;
    bool Equals(CApiObject*) override { return false; }

    // The page layout of one image page written into the importer: pixel size, the
    // resolution (null when an axis has none) and the size in points.
    virtual void ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const& pixels,
                           TVorlexGeomUnits_Resolution const* pResolution, TVorlexGeomUnits_Size const& size) const = 0;
    // The margins leave room on the page; else code 3 with the check's text recorded.
    bool ValuesAreValid(RUV::CLastErrorSetter& setter) const;
    // 1 Auto, 2 ShrinkToPage, 3 ShrinkToFit, 4 ShrinkToPortrait.
    virtual int32_t GetType() const = 0;

protected:
    bool OnIsValid() const override { return true; }
    bool MappingEquals(TVorlexImage2Pdf_ImageMapping const& other) const;

public:
    TVorlexGeomUnits_Size m_pageSize;
    TVorlexGeomUnits_Margin m_pageMargin;
    bool m_bForceFit = false;
};

struct TVorlexImage2Pdf_Auto : public TVorlexImage2Pdf_ImageMapping {
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2Pdf_Auto* pOther) override { return MappingEquals(*pOther); }
    void ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const& pixels,
                   TVorlexGeomUnits_Resolution const* pResolution, TVorlexGeomUnits_Size const& size) const override;
    int32_t GetType() const override { return 1; }
};

struct TVorlexImage2Pdf_ShrinkToPage : public TVorlexImage2Pdf_ImageMapping {
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2Pdf_ShrinkToPage* pOther) override { return MappingEquals(*pOther); }
    void ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const& pixels,
                   TVorlexGeomUnits_Resolution const* pResolution, TVorlexGeomUnits_Size const& size) const override;
    int32_t GetType() const override { return 2; }
};

struct TVorlexImage2Pdf_ShrinkToFit : public TVorlexImage2Pdf_ImageMapping {
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2Pdf_ShrinkToFit* pOther) override { return MappingEquals(*pOther); }
    void ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const& pixels,
                   TVorlexGeomUnits_Resolution const* pResolution, TVorlexGeomUnits_Size const& size) const override;
    int32_t GetType() const override { return 3; }
};

struct TVorlexImage2Pdf_ShrinkToPortrait : public TVorlexImage2Pdf_ImageMapping {
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2Pdf_ShrinkToPortrait* pOther) override { return MappingEquals(*pOther); }
    void ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const& pixels,
                   TVorlexGeomUnits_Resolution const* pResolution, TVorlexGeomUnits_Size const& size) const override;
    int32_t GetType() const override { return 4; }
};

// ---------------------------------------------------------------------------
// Image options

struct TVorlexImage2Pdf_ImageOptions : public CApiObject {
    // A new ShrinkToFit mapping with its defaults.
    TVorlexImage2Pdf_ImageOptions();
    ~TVorlexImage2Pdf_ImageOptions() override;

    using CApiObject::OnEquals;
    // Releases the mapping; the options are no longer valid.
    bool DoClose() override;
    // CRC-32 of the mapping's hash code.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2Pdf_ImageOptions* pOther) override;

    // The importer's compressions for the codec's data, the codec's resolution and the
    // mapping's page layout for the codec's current page.
    void ApplyPage(PDF::CImageImport& importer, PDF::CCodec& codec) const;

protected:
    bool OnIsValid() const override { return IsValidHandle(m_pMapping.get()); }

public:
    RUV::CObjectPtr<TVorlexImage2Pdf_ImageMapping> m_pMapping;
};

// ---------------------------------------------------------------------------
// Profiles

struct TVorlexImage2PdfProfiles_Profile : public CApiObject {
    explicit TVorlexImage2PdfProfiles_Profile(int32_t iConformance);
    ~TVorlexImage2PdfProfiles_Profile() override;

    // Releases the image options.
    bool DoClose() override;
    // CRC-32 of the image options' hash code.
    int32_t GetHashCode() override;
    bool Equals(CApiObject*) override { return false; }

    // The importer's compliance and quality; failures record their error in the scope.
    virtual bool InitializeConverter(RUV::CLastErrorSetter& setter, PDF::CImageImport& importer) const;
    // The codec delivers stored data where it can and no assumed resolution.
    virtual void SetCodecDefault(PDF::CCodec& codec) const;
    // The layout of output page nPage (from 1 across the conversion).
    virtual bool ApplyPage(RUV::CLastErrorSetter& setter, PDF::CImageImport& importer, PDF::CCodec& codec,
                           int nPage) const;
    // 1 Default, 2 Archive.
    virtual int32_t GetType() const = 0;

    TVorlexImage2Pdf_ImageOptions* GetImageOptions() const noexcept { return m_pImageOptions.get(); }

protected:
    bool OnIsValid() const override { return IsValidHandle(m_pImageOptions.get()); }
    bool BaseEquals(TVorlexImage2PdfProfiles_Profile const& other) const;
    // The importer's quality value.
    virtual int32_t GetQuality() const = 0;

public:
    RUV::CObjectPtr<TVorlexImage2Pdf_ImageOptions> m_pImageOptions;
    int32_t m_iConformance;
};

struct TVorlexImage2PdfProfiles_Default : public TVorlexImage2PdfProfiles_Profile {
    TVorlexImage2PdfProfiles_Default() : TVorlexImage2PdfProfiles_Profile(0x1700) {}
    using CApiObject::OnEquals;
    // The base hash, then the conformance.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2PdfProfiles_Default* pOther) override { return BaseEquals(*pOther); }
    int32_t GetType() const override { return 1; }

protected:
    int32_t GetQuality() const override { return 80; }
};

struct TVorlexImage2PdfProfiles_Archive : public TVorlexImage2PdfProfiles_Profile {
    TVorlexImage2PdfProfiles_Archive();
    ~TVorlexImage2PdfProfiles_Archive() override;
    using CApiObject::OnEquals;
    // Releases the alternate texts and empties the language, then the base's.
    bool DoClose() override;
    // The base hash, the conformance, the list's hash code, the language's code units.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2PdfProfiles_Archive* pOther) override;
    // At level A also the language, and the alternate texts must not be empty.
    bool InitializeConverter(RUV::CLastErrorSetter& setter, PDF::CImageImport& importer) const override;
    // At level A also the page's alternate text, which must exist.
    bool ApplyPage(RUV::CLastErrorSetter& setter, PDF::CImageImport& importer, PDF::CCodec& codec,
                   int nPage) const override;
    int32_t GetType() const override { return 2; }

protected:
    bool OnIsValid() const override;
    int32_t GetQuality() const override { return 90; }
    bool IsLevelA() const;

public:
    RUV::CObjectPtr<TVorlex_StringList> m_pAlternateText;
    TCApiText m_language;
};

// ---------------------------------------------------------------------------
// The converter

struct TVorlexImage2Pdf_Converter : public CApiObject {
    TVorlexImage2Pdf_Converter() = default;
    ~TVorlexImage2Pdf_Converter() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage2Pdf_Converter* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }
};
