// Document optimization at the C API: the image recompression, font and removal options
// with their accessors, equality and hash codes; the Web, Print, Archive, MinimalFileSize
// and Mrc profiles and the settings each writes into the optimizer engine; and the
// optimizer's action, which writes an optimized copy of a document into the caller's
// stream and returns it opened. Logger "c_api".
#include "vorlex_optimizer_c.h"

#include "frame/capi_export_helpers.h"
#include "frame/capi_guard.h"
#include "frame/capi_usage.h"
#include "pdfcopier.h"
#include "action/vorlex_actions_c.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/optimize/pdfoptimizer.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

// ---------------------------------------------------------------------------
// The equality slots of the family: objects of other classes are never equal.

bool CApiObject::OnEquals(TVorlexOptimization_ImageRecompressionOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimization_FontOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimization_RemovalOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimization_Optimizer*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimizationProfiles_Web*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimizationProfiles_Print*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimizationProfiles_Archive*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimizationProfiles_MinimalFileSize*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexOptimizationProfiles_Mrc*)
{
    return false;
}

namespace {

// CRC-32 over values fed in order: 32-bit values and bools as 4 bytes, doubles as 8.
class CHashFeed {
public:
    CHashFeed() { m_crc.BeginHash(); }
    CHashFeed& Int(int32_t v)
    {
        m_crc.ContinueHash(&v, sizeof v);
        return *this;
    }
    CHashFeed& Bool(bool b) { return Int(b ? 1 : 0); }
    CHashFeed& Double(double d)
    {
        m_crc.ContinueHash(&d, sizeof d);
        return *this;
    }
    int32_t Value() { return static_cast<int32_t>(m_crc.GetValue()); }

private:
    RUV::CHashCRC32 m_crc;
};

bool OptionalEqual(std::optional<double> const& a, std::optional<double> const& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// -0.0 is kept as 0.0: it compares equal to 0.0, so it must hash as 0.0 too.
double Positive0(double d)
{
    return d == 0.0 ? 0.0 : d;
}

} // namespace

// ---------------------------------------------------------------------------
// Options

TVorlexOptimization_ImageRecompressionOptions::~TVorlexOptimization_ImageRecompressionOptions()
{
    Close();
}

int32_t TVorlexOptimization_ImageRecompressionOptions::GetHashCode()
{
    return CHashFeed()
        .Int(m_iAlgorithmSelection)
        .Double(m_dCompressionQuality)
        .Bool(m_bForceRecompression)
        .Bool(m_bReduceColorComplexity)
        .Value();
}

bool TVorlexOptimization_ImageRecompressionOptions::OnEquals(TVorlexOptimization_ImageRecompressionOptions* pOther)
{
    return pOther->m_bForceRecompression == m_bForceRecompression &&
           pOther->m_dCompressionQuality == m_dCompressionQuality &&
           pOther->m_iAlgorithmSelection == m_iAlgorithmSelection &&
           pOther->m_bReduceColorComplexity == m_bReduceColorComplexity;
}

TVorlexOptimization_FontOptions::~TVorlexOptimization_FontOptions()
{
    Close();
}

int32_t TVorlexOptimization_FontOptions::GetHashCode()
{
    return CHashFeed()
        .Bool(m_bCompactFont)
        .Bool(m_bMerge)
        .Bool(m_bRemoveStandardFonts)
        .Bool(m_bSubsetEmbeddedFontPrograms)
        .Value();
}

bool TVorlexOptimization_FontOptions::OnEquals(TVorlexOptimization_FontOptions* pOther)
{
    return pOther->m_bCompactFont == m_bCompactFont && pOther->m_bMerge == m_bMerge &&
           pOther->m_bRemoveStandardFonts == m_bRemoveStandardFonts &&
           pOther->m_bSubsetEmbeddedFontPrograms == m_bSubsetEmbeddedFontPrograms;
}

TVorlexOptimization_RemovalOptions::~TVorlexOptimization_RemovalOptions()
{
    Close();
}

int32_t TVorlexOptimization_RemovalOptions::GetHashCode()
{
    return CHashFeed()
        .Int(m_iSignatureAppearances)
        .Int(m_iAnnotations)
        .Int(m_iFormFields)
        .Int(m_iLinks)
        .Bool(m_bCollapseRedundantObjects)
        .Bool(m_bRemoveAlternateImages)
        .Bool(m_bRemoveArticleThreads)
        .Bool(m_bRemoveMetadata)
        .Bool(m_bRemoveOutputIntents)
        .Bool(m_bRemovePieceInfo)
        .Bool(m_bRemoveWebCaptures)
        .Bool(m_bRemoveStructureTree)
        .Bool(m_bRemoveThumbnails)
        .Value();
}

bool TVorlexOptimization_RemovalOptions::OnEquals(TVorlexOptimization_RemovalOptions* pOther)
{
    TVorlexOptimization_RemovalOptions const& o = *pOther;
    return o.m_bCollapseRedundantObjects == m_bCollapseRedundantObjects &&
           o.m_bRemoveAlternateImages == m_bRemoveAlternateImages &&
           o.m_bRemoveArticleThreads == m_bRemoveArticleThreads && o.m_bRemoveMetadata == m_bRemoveMetadata &&
           o.m_bRemoveOutputIntents == m_bRemoveOutputIntents && o.m_bRemovePieceInfo == m_bRemovePieceInfo &&
           o.m_bRemoveWebCaptures == m_bRemoveWebCaptures && o.m_bRemoveStructureTree == m_bRemoveStructureTree &&
           o.m_bRemoveThumbnails == m_bRemoveThumbnails && o.m_iSignatureAppearances == m_iSignatureAppearances &&
           o.m_iAnnotations == m_iAnnotations && o.m_iFormFields == m_iFormFields && o.m_iLinks == m_iLinks;
}

// ---------------------------------------------------------------------------
// Profiles

TVorlexOptimizationProfiles_Profile::TVorlexOptimizationProfiles_Profile(TOptimizationProfileDefaults const& d)
    : m_pFontOptions(new TVorlexOptimization_FontOptions()),
      m_pRemovalOptions(new TVorlexOptimization_RemovalOptions()),
      m_pImageRecompressionOptions(new TVorlexOptimization_ImageRecompressionOptions(d.dQuality,
                                                                                    d.bReduceColorComplexity))
{
    m_pImageRecompressionOptions->m_iAlgorithmSelection = d.iAlgorithmSelection;
    m_pFontOptions->m_bCompactFont = d.bCompactFont;
    m_pFontOptions->m_bRemoveStandardFonts = d.bRemoveStandardFonts;
    TVorlexOptimization_RemovalOptions& r = *m_pRemovalOptions;
    r.m_bRemoveAlternateImages = d.bRemoveAlternateImages;
    r.m_bRemoveArticleThreads = d.bRemoveArticleThreads;
    r.m_bRemoveMetadata = d.bRemoveMetadata;
    r.m_bRemoveOutputIntents = d.bRemoveOutputIntents;
    r.m_bRemovePieceInfo = d.bRemovePieceInfo;
    r.m_bRemoveWebCaptures = d.bRemoveWebCaptures;
    r.m_bRemoveStructureTree = d.bRemoveStructureTree;
    r.m_bRemoveThumbnails = d.bRemoveThumbnails;
}

TVorlexOptimizationProfiles_Profile::~TVorlexOptimizationProfiles_Profile()
{
    Close();
}

bool TVorlexOptimizationProfiles_Profile::DoClose()
{
    m_pFontOptions = nullptr;
    m_pRemovalOptions = nullptr;
    m_pImageRecompressionOptions = nullptr;
    return true;
}

bool TVorlexOptimizationProfiles_Profile::OnIsValid() const
{
    return IsValidHandle(m_pFontOptions.get()) && IsValidHandle(m_pRemovalOptions.get()) &&
           IsValidHandle(m_pImageRecompressionOptions.get());
}

int32_t TVorlexOptimizationProfiles_Profile::GetHashCode()
{
    auto const hash = [](CApiObject* p) { return p ? p->GetHashCode() : 0; };
    return CHashFeed()
        .Int(hash(m_pFontOptions.get()))
        .Int(hash(m_pRemovalOptions.get()))
        .Int(hash(m_pImageRecompressionOptions.get()))
        .Bool(m_bCopyMetadata)
        .Value();
}

bool TVorlexOptimizationProfiles_Profile::BaseEquals(TVorlexOptimizationProfiles_Profile const& other) const
{
    auto const equal = [](CApiObject* a, CApiObject* b) { return a == b || (a && b && a->Equals(b)); };
    return equal(m_pFontOptions.get(), other.m_pFontOptions.get()) &&
           equal(m_pRemovalOptions.get(), other.m_pRemovalOptions.get()) &&
           equal(m_pImageRecompressionOptions.get(), other.m_pImageRecompressionOptions.get()) &&
           m_bCopyMetadata == other.m_bCopyMetadata;
}

void TVorlexOptimizationProfiles_Profile::Apply(PDF::COptimizer& engine) const
{
    ApplyBase(engine);
}

void TVorlexOptimizationProfiles_Profile::ApplyBase(PDF::COptimizer& engine) const
{
    TVorlexOptimization_ImageRecompressionOptions const& image = *m_pImageRecompressionOptions;
    TVorlexOptimization_FontOptions const& font = *m_pFontOptions;
    TVorlexOptimization_RemovalOptions const& removal = *m_pRemovalOptions;
    using S = PDF::COptimizerSettings;

    engine.SetProfile(eOptimizationProfileDefault);
    engine.m_bReduceColorComplexity = image.m_bReduceColorComplexity;
    engine.SetDitheringMode(eDitheringModeNone);
    engine.m_bRewriteContent = true;
    engine.m_bClipImages = true;
    engine.m_bRemoveDuplicates = removal.m_bCollapseRedundantObjects;
    int32_t iFlags = 0;
    if (removal.m_bRemoveArticleThreads)
        iFlags |= S::c_iRemoveThreads;
    if (removal.m_bRemoveMetadata)
        iFlags |= S::c_iRemoveMetadata;
    if (removal.m_bRemovePieceInfo)
        iFlags |= S::c_iRemovePieceInfo;
    if (removal.m_bRemoveStructureTree)
        iFlags |= S::c_iRemoveStructure;
    if (removal.m_bRemoveThumbnails)
        iFlags |= S::c_iRemoveThumbnails;
    if (removal.m_bRemoveWebCaptures)
        iFlags |= S::c_iRemoveSpiderInfo;
    if (removal.m_bRemoveAlternateImages)
        iFlags |= S::c_iRemoveAlternates;
    if (removal.m_iFormFields == 2)
        iFlags |= S::c_iFlattenFormFields;
    if (removal.m_iLinks == 2)
        iFlags |= S::c_iFlattenLinks;
    if (removal.m_iAnnotations == 2)
        iFlags |= S::c_iFlattenAnnotations;
    if (removal.m_bRemoveOutputIntents)
        iFlags |= S::c_iRemoveOutputIntents;
    engine.m_iRemoveFlags = iFlags;
    engine.m_bFlattenSignatures = removal.m_iSignatureAppearances == 2;
    engine.m_bCompactFonts = font.m_bCompactFont;
    engine.m_bRemoveStandardFonts = font.m_bRemoveStandardFonts;
    engine.m_bMergeFontPrograms = font.m_bMerge;
    engine.m_bMergeFonts = font.m_bMerge;
    engine.m_bSubsetFonts = font.m_bSubsetEmbeddedFontPrograms;
    engine.m_bForceRecompression = image.m_bForceRecompression;
    engine.m_dQuality = std::clamp(image.m_dCompressionQuality, 0.0, 1.0);
}

namespace {

int32_t Algorithm(TVorlexOptimizationProfiles_Profile const& profile)
{
    return profile.GetImageOptions()->m_iAlgorithmSelection;
}

// The continuous-tone set for algorithms 1, 2 and 3; any other leaves the engine's.
void SetContinuous(PDF::COptimizer& engine, int32_t iAlgorithm, int32_t i1, int32_t i2, int32_t i3)
{
    switch (iAlgorithm) {
    case 1:
        engine.SetContinuousCompression(i1);
        break;
    case 2:
        engine.SetContinuousCompression(i2);
        break;
    case 3:
        engine.SetContinuousCompression(i3);
        break;
    default:
        break;
    }
}

void NoResampling(PDF::COptimizer& engine)
{
    engine.m_dColorThreshold = -1;
    engine.m_dGrayThreshold = -1;
    engine.m_dBitonalThreshold = -1;
}

TOptimizationProfileDefaults const g_webDefaults = {0.8, true, 2, true, false, false, true, true,
                                                    false, true, true, true, true};
TOptimizationProfileDefaults const g_printDefaults = {0.9, true, 1, true, false, true, true, false,
                                                      false, true, true, true, true};
TOptimizationProfileDefaults const g_archiveDefaults = {0.9, true, 1, true, false, false, false, false,
                                                        false, false, false, false, true};
TOptimizationProfileDefaults const g_minimalDefaults = {0.75, true, 2, true, true, false, true, true,
                                                        true, true, true, true, true};
TOptimizationProfileDefaults const g_mrcDefaults = {0.75, false, 2, false, false, false, true, false,
                                                    false, true, true, true, true};

} // namespace

int32_t TVorlexOptimizationProfiles_Resampling::GetHashCode()
{
    return CHashFeed()
        .Int(TVorlexOptimizationProfiles_Profile::GetHashCode())
        .Double(m_dResolutionDPI)
        .Double(m_thresholdDPI.value_or(0.0))
        .Value();
}

double TVorlexOptimizationProfiles_Resampling::GetThresholdDPI() const
{
    if (m_thresholdDPI)
        return *m_thresholdDPI;
    return m_dResolutionDPI == -1 ? -1 : 1.4 * m_dResolutionDPI;
}

bool TVorlexOptimizationProfiles_Resampling::ResamplingEquals(TVorlexOptimizationProfiles_Resampling const& other) const
{
    return BaseEquals(other) && m_dResolutionDPI == other.m_dResolutionDPI &&
           OptionalEqual(m_thresholdDPI, other.m_thresholdDPI);
}

void TVorlexOptimizationProfiles_Resampling::ApplyResolution(PDF::COptimizer& engine) const
{
    NoResampling(engine);
    if (m_dResolutionDPI != -1) {
        double const dThreshold = m_thresholdDPI ? *m_thresholdDPI : 1.4 * m_dResolutionDPI;
        engine.m_dColorResolution = m_dResolutionDPI;
        engine.m_dGrayResolution = m_dResolutionDPI;
        engine.m_dColorThreshold = dThreshold;
        engine.m_dGrayThreshold = dThreshold;
    }
    engine.m_iColorConversion = 1;
}

TVorlexOptimizationProfiles_Web::TVorlexOptimizationProfiles_Web()
    : TVorlexOptimizationProfiles_Resampling(g_webDefaults, 150)
{
}

void TVorlexOptimizationProfiles_Web::Apply(PDF::COptimizer& engine) const
{
    ApplyBase(engine);
    engine.SetBitonalCompression(0x440);
    engine.SetIndexedCompression(0x404);
    SetContinuous(engine, Algorithm(*this), 0x400, 0x402, 0x402);
    ApplyResolution(engine);
    engine.GetOutputDocument()->SetObjStmMapping(true);
}

TVorlexOptimizationProfiles_Print::TVorlexOptimizationProfiles_Print()
    : TVorlexOptimizationProfiles_Profile(g_printDefaults)
{
}

void TVorlexOptimizationProfiles_Print::Apply(PDF::COptimizer& engine) const
{
    ApplyBase(engine);
    engine.SetBitonalCompression(0x440);
    engine.SetIndexedCompression(0x404);
    SetContinuous(engine, Algorithm(*this), 0, 0x502, 0x402);
    engine.m_iColorConversion = 0;
    NoResampling(engine);
}

TVorlexOptimizationProfiles_Archive::TVorlexOptimizationProfiles_Archive()
    : TVorlexOptimizationProfiles_Profile(g_archiveDefaults)
{
}

void TVorlexOptimizationProfiles_Archive::Apply(PDF::COptimizer& engine) const
{
    // The engine's preset leaves this switch alone, so it survives the base part.
    engine.m_bKeepCompliance = true;
    ApplyBase(engine);
    engine.SetBitonalCompression(0x4c0);
    engine.SetIndexedCompression(0x404);
    SetContinuous(engine, Algorithm(*this), 0x104, 0x502, 0x402);
    engine.m_iColorConversion = 0;
    NoResampling(engine);
}

TVorlexOptimizationProfiles_MinimalFileSize::TVorlexOptimizationProfiles_MinimalFileSize()
    : TVorlexOptimizationProfiles_Resampling(g_minimalDefaults, 130)
{
}

void TVorlexOptimizationProfiles_MinimalFileSize::Apply(PDF::COptimizer& engine) const
{
    ApplyBase(engine);
    engine.SetBitonalCompression(0x4c0);
    engine.SetIndexedCompression(0x40c);
    SetContinuous(engine, Algorithm(*this), 0x400, 0x502, 0x402);
    ApplyResolution(engine);
    engine.GetOutputDocument()->SetObjStmMapping(true);
}

TVorlexOptimizationProfiles_Mrc::TVorlexOptimizationProfiles_Mrc()
    : TVorlexOptimizationProfiles_Profile(g_mrcDefaults)
{
}

int32_t TVorlexOptimizationProfiles_Mrc::GetHashCode()
{
    return CHashFeed()
        .Int(TVorlexOptimizationProfiles_Profile::GetHashCode())
        .Double(m_dLayerResolutionDPI)
        .Double(m_layerCompressionQuality.value_or(1.0))
        .Bool(m_bRecognizePictures)
        .Value();
}

bool TVorlexOptimizationProfiles_Mrc::OnEquals(TVorlexOptimizationProfiles_Mrc* pOther)
{
    return BaseEquals(*pOther) && m_dLayerResolutionDPI == pOther->m_dLayerResolutionDPI &&
           OptionalEqual(m_layerCompressionQuality, pOther->m_layerCompressionQuality) &&
           m_bRecognizePictures == pOther->m_bRecognizePictures;
}

double TVorlexOptimizationProfiles_Mrc::GetLayerCompressionQuality() const
{
    if (m_layerCompressionQuality)
        return *m_layerCompressionQuality;
    return Algorithm(*this) == 1 ? 1.0 : 0.25;
}

void TVorlexOptimizationProfiles_Mrc::Apply(PDF::COptimizer& engine) const
{
    ApplyBase(engine);
    engine.SetContinuousCompression(0x200);
    engine.m_iColorConversion = 1;
    engine.m_bRecognizePictures = m_bRecognizePictures;
    engine.m_dMrcLayerResolution = m_dLayerResolutionDPI;
    if (m_layerCompressionQuality)
        engine.m_dMrcLayerQuality = *m_layerCompressionQuality;
    bool const bQualitySet = m_layerCompressionQuality.has_value();
    switch (Algorithm(*this)) {
    case 1:
        engine.SetMrcLayerCompression(eCompressionJPX);
        if (!bQualitySet)
            engine.m_dMrcLayerQuality = 1.0;
        break;
    case 2:
        engine.SetMrcLayerCompression(eCompressionJPX);
        if (!bQualitySet)
            engine.m_dMrcLayerQuality = 0.25;
        break;
    case 3:
        engine.SetMrcLayerCompression(eCompressionDCT);
        if (!bQualitySet)
            engine.m_dMrcLayerQuality = 0.25;
        break;
    default:
        break;
    }
}

TVorlexOptimization_Optimizer::~TVorlexOptimization_Optimizer()
{
    Close();
}

// ---------------------------------------------------------------------------
// Exports

namespace {

char const g_szImageOptionsInvalid[] = "The image recompression options object must be valid.";
char const g_szFontOptionsInvalid[] = "The font options object must be valid.";
char const g_szRemovalOptionsInvalid[] = "The removal options object must be valid.";
char const g_szProfileInvalid[] = "The profile object must be valid.";
char const g_szWebInvalid[] = "The web profile object must be valid.";
char const g_szMinimalInvalid[] = "The minimal file size profile object must be valid.";
char const g_szMrcInvalid[] = "The MRC profile object must be valid.";
char const g_szQualityRange[] = "The image compression quality value is out of range (0.0..1.0).";
char const g_szLayerQualityRange[] = "The layer compression quality value is out of range (0..1).";
char const g_szOptimizerInvalid[] = "The optimizer object must be valid.";

template <class T, class H>
int GetBool(H* pHandle, char const* szInvalid, bool T::*pMember)
{
    return GetTyped<T>(pHandle, szInvalid, 0, [&](T& o) { return (o.*pMember) ? 1 : 0; });
}

template <class T, class H>
int SetBool(H* pHandle, char const* szInvalid, bool T::*pMember, int bValue)
{
    return SetTyped<T>(pHandle, szInvalid, [&](T& o) { o.*pMember = bValue != 0; });
}

template <class T, class H>
int32_t GetInt(H* pHandle, char const* szInvalid, int32_t T::*pMember)
{
    return GetTyped<T>(pHandle, szInvalid, 0, [&](T& o) { return o.*pMember; });
}

template <class T, class H>
int SetInt(H* pHandle, char const* szInvalid, int32_t T::*pMember, int32_t iValue)
{
    return SetTyped<T>(pHandle, szInvalid, [&](T& o) { o.*pMember = iValue; });
}

// Written so that a NaN fails the test.
bool InRange(double d, double dMin, double dMax)
{
    return d >= dMin && d <= dMax;
}

// The optional resolution getter: false with no error when unset; the handle first, then
// the out pointer (code 3 without a message).
template <class T, class H>
int GetOptionalDpi(H* pHandle, char const* szInvalid, double* pValue, double T::*pMember)
{
    return WithTypedHandle<T>(pHandle, szInvalid, 0, [&](RUV::CLastErrorSetter& setter, T& o) {
        if (!RUV::IsObjectAddress(pValue)) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        if (o.*pMember == -1)
            return 0;
        *pValue = o.*pMember;
        return 1;
    });
}

// Null unsets (-1); otherwise 1 to 10000, else code 3 without a message.
template <class T, class H>
int SetOptionalDpi(H* pHandle, char const* szInvalid, double const* pValue, double T::*pMember)
{
    return WithTypedHandle<T>(pHandle, szInvalid, 0, [&](RUV::CLastErrorSetter& setter, T& o) {
        if (!RUV::IsObjectAddress(pValue)) {
            o.*pMember = -1;
            return 1;
        }
        if (!InRange(*pValue, 1, 10000)) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        o.*pMember = *pValue;
        return 1;
    });
}

template <class T, class H>
double GetThreshold(H* pHandle, char const* szInvalid)
{
    return GetTyped<T>(pHandle, szInvalid, 0.0, [](T& o) { return o.GetThresholdDPI(); });
}

template <class T, class H>
int SetThreshold(H* pHandle, char const* szInvalid, double dValue)
{
    return WithTypedHandle<T>(pHandle, szInvalid, 0, [&](RUV::CLastErrorSetter& setter, T& o) {
        if (!std::isfinite(dValue) || !InRange(dValue, 1, 10000)) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        o.m_thresholdDPI = dValue;
        return 1;
    });
}

// A part of a profile with one more reference for the caller.
template <class R>
R* GetPart(R* pPart)
{
    if (pPart)
        pPart->AddRef();
    return pPart;
}

// What the usage event keeps of a valid profile.
Analytics::TOptimizationProfileValues ProfileValues(TVorlexOptimizationProfiles_Profile const& profile)
{
    Analytics::TOptimizationProfileValues values;
    values.iProfileType = profile.GetProfileType();
    if (TVorlexOptimization_FontOptions const* const p = profile.GetFontOptions()) {
        Analytics::TFontOptionsValues v;
        v.bMerge = p->m_bMerge;
        v.bCompactFonts = p->m_bCompactFont;
        v.bRemoveStandardFonts = p->m_bRemoveStandardFonts;
        v.bSubsetFonts = p->m_bSubsetEmbeddedFontPrograms;
        values.fontOptions = v;
    }
    if (TVorlexOptimization_ImageRecompressionOptions const* const p = profile.GetImageOptions()) {
        Analytics::TImageRecompressionOptionsValues v;
        v.bForceRecompression = p->m_bForceRecompression;
        v.dCompressionQuality = p->m_dCompressionQuality;
        v.iAlgorithmSelection = p->m_iAlgorithmSelection;
        values.imageRecompressionOptions = v;
    }
    if (TVorlexOptimization_RemovalOptions const* const p = profile.GetRemovalOptions()) {
        Analytics::TRemovalOptionsValues v;
        v.bCollapseRedundantObjects = p->m_bCollapseRedundantObjects;
        v.bRemoveAlternateImages = p->m_bRemoveAlternateImages;
        v.bRemoveArticleThreads = p->m_bRemoveArticleThreads;
        v.bRemoveMetadata = p->m_bRemoveMetadata;
        v.bRemoveOutputIntents = p->m_bRemoveOutputIntents;
        v.bRemovePieceInfo = p->m_bRemovePieceInfo;
        v.bRemoveStructureTree = p->m_bRemoveStructureTree;
        v.bRemoveThumbnails = p->m_bRemoveThumbnails;
        v.bRemoveWebCaptures = p->m_bRemoveWebCaptures;
        v.iAnnotations = p->m_iAnnotations;
        v.iLinks = p->m_iLinks;
        v.iFormFields = p->m_iFormFields;
        v.iSignatureAppearances = p->m_iSignatureAppearances;
        values.removalOptions = v;
    }
    return values;
}

} // namespace

Analytics::TOutputOptionsValues OutputOptionsUsageValues(TVorlexPdf_OutputOptions const& options)
{
    Analytics::TOutputOptionsValues values;
    if (TVorlexPdf_Encryption const* const pEncryption = options.GetEncryption()) {
        Analytics::TEncryptionValues encryption;
        encryption.bUserPassword = !pEncryption->m_userPassword.empty();
        encryption.bOwnerPassword = !pEncryption->m_ownerPassword.empty();
        encryption.iPermissions = pEncryption->m_nPermissions;
        values.encryption = encryption;
    }
    if (TVorlexPdf_MetadataSettings const* const pSettings = options.GetMetadataSettings()) {
        Analytics::TMetadataSettingsValues metadata;
        metadata.bAuthor = pSettings->m_author.has_value();
        metadata.bCreator = pSettings->m_creator.has_value();
        metadata.bProducer = pSettings->m_producer.has_value();
        metadata.bSubject = pSettings->m_subject.has_value();
        metadata.bTitle = pSettings->m_title.has_value();
        metadata.bKeywords = pSettings->m_keywords.has_value();
        metadata.bCreationDate = pSettings->m_creationDate.has_value();
        metadata.bModificationDate = pSettings->m_modDate.has_value();
        values.metadataSettings = metadata;
    }
    return values;
}

namespace {

// Stream failures while writing (read, write, seek) and a file that cannot be created.
bool IsStreamFailure(TPDFErrorCode code)
{
    return (code >= 0x80300060u && code <= 0x80300062u) || code == 0x80410102u;
}

TVorlexPdf_Document* Optimize(CActionFrame& frame, TVorlexOptimization_Optimizer* pOptimizer,
                              TVorlexPdf_Document* pDocument, TVorlexSys_StreamDescriptor const* pStreamDesc,
                              TVorlexOptimizationProfiles_Profile* pProfile, TVorlexPdf_OutputOptions* pOptions)
{
    Analytics::CUsageEventBuilder& event = frame.GetEvent();

    if (!TypedHandle<TVorlexOptimization_Optimizer>(pOptimizer)) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szOptimizerInvalid);
        return nullptr;
    }
    TVorlexPdf_Document* const pInput = TypedHandle<TVorlexPdf_Document>(pDocument);
    PDF::TBX::CInputDocument* const pInputDocument = pInput ? pInput->GetInputDocument() : nullptr;
    if (!pInputDocument) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionInputDocumentInvalid);
        return nullptr;
    }
    TVorlexOptimizationProfiles_Profile* const pValidProfile =
        TypedHandle<TVorlexOptimizationProfiles_Profile>(pProfile);
    if (!pValidProfile) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionProfileInvalid);
        return nullptr;
    }
    if (!frame.CheckOutputDescriptor(pStreamDesc))
        return nullptr;
    RUV::CObjectPtr<CCAPIStreamAdapter> const pOutput = frame.WrapOutput(pStreamDesc);
    if (!pOutput)
        return nullptr;

    event.WithOptimizationProfile(ProfileValues(*pValidProfile));
    event.WithNumOfPages(pInputDocument->GetPageCount());
    event.WithFileSize(pInput->m_pInputStream ? pInput->m_pInputStream->GetLength() : -1);
    TVorlexPdf_OutputOptions* const pOutputOptions = RUV::IsObjectAddress(pOptions) ? pOptions : nullptr;
    if (TypedHandle<TVorlexPdf_OutputOptions>(pOutputOptions) && pOutputOptions->GetType() == 0)
        event.WithOutputOptions(OutputOptionsUsageValues(*pOutputOptions));
    if (!frame.CheckOutputOptions(pOutputOptions, eVorlex_Error_IllegalState))
        return nullptr;

    PDF::CTextString userPassword;
    {
        // The input's duplicate outlives the engine that reads it.
        TCApiByteStreamPtr const pInputStream = pInput->GetInputStreamDuplicate();
        RUV::CAPIErrorHandler handler;
        PDFOPT::COptimizer engine(&handler);
        RUV::CErrorContextPlugGuard const guard(pOutput->GetErrorContext(), &handler);

        if (!engine.Open(pInputStream.get(), pInput->GetPassword())) {
            frame.FailFromHandler(eVorlex_Error_Generic, handler);
            return nullptr;
        }
        engine.SetCopyMetadata(pValidProfile->m_bCopyMetadata);
        pValidProfile->Apply(engine);

        PDF::CTextString ownerPassword;
        int32_t nPermissions = -1;
        int32_t nKeyLength = 128;
        char const* szCryptFilter = nullptr;
        if (pOutputOptions) {
            if (TVorlexPdf_Encryption* const pEncryption = pOutputOptions->GetEncryption()) {
                if (!pEncryption->Apply(engine.GetOutputDocument(), true, userPassword, ownerPassword, nPermissions,
                                        nKeyLength, szCryptFilter)) {
                    engine.Close();
                    frame.TakeOver();
                    return nullptr;
                }
                // An encrypted file cannot claim PDF/A: a PDF/A input's output gives the claim
                // up instead of failing when it is written.
                engine.m_bComplianceLost = true;
            }
            if (TVorlexPdf_MetadataSettings* const pSettings = pOutputOptions->GetMetadataSettings())
                engine.SetMetadataSettings(pSettings);
        }

        PDF::CString const cryptFilter(szCryptFilter);
        if (!engine.SaveAs(PDF::CByteStreamPtr(pOutput.get()), userPassword, ownerPassword, nPermissions, nKeyLength,
                           cryptFilter, cryptFilter)) {
            TVorlex_ErrorCode const iCode =
                IsStreamFailure(handler.GetLastCode()) ? eVorlex_Error_IO : eVorlex_Error_Processing;
            engine.Close();
            frame.FailFromHandler(iCode, handler);
            return nullptr;
        }
        if (!engine.Close()) {
            frame.FailFromHandler(eVorlex_Error_Generic, handler);
            return nullptr;
        }
    }
    frame.Succeed();
    pOutput->Seek(0);
    TVorlexPdf_Document* const pResult =
        __VorlexPdf_Document_Open<TVorlexPdf_Document>(TCApiByteStreamPtr(pOutput.get()), userPassword);
    frame.TakeOver();
    return pResult;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Image recompression options

