// The settings that the optimization profiles write into the optimizer engine, for each
// profile with algorithm selections 1, 2, 3 and 7; the page layouts the image mappings write
// into the image importer (the edge cases of each mapping, the rounding, the fit tests and
// the Auto page that would leave no room); the codec resolutions the image options count as
// unknown; and Archive conversions at PDF/A-1b, 2b, 2a and 3u judged by the PDF/A validator.
#include "capi_testutil.h"
#include "capi_usage_testutil.h"
#include "optimization/pdfcopier.h"
#include "image2pdf/vorlex_image2pdf_c.h"
#include "optimization/vorlex_optimizer_c.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfcodec.h>
#include <rudadu/import/pdfimageimport.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using capitest::THandle;

// An error handler that swallows everything: DoReportError clears bKeep and OnReport does nothing.
// The tests that use it judge return values and written fields, so a report made along the way
// neither prints nor fails them.
class CQuiet : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

// What one profile and algorithm must leave in the engine.
struct SExpected {
    int iProfile; // 1 Web ... 5 Mrc
    int iAlgorithm;
    // Compared with m_iBitCompr, m_iCntCompr and m_iIndCompr, in this order. The rows of the table
    // are positional, so a field added or moved here shifts the meaning of each value behind it.
    int32_t iBitonal, iContinuous, iIndexed;
    int32_t iColorConversion;
    // One value stands for two engine fields each: the colour threshold is also expected as the
    // gray threshold, the colour resolution also as the gray resolution. A threshold of -1
    // switches resampling off while the resolution is still written, as in the Print rows with
    // 150.
    double dColorThreshold, dColorResolution;
    bool bKeepCompliance;
    int32_t iRemoveFlags;
    double dQuality;
    bool bCompactFonts, bRemoveStandardFonts;
    TPDFCompression eMrcLayer;
    double dMrcLayerQuality;
};

// Creates the profile object for a number of the table and hands it out under the common base
// handle type. The caller owns the new handle and must release it; the tests do so through
// THandle.
TVorlexOptimizationProfiles_Profile* NewProfile(int iProfile)
{
    switch (iProfile) {
    case 1:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Web_New());
    case 2:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Print_New());
    case 3:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Archive_New());
    case 4:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(
            VorlexOptimizationProfiles_MinimalFileSize_New());
    // Every number other than 1 to 4 ends here, so a mistyped profile number in the table is
    // tested as Mrc and shows up as mismatched settings, not as a missing profile.
    default:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Mrc_New());
    }
}

// Removal bits of the defaults: threads 1, metadata 2, piece info 4, structure 8, thumbnails
// 0x10, web captures 0x20, alternates 0x40, output intents 0x400.
constexpr int32_t c_iWebRemove = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
// Compared with Web, Print keeps the metadata (0x2) and drops the alternates (0x40): 0x7D against
// 0x3F.
constexpr int32_t c_iPrintRemove = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40;
// Archive drops the thumbnails alone; bits for metadata, structure and output intents have to stay
// clear in a profile that keeps PDF/A compliance.
constexpr int32_t c_iArchiveRemove = 0x10;
constexpr int32_t c_iMinimalRemove = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x400;
// The Web set without the metadata bit, 0x3D. OwnSettingsReachTheEngine adds its own bits to this
// value.
constexpr int32_t c_iMrcRemove = 0x1 | 0x4 | 0x8 | 0x10 | 0x20;

// The thresholds of Web and MinimalFileSize are 1.4 times their resolution: 1.4 * 150 = 210 and
// 1.4 * 130 = 182. Within one profile the rows differ only in what the algorithm selects: the
// continuous value for profiles 1 to 4, and for Mrc the compression and quality of the layer.
SExpected const g_aExpected[] = {
    // Web: 150 DPI, threshold 210, RGB.
    {1, 1, 0x440, 0x400, 0x404, 1, 210, 150, false, c_iWebRemove, 0.8, true, false, eCompressionJPX, 0.25},
    {1, 2, 0x440, 0x402, 0x404, 1, 210, 150, false, c_iWebRemove, 0.8, true, false, eCompressionJPX, 0.25},
    {1, 3, 0x440, 0x402, 0x404, 1, 210, 150, false, c_iWebRemove, 0.8, true, false, eCompressionJPX, 0.25},
    {1, 7, 0x440, 0, 0x404, 1, 210, 150, false, c_iWebRemove, 0.8, true, false, eCompressionJPX, 0.25},
    // Print: no resampling, no colour conversion.
    {2, 1, 0x440, 0, 0x404, 0, -1, 150, false, c_iPrintRemove, 0.9, true, false, eCompressionJPX, 0.25},
    {2, 2, 0x440, 0x502, 0x404, 0, -1, 150, false, c_iPrintRemove, 0.9, true, false, eCompressionJPX, 0.25},
    {2, 3, 0x440, 0x402, 0x404, 0, -1, 150, false, c_iPrintRemove, 0.9, true, false, eCompressionJPX, 0.25},
    {2, 7, 0x440, 0, 0x404, 0, -1, 150, false, c_iPrintRemove, 0.9, true, false, eCompressionJPX, 0.25},
    // Archive: PDF/A kept.
    {3, 1, 0x4c0, 0x104, 0x404, 0, -1, 150, true, c_iArchiveRemove, 0.9, true, false, eCompressionJPX, 0.25},
    {3, 2, 0x4c0, 0x502, 0x404, 0, -1, 150, true, c_iArchiveRemove, 0.9, true, false, eCompressionJPX, 0.25},
    {3, 3, 0x4c0, 0x402, 0x404, 0, -1, 150, true, c_iArchiveRemove, 0.9, true, false, eCompressionJPX, 0.25},
    {3, 7, 0x4c0, 0, 0x404, 0, -1, 150, true, c_iArchiveRemove, 0.9, true, false, eCompressionJPX, 0.25},
    // MinimalFileSize: 130 DPI, threshold 182.
    {4, 1, 0x4c0, 0x400, 0x40c, 1, 182, 130, false, c_iMinimalRemove, 0.75, true, true, eCompressionJPX, 0.25},
    {4, 2, 0x4c0, 0x502, 0x40c, 1, 182, 130, false, c_iMinimalRemove, 0.75, true, true, eCompressionJPX, 0.25},
    {4, 3, 0x4c0, 0x402, 0x40c, 1, 182, 130, false, c_iMinimalRemove, 0.75, true, true, eCompressionJPX, 0.25},
    {4, 7, 0x4c0, 0, 0x40c, 1, 182, 130, false, c_iMinimalRemove, 0.75, true, true, eCompressionJPX, 0.25},
    // Mrc: continuous as mixed raster content, the layer by algorithm; sets of the preset.
    {5, 1, 0, 0x200, 0, 1, -1, 150, false, c_iMrcRemove, 0.75, false, false, eCompressionJPX, 1.0},
    {5, 2, 0, 0x200, 0, 1, -1, 150, false, c_iMrcRemove, 0.75, false, false, eCompressionJPX, 0.25},
    {5, 3, 0, 0x200, 0, 1, -1, 150, false, c_iMrcRemove, 0.75, false, false, eCompressionDCT, 0.25},
    {5, 7, 0, 0x200, 0, 1, -1, 150, false, c_iMrcRemove, 0.75, false, false, eCompressionJPX, 0.25},
};

