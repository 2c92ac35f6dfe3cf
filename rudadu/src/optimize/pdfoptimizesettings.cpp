// The optimizer's settings: presets, setters and the compression mappings.
#include <rudadu/optimize/pdfoptimizesettings.h>

namespace PDF {

namespace {

// One preset's values of the members it changes.
struct CPreset {
    // The key SetProfile searches for; the other members are values to copy.
    TPDFOptimizationProfile eProfile;
    // A threshold is either -1 or larger than its resolution in each row below, as in 200 with 280
    // or 150 with 210.
    double dBitonalResolution, dBitonalThreshold;
    double dGrayResolution, dGrayThreshold;
    double dColorResolution, dColorThreshold;
    double dQuality;
    // Masks of compression attempts, several of which may be set at once, unlike the single
    // TPDFCompression values the MRC setters take.
    int32_t iBitCompr, iCntCompr, iIndCompr;
    int32_t iColorConversion;
    bool bReduceColorComplexity;
    bool bClipImages;
    int32_t iRemoveFlags;
    bool bSubsetFonts, bMergeFontPrograms, bMergeFonts, bRemoveStandardFonts, bCompactFonts;
    bool bRemoveDuplicates, bRewriteContent;
};

// The values are matched to CPreset's members by position alone. Swapping two neighbouring flags,
// or adding a member in the middle without touching every row, still compiles but changes the
// presets. The rows may stand in any order, as they are searched by profile.
constexpr CPreset c_aPresets[] = {
    {eOptimizationProfileWeb, 200, 280, 150, 210, 150, 210, 0.75, 0x4C0, 0x506, 0x404, 1, true, true, 0x07F,
     true, true, false, false, true, true, true},
    {eOptimizationProfilePrint, 200, -1, 150, -1, 150, -1, 0.8, 0x440, 0x406, 0x404, 2, true, true, 0x03D,
     true, true, false, false, true, true, true},
    {eOptimizationProfileMaxCompression, 160, 220, 130, 180, 130, 180, 0.7, 0x4C0, 0x506, 0x40C, 1, true, true, 0x6FF,
     true, true, false, true, true, true, true},
    {eOptimizationProfileMrc, 200, -1, 150, -1, 150, -1, 0.75, 0, 0x200, 0, 1, false, true, 0x03D,
     true, true, false, false, false, true, true},
    {eOptimizationProfileArchive, 200, -1, 150, -1, 150, -1, 0.8, 0x4C0, 0x506, 0x404, 0, true, true, 0x050,
     true, true, false, false, true, true, true},
    {eOptimizationProfileMergeFonts, 200, -1, 150, -1, 150, -1, 0.75, 0, 0, 0, 0, false, false, 0,
     false, true, true, false, false, false, false},
};

} // namespace

// Works in two passes: first back to the defaults, then the chosen preset on top. Nothing from an
// earlier profile or setter survives in the members listed here, so individual setters belong
// after this call, not before it.
void COptimizerSettings::SetProfile(TPDFOptimizationProfile eProfile)
{
    // A freshly built object supplies the defaults, so they are not repeated here. The members are
    // copied one by one instead of assigning the whole object, which leaves those not listed, such
    // as the masks of allowed attempts, as they were. A new setting that a profile should reset
    // needs its own line.
    COptimizerSettings const defaults;
    m_dBitonalResolution = defaults.m_dBitonalResolution;
    m_dBitonalThreshold = defaults.m_dBitonalThreshold;
    m_dGrayResolution = defaults.m_dGrayResolution;
    m_dGrayThreshold = defaults.m_dGrayThreshold;
    m_dColorResolution = defaults.m_dColorResolution;
    m_dColorThreshold = defaults.m_dColorThreshold;
    m_dQuality = defaults.m_dQuality;
    m_iBitCompr = defaults.m_iBitCompr;
    m_iCntCompr = defaults.m_iCntCompr;
    m_iIndCompr = defaults.m_iIndCompr;
    // CPreset has no column for this member or for the MRC, picture and dithering members below,
    // so for them the default is the final value under every profile.
    m_bForceRecompression = defaults.m_bForceRecompression;
    m_bKeepOnlyIfAllowed = defaults.m_bKeepOnlyIfAllowed;
    m_bSkipUnchanged = defaults.m_bSkipUnchanged;
    m_iMrcMaskCompr = defaults.m_iMrcMaskCompr;
    m_iMrcLayerCompr = defaults.m_iMrcLayerCompr;
    m_dMrcLayerQuality = defaults.m_dMrcLayerQuality;
    m_dMrcLayerResolution = defaults.m_dMrcLayerResolution;
    m_iMrcPictCompr = defaults.m_iMrcPictCompr;
    m_bRecognizePictures = defaults.m_bRecognizePictures;
    m_iColorConversion = defaults.m_iColorConversion;
    m_iDitheringMode = defaults.m_iDitheringMode;
    m_bReduceColorComplexity = defaults.m_bReduceColorComplexity;
    m_iRemoveFlags = defaults.m_iRemoveFlags;
    m_bFlattenSignatures = defaults.m_bFlattenSignatures;
    m_bRemoveStandardFonts = defaults.m_bRemoveStandardFonts;
    m_bSubsetFonts = defaults.m_bSubsetFonts;
    m_bMergeFontPrograms = defaults.m_bMergeFontPrograms;
    m_bMergeFonts = defaults.m_bMergeFonts;
    m_bRemoveDuplicates = defaults.m_bRemoveDuplicates;
    m_bRewriteContent = defaults.m_bRewriteContent;
    m_bClipImages = defaults.m_bClipImages;
    m_bRemoveImages = defaults.m_bRemoveImages;
    m_bCompactFonts = defaults.m_bCompactFonts;
    m_bConvertToType1 = defaults.m_bConvertToType1;

    // A profile without a row matches nothing and keeps the plain defaults; no error is reported.
    for (CPreset const& preset : c_aPresets) {
        if (preset.eProfile != eProfile)
            continue;
        m_dBitonalResolution = preset.dBitonalResolution;
        m_dBitonalThreshold = preset.dBitonalThreshold;
        m_dGrayResolution = preset.dGrayResolution;
        m_dGrayThreshold = preset.dGrayThreshold;
        m_dColorResolution = preset.dColorResolution;
        m_dColorThreshold = preset.dColorThreshold;
        m_dQuality = preset.dQuality;
        // The three attempt masks are taken from the table as they stand; they are not combined
        // with the allowed masks as in the setters below.
        m_iBitCompr = preset.iBitCompr;
        m_iCntCompr = preset.iCntCompr;
        m_iIndCompr = preset.iIndCompr;
        m_iColorConversion = preset.iColorConversion;
        m_bReduceColorComplexity = preset.bReduceColorComplexity;
        m_bClipImages = preset.bClipImages;
        m_iRemoveFlags = preset.iRemoveFlags;
        m_bSubsetFonts = preset.bSubsetFonts;
        m_bMergeFontPrograms = preset.bMergeFontPrograms;
        m_bMergeFonts = preset.bMergeFonts;
        m_bRemoveStandardFonts = preset.bRemoveStandardFonts;
        m_bCompactFonts = preset.bCompactFonts;
        m_bRemoveDuplicates = preset.bRemoveDuplicates;
        m_bRewriteContent = preset.bRewriteContent;
        break;
    }
}

// Attempts outside m_iBitComprAllow are dropped without notice. Were the allowed mask 0x4C0, a
// request for 0x4C1 would be stored as 0x4C0, and a request with no allowed bit as 0.
void COptimizerSettings::SetBitonalCompression(int32_t iAttempts)
{
    m_iBitCompr = iAttempts & m_iBitComprAllow;
}

// Each image kind has its own allowed mask, so an attempt accepted here may be dropped by one of
// the other two setters.
void COptimizerSettings::SetContinuousCompression(int32_t iAttempts)
{
    m_iCntCompr = iAttempts & m_iCntComprAllow;
}

void COptimizerSettings::SetIndexedCompression(int32_t iAttempts)
{
    m_iIndCompr = iAttempts & m_iIndComprAllow;
}

// A value outside the accepted ones is ignored and the previous setting stays. The range test
// relies on the order of the enumerators, so one inserted between eCompressionFlate and
// eCompressionJBIG2 would be accepted too.
void COptimizerSettings::SetMrcMaskCompression(TPDFCompression eCompression)
{
    if (eCompression == eCompressionNone || (eCompression >= eCompressionFlate && eCompression <= eCompressionJBIG2))
        m_iMrcMaskCompr = eCompression;
}

// Accepts the run from eCompressionNone to eCompressionLZW, and JPX separately because it lies
// outside that run. Other values leave the layer setting unchanged.
void COptimizerSettings::SetMrcLayerCompression(TPDFCompression eCompression)
{
    if ((eCompression >= eCompressionNone && eCompression <= eCompressionLZW) || eCompression == eCompressionJPX)
        m_iMrcLayerCompr = eCompression;
}

// Keeps the same rule as the layer setter; a compression newly allowed in one is not allowed in
// the other by itself.
void COptimizerSettings::SetMrcPictCompression(TPDFCompression eCompression)
{
    if ((eCompression >= eCompressionNone && eCompression <= eCompressionLZW) || eCompression == eCompressionJPX)
        m_iMrcPictCompr = eCompression;
}

// Any other mode is ignored and the current one stays.
void COptimizerSettings::SetDitheringMode(TPDFDitheringMode eMode)
{
    if (eMode == eDitheringModeNone || eMode == eDitheringModeFloydSteinberg)
        m_iDitheringMode = eMode;
}

// Gives the number a TIFF Compression tag holds. A value without a case, eCompressionOJPEG among
// them, gives 0, which callers can tell from every real mapping.
int32_t COptimizerSettings::Pdf2TiffCompression(TPDFCompression eCompression)
{
    switch (eCompression) {
    case eCompressionNone: return 1;
    case eCompressionDCT: return 6;
    case eCompressionFlate: return 8;
    case eCompressionLZW: return 5;
    case eCompressionG31D: return 2;
    case eCompressionG32D: return 3;
    case eCompressionG4: return 4;
    case eCompressionJBIG2: return 34715;
    case eCompressionJPX: return 34712;
    default: return 0;
    }
}

// Not fully reversible: eCompressionOJPEG and eCompressionJPX share one attempt, which
// PdfComprAttempt2PdfCompr turns back into eCompressionJPX.
TPDFComprAttempt COptimizerSettings::PdfCompr2PdfComprAttempt(TPDFCompression eCompression)
{
    switch (eCompression) {
    case eCompressionNone: return eComprAttemptNone;
    case eCompressionDCT: return eComprAttemptDCT;
    case eCompressionFlate: return eComprAttemptFlate;
    case eCompressionLZW: return eComprAttemptLZW;
    case eCompressionG31D: return eComprAttemptG31D;
    case eCompressionG32D: return eComprAttemptG32D;
    case eCompressionG4: return eComprAttemptG4;
    case eCompressionJBIG2: return eComprAttemptJBIG2;
    case eCompressionJPX: return eComprAttemptJPX;
    // The TIFF writer's old-style JPEG has no filter of its own; it tries as JPEG 2000 does.
    case eCompressionOJPEG: return eComprAttemptJPX;
    // Zero means that no attempt is set; the reverse mapping turns it back into eCompressionOther.
    case eCompressionOther: return static_cast<TPDFComprAttempt>(0);
    default: return eComprAttemptExisting;
    }
}

// Expects a single attempt, since the whole value is compared and not its bits. A mask combining
// several attempts matches no case and gives eCompressionDefault.
TPDFCompression COptimizerSettings::PdfComprAttempt2PdfCompr(TPDFComprAttempt eAttempt)
{
    switch (static_cast<int32_t>(eAttempt)) {
    case 0x000: return eCompressionOther;
    case eComprAttemptNone: return eCompressionNone;
    case eComprAttemptDCT: return eCompressionDCT;
    case eComprAttemptFlate: return eCompressionFlate;
    case eComprAttemptLZW: return eCompressionLZW;
    case eComprAttemptG31D: return eCompressionG31D;
    case eComprAttemptG32D: return eCompressionG32D;
    case eComprAttemptG4: return eCompressionG4;
    case eComprAttemptJBIG2: return eCompressionJBIG2;
    case eComprAttemptJPX: return eCompressionJPX;
    // MRC is not one filter, so it shares its answer with the empty mask.
    case eComprAttemptMRC: return eCompressionOther;
    default: return eCompressionDefault;
    }
}

} // namespace PDF