VORLEX_API TVorlexOptimization_CompressionAlgorithmSelection
VorlexOptimization_ImageRecompressionOptions_GetAlgorithmSelection(TVorlexOptimization_ImageRecompressionOptions* p)
{
    return GetInt(p, g_szImageOptionsInvalid, &TVorlexOptimization_ImageRecompressionOptions::m_iAlgorithmSelection);
}

VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(
    TVorlexOptimization_ImageRecompressionOptions* p, TVorlexOptimization_CompressionAlgorithmSelection iValue)
{
    return SetInt(p, g_szImageOptionsInvalid, &TVorlexOptimization_ImageRecompressionOptions::m_iAlgorithmSelection,
                  iValue);
}

VORLEX_API double VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(
    TVorlexOptimization_ImageRecompressionOptions* p)
{
    return GetTyped<TVorlexOptimization_ImageRecompressionOptions>(p, g_szImageOptionsInvalid, -1.0,
                                                              [](auto& o) { return o.m_dCompressionQuality; });
}

VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(
    TVorlexOptimization_ImageRecompressionOptions* p, double dValue)
{
    return WithTypedHandle<TVorlexOptimization_ImageRecompressionOptions>(
        p, g_szImageOptionsInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& o) {
            if (!InRange(dValue, 0, 1)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szQualityRange);
                return 0;
            }
            o.m_dCompressionQuality = Positive0(dValue);
            return 1;
        });
}