// Runs each row of the table through a new profile and a new engine, then compares the engine
// field by field. Nothing carries over from one row to the next, so the rows can be reordered or
// run alone.
TEST(OptimizerProfiles, ApplyWritesTheEngineSettings)
{
    for (SExpected const& e : g_aExpected) {
        SCOPED_TRACE("profile " + std::to_string(e.iProfile) + " algorithm " + std::to_string(e.iAlgorithm));
        THandle<TVorlexOptimizationProfiles_Profile> const profile(NewProfile(e.iProfile));
        // The options are fetched as an object of their own, but they have to act on the profile
        // they came from: the algorithm is set here and is expected to show in what
        // pProfile->Apply writes, with no call that puts the options back.
        THandle<TVorlexOptimization_ImageRecompressionOptions> const image(
            VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(profile.get()));
        ASSERT_TRUE(VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(image.get(), e.iAlgorithm));
        // Apply is a method of the C++ object, not of the C interface, so the test goes from the
        // handle to the object. The dynamic_cast also proves that the handle made by NewProfile
        // really is a profile; a wrong type gives null and stops the test.
        auto* const pProfile = dynamic_cast<TVorlexOptimizationProfiles_Profile*>(HandleObject(profile.get()));
        ASSERT_NE(pProfile, nullptr);

        CQuiet handler;
        PDFOPT::COptimizer engine(&handler);
        // Values the base part must overwrite.
        engine.m_bKeepCompliance = false;
        // All twelve low bits are set first, so the comparison with e.iRemoveFlags passes only if
        // Apply assigns the flags. If it merely added its bits, the Archive rows would read 0xFFF
        // and not 0x10.
        engine.m_iRemoveFlags = 0xFFF;
        engine.m_iDitheringMode = eDitheringModeFloydSteinberg;
        pProfile->Apply(engine);

        EXPECT_EQ(engine.m_iBitCompr, e.iBitonal);
        EXPECT_EQ(engine.m_iCntCompr, e.iContinuous);
        EXPECT_EQ(engine.m_iIndCompr, e.iIndexed);
        EXPECT_EQ(engine.m_iColorConversion, e.iColorConversion);
        EXPECT_EQ(engine.m_dColorThreshold, e.dColorThreshold);
        EXPECT_EQ(engine.m_dGrayThreshold, e.dColorThreshold);
        // The bitonal threshold is -1 and the bitonal resolution 200 in every profile, which is
        // why the table has no columns for them.
        EXPECT_EQ(engine.m_dBitonalThreshold, -1);
        EXPECT_EQ(engine.m_dColorResolution, e.dColorResolution);
        EXPECT_EQ(engine.m_dGrayResolution, e.dColorResolution);
        EXPECT_EQ(engine.m_dBitonalResolution, 200);
        EXPECT_EQ(engine.m_bKeepCompliance, e.bKeepCompliance);
        EXPECT_EQ(engine.m_iRemoveFlags, e.iRemoveFlags);
        EXPECT_EQ(engine.m_dQuality, e.dQuality);
        EXPECT_EQ(engine.m_iDitheringMode, eDitheringModeNone);
        EXPECT_TRUE(engine.m_bRewriteContent);
        EXPECT_TRUE(engine.m_bClipImages);
        EXPECT_TRUE(engine.m_bRemoveDuplicates);
        EXPECT_TRUE(engine.m_bFlattenSignatures);
        EXPECT_EQ(engine.m_bCompactFonts, e.bCompactFonts);
        EXPECT_EQ(engine.m_bRemoveStandardFonts, e.bRemoveStandardFonts);
        EXPECT_TRUE(engine.m_bMergeFontPrograms);
        EXPECT_TRUE(engine.m_bMergeFonts);
        EXPECT_TRUE(engine.m_bSubsetFonts);
        EXPECT_FALSE(engine.m_bForceRecompression);
        // On for the first four profiles and off for Mrc, so it is derived from the profile number
        // without a column of its own.
        EXPECT_EQ(engine.m_bReduceColorComplexity, e.iProfile != 5);
        EXPECT_EQ(engine.m_iMrcLayerCompr, e.eMrcLayer);
        EXPECT_EQ(engine.m_dMrcLayerQuality, e.dMrcLayerQuality);
        // The layer resolution and picture recognition are checked for Mrc only; the table makes
        // no statement about what the other profiles leave in these two fields.
        if (e.iProfile == 5) {
            EXPECT_EQ(engine.m_dMrcLayerResolution, 70);
            EXPECT_FALSE(engine.m_bRecognizePictures);
        }
        EXPECT_TRUE(engine.GetCopyMetadata());
    }
}

