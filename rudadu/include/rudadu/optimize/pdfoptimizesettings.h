// The optimizer's settings: every value that decides what an optimization does, their
// defaults, the preset profiles, the setters that accept only values the stages can act
// on, and the mappings between compressions, TIFF compressions and attempt bits.
//
// PDF::COptimizer (pdfoptimizer.h) derives from COptimizerSettings, so each setting is a
// public member of the optimizer itself, written directly or through the setters.
// SetProfile first brings every member that a preset may change back to its default and
// then applies the preset; the state flags of a run, the diagnostic switches, the font
// requests, the keep-compliance switch and the post-compression of DCT data are left
// alone. The setters never fail: a value outside their set is ignored, an attempt set is
// cut down to the bits its kind of image may try. One thread at a time.
#pragma once

#include <rudadu/image/pdfcodec.h>

#include <cstdint>

// The compressions the image stage may try for one kind of image: a set of these bits.
enum TPDFComprAttempt : int32_t {
    eComprAttemptNone = 0x001,
    eComprAttemptDCT = 0x002,
    eComprAttemptFlate = 0x004,
    eComprAttemptLZW = 0x008,
    eComprAttemptG31D = 0x010,
    eComprAttemptG32D = 0x020,
    eComprAttemptG4 = 0x040,
    eComprAttemptJBIG2 = 0x080,
    eComprAttemptJPX = 0x100,
    eComprAttemptMRC = 0x200,
    // Stands for the compression the image already has.
    eComprAttemptExisting = 0x400,
};

// The presets of COptimizerSettings::SetProfile. Any other value gives the defaults.
enum TPDFOptimizationProfile : int32_t {
    eOptimizationProfileDefault = 0,
    eOptimizationProfileWeb = 1,         // resample above 1.4 times the targets, RGB
    eOptimizationProfilePrint = 2,       // CMYK, no resampling
    eOptimizationProfileMaxCompression = 3,
    eOptimizationProfileMrc = 4,         // continuous-tone images as mixed raster content
    eOptimizationProfileArchive = 5,     // no colour conversion, thumbnails and alternates removed
    eOptimizationProfileMergeFonts = 128,
};

// The dithering used when the image stage reduces colour depth (handed to the resampling
// of PDF::CImage as its TPDFDithering).
enum TPDFDitheringMode : int32_t {
    eDitheringModeNone = 0,
    eDitheringModeFloydSteinberg = 1,
};

namespace PDF {

class COptimizerSettings {
public:
    // The attempt bits each kind of image accepts: none, Flate, LZW, CCITT G3 1-D,
    // CCITT G4, JBIG2, existing.
    static constexpr int32_t m_iBitComprAllow = 0x4DD;
    // None, DCT, Flate, JPEG 2000, mixed raster content, existing.
    static constexpr int32_t m_iCntComprAllow = 0x707;
    // None, Flate, LZW, existing.
    static constexpr int32_t m_iIndComprAllow = 0x40D;

    // Bits of m_iRemoveFlags.
    static constexpr int32_t c_iRemoveThreads = 0x001;
    static constexpr int32_t c_iRemoveMetadata = 0x002;
    static constexpr int32_t c_iRemovePieceInfo = 0x004;
    static constexpr int32_t c_iRemoveStructure = 0x008;
    static constexpr int32_t c_iRemoveThumbnails = 0x010;
    static constexpr int32_t c_iRemoveSpiderInfo = 0x020;
    static constexpr int32_t c_iRemoveAlternates = 0x040;
    static constexpr int32_t c_iFlattenFormFields = 0x080;
    static constexpr int32_t c_iFlattenLinks = 0x100;
    static constexpr int32_t c_iFlattenAnnotations = 0x200;
    static constexpr int32_t c_iRemoveOutputIntents = 0x400;
    static constexpr int32_t c_iRemoveHiddenAnnotations = 0x800;

    COptimizerSettings() = default;

    // Every preset-controlled member back to its default, then the preset's values.
    void SetProfile(TPDFOptimizationProfile eProfile);
    // The set cut down to m_iBitComprAllow, m_iCntComprAllow, m_iIndComprAllow.
    void SetBitonalCompression(int32_t iAttempts);
    void SetContinuousCompression(int32_t iAttempts);
    void SetIndexedCompression(int32_t iAttempts);
    // Stored when 0 or 2 to 7.
    void SetMrcMaskCompression(TPDFCompression eCompression);
    // Stored when 0 to 3 or 8.
    void SetMrcLayerCompression(TPDFCompression eCompression);
    void SetMrcPictCompression(TPDFCompression eCompression);
    // Stored when 0 or 1.
    void SetDitheringMode(TPDFDitheringMode eMode);