VORLEX_API int VorlexOptimization_ImageRecompressionOptions_GetReduceColorComplexity(
    TVorlexOptimization_ImageRecompressionOptions* p)
{
    return GetBool(p, g_szImageOptionsInvalid,
                   &TVorlexOptimization_ImageRecompressionOptions::m_bReduceColorComplexity);
}

VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetReduceColorComplexity(
    TVorlexOptimization_ImageRecompressionOptions* p, int bValue)
{
    return SetBool(p, g_szImageOptionsInvalid,
                   &TVorlexOptimization_ImageRecompressionOptions::m_bReduceColorComplexity, bValue);
}

// ---------------------------------------------------------------------------
// Font options

VORLEX_API int VorlexOptimization_FontOptions_GetMerge(TVorlexOptimization_FontOptions* p)
{
    return GetBool(p, g_szFontOptionsInvalid, &TVorlexOptimization_FontOptions::m_bMerge);
}

VORLEX_API int VorlexOptimization_FontOptions_SetMerge(TVorlexOptimization_FontOptions* p, int bValue)
{
    return SetBool(p, g_szFontOptionsInvalid, &TVorlexOptimization_FontOptions::m_bMerge, bValue);
}

VORLEX_API int VorlexOptimization_FontOptions_GetRemoveStandardFonts(TVorlexOptimization_FontOptions* p)
{
    return GetBool(p, g_szFontOptionsInvalid, &TVorlexOptimization_FontOptions::m_bRemoveStandardFonts);
}