// Changes single settings through the C interface and looks for them in the engine. Each Apply
// gets a new engine, because a value left by an earlier Apply could otherwise pass for one just
// written.
TEST(OptimizerProfiles, OwnSettingsReachTheEngine)
{
    // Web without resampling: the thresholds stay off, the colours still go to RGB.
    THandle<TVorlexOptimizationProfiles_Web> const web(VorlexOptimizationProfiles_Web_New());
    // A null pointer means no resolution, as opposed to a number. Web then has to leave both
    // thresholds at -1 instead of deriving them, while the colour conversion, which does not
    // depend on resampling, stays at 1.
    ASSERT_TRUE(VorlexOptimizationProfiles_Web_SetResolutionDPI(web.get(), nullptr));
    CQuiet handler;
    {
        PDFOPT::COptimizer engine(&handler);
        dynamic_cast<TVorlexOptimizationProfiles_Profile*>(HandleObject(web.get()))->Apply(engine);
        EXPECT_EQ(engine.m_dColorThreshold, -1);
        EXPECT_EQ(engine.m_dGrayThreshold, -1);
        EXPECT_EQ(engine.m_iColorConversion, 1);
    }
    // A set threshold wins over 1.4 times the resolution; quality is clamped.
    double const d300 = 300;
    // With only the resolution set, the threshold for 300 DPI would be 1.4 * 300 = 420. The 333
    // set next differs from that and from the default 210, so the checks can tell which source the
    // engine's value came from.
    ASSERT_TRUE(VorlexOptimizationProfiles_Web_SetResolutionDPI(web.get(), &d300));
    ASSERT_TRUE(VorlexOptimizationProfiles_Web_SetThresholdDPI(web.get(), 333));
    {
        PDFOPT::COptimizer engine(&handler);
        dynamic_cast<TVorlexOptimizationProfiles_Profile*>(HandleObject(web.get()))->Apply(engine);
        EXPECT_EQ(engine.m_dColorResolution, 300);
        EXPECT_EQ(engine.m_dColorThreshold, 333);
        EXPECT_EQ(engine.m_dGrayThreshold, 333);
    }
    // Mrc: a set layer quality and resolution, recognize pictures; strategies and removals.
    THandle<TVorlexOptimizationProfiles_Mrc> const mrc(VorlexOptimizationProfiles_Mrc_New());
    double const d90 = 90;
    ASSERT_TRUE(VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(mrc.get(), &d90));
    ASSERT_TRUE(VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(mrc.get(), 0.6));
    ASSERT_TRUE(VorlexOptimizationProfiles_Mrc_SetRecognizePictures(mrc.get(), 1));
    // The getters for the option groups take the base handle type, so the Mrc handle is cast once
    // here. It is an alias and owns nothing; mrc still releases the object.
    auto* const pMrc = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(mrc.get());
    // The removal options are set once, before the loop, and have to survive the change of
    // algorithm in both of its passes, since the same profile is applied twice.
    THandle<TVorlexOptimization_RemovalOptions> const removal(VorlexOptimizationProfiles_Profile_GetRemovalOptions(pMrc));
    ASSERT_TRUE(VorlexOptimization_RemovalOptions_SetAnnotations(removal.get(), 2));
    ASSERT_TRUE(VorlexOptimization_RemovalOptions_SetFormFields(removal.get(), 2));
    ASSERT_TRUE(VorlexOptimization_RemovalOptions_SetLinks(removal.get(), 2));
    // This setting does not show in the removal flags; it shows as m_bFlattenSignatures turning
    // false, where the table test finds it true for every profile at its defaults.
    ASSERT_TRUE(VorlexOptimization_RemovalOptions_SetRemoveSignatureAppearances(removal.get(), 3));
    ASSERT_TRUE(VorlexOptimization_RemovalOptions_SetRemoveOutputIntents(removal.get(), 1));
    ASSERT_TRUE(VorlexOptimization_RemovalOptions_SetRemoveAlternateImages(removal.get(), 1));
    // Algorithms 1 and 3 are the ones whose default layer settings differ from those of algorithm
    // 2: quality 1.0 for the first, DCT for the third. The quality set to 0.6 must replace the
    // default in both cases, while the compression must still follow the algorithm.
    for (int iAlgorithm : {1, 3}) {
        THandle<TVorlexOptimization_ImageRecompressionOptions> const image(
            VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(pMrc));
        ASSERT_TRUE(VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(image.get(), iAlgorithm));
        PDFOPT::COptimizer engine(&handler);
        dynamic_cast<TVorlexOptimizationProfiles_Profile*>(HandleObject(mrc.get()))->Apply(engine);
        EXPECT_EQ(engine.m_dMrcLayerQuality, 0.6);
        EXPECT_EQ(engine.m_dMrcLayerResolution, 90);
        EXPECT_TRUE(engine.m_bRecognizePictures);
        // The three strategy settings account for 0x80, 0x100 and 0x200, the two switches for 0x40
        // and 0x400. Together with 0x3D this makes 0x7FD: of the eleven low bits only the metadata
        // bit stays clear, so a setting that wrongly touched it would be noticed.
        EXPECT_EQ(engine.m_iRemoveFlags, c_iMrcRemove | 0x40 | 0x80 | 0x100 | 0x200 | 0x400);
        EXPECT_FALSE(engine.m_bFlattenSignatures);
        EXPECT_EQ(engine.m_iMrcLayerCompr, iAlgorithm == 1 ? eCompressionJPX : eCompressionDCT);
    }
}

// ---------------------------------------------------------------------------
// Image mappings

struct SLayout {
    // Page width and height, then the margins in the order left, bottom, right, top, which is also
    // the order of m_pageMargin in the mappings. Layout fills the struct by position, so the two
    // must change together.
    double w, h, l, b, r, t;
    bool bFit;
};

SLayout Layout(PDF::CImageImport const& i)
{
    return {i.m_dPageWidth, i.m_dPageHeight, i.m_dLeftMargin, i.m_dBottomMargin, i.m_dRightMargin, i.m_dTopMargin,
            i.m_bScaleImageToPage};
}

// Runs one mapping on a fresh importer and returns the page it wrote. The mapping is taken as
// const: a turned page may go into the importer but not into the mapping. A null pResolution, the
// default, stands for an image of unknown resolution.
SLayout Apply(TVorlexImage2Pdf_ImageMapping const& mapping, double w, double h,
              TVorlexGeomUnits_Resolution const* pResolution = nullptr)
{
    CQuiet handler;
    PDF::CImageImport importer(&handler);
    // The three switches start with the opposite of what is expected, so the checks below fail if
    // a mapping leaves one of them alone.
    importer.m_bFitPageToImage = true;
    importer.m_bCenterImage = false;
    importer.m_bOrientPageToImage = true;
    // The pixel counts are cut to whole numbers while the size in points passed with them keeps
    // its fraction. A width of 280.001 arrives as 280 pixels but still as 280.001 points, which
    // the exact fit test relies on.
    TVorlexGeomInt_Size const pixels{static_cast<int>(w), static_cast<int>(h)};
    mapping.ApplyPage(importer, pixels, pResolution, TVorlexGeomUnits_Size{w, h});
    // The switches every mapping writes the same way.
    EXPECT_FALSE(importer.m_bFitPageToImage);
    EXPECT_TRUE(importer.m_bCenterImage);
    EXPECT_FALSE(importer.m_bOrientPageToImage);
    return Layout(importer);
}