    // The TIFF compression of a compression (0 when TIFF has none for it).
    static int32_t Pdf2TiffCompression(TPDFCompression eCompression);
    // The attempt bit of a compression: 0 for 10, 0x400 for values outside 0 to 10.
    static TPDFComprAttempt PdfCompr2PdfComprAttempt(TPDFCompression eCompression);
    // The compression of a single attempt bit: 10 for none and mixed raster content,
    // 11 for every other set (several bits, existing, unknown bits).
    static TPDFCompression PdfComprAttempt2PdfCompr(TPDFComprAttempt eAttempt);

    // State of a run (never touched by SetProfile).
    bool m_bAnalyzed = false;        // the analysis has run to its end
    bool m_bMarkKeep = false;        // images recorded while set are copied unchanged
    bool m_bMarkAllGlyphs = false;   // fonts selected while set keep all glyphs
    bool m_bAnalyzeFonts = false;    // some font stage needs font and glyph use
    bool m_bCopyContent = false;     // page content goes through the content copier
    bool m_bComplianceLost = false;  // the output cannot keep the input's PDF/A claim
    bool m_bKeepCompliance = false;  // settings give way so that the output keeps it
    bool m_bInAcroForm = false;      // the interactive form is being copied
    bool m_bInFields = false;        // the next array copied is the form's Fields
    bool m_bInMask = false;          // the image stage works on an image's mask

    // Images.
    double m_dBitonalResolution = 200;  // target, DPI
    double m_dBitonalThreshold = -1;    // resampled above it; -1 never
    double m_dGrayResolution = 150;
    double m_dGrayThreshold = -1;
    double m_dColorResolution = 150;
    double m_dColorThreshold = -1;
    double m_dQuality = 0.75;           // lossy compressions, 0 to 1
    TPDFCompression m_iMrcMaskCompr = eCompressionG4;
    TPDFCompression m_iMrcLayerCompr = eCompressionJPX;
    double m_dMrcLayerQuality = 0.25;
    double m_dMrcLayerResolution = 70;  // background layer, DPI
    TPDFCompression m_iMrcPictCompr = eCompressionDCT;
    bool m_bRecognizePictures = true;   // mixed raster content looks for pictures
    int32_t m_iBitCompr = 0;            // TPDFComprAttempt bits tried for bitonal images
    int32_t m_iCntCompr = 0;            // for continuous-tone images
    int32_t m_iIndCompr = 0;            // for indexed images
    bool m_bForceRecompression = false; // never keep existing encoded data
    bool m_bKeepOnlyIfAllowed = false;  // keep it only when it is an allowed attempt
    bool m_bSkipUnchanged = false;
    int32_t m_iColorConversion = 0;     // 0 none, 1 DeviceRGB, 2 DeviceCMYK, 3 DeviceGray
    TPDFDitheringMode m_iDitheringMode = eDitheringModeNone;
    TPDFCompression m_iDctPostCompr = eCompressionFlate; // over DCT data; 10 none
    bool m_bReduceColorComplexity = false;

    // Parts removed or flattened (c_iRemove... and c_iFlatten... bits).
    int32_t m_iRemoveFlags = 0;
    bool m_bFlattenSignatures = false;

    // Fonts.
    bool m_bRemoveStandardFonts = false;
    bool m_bDumpImages = false;         // diagnostic: analysed images written to files
    bool m_bExtractFonts = false;
    bool m_bSubsetFonts = false;
    bool m_bMergeFontPrograms = false;
    bool m_bMergeFonts = false;         // also the font part of duplicate removal
    bool m_bEmbedFonts = false;         // set by the font requests
    bool m_bUnembedFonts = false;
    bool m_bRenameFonts = false;

    // Duplicates, content and images as a whole.
    bool m_bRemoveDuplicates = false;
    bool m_bRewriteContent = false;
    bool m_bClipImages = false;
    bool m_bRemoveImages = false;
    bool m_bCompactFonts = false;       // Type 1 programs to CFF
    bool m_bConvertToType1 = false;     // TrueType and non-CID CFF programs to Type 1
};

} // namespace PDF