VORLEX_API int VorlexOptimization_FontOptions_SetRemoveStandardFonts(TVorlexOptimization_FontOptions* p, int bValue)
{
    return SetBool(p, g_szFontOptionsInvalid, &TVorlexOptimization_FontOptions::m_bRemoveStandardFonts, bValue);
}

// ---------------------------------------------------------------------------
// Removal options

#define VORLEX_REMOVAL_BOOL(NAME, MEMBER)                                                                             \
    VORLEX_API int VorlexOptimization_RemovalOptions_Get##NAME(TVorlexOptimization_RemovalOptions* p)                 \
    {                                                                                                                 \
        return GetBool(p, g_szRemovalOptionsInvalid, &TVorlexOptimization_RemovalOptions::MEMBER);                    \
    }                                                                                                                 \
    VORLEX_API int VorlexOptimization_RemovalOptions_Set##NAME(TVorlexOptimization_RemovalOptions* p, int bValue)     \
    {                                                                                                                 \
        return SetBool(p, g_szRemovalOptionsInvalid, &TVorlexOptimization_RemovalOptions::MEMBER, bValue);            \
    }

#define VORLEX_REMOVAL_INT(NAME, MEMBER)                                                                              \
    VORLEX_API int32_t VorlexOptimization_RemovalOptions_Get##NAME(TVorlexOptimization_RemovalOptions* p)             \
    {                                                                                                                 \
        return GetInt(p, g_szRemovalOptionsInvalid, &TVorlexOptimization_RemovalOptions::MEMBER);                     \
    }                                                                                                                 \
    VORLEX_API int VorlexOptimization_RemovalOptions_Set##NAME(TVorlexOptimization_RemovalOptions* p, int32_t iValue) \
    {                                                                                                                 \
        return SetInt(p, g_szRemovalOptionsInvalid, &TVorlexOptimization_RemovalOptions::MEMBER, iValue);             \
    }

