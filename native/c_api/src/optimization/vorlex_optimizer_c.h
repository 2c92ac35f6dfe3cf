// The handle classes of document optimization: the image recompression, font and removal
// options, the five profiles that own them and the optimizer. Each profile's Apply writes
// its settings into the optimizer engine; the action is in vorlex_optimizer_c.cpp.
#pragma once

#include "frame/capi.h"
#include "frame/capi_usage.h"

#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <optional>

namespace PDF {
class COptimizer;
} // namespace PDF

// ---------------------------------------------------------------------------
// Options

struct TVorlexOptimization_ImageRecompressionOptions : public CApiObject {
    TVorlexOptimization_ImageRecompressionOptions(double dQuality, bool bReduceColorComplexity)
        : m_dCompressionQuality(dQuality), m_bReduceColorComplexity(bReduceColorComplexity)
    {
    }
    ~TVorlexOptimization_ImageRecompressionOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the algorithm (4 bytes), the quality (8), force and reduce (4 each).
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimization_ImageRecompressionOptions* pOther) override;

protected:
    bool OnIsValid() const override { return true; }

public:
    bool m_bForceRecompression = false;
    double m_dCompressionQuality;
    int32_t m_iAlgorithmSelection = 1;
    bool m_bReduceColorComplexity;
};

struct TVorlexOptimization_FontOptions : public CApiObject {
    TVorlexOptimization_FontOptions() = default;
    ~TVorlexOptimization_FontOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimization_FontOptions* pOther) override;

protected:
    bool OnIsValid() const override { return true; }

public:
    bool m_bCompactFont = false;
    bool m_bMerge = true;
    bool m_bRemoveStandardFonts = false;
    bool m_bSubsetEmbeddedFontPrograms = true;
};

struct TVorlexOptimization_RemovalOptions : public CApiObject {
    TVorlexOptimization_RemovalOptions() = default;
    ~TVorlexOptimization_RemovalOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the four strategies, then the nine bools in field order (4 bytes each).
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimization_RemovalOptions* pOther) override;

protected:
    bool OnIsValid() const override { return true; }

public:
    bool m_bCollapseRedundantObjects = true;
    bool m_bRemoveAlternateImages = false;
    bool m_bRemoveArticleThreads = false;
    bool m_bRemoveMetadata = false;
    bool m_bRemoveOutputIntents = false;
    bool m_bRemovePieceInfo = false;
    bool m_bRemoveWebCaptures = false;
    bool m_bRemoveStructureTree = false;
    bool m_bRemoveThumbnails = false;
    int32_t m_iSignatureAppearances = 2;
    int32_t m_iAnnotations = 1;
    int32_t m_iFormFields = 1;
    int32_t m_iLinks = 1;
};

// ---------------------------------------------------------------------------
// Profiles

// What the profile constructors start from.
struct TOptimizationProfileDefaults {
    double dQuality;
    bool bReduceColorComplexity;
    int32_t iAlgorithmSelection;
    bool bCompactFont;
    bool bRemoveStandardFonts;
    bool bRemoveAlternateImages;
    bool bRemoveArticleThreads;
    bool bRemoveMetadata;
    bool bRemoveOutputIntents;
    bool bRemovePieceInfo;
    bool bRemoveWebCaptures;
    bool bRemoveStructureTree;
    bool bRemoveThumbnails;
};

struct TVorlexOptimizationProfiles_Profile : public CApiObject {
    explicit TVorlexOptimizationProfiles_Profile(TOptimizationProfileDefaults const& defaults);
    ~TVorlexOptimizationProfiles_Profile() override;

    // Releases the three option objects; the profile is no longer valid.
    bool DoClose() override;
    // CRC-32 of the font, removal and image options' hash codes, then copyMetadata.
    int32_t GetHashCode() override;
    bool Equals(CApiObject*) override { return false; }

    // The base steps; each profile adds its own (some before them).
    virtual void Apply(PDF::COptimizer& engine) const;
    // 1 Web, 2 Print, 3 Archive, 4 MinimalFileSize, 5 Mrc.
    virtual int32_t GetProfileType() const = 0;