TEST(ImageMappings, FixedPagesTurnAndFit)
{
    TVorlexImage2Pdf_ShrinkToPage page;
    TVorlexImage2Pdf_ShrinkToFit fit;
    TVorlexImage2Pdf_ShrinkToPortrait portrait;

    // The default page matches A4 in whole points, 595 by 842, and the margin of 57 is 20 mm
    // (56.69 points) rounded. Content of 1000 by 500 is wider than the upright page, so
    // ShrinkToPage turns it to 842 by 595.
    SLayout l = Apply(page, 1000, 500);
    EXPECT_EQ(l.w, 842);
    EXPECT_EQ(l.h, 595);
    EXPECT_EQ(l.l, 57);
    EXPECT_TRUE(l.bFit);
    // ShrinkToFit shrinks the same content but never turns the page here, which is the difference
    // between the two mappings.
    l = Apply(fit, 1000, 500);
    EXPECT_EQ(l.w, 595);
    EXPECT_EQ(l.h, 842);
    EXPECT_TRUE(l.bFit);
    // Content that already fits is left at its size; only m_bForceFit makes the importer scale it
    // regardless.
    l = Apply(fit, 100, 100);
    EXPECT_FALSE(l.bFit);
    fit.m_bForceFit = true;
    EXPECT_TRUE(Apply(fit, 100, 100).bFit);
    // Portrait turns for wide content that does not fit, and only for that image.
    l = Apply(portrait, 1000, 500);
    EXPECT_EQ(l.w, 842);
    EXPECT_EQ(l.h, 595);
    l = Apply(portrait, 100, 100);
    EXPECT_EQ(l.w, 595);
    EXPECT_EQ(l.h, 842);
    EXPECT_FALSE(l.bFit);
    // The turn for the first image must not be stored in the mapping, or every later image
    // converted with it would start from a landscape page.
    EXPECT_LT(portrait.m_pageSize.dWidth, portrait.m_pageSize.dHeight);

    // A landscape page turns when tall content does not fit it.
    page.m_pageSize = {842, 595};
    l = Apply(page, 300, 700);
    EXPECT_EQ(l.w, 595);
    EXPECT_EQ(l.h, 842);

    // The fit test is strictly greater: content exactly as large as the page fits.
    TVorlexImage2Pdf_ShrinkToFit exact;
    exact.m_pageSize = {300, 400};
    // The room left for content is 300 - 10 - 10 = 280 by 400 - 20 - 20 = 360, exactly the first
    // size tried below. One thousandth of a point more in width is enough to require scaling.
    exact.m_pageMargin = {10, 20, 10, 20};
    EXPECT_FALSE(Apply(exact, 280, 360).bFit);
    EXPECT_TRUE(Apply(exact, 280.001, 360).bFit);

    // Lengths are rounded half away from zero.
    exact.m_pageSize = {300.5, 400.49};
    exact.m_pageMargin = {2.5, 0.5, 1.49, 0};
    l = Apply(exact, 10, 10);
    EXPECT_EQ(l.w, 301);
    EXPECT_EQ(l.h, 400);
    EXPECT_EQ(l.l, 3);
    EXPECT_EQ(l.b, 1);
    EXPECT_EQ(l.r, 1);
    EXPECT_EQ(l.t, 0);

    // A turn that would leave the margins no room on the turned page is not taken.
    TVorlexImage2Pdf_ShrinkToPage narrow;
    narrow.m_pageSize = {300, 600};
    // Turned to 600 by 300, the page would have 300 - 200 - 200 = -100 points of height left for
    // the image. Unturned it has 280 by 200, so the wide image is shrunk there instead.
    narrow.m_pageMargin = {10, 200, 10, 200};
    l = Apply(narrow, 1000, 100);
    EXPECT_EQ(l.w, 300);
    EXPECT_EQ(l.h, 600);
    EXPECT_TRUE(l.bFit);
}

TEST(ImageMappings, AutoSizesThePageToTheImage)
{
    // One mapping object serves the whole test, and its defaults hold up to the last case, which
    // changes page size and margins. A case that relies on the defaults has to stand before that
    // one.
    TVorlexImage2Pdf_Auto automatic;
    TVorlexGeomUnits_Resolution const r300{300, 300};
    TVorlexGeomUnits_Resolution const r72{72, 72};
    TVorlexGeomUnits_Resolution const r119{300, 119};
    // The size in points of a scan of 2480 by 3508 pixels at 300 DPI: 595.2 by 841.92.
    double const w = 2480 * 72.0 / 300, h = 3508 * 72.0 / 300;

    // A 300 DPI A4 scan: a standard page, no margins. The page is sized to the image
    // exactly, not to whole points: the image is drawn at its exact size.
    SLayout l = Apply(automatic, w, h, &r300);
    EXPECT_EQ(l.l + l.b + l.r + l.t, 0);
    // 3508 pixels are 841.92 points, a little more than A4's 841.89: shrunk to fit, the
    // width following the same factor.
    EXPECT_TRUE(l.bFit);
    // The factor is 841.89 / 841.92, about 0.99996, which takes the width from 595.2 to about
    // 595.18. The page width is therefore slightly less than A4's 595.28 and not snapped to it.
    EXPECT_DOUBLE_EQ(l.h, 297 * 72 / 25.4);
    EXPECT_DOUBLE_EQ(l.w, w * (297 * 72 / 25.4) / h);
    // Below 120 DPI on one axis, or without resolution: no standard-size test.
    double const dMargin = 20 * 72 / 25.4;
    // The horizontal 300 DPI does not make up for the vertical 119. The page then gets its
    // margins, and since an A4 sized image no longer fits between them, it is shrunk.
    l = Apply(automatic, w, h, &r119);
    EXPECT_DOUBLE_EQ(l.l, dMargin);
    EXPECT_TRUE(l.bFit);
    l = Apply(automatic, w, h, nullptr);
    EXPECT_DOUBLE_EQ(l.l, dMargin);
    // The same pixels at 72 DPI: scaled by about 0.194, the width limiting.
    l = Apply(automatic, 2480, 3508, &r72);
    EXPECT_DOUBLE_EQ(l.w, 210 * 72 / 25.4);
    EXPECT_NEAR(l.h, 795, 0.5);
    EXPECT_TRUE(l.bFit);
    // 5 per cent off a standard size on both axes still matches; more does not.
    l = Apply(automatic, 612 * 1.04, 792 * 0.96, &r300);
    EXPECT_EQ(l.l, 0);
    l = Apply(automatic, 612 * 1.06, 792, &r300);
    EXPECT_DOUBLE_EQ(l.l, dMargin);
    // Small images keep their size plus the margins, to the fraction of a point, and so
    // do the margins.
    l = Apply(automatic, 300, 225);
    EXPECT_DOUBLE_EQ(l.w, 300 + 40 * 72 / 25.4);
    EXPECT_DOUBLE_EQ(l.h, 225 + 40 * 72 / 25.4);
    EXPECT_DOUBLE_EQ(l.l, dMargin);
    EXPECT_FALSE(l.bFit);
    // Landscape content gets a landscape maximum.
    l = Apply(automatic, 2000, 1000);
    EXPECT_DOUBLE_EQ(l.w, 297 * 72 / 25.4);
    EXPECT_TRUE(l.bFit);

    // Wide content on a maximum page whose turned form leaves no room: the page stays
    // unturned and the scale positive.
    automatic.m_pageSize = {300, 600};
    automatic.m_pageMargin = {10, 200, 10, 200};
    l = Apply(automatic, 1000, 100);
    EXPECT_TRUE(l.bFit);
    EXPECT_EQ(l.w, 300);
    EXPECT_GT(l.h, 400);
    EXPECT_LE(l.h, 600);
}