VORLEX_REMOVAL_BOOL(RemoveAlternateImages, m_bRemoveAlternateImages)
VORLEX_REMOVAL_BOOL(RemoveArticleThreads, m_bRemoveArticleThreads)
VORLEX_REMOVAL_BOOL(RemoveMetadata, m_bRemoveMetadata)
VORLEX_REMOVAL_BOOL(RemoveOutputIntents, m_bRemoveOutputIntents)
VORLEX_REMOVAL_BOOL(RemovePieceInfo, m_bRemovePieceInfo)
VORLEX_REMOVAL_BOOL(RemoveStructureTree, m_bRemoveStructureTree)
VORLEX_REMOVAL_BOOL(RemoveThumbnails, m_bRemoveThumbnails)
VORLEX_REMOVAL_INT(RemoveSignatureAppearances, m_iSignatureAppearances)
VORLEX_REMOVAL_INT(Annotations, m_iAnnotations)
VORLEX_REMOVAL_INT(FormFields, m_iFormFields)
VORLEX_REMOVAL_INT(Links, m_iLinks)

#undef VORLEX_REMOVAL_BOOL
#undef VORLEX_REMOVAL_INT

// ---------------------------------------------------------------------------
// Profiles

VORLEX_API TVorlexOptimization_ImageRecompressionOptions*
VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(TVorlexOptimizationProfiles_Profile* p)
{
    return GetTyped<TVorlexOptimizationProfiles_Profile>(
        p, g_szProfileInvalid, static_cast<TVorlexOptimization_ImageRecompressionOptions*>(nullptr),
        [](auto& o) { return GetPart(o.GetImageOptions()); });
}