    TVorlexOptimization_ImageRecompressionOptions* GetImageOptions() const noexcept
    {
        return m_pImageRecompressionOptions.get();
    }
    TVorlexOptimization_FontOptions* GetFontOptions() const noexcept { return m_pFontOptions.get(); }
    TVorlexOptimization_RemovalOptions* GetRemovalOptions() const noexcept { return m_pRemovalOptions.get(); }

protected:
    bool OnIsValid() const override;
    bool BaseEquals(TVorlexOptimizationProfiles_Profile const& other) const;
    // The base part of Apply (steps 1 to 10).
    void ApplyBase(PDF::COptimizer& engine) const;

public:
    RUV::CObjectPtr<TVorlexOptimization_FontOptions> m_pFontOptions;
    RUV::CObjectPtr<TVorlexOptimization_RemovalOptions> m_pRemovalOptions;
    RUV::CObjectPtr<TVorlexOptimization_ImageRecompressionOptions> m_pImageRecompressionOptions;
    bool m_bCopyMetadata = true;
};

// Web and MinimalFileSize: a target resolution for colour and gray images (-1: none) and
// an optional threshold.
struct TVorlexOptimizationProfiles_Resampling : public TVorlexOptimizationProfiles_Profile {
    TVorlexOptimizationProfiles_Resampling(TOptimizationProfileDefaults const& defaults, double dResolution)
        : TVorlexOptimizationProfiles_Profile(defaults), m_dResolutionDPI(dResolution)
    {
    }
    // The base hash, the resolution (8 bytes), the threshold (8; 0.0 when unset).
    int32_t GetHashCode() override;
    // The threshold set, else -1 without resampling, else 1.4 times the resolution.
    double GetThresholdDPI() const;

protected:
    bool ResamplingEquals(TVorlexOptimizationProfiles_Resampling const& other) const;
    // Thresholds off, then the colour and gray targets and thresholds; RGB output.
    void ApplyResolution(PDF::COptimizer& engine) const;

public:
    double m_dResolutionDPI;
    std::optional<double> m_thresholdDPI;
};

struct TVorlexOptimizationProfiles_Web : public TVorlexOptimizationProfiles_Resampling {
    TVorlexOptimizationProfiles_Web();
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimizationProfiles_Web* pOther) override { return ResamplingEquals(*pOther); }
    void Apply(PDF::COptimizer& engine) const override;
    int32_t GetProfileType() const override { return 1; }
};

struct TVorlexOptimizationProfiles_Print : public TVorlexOptimizationProfiles_Profile {
    TVorlexOptimizationProfiles_Print();
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimizationProfiles_Print* pOther) override { return BaseEquals(*pOther); }
    void Apply(PDF::COptimizer& engine) const override;
    int32_t GetProfileType() const override { return 2; }
};

struct TVorlexOptimizationProfiles_Archive : public TVorlexOptimizationProfiles_Profile {
    TVorlexOptimizationProfiles_Archive();
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimizationProfiles_Archive* pOther) override { return BaseEquals(*pOther); }
    void Apply(PDF::COptimizer& engine) const override;
    int32_t GetProfileType() const override { return 3; }
};

struct TVorlexOptimizationProfiles_MinimalFileSize : public TVorlexOptimizationProfiles_Resampling {
    TVorlexOptimizationProfiles_MinimalFileSize();
    using CApiObject::OnEquals;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimizationProfiles_MinimalFileSize* pOther) override { return ResamplingEquals(*pOther); }
    void Apply(PDF::COptimizer& engine) const override;
    int32_t GetProfileType() const override { return 4; }
};

struct TVorlexOptimizationProfiles_Mrc : public TVorlexOptimizationProfiles_Profile {
    TVorlexOptimizationProfiles_Mrc();
    using CApiObject::OnEquals;
    // The base hash, the layer resolution (8), the layer quality (8; 1.0 unset), recognize.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimizationProfiles_Mrc* pOther) override;
    void Apply(PDF::COptimizer& engine) const override;
    int32_t GetProfileType() const override { return 5; }
    // The quality set, else 1.0 for algorithm selection 1 and 0.25 otherwise.
    double GetLayerCompressionQuality() const;

    double m_dLayerResolutionDPI = 70;
    std::optional<double> m_layerCompressionQuality;
    bool m_bRecognizePictures = false;
};

// ---------------------------------------------------------------------------
// The optimizer

struct TVorlexOptimization_Optimizer : public CApiObject {
    TVorlexOptimization_Optimizer() = default;
    ~TVorlexOptimization_Optimizer() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexOptimization_Optimizer* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }
};

// The values of plain output options that a usage event keeps (never the passwords).
Analytics::TOutputOptionsValues OutputOptionsUsageValues(TVorlexPdf_OutputOptions const& options);