// ---------------------------------------------------------------------------
// Image options and codec resolutions

class ImageFiles : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one folder and its images. The tests also
    // write their results there, so output names must not collide with the inputs or with files
    // another test still needs.
    static void SetUpTestSuite()
    {
        s_folder = vorlex_test::NewScratchFolder("capi_image2pdf");
        // The images cover the cases the tests tell apart: no stored resolution, 150 DPI colour,
        // 100 DPI gray, and a bitonal TIFF of three pages. The black line sits at row 20, 50 or
        // 80, so no two of those pages are alike.
        std::string const script =
            "import sys\n"
            "from PIL import Image\n"
            "d = sys.argv[1]\n"
            "img = Image.new('RGB', (200, 100))\n"
            "for y in range(100):\n"
            "    for x in range(200):\n"
            "        img.putpixel((x, y), (x, y * 2, 90))\n"
            "img.save(d + '/nores.png')\n"
            "img.save(d + '/dpi150.png', dpi=(150, 150))\n"
            "img.convert('L').save(d + '/gray.png', dpi=(100, 100))\n"
            "pages = [Image.new('1', (160, 120), 1) for i in range(3)]\n"
            "for i, p in enumerate(pages):\n"
            "    for x in range(20, 140):\n"
            "        p.putpixel((x, 20 + 30 * i), 0)\n"
            "pages[0].save(d + '/three.tif', save_all=True, append_images=pages[1:], compression='group4',\n"
            "              dpi=(200, 200))\n";
        vorlex_test::WriteFile(s_folder + "/make.py", script);
        int iStatus = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(s_folder + "/make.py") + " " +
                                    vorlex_test::ShellQuote(s_folder),
                                &iStatus);
        // Remembers the outcome for SetUp, which turns a failed script into skipped tests. Without
        // the flag the tests would run on and fail on missing image files.
        s_bMade = iStatus == 0;
    }
    void SetUp() override
    {
        if (!s_bMade)
            GTEST_SKIP() << "the images need /usr/bin/python3 with PIL";
    }
    static std::string s_folder;
    static bool s_bMade;
};

std::string ImageFiles::s_folder;
bool ImageFiles::s_bMade = false;

// A codec over a file, opened with the profile defaults.
struct COpenCodec {
    // Opens the file and selects page 1; whether that worked is only in m_bOpen, which callers
    // must check before using the codec. If no codec recognizes the data, m_pCodec stays null and
    // m_bOpen false.
    explicit COpenCodec(std::string const& path)
        : m_pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead)),
          m_pStream(new RUV::CBufferedInputStream(m_pFile.get(), false, 8192))
    {
        m_pCodec.reset(PDF::CCodec::CreateCodec(&m_handler, m_pStream.get()));
        if (m_pCodec) {
            // Both settings must be made before Open. The default resolution of -1 lets an image
            // without a stored resolution report a negative value, which the tests below use to
            // recognize the unknown case.
            m_pCodec->SetDecompress(false);
            m_pCodec->m_dDefaultResolution = -1;
            m_bOpen = m_pCodec->Open(m_pStream.get()) && m_pCodec->SetPage(1);
        }
    }
    // Closes the codec while its streams still exist; the members are destroyed only after this
    // body has run.
    ~COpenCodec()
    {
        if (m_pCodec)
            m_pCodec->Close();
    }
    // The order of these members matters. They are built from top to bottom, each from the ones
    // above, and destroyed in reverse, so the codec goes first and the handler it reports to goes
    // last.
    CQuiet m_handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pFile;
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pStream;
    std::unique_ptr<PDF::CCodec> m_pCodec;
    bool m_bOpen = false;
};

TEST_F(ImageFiles, UnusableResolutionsCountAsUnknown)
{
    TVorlexImage2Pdf_ImageOptions options;
    RUV::CObjectPtr<TVorlexImage2Pdf_Auto> const pAuto(new TVorlexImage2Pdf_Auto());
    // Without margins the page size is the image size in points, so the page dimensions checked
    // below show directly which resolution was used.
    pAuto->m_pageMargin = {0, 0, 0, 0};
    options.m_pMapping = pAuto.get();
    // 0, negative, infinite and NaN resolutions: 96 DPI, 200 by 100 pixels are 150 by 75 points.
    for (double const d : {0.0, -1.0, double(INFINITY), double(NAN)}) {
        SCOPED_TRACE(d);
        COpenCodec codec(s_folder + "/dpi150.png");
        ASSERT_TRUE(codec.m_bOpen);
        // PNG stores whole pixels per metre: 150 DPI becomes 5906, which reads back as 150.01.
        // Hence the tolerance here and for the height below.
        EXPECT_NEAR(codec.m_pCodec->GetXDPI(), 150, 0.05);
        // The bad value is put into the open codec, since an image file could not carry all four
        // of them. Only the horizontal axis is spoiled; the vertical one keeps the value read from
        // the file.
        codec.m_pCodec->SetXDPI(d);
        CQuiet handler;
        PDF::CImageImport importer(&handler);
        options.ApplyPage(importer, *codec.m_pCodec);
        // ApplyPage replaces the value in the codec itself and not just in its own calculation, so
        // whatever reads the codec afterwards sees 96 as well. The width is then 200 * 72 / 96 =
        // 150 points.
        EXPECT_EQ(codec.m_pCodec->GetXDPI(), 96);
        EXPECT_EQ(importer.m_dPageWidth, 150);
        // The vertical resolution was usable and is kept: 100 * 72 / 150 = 48. The axes are judged
        // separately, and one bad axis does not reset the other.
        EXPECT_NEAR(importer.m_dPageHeight, 48, 0.01); // 100 pixels at 150 DPI
        EXPECT_TRUE(std::isfinite(importer.m_dPageWidth));
    }
    // Without resolution both axes are 96 DPI.
    COpenCodec codec(s_folder + "/nores.png");
    ASSERT_TRUE(codec.m_bOpen);
    EXPECT_LT(codec.m_pCodec->GetXDPI(), 0);
    CQuiet handler;
    PDF::CImageImport importer(&handler);
    options.ApplyPage(importer, *codec.m_pCodec);
    EXPECT_EQ(importer.m_dPageWidth, 150);
    // Here the vertical axis is unknown too, so the height is 100 * 72 / 96 = 75 and not 48.
    EXPECT_EQ(importer.m_dPageHeight, 75);
    // Compressions: a PNG is decoded data, continuous tone goes to Flate.
    EXPECT_EQ(importer.m_eContinousCompression, eCompressionFlate);
    EXPECT_EQ(importer.m_eBitonalCompression, eCompressionG4);
    EXPECT_EQ(importer.m_eIndexedCompression, eCompressionFlate);
}