VORLEX_API TVorlexOptimization_FontOptions* VorlexOptimizationProfiles_Profile_GetFontOptions(
    TVorlexOptimizationProfiles_Profile* p)
{
    return GetTyped<TVorlexOptimizationProfiles_Profile>(p, g_szProfileInvalid,
                                                    static_cast<TVorlexOptimization_FontOptions*>(nullptr),
                                                    [](auto& o) { return GetPart(o.GetFontOptions()); });
}

VORLEX_API TVorlexOptimization_RemovalOptions* VorlexOptimizationProfiles_Profile_GetRemovalOptions(
    TVorlexOptimizationProfiles_Profile* p)
{
    return GetTyped<TVorlexOptimizationProfiles_Profile>(p, g_szProfileInvalid,
                                                    static_cast<TVorlexOptimization_RemovalOptions*>(nullptr),
                                                    [](auto& o) { return GetPart(o.GetRemovalOptions()); });
}

VORLEX_API int VorlexOptimizationProfiles_Profile_GetCopyMetadata(TVorlexOptimizationProfiles_Profile* p)
{
    return GetBool(p, g_szProfileInvalid, &TVorlexOptimizationProfiles_Profile::m_bCopyMetadata);
}

VORLEX_API int VorlexOptimizationProfiles_Profile_SetCopyMetadata(TVorlexOptimizationProfiles_Profile* p, int bValue)
{
    return SetBool(p, g_szProfileInvalid, &TVorlexOptimizationProfiles_Profile::m_bCopyMetadata, bValue);
}

