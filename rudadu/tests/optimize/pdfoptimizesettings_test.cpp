// The optimizer's settings: defaults, every preset member by member, the resets of
// SetProfile and what it leaves alone, the setters' accepted sets and the three
// compression mappings, as tables.
#include <rudadu/optimize/pdfoptimizesettings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace PDF;

namespace {

// The members a preset may change, in one comparable record.
struct CPresetValues {
    // The order of the members is a contract. Read and every table row fill this record by
    // position, so two swapped doubles would still compile and silently compare the wrong
    // settings. Add a member here, in Read, in ExpectEqual and in the tables together.
    double dBitRes, dBitThr, dGrayRes, dGrayThr, dColorRes, dColorThr, dQuality;
    int32_t iBit, iCnt, iInd, iColorConversion;
    bool bReduce, bClip;
    int32_t iRemove;
    bool bSubset, bMergePrograms, bMergeFonts, bRemoveStd, bCompact, bDuplicates, bRewrite;
};

CPresetValues Read(COptimizerSettings const& s)
{
    // Copies the settings in exactly the order CPresetValues declares them. The record is a
    // snapshot, so a later SetProfile on s does not alter a result already read.
    return {s.m_dBitonalResolution, s.m_dBitonalThreshold, s.m_dGrayResolution, s.m_dGrayThreshold,
            s.m_dColorResolution, s.m_dColorThreshold, s.m_dQuality, s.m_iBitCompr, s.m_iCntCompr, s.m_iIndCompr,
            s.m_iColorConversion, s.m_bReduceColorComplexity, s.m_bClipImages, s.m_iRemoveFlags, s.m_bSubsetFonts,
            s.m_bMergeFontPrograms, s.m_bMergeFonts, s.m_bRemoveStandardFonts, s.m_bCompactFonts,
            s.m_bRemoveDuplicates, s.m_bRewriteContent};
}

// Compares field by field instead of whole records, so a failure names the field, and the EXPECT
// checks go on to report each further difference. The trace adds which profile and starting state
// was being tested, since every failure here has the same source line.
void ExpectEqual(CPresetValues const& a, CPresetValues const& e, std::string const& what)
{
    SCOPED_TRACE(what);
    // The doubles are compared exactly, with no tolerance. That works as long as the settings hold
    // the plain double constants; a value such as 0.8 passed through a float would no longer
    // match.
    EXPECT_EQ(a.dBitRes, e.dBitRes);
    EXPECT_EQ(a.dBitThr, e.dBitThr);
    EXPECT_EQ(a.dGrayRes, e.dGrayRes);
    EXPECT_EQ(a.dGrayThr, e.dGrayThr);
    EXPECT_EQ(a.dColorRes, e.dColorRes);
    EXPECT_EQ(a.dColorThr, e.dColorThr);
    EXPECT_EQ(a.dQuality, e.dQuality);
    EXPECT_EQ(a.iBit, e.iBit);
    EXPECT_EQ(a.iCnt, e.iCnt);
    EXPECT_EQ(a.iInd, e.iInd);
    EXPECT_EQ(a.iColorConversion, e.iColorConversion);
    EXPECT_EQ(a.bReduce, e.bReduce);
    EXPECT_EQ(a.bClip, e.bClip);
    EXPECT_EQ(a.iRemove, e.iRemove);
    EXPECT_EQ(a.bSubset, e.bSubset);
    EXPECT_EQ(a.bMergePrograms, e.bMergePrograms);
    EXPECT_EQ(a.bMergeFonts, e.bMergeFonts);
    EXPECT_EQ(a.bRemoveStd, e.bRemoveStd);
    EXPECT_EQ(a.bCompact, e.bCompact);
    EXPECT_EQ(a.bDuplicates, e.bDuplicates);
    EXPECT_EQ(a.bRewrite, e.bRewrite);
}

// The expected record for a new object, and also for profiles 0, 6, -1 and 127 in the preset
// table. A changed default therefore has to be changed here once, and also in the preset rows that
// spell out the same number.
constexpr CPresetValues c_defaults = {200, -1, 150, -1, 150, -1, 0.75, 0, 0, 0, 0, false, false, 0,
                                      false, false, false, false, false, false, false};

// Sets every member SetProfile resets to a value no preset uses.
void Scramble(COptimizerSettings& s)
{
    s.m_dBitonalResolution = s.m_dBitonalThreshold = s.m_dGrayResolution = s.m_dGrayThreshold = 1;
    s.m_dColorResolution = s.m_dColorThreshold = s.m_dQuality = 2;
    // Written straight to the members, past the masking setters, so bits outside the accepted sets
    // are present too: 0x7FF holds 0x002, which SetBitonalCompression would drop.
    s.m_iBitCompr = s.m_iCntCompr = s.m_iIndCompr = 0x7FF;
    s.m_bForceRecompression = s.m_bKeepOnlyIfAllowed = s.m_bSkipUnchanged = true;
    s.m_iMrcMaskCompr = eCompressionJBIG2;
    s.m_iMrcLayerCompr = eCompressionDCT;
    s.m_dMrcLayerQuality = 0.9;
    s.m_dMrcLayerResolution = 300;
    s.m_iMrcPictCompr = eCompressionJPX;
    // This flag is true after construction, so it is scrambled to false, the opposite of the other
    // flags set here.
    s.m_bRecognizePictures = false;
    s.m_iColorConversion = 3;
    s.m_iDitheringMode = eDitheringModeFloydSteinberg;
    s.m_bReduceColorComplexity = true;
    s.m_iRemoveFlags = 0xFFF;
    s.m_bFlattenSignatures = s.m_bRemoveStandardFonts = s.m_bSubsetFonts = s.m_bMergeFontPrograms = true;
    s.m_bMergeFonts = s.m_bRemoveDuplicates = s.m_bRewriteContent = s.m_bClipImages = true;
    s.m_bRemoveImages = s.m_bCompactFonts = s.m_bConvertToType1 = true;
}

TEST(OptimizerSettings, DefaultsAfterConstruction)
{
    COptimizerSettings s;
    ExpectEqual(Read(s), c_defaults, "constructed");
    // The flags are joined with ||, so one true flag fails the line without telling which. The
    // members in this test that CPresetValues lacks are checked directly.
    EXPECT_FALSE(s.m_bAnalyzed || s.m_bMarkKeep || s.m_bMarkAllGlyphs || s.m_bAnalyzeFonts || s.m_bCopyContent);
    EXPECT_FALSE(s.m_bComplianceLost || s.m_bKeepCompliance || s.m_bInAcroForm || s.m_bInFields || s.m_bInMask);
    EXPECT_EQ(s.m_iMrcMaskCompr, eCompressionG4);
    EXPECT_EQ(s.m_iMrcLayerCompr, eCompressionJPX);
    EXPECT_EQ(s.m_dMrcLayerQuality, 0.25);
    EXPECT_EQ(s.m_dMrcLayerResolution, 70);
    EXPECT_EQ(s.m_iMrcPictCompr, eCompressionDCT);
    EXPECT_TRUE(s.m_bRecognizePictures);
    EXPECT_FALSE(s.m_bForceRecompression || s.m_bKeepOnlyIfAllowed || s.m_bSkipUnchanged);
    EXPECT_EQ(s.m_iDitheringMode, eDitheringModeNone);
    EXPECT_EQ(s.m_iDctPostCompr, eCompressionFlate);
    EXPECT_FALSE(s.m_bFlattenSignatures || s.m_bDumpImages || s.m_bExtractFonts || s.m_bEmbedFonts);
    EXPECT_FALSE(s.m_bUnembedFonts || s.m_bRenameFonts || s.m_bRemoveImages || s.m_bConvertToType1);
    // These masks are the ones the three attempt setters apply; AttemptSetters expects the same
    // numbers when 0xFFFF is passed.
    EXPECT_EQ(COptimizerSettings::m_iBitComprAllow, 0x4DD);
    EXPECT_EQ(COptimizerSettings::m_iCntComprAllow, 0x707);
    EXPECT_EQ(COptimizerSettings::m_iIndComprAllow, 0x40D);
}

// Runs each profile twice and expects the same record both times, which shows that the result
// depends on the profile alone and not on the settings held before.
TEST(OptimizerSettings, PresetTable)
{
    struct CCase {
        // Kept as a plain number so that the table can also list values meant to fall back to the
        // defaults, such as 127; it is cast to the enumeration only at the call.
        int32_t iProfile;
        CPresetValues values;
    };
    // Each row gives the complete result, not just the differences from the defaults. Row 128
    // differs from c_defaults only in bMergePrograms and bMergeFonts, while its neighbour 127
    // gives the defaults unchanged.
    std::vector<CCase> const cases = {
        {0, c_defaults},
        {1, {200, 280, 150, 210, 150, 210, 0.75, 0x4C0, 0x506, 0x404, 1, true, true, 0x07F,
             true, true, false, false, true, true, true}},
        {2, {200, -1, 150, -1, 150, -1, 0.8, 0x440, 0x406, 0x404, 2, true, true, 0x03D,
             true, true, false, false, true, true, true}},
        {3, {160, 220, 130, 180, 130, 180, 0.7, 0x4C0, 0x506, 0x40C, 1, true, true, 0x6FF,
             true, true, false, true, true, true, true}},
        {4, {200, -1, 150, -1, 150, -1, 0.75, 0, 0x200, 0, 1, false, true, 0x03D,
             true, true, false, false, false, true, true}},
        {5, {200, -1, 150, -1, 150, -1, 0.8, 0x4C0, 0x506, 0x404, 0, true, true, 0x050,
             true, true, false, false, true, true, true}},
        {6, c_defaults},
        {-1, c_defaults},
        {127, c_defaults},
        {128, {200, -1, 150, -1, 150, -1, 0.75, 0, 0, 0, 0, false, false, 0,
               false, true, true, false, false, false, false}},
    };
    for (CCase const& c : cases) {
        // Each preset from the defaults and from a state where every reset member differs.
        COptimizerSettings fresh;
        fresh.SetProfile(static_cast<TPDFOptimizationProfile>(c.iProfile));
        ExpectEqual(Read(fresh), c.values, "fresh, profile " + std::to_string(c.iProfile));
        COptimizerSettings used;
        // A new object cannot reveal a forgotten reset, because the member already holds its
        // default. Profile 4, for example, expects iBit 0: without the reset the scrambled object
        // would still hold 0x7FF.
        Scramble(used);
        used.SetProfile(static_cast<TPDFOptimizationProfile>(c.iProfile));
        ExpectEqual(Read(used), c.values, "scrambled, profile " + std::to_string(c.iProfile));
        SCOPED_TRACE(c.iProfile);
        // From here on the members are ones CPresetValues does not carry. They must return to the
        // same values for every profile in the table, so the expectations stand outside the rows.
        EXPECT_FALSE(used.m_bForceRecompression || used.m_bKeepOnlyIfAllowed || used.m_bSkipUnchanged);
        EXPECT_EQ(used.m_iMrcMaskCompr, eCompressionG4);
        EXPECT_EQ(used.m_iMrcLayerCompr, eCompressionJPX);
        EXPECT_EQ(used.m_dMrcLayerQuality, 0.25);
        EXPECT_EQ(used.m_dMrcLayerResolution, 70);
        EXPECT_EQ(used.m_iMrcPictCompr, eCompressionDCT);
        EXPECT_TRUE(used.m_bRecognizePictures);
        EXPECT_EQ(used.m_iDitheringMode, eDitheringModeNone);
        EXPECT_FALSE(used.m_bFlattenSignatures || used.m_bRemoveImages || used.m_bConvertToType1);
    }
}

TEST(OptimizerSettings, ProfileLeavesStateAndRequestsAlone)
{
    COptimizerSettings s;
    // Profile 3 is the only row of the preset table that turns on the removal of standard fonts,
    // so this flag shows that the first call took effect and that the second one undid it.
    s.SetProfile(eOptimizationProfileMaxCompression);
    EXPECT_TRUE(s.m_bRemoveStandardFonts);
    // These members are false after construction and are raised between the two SetProfile calls.
    // If the second call reset one of them, it would show as false below.
    s.m_bKeepCompliance = s.m_bDumpImages = s.m_bExtractFonts = true;
    s.m_bEmbedFonts = s.m_bUnembedFonts = s.m_bRenameFonts = true;
    s.m_bAnalyzed = s.m_bMarkKeep = s.m_bMarkAllGlyphs = s.m_bAnalyzeFonts = s.m_bCopyContent = true;
    s.m_bComplianceLost = s.m_bInAcroForm = s.m_bInFields = s.m_bInMask = true;
    // Differs from the constructed eCompressionFlate, so a reset by SetProfile would be noticed.
    s.m_iDctPostCompr = eCompressionOther;
    s.SetProfile(eOptimizationProfileDefault);
    // 3 then 0: the standard-font removal goes again, the rest stays.
    EXPECT_FALSE(s.m_bRemoveStandardFonts);
    ExpectEqual(Read(s), c_defaults, "3 then 0");
    EXPECT_TRUE(s.m_bKeepCompliance && s.m_bDumpImages && s.m_bExtractFonts);
    EXPECT_TRUE(s.m_bEmbedFonts && s.m_bUnembedFonts && s.m_bRenameFonts);
    EXPECT_TRUE(s.m_bAnalyzed && s.m_bMarkKeep && s.m_bMarkAllGlyphs && s.m_bAnalyzeFonts && s.m_bCopyContent);
    EXPECT_TRUE(s.m_bComplianceLost && s.m_bInAcroForm && s.m_bInFields && s.m_bInMask);
    EXPECT_EQ(s.m_iDctPostCompr, eCompressionOther);
}

TEST(OptimizerSettings, AttemptSetters)
{
    struct CCase {
        int iKind; // 0 bitonal, 1 continuous, 2 indexed
        int32_t iSet;
        int32_t iStored;
    };
    // The stored value is the passed set masked with the accepted one. For kind 1, 0x0F8 shares no
    // bit with 0x707 and gives 0, while 0x506 lies wholly inside and is kept. For kind 0, -1 has
    // all bits set and gives the whole mask 0x4DD.
    CCase const cases[] = {
        {0, 0xFFFF, 0x4DD}, {0, 0x002, 0}, {0, 0x040, 0x040}, {0, 0x200, 0}, {0, -1, 0x4DD}, {0, 0x4C0, 0x4C0},
        {1, 0xFFFF, 0x707}, {1, 0x200, 0x200}, {1, 0x040, 0}, {1, 0x506, 0x506}, {1, 0x0F8, 0},
        {2, 0xFFFF, 0x40D}, {2, 0x002, 0}, {2, 0x40C, 0x40C}, {2, 0x100, 0}, {2, 0, 0},
    };
    for (CCase const& c : cases) {
        COptimizerSettings s;
        // 0x55 is no expected result in the table, so a stored 0 proves that the setter wrote it
        // rather than left the member alone.
        s.m_iBitCompr = s.m_iCntCompr = s.m_iIndCompr = 0x55;
        switch (c.iKind) {
        case 0: s.SetBitonalCompression(c.iSet); break;
        case 1: s.SetContinuousCompression(c.iSet); break;
        default: s.SetIndexedCompression(c.iSet); break;
        }
        int32_t const stored = c.iKind == 0 ? s.m_iBitCompr : c.iKind == 1 ? s.m_iCntCompr : s.m_iIndCompr;
        // The kind is streamed before std::hex, which stays in force for the numbers after it.
        EXPECT_EQ(stored, c.iStored) << "kind " << c.iKind << " set 0x" << std::hex << c.iSet;
    }
}

TEST(OptimizerSettings, CompressionAndDitheringSetters)
{
    // For each setter the values 0 to 12 (and -1): stored or ignored.
    struct CCase {
        char const* szName;
        // Setter and member are held as member pointers, so one loop can drive all three pairs; a
        // row must name the member its setter writes.
        void (COptimizerSettings::*pSet)(TPDFCompression);
        TPDFCompression COptimizerSettings::*pMember;
        TPDFCompression eStart;
        std::vector<int32_t> accepted;
    };
    CCase const cases[] = {
        {"mask", &COptimizerSettings::SetMrcMaskCompression, &COptimizerSettings::m_iMrcMaskCompr, eCompressionG4,
         {0, 2, 3, 4, 5, 6, 7}},
        {"layer", &COptimizerSettings::SetMrcLayerCompression, &COptimizerSettings::m_iMrcLayerCompr,
         eCompressionJPX, {0, 1, 2, 3, 8}},
        {"picture", &COptimizerSettings::SetMrcPictCompression, &COptimizerSettings::m_iMrcPictCompr,
         eCompressionDCT, {0, 1, 2, 3, 8}},
    };
    for (CCase const& c : cases) {
        for (int32_t v = -1; v <= 12; ++v) {
            // A new object for each value, so that an accepted value cannot linger and pass for
            // the start value when the next one is ignored.
            COptimizerSettings s;
            // An ignored value is recognised by the member still holding eStart, so the start has
            // to be confirmed first.
            ASSERT_EQ(s.*c.pMember, c.eStart);
            (s.*c.pSet)(static_cast<TPDFCompression>(v));
            // For "layer", 8 is in the list and must be stored, while 4 is not and must leave
            // eCompressionJPX in place.
            bool const bAccepted = std::find(c.accepted.begin(), c.accepted.end(), v) != c.accepted.end();
            EXPECT_EQ(s.*c.pMember, bAccepted ? static_cast<TPDFCompression>(v) : c.eStart) << c.szName << " " << v;
        }
    }
    for (int32_t v = -1; v <= 3; ++v) {
        COptimizerSettings s;
        // Starts from the mode that is not the default; otherwise accepting 0 would look the same
        // as ignoring it.
        s.SetDitheringMode(eDitheringModeFloydSteinberg);
        s.SetDitheringMode(static_cast<TPDFDitheringMode>(v));
        EXPECT_EQ(s.m_iDitheringMode, v == 0 ? eDitheringModeNone : eDitheringModeFloydSteinberg) << v;
    }
}

TEST(OptimizerSettings, CompressionMappings)
{
    struct CCase {
        int32_t iCompression, iTiff, iAttempt;
    };
    // For compressions 0 to 8 the attempt is the bit 1 << iCompression, so 6 gives 0x040. Then the
    // pattern ends: 9 shares 0x100 with 8, 10 gives no bit, and 11 as well as values outside the
    // range give 0x400.
    CCase const cases[] = {
        {0, 1, 0x001}, {1, 6, 0x002}, {2, 8, 0x004}, {3, 5, 0x008}, {4, 2, 0x010}, {5, 3, 0x020},
        {6, 4, 0x040}, {7, 34715, 0x080}, {8, 34712, 0x100}, {9, 0, 0x100}, {10, 0, 0}, {11, 0, 0x400},
        {-1, 0, 0x400}, {1000, 0, 0x400},
    };
    for (CCase const& c : cases) {
        auto const e = static_cast<TPDFCompression>(c.iCompression);
        EXPECT_EQ(COptimizerSettings::Pdf2TiffCompression(e), c.iTiff) << c.iCompression;
        EXPECT_EQ(COptimizerSettings::PdfCompr2PdfComprAttempt(e), c.iAttempt) << c.iCompression;
    }
    struct CReverse {
        int32_t iAttempt, iCompression;
    };
    // The way back is not a full inverse: 9 maps to 0x100, which returns as 8. Only a single known
    // bit names a compression; a combination such as 0x006 gives 11, as does the unknown bit
    // 0x800. An empty set and 0x200 both give 10.
    CReverse const reverse[] = {
        {0x000, 10}, {0x001, 0}, {0x002, 1}, {0x004, 2}, {0x008, 3}, {0x010, 4}, {0x020, 5}, {0x040, 6},
        {0x080, 7}, {0x100, 8}, {0x200, 10}, {0x400, 11}, {0x006, 11}, {0x800, 11}, {-1, 11}, {0x7FF, 11},
    };
    for (CReverse const& c : reverse)
        EXPECT_EQ(COptimizerSettings::PdfComprAttempt2PdfCompr(static_cast<TPDFComprAttempt>(c.iAttempt)),
                  c.iCompression)
            << std::hex << c.iAttempt;
}

} // namespace