// Writes a bitonal page with our JBIG2 encoder.
bool WriteJbig2(std::string const& path)
{
    CQuiet handler;
    // The codec is chosen by the file name, so the path needs the extension of the wanted format.
    // The caller passes one ending in .jb2.
    std::unique_ptr<PDF::CCodec> const pCodec(PDF::CCodec::CreateCodec(&handler, path.c_str()));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    if (!pCodec || !pCodec->Create(pOut.get()))
        return false;
    // Size, depth, colour space and resolution describe the page and have to be complete before
    // BeginPage. The 300 DPI set here is what the test later looks for in the PDF.
    pCodec->SetWidth(240);
    pCodec->SetHeight(160);
    pCodec->SetBitsPerComponent(1);
    pCodec->SetComponentsPerPixel(1);
    pCodec->SetColorSpace(eColorSpaceGray);
    pCodec->SetXDPI(300);
    pCodec->SetYDPI(300);
    if (!pCodec->BeginPage())
        return false;
    // 240 pixels at one bit each make 30 bytes per row. Changing the width above means changing
    // this number and the loop bound with it.
    std::vector<unsigned char> row(30);
    for (int y = 0; y < 160; ++y) {
        // Every third byte is half black, and the pattern moves by one byte every 8 rows: bytes 0,
        // 3, 6 in rows 0 to 7, bytes 2, 5, 8 in rows 8 to 15. The page thus has structure in both
        // directions and is not blank.
        for (int x = 0; x < 30; ++x)
            row[static_cast<size_t>(x)] = static_cast<unsigned char>((y / 8 + x) % 3 == 0 ? 0x0F : 0xFF);
        if (!pCodec->Encode(y, row.data()))
            return false;
    }
    return pCodec->EndPage() && pCodec->Close();
}

// Converts one image file to a PDF file and returns the result document, or null on failure. The
// caller releases the result; the converter, the image and both descriptors are already released
// or closed by then.
TVorlexPdf_Document* ConvertFile(std::string const& in, std::string const& out, TVorlexImage2PdfProfiles_Profile* pProfile)
{
    TVorlexSys_StreamDescriptor inDesc{}, outDesc{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&inDesc, in.c_str(), 1) ||
        !VorlexSys_PathStreamDescriptor_CreateA(&outDesc, out.c_str(), 0))
        return nullptr;
    // The result is not checked here: a null image goes on to Convert, which refuses it and
    // returns null, so the caller sees one kind of failure for an unreadable file and a failed
    // conversion.
    TVorlexImage_Document* const pImage = VorlexImage_Document_Open(&inDesc);
    TVorlexImage2Pdf_Converter* const pConverter = VorlexImage2Pdf_Converter_New();
    TVorlexPdf_Document* const pResult =
        VorlexImage2Pdf_Converter_Convert(pConverter, pImage, &outDesc, pProfile, nullptr);
    Vorlex_Release(pConverter);
    if (pImage)
        Vorlex_Release(pImage);
    VorlexSys_PathStreamDescriptor_Close(&outDesc);
    VorlexSys_PathStreamDescriptor_Close(&inDesc);
    return pResult;
}

// The JBIG2 codec reports no stored compression and gives no compressed data, so a JBIG2
// page is decoded and written as CCITT G4 at every version; its resolution stays.
TEST_F(ImageFiles, Jbig2PagesAreWrittenAsG4)
{
    std::string const jb2 = s_folder + "/page.jb2";
    ASSERT_TRUE(WriteJbig2(jb2));
    THandle<TVorlexImage2PdfProfiles_Default> const profile(VorlexImage2PdfProfiles_Default_New());
    auto* const pProfile = reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(profile.get());
    struct SCase {
        int iConformance;
        char const* szEncoding;
    } const cases[] = {{0x1700, "ccitt"}, {0x1400, "ccitt"}, {0x1300, "ccitt"}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.iConformance);
        ASSERT_TRUE(VorlexImage2PdfProfiles_Default_SetConformance(profile.get(), c.iConformance));
        // All cases write to the same path. The result is released before pdfimages reads the
        // file, and the next case overwrites it.
        std::string const out = s_folder + "/jbig2.pdf";
        TVorlexPdf_Document* const pResult = ConvertFile(jb2, out, pProfile);
        ASSERT_NE(pResult, nullptr) << Vorlex_GetLastError();
        Vorlex_Release(pResult);
        std::string const list = vorlex_test::RunCommand("pdfimages -list " + vorlex_test::ShellQuote(out));
        EXPECT_NE(list.find(c.szEncoding), std::string::npos) << list;
        // The two resolution columns of pdfimages, horizontal and vertical. The spaces are part of
        // the match, so that 300 is not found inside another number.
        EXPECT_NE(list.find("  300   300"), std::string::npos) << list;
    }
}