VORLEX_API TVorlexOptimizationProfiles_ProfileType VorlexOptimizationProfiles_Profile_GetType(
    TVorlexOptimizationProfiles_Profile* p)
{
    return GetTyped<TVorlexOptimizationProfiles_Profile>(p, g_szProfileInvalid, 0,
                                                    [](auto& o) { return o.GetProfileType(); });
}

VORLEX_API TVorlexOptimizationProfiles_Web* VorlexOptimizationProfiles_Web_New(void)
{
    return NewTypedHandle<TVorlexOptimizationProfiles_Web>();
}

VORLEX_API int VorlexOptimizationProfiles_Web_GetResolutionDPI(TVorlexOptimizationProfiles_Web* p, double* pValue)
{
    return GetOptionalDpi<TVorlexOptimizationProfiles_Web>(p, g_szWebInvalid, pValue, &TVorlexOptimizationProfiles_Web::m_dResolutionDPI);
}

VORLEX_API int VorlexOptimizationProfiles_Web_SetResolutionDPI(TVorlexOptimizationProfiles_Web* p,
                                                               const double* pValue)
{
    return SetOptionalDpi<TVorlexOptimizationProfiles_Web>(p, g_szWebInvalid, pValue, &TVorlexOptimizationProfiles_Web::m_dResolutionDPI);
}

VORLEX_API double VorlexOptimizationProfiles_Web_GetThresholdDPI(TVorlexOptimizationProfiles_Web* p)
{
    return GetThreshold<TVorlexOptimizationProfiles_Web>(p, g_szWebInvalid);
}

VORLEX_API int VorlexOptimizationProfiles_Web_SetThresholdDPI(TVorlexOptimizationProfiles_Web* p, double dValue)
{
    return SetThreshold<TVorlexOptimizationProfiles_Web>(p, g_szWebInvalid, dValue);
}

VORLEX_API TVorlexOptimizationProfiles_Print* VorlexOptimizationProfiles_Print_New(void)
{
    return NewTypedHandle<TVorlexOptimizationProfiles_Print>();
}

VORLEX_API TVorlexOptimizationProfiles_Archive* VorlexOptimizationProfiles_Archive_New(void)
{
    return NewTypedHandle<TVorlexOptimizationProfiles_Archive>();
}

VORLEX_API TVorlexOptimizationProfiles_MinimalFileSize* VorlexOptimizationProfiles_MinimalFileSize_New(void)
{
    return NewTypedHandle<TVorlexOptimizationProfiles_MinimalFileSize>();
}

VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_GetResolutionDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* p, double* pValue)
{
    return GetOptionalDpi<TVorlexOptimizationProfiles_MinimalFileSize>(p, g_szMinimalInvalid, pValue, &TVorlexOptimizationProfiles_MinimalFileSize::m_dResolutionDPI);
}

VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_SetResolutionDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* p, const double* pValue)
{
    return SetOptionalDpi<TVorlexOptimizationProfiles_MinimalFileSize>(p, g_szMinimalInvalid, pValue, &TVorlexOptimizationProfiles_MinimalFileSize::m_dResolutionDPI);
}

VORLEX_API double VorlexOptimizationProfiles_MinimalFileSize_GetThresholdDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* p)
{
    return GetThreshold<TVorlexOptimizationProfiles_MinimalFileSize>(p, g_szMinimalInvalid);
}

VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_SetThresholdDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* p, double dValue)
{
    return SetThreshold<TVorlexOptimizationProfiles_MinimalFileSize>(p, g_szMinimalInvalid, dValue);
}

VORLEX_API TVorlexOptimizationProfiles_Mrc* VorlexOptimizationProfiles_Mrc_New(void)
{
    return NewTypedHandle<TVorlexOptimizationProfiles_Mrc>();
}

VORLEX_API double VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(TVorlexOptimizationProfiles_Mrc* p)
{
    return GetTyped<TVorlexOptimizationProfiles_Mrc>(p, g_szMrcInvalid, -1.0,
                                                [](auto& o) { return o.GetLayerCompressionQuality(); });
}

VORLEX_API int VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(TVorlexOptimizationProfiles_Mrc* p,
                                                                         double dValue)
{
    return WithTypedHandle<TVorlexOptimizationProfiles_Mrc>(
        p, g_szMrcInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& o) {
            if (!InRange(dValue, 0, 1)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szLayerQualityRange);
                return 0;
            }
            o.m_layerCompressionQuality = Positive0(dValue);
            return 1;
        });
}

VORLEX_API int VorlexOptimizationProfiles_Mrc_GetLayerResolutionDPI(TVorlexOptimizationProfiles_Mrc* p,
                                                                    double* pValue)
{
    return GetOptionalDpi<TVorlexOptimizationProfiles_Mrc>(p, g_szMrcInvalid, pValue, &TVorlexOptimizationProfiles_Mrc::m_dLayerResolutionDPI);
}

VORLEX_API int VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(TVorlexOptimizationProfiles_Mrc* p,
                                                                    const double* pValue)
{
    return SetOptionalDpi<TVorlexOptimizationProfiles_Mrc>(p, g_szMrcInvalid, pValue, &TVorlexOptimizationProfiles_Mrc::m_dLayerResolutionDPI);
}

VORLEX_API int VorlexOptimizationProfiles_Mrc_GetRecognizePictures(TVorlexOptimizationProfiles_Mrc* p)
{
    return GetBool(p, g_szMrcInvalid, &TVorlexOptimizationProfiles_Mrc::m_bRecognizePictures);
}

VORLEX_API int VorlexOptimizationProfiles_Mrc_SetRecognizePictures(TVorlexOptimizationProfiles_Mrc* p, int bValue)
{
    return SetBool(p, g_szMrcInvalid, &TVorlexOptimizationProfiles_Mrc::m_bRecognizePictures, bValue);
}

// ---------------------------------------------------------------------------
// The optimizer

VORLEX_API TVorlexOptimization_Optimizer* VorlexOptimization_Optimizer_New(void)
{
    return NewTypedHandle<TVorlexOptimization_Optimizer>();
}

VORLEX_API TVorlexPdf_Document* VorlexOptimization_Optimizer_OptimizeDocument(
    TVorlexOptimization_Optimizer* pOptimizer, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexOptimizationProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutOptions)
{
    CDocumentLock const lock(pInDoc);
    CActionFrame frame(Analytics::eEventOptimization, "OptimizeDocument");
    CCAPIOutputGuard output(pOutStreamDesc);
    return output.Keep(frame.GetSetter(), GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexPdf_Document*>(nullptr), [&] {
        return Optimize(frame, pOptimizer, pInDoc, pOutStreamDesc, pProfile, pOutOptions);
    }));
}

} // extern "C"