// A 300 DPI page of text in Liberation Serif as a Group 4 TIFF (ImageMagick), in one strip,
// in one strip with the bits of each byte reversed, and in strips of 16 rows (tiffcp):
// the PDF's image data is the same in all three and is the single strip's data, which
// tiff2pdf passes on unchanged. The first two keep that data, the third is decoded and
// encoded again; the image decodes to the TIFF's pixels.
TEST_F(ImageFiles, Group4TextPagesKeepTheirData)
{
    std::string const font = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    std::string const d = vorlex_test::ShellQuote(s_folder);
    int iStatus = 0;
    // The commands are chained with &&, so the one exit status covers all of them. They leave
    // three TIFF files with the same pixels, the raw fax data of the PDF made by tiff2pdf as the
    // reference, and text.pbm for the comparison of pixels.
    vorlex_test::RunCommand("cd " + d + " && /usr/bin/convert -size 2480x1100 xc:white -font " +
                                vorlex_test::ShellQuote(font) +
                                " -pointsize 42 -annotate +150+200 'Fax pages of text at 300 dots per inch,'"
                                " -annotate +150+420 'rendered with Liberation Serif and kept as they are.'"
                                " -pointsize 20 -annotate +150+700 'small print: 0123456789 abcdefghijklmnopqrstuvwxyz'"
                                " -monochrome -units PixelsPerInch -density 300 -compress Group4 text.tif"
                                " && tiffcp -c g4 -f lsb2msb text.tif text-lsb.tif && tiffcp -c g4 -r 16 text.tif text-strips.tif"
                                " && tiff2pdf -o peer.pdf text.tif && pdfimages -ccitt peer.pdf peer"
                                " && /usr/bin/convert text.tif text.pbm",
                            &iStatus);
    ASSERT_EQ(iStatus, 0);
    std::string const peer = vorlex_test::ReadFile(s_folder + "/peer-000.ccitt");
    // Guards the comparisons that follow: if the reference were empty or nearly so, equal data
    // would prove nothing.
    ASSERT_GT(peer.size(), 1000u);
    THandle<TVorlexImage2PdfProfiles_Default> const profile(VorlexImage2PdfProfiles_Default_New());
    auto* const pProfile = reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(profile.get());
    for (char const* szName : {"text", "text-lsb", "text-strips"}) {
        SCOPED_TRACE(szName);
        std::string const out = s_folder + "/" + szName + ".pdf";
        TVorlexPdf_Document* const pResult = ConvertFile(s_folder + "/" + szName + ".tif", out, pProfile);
        ASSERT_NE(pResult, nullptr) << Vorlex_GetLastError();
        Vorlex_Release(pResult);
        std::string const q = vorlex_test::ShellQuote(out);
        // The results of the previous file are deleted first; otherwise a run that extracts
        // nothing would be compared with old files and pass. The first pdfimages call takes out
        // the raw fax data, the second the decoded image.
        vorlex_test::RunCommand("cd " + d + " && rm -f ours-* && pdfimages -ccitt " + q + " ours && pdfimages " + q +
                                    " ours-image",
                                &iStatus);
        ASSERT_EQ(iStatus, 0);
        EXPECT_EQ(vorlex_test::ReadFile(s_folder + "/ours-000.ccitt"), peer);
        std::string const list = vorlex_test::RunCommand("pdfimages -list " + q);
        EXPECT_NE(list.find("2480  1100  gray    1   1  ccitt"), std::string::npos) << list;
        // Pixel for pixel the TIFF's page, as poppler decodes it.
        std::string const diff =
            vorlex_test::RunCommand("cd " + d + " && /usr/bin/compare -metric AE text.pbm ours-image-000.pbm null: 2>&1");
        EXPECT_EQ(diff, "0") << diff;
    }
    // The codec still delivers every fax page decoded; it offers the data of the one-strip
    // pages besides.
    struct SKept {
        char const* szName;
        bool bKept;
    } const kept[] = {{"text", true}, {"text-lsb", true}, {"text-strips", false}};
    for (SKept const& k : kept) {
        SCOPED_TRACE(k.szName);
        COpenCodec codec(s_folder + "/" + k.szName + ".tif");
        ASSERT_TRUE(codec.m_bOpen);
        EXPECT_EQ(codec.m_pCodec->GetCompression(), eCompressionNone);
        // COpenCodec asked for SetDecompress(false) before Open, yet the codec reports true
        // afterwards: for fax pages it overrides the request. A caller must look at this value
        // after opening and not assume its own setting held.
        EXPECT_TRUE(codec.m_pCodec->GetDecompress());
        EXPECT_EQ(codec.m_pCodec->GetCompressedStream(), nullptr);
        PDF::CCodec::TStream* const pKept = codec.m_pCodec->GetReproducibleGroup4();
        EXPECT_EQ(pKept != nullptr, k.bKept);
        if (pKept) {
            std::string bytes(static_cast<size_t>(pKept->GetLength()), '\0');
            pKept->Reset();
            // The stream is sized by GetLength and reset before reading, and the count read must
            // equal that length. For text-lsb the bytes still equal the reference, so the stream
            // delivers them with the bit order already turned back.
            EXPECT_EQ(pKept->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()), bytes.size());
            EXPECT_EQ(bytes, peer);
        }
    }
}

// The events of the actions as the event service logs them, one line per event:
// "subfeature|error|message|pages".
std::vector<std::string> LoggedEvents(usagetest::CService const& service)
{
    std::string const log = usagetest::TempPath("image2pdf-log");
    std::string const script = usagetest::TempPath("image2pdf-events.py");
    std::string text;
    for (std::string const& line : service.Log())
        text += line + "\n";
    vorlex_test::WriteFile(log, text);
    vorlex_test::WriteFile(script,
                           "import json, sys\n"
                           "for line in open(sys.argv[1]):\n"
                           "    body = json.loads(line)['body']\n"
                           "    for e in (body if isinstance(body, list) else [body]):\n"
                           "        p = e['payload']\n"
                           "        print('|'.join(str(x) for x in [p.get('subfeature'), p.get('error', '-'),\n"
                           "              p.get('errorMessage', '-'), p.get('pages')]))\n");
    std::string const out = vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(script) +
                                                    " " + vorlex_test::ShellQuote(log));
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits at line ends and drops whatever follows the last one. Nothing is lost by that,
    // because each print ends its line: "a\nb\n" gives "a" and "b" with no empty entry after them.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// Checks send no event; ConvertMultiple sends one per document; the optimizer's refusal of
// output options of another family sends one.
TEST_F(ImageFiles, UsageEvents)
{
    // Declared outside the inner block and used after Vorlex_Uninitialize, because the log is read
    // from it at the end.
    usagetest::CService service;
    ASSERT_NE(service.Port(), 0);
    Vorlex_Initialize();
    ASSERT_EQ(Vorlex_Sdk_SetUsageTrackingServiceA(service.Url().c_str(), usagetest::kKey, usagetest::kIV), 1);
    ASSERT_EQ(Vorlex_Sdk_SetUsageTracking(1), 1);
    {
        TVorlexSys_StreamDescriptor in1{}, in2{}, out{};
        ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in1, (s_folder + "/three.tif").c_str(), 1));
        ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in2, (s_folder + "/gray.png").c_str(), 1));
        THandle<TVorlexImage_Document> const tiff(VorlexImage_Document_Open(&in1));
        THandle<TVorlexImage_Document> const png(VorlexImage_Document_Open(&in2));
        ASSERT_TRUE(tiff.get() && png.get());
        THandle<TVorlexImage_DocumentList> const list(VorlexImage_DocumentList_New());
        VorlexImage_DocumentList_Add(list.get(), tiff.get());
        VorlexImage_DocumentList_Add(list.get(), png.get());
        THandle<TVorlexImage2Pdf_Converter> const converter(VorlexImage2Pdf_Converter_New());
        THandle<TVorlexImage2PdfProfiles_Default> const profile(VorlexImage2PdfProfiles_Default_New());
        auto* const pProfile = reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(profile.get());
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
        // Two calls with a missing argument. They return null and must leave no line in the log;
        // the expected list would otherwise have entries ahead of the first successful conversion.
        EXPECT_EQ(VorlexImage2Pdf_Converter_ConvertMultiple(nullptr, list.get(), &out, pProfile, nullptr), nullptr);
        EXPECT_EQ(VorlexImage2Pdf_Converter_Convert(converter.get(), nullptr, &out, pProfile, nullptr), nullptr);
        // The TIFF has three pages and the PNG one, so the result has four. The log is expected to
        // show the documents separately, with 3 and 1.
        TVorlexPdf_Document* const pResult =
            VorlexImage2Pdf_Converter_ConvertMultiple(converter.get(), list.get(), &out, pProfile, nullptr);
        ASSERT_NE(pResult, nullptr);
        EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 4);
        TVorlexSys_StreamDescriptor out2{};
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out2));
        TVorlexPdf_Document* const pOne = VorlexImage2Pdf_Converter_Convert(converter.get(), tiff.get(), &out2, pProfile, nullptr);
        ASSERT_NE(pOne, nullptr);
        EXPECT_EQ(VorlexPdf_Document_GetPageCount(pOne), 3);

        // The optimizer on the converted document.
        THandle<TVorlexOptimization_Optimizer> const optimizer(VorlexOptimization_Optimizer_New());
        THandle<TVorlexOptimizationProfiles_Print> const print(VorlexOptimizationProfiles_Print_New());
        // Output options that are valid objects but belong to signing. The handle is cast to the
        // general options type below, so only a check of the object's real type can refuse it.
        THandle<TVorlexSign_OutputOptions> const signOptions(VorlexSign_OutputOptions_New());
        auto* const pPrint = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(print.get());
        TVorlexSys_StreamDescriptor out3{};
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out3));
        // A missing profile counts as an argument check and sends nothing, unlike the refusal of
        // the options in the next call. Both leave out3 unused, so the same descriptor can serve
        // the successful call after them.
        EXPECT_EQ(VorlexOptimization_Optimizer_OptimizeDocument(optimizer.get(), pResult, &out3, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(VorlexOptimization_Optimizer_OptimizeDocument(
                      optimizer.get(), pResult, &out3, pPrint, reinterpret_cast<TVorlexPdf_OutputOptions*>(signOptions.get())),
                  nullptr);
        TVorlexPdf_Document* const pOptimized =
            VorlexOptimization_Optimizer_OptimizeDocument(optimizer.get(), pResult, &out3, pPrint, nullptr);
        ASSERT_NE(pOptimized, nullptr);
        // The documents are released before the memory descriptors they were written to are
        // closed.
        Vorlex_Release(pOptimized);
        Vorlex_Release(pOne);
        Vorlex_Release(pResult);
        VorlexSys_MemoryStreamDescriptor_Close(&out3);
        VorlexSys_MemoryStreamDescriptor_Close(&out2);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
        VorlexSys_PathStreamDescriptor_Close(&in1);
        VorlexSys_PathStreamDescriptor_Close(&in2);
    }
    Vorlex_Uninitialize();
    std::vector<std::string> const events = LoggedEvents(service);
    // The comparison is exact in number, order and text: five events for the eight calls, the
    // three refused for null arguments being absent. The optimizer's events carry 4 pages, as they
    // concern the merged document.
    std::vector<std::string> const expected = {
        "ConvertMultiple|-|-|3",
        "ConvertMultiple|-|-|1",
        "Convert|-|-|3",
        "OptimizeDocument|eVorlex_Error_IllegalArgument|The type of the output options object is not supported.|4",
        "OptimizeDocument|-|-|4",
    };
    EXPECT_EQ(events, expected);
    // The tracking settings belong to the process and not to this test. They are cleared so that
    // later tests do not send events to a service that ends with this function.
    Vorlex_Sdk_SetUsageTracking(0);
    Vorlex_Sdk_SetUsageTrackingServiceA(nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Archive conversions judged by the PDF/A validator

struct SFile {
    TVorlexSys_StreamDescriptor desc{};
    bool ok;
    SFile(std::string const& path, bool bRead) { ok = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), bRead); }
    ~SFile()
    {
        if (ok)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

TEST_F(ImageFiles, ArchiveOutputsConform)
{
    struct SCase {
        TPDFCompliance compliance;
        char const* szName;
    } const cases[] = {{ePDFA1b, "a1b"}, {ePDFA2b, "a2b"}, {ePDFA2a, "a2a"}, {ePDFA3u, "a3u"}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const out = s_folder + "/" + c.szName + ".pdf";
        {
            THandle<TVorlexImage2PdfProfiles_Archive> const profile(VorlexImage2PdfProfiles_Archive_New());
            // The same enumerator is given to the C interface as the conformance and later to the
            // validator as the level to check, so the two cannot drift apart.
            ASSERT_TRUE(VorlexImage2PdfProfiles_Archive_SetConformance(profile.get(), c.compliance));
            // The list obtained here is the profile's own: adding to it changes the profile
            // without a call to set it back. There is one text per image, in the order the images
            // are added to the list below.
            THandle<TVorlex_StringList> const alt(VorlexImage2PdfProfiles_Archive_GetAlternateText(profile.get()));
            Vorlex_StringList_AddA(alt.get(), "A gradient");
            Vorlex_StringList_AddA(alt.get(), "A gray gradient");
            VorlexImage2PdfProfiles_Archive_SetLanguageA(profile.get(), "en-GB");
            // The files are declared before the document handles and are therefore closed after
            // them, since locals are destroyed in reverse order.
            SFile in1(s_folder + "/dpi150.png", true), in2(s_folder + "/gray.png", true), output(out, false);
            ASSERT_TRUE(in1.ok && in2.ok && output.ok);
            THandle<TVorlexImage_Document> const image1(VorlexImage_Document_Open(&in1.desc));
            THandle<TVorlexImage_Document> const image2(VorlexImage_Document_Open(&in2.desc));
            THandle<TVorlexImage_DocumentList> const list(VorlexImage_DocumentList_New());
            VorlexImage_DocumentList_Add(list.get(), image1.get());
            VorlexImage_DocumentList_Add(list.get(), image2.get());
            THandle<TVorlexImage2Pdf_Converter> const converter(VorlexImage2Pdf_Converter_New());
            THandle<TVorlexPdf_Document> const result(VorlexImage2Pdf_Converter_ConvertMultiple(
                converter.get(), list.get(), &output.desc,
                reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(profile.get()), nullptr));
            ASSERT_NE(result.get(), nullptr) << Vorlex_GetLastError();
            EXPECT_EQ(VorlexPdf_Document_GetPageCount(result.get()), 2);
        }
        // This handler records instead of discarding, so a failed conformance check can print the
        // validator's findings through Dump.
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        PDF::CValidator validator(&document);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
            new RUV::CFileStream(out.c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(validator.Open(pStream.get(), PDF::CTextString(""), c.compliance));
        // Two different answers are needed: Validate says that the check ran, IsConforming what it
        // found. A check on the first alone would accept a file with violations.
        EXPECT_TRUE(validator.Validate());
        EXPECT_TRUE(validator.IsConforming()) << handler.Dump();
        validator.Close();
    }
}

} // namespace
