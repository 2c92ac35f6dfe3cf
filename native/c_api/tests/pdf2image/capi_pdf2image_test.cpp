// The renderer parameters that the page-to-image profiles write: every image options kind,
// colour space (unset, 0, 1, 2, 3 and a value outside the table), background and section
// mapping through each profile's Apply on a parameter record with the renderer's defaults;
// the converter's bound on page image sizes; and the usage events of the converter's
// actions as the event service receives them.
#include "capi_testutil.h"
#include "capi_usage_testutil.h"
#include "pdf2image/vorlex_pdf2image_c.h"

#include <libren/renpdf2img.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using RENDOC::CPdf2ImgParameters;

using capitest::THandle;

// Runs the profile's Apply on a freshly built parameter record and returns the result by value.
// Because the record starts from the renderer's defaults at each call, a field that Apply does not
// write keeps its default, and one call cannot influence the next. The leading :: in the cast
// names the global struct that has the Apply method. The pointer is only borrowed; the caller
// keeps its handle.
CPdf2ImgParameters Applied(TVorlexPdf2ImageProfiles_Profile* pProfile)
{
    CPdf2ImgParameters parameters;
    reinterpret_cast<::TVorlexPdf2ImageProfiles_Profile*>(pProfile)->Apply(parameters);
    return parameters;
}

// What the renderer's defaults are, so that the expectations below state what changed.
TEST(Pdf2ImageParameters, RendererDefaults)
{
    // Later tests lean on these numbers: a quality of 80 or a resolution of 150 there can mean
    // that Apply left the field alone, while any other value must have been written by the
    // profile.
    CPdf2ImgParameters const d;
    EXPECT_EQ(d.m_iCompression, eCompressionDefault);
    EXPECT_EQ(d.m_iColorSpace, eColorSpaceUnknown);
    EXPECT_EQ(d.m_iDitheringMode, RENDOC::eDitheringOrdered);
    EXPECT_EQ(d.m_nQuality, 80);
    EXPECT_EQ(d.m_dXResolution, 150.0);
    EXPECT_EQ(d.m_dYResolution, 150.0);
    EXPECT_EQ(d.m_nImageWidth, 0);
    EXPECT_EQ(d.m_nImageHeight, 0);
    EXPECT_TRUE(d.m_bRenderAnnotations);
    EXPECT_FALSE(d.m_bRenderOpenPopups);
    EXPECT_TRUE(d.m_bTextAntialiasing);
    EXPECT_EQ(d.m_nBitsPerComponent, 8);
    EXPECT_EQ(d.m_nComponents, 3);
    EXPECT_TRUE(d.m_bKeepAspectRatio);
}

// Takes the Fax, Archive and Viewing profiles as they are created, with no option set, so a
// changed built-in setting shows up here before the tests that alter options.
TEST(Pdf2ImageParameters, ProfilesUnchanged)
{
    THandle fax(VorlexPdf2ImageProfiles_Fax_New());
    CPdf2ImgParameters const f = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(fax.get()));
    EXPECT_EQ(f.m_dXResolution, 204.0);
    EXPECT_EQ(f.m_dYResolution, 98.0);
    // The width is fixed and the height stays at the default 0. At 204 DPI a line of 1728 pixels
    // covers about 8.47 inches.
    EXPECT_EQ(f.m_nImageWidth, 1728);
    EXPECT_EQ(f.m_nImageHeight, 0);
    EXPECT_EQ(f.m_nBitsPerComponent, 1);
    EXPECT_EQ(f.m_nComponents, 1);
    EXPECT_FALSE(f.m_bTextAntialiasing);
    EXPECT_EQ(f.m_iDitheringMode, RENDOC::eDitheringOrdered);
    EXPECT_EQ(f.m_iCompression, eCompressionG31D);
    EXPECT_EQ(f.m_iColorSpace, eColorSpaceUnknown);
    EXPECT_TRUE(f.m_bFitOnlyWhenLarger);
    EXPECT_TRUE(f.m_bCenter);
    EXPECT_FALSE(f.m_bFit);
    EXPECT_TRUE(f.m_bRenderAnnotations);
    EXPECT_FALSE(f.m_bRenderOpenPopups);
    EXPECT_EQ(f.m_nSkippedContent, 0);

    THandle archive(VorlexPdf2ImageProfiles_Archive_New());
    CPdf2ImgParameters const a = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(archive.get()));
    EXPECT_EQ(a.m_dXResolution, 300.0);
    EXPECT_EQ(a.m_dYResolution, 300.0);
    EXPECT_EQ(a.m_nImageWidth, 0);
    EXPECT_EQ(a.m_nBitsPerComponent, 8);
    EXPECT_EQ(a.m_iCompression, eCompressionLZW);
    EXPECT_EQ(a.m_iColorSpace, eColorSpaceUnknown);
    EXPECT_EQ(a.m_iDitheringMode, RENDOC::eDitheringThreshold);
    EXPECT_TRUE(a.m_bTextAntialiasing);
    // The three sizing flags share one assertion, which fails as soon as one of them is set; the
    // message does not tell which.
    EXPECT_FALSE(a.m_bCenter || a.m_bFit || a.m_bFitOnlyWhenLarger);

    THandle viewing(VorlexPdf2ImageProfiles_Viewing_New());
    CPdf2ImgParameters const v = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(viewing.get()));
    EXPECT_EQ(v.m_dXResolution, 150.0);
    EXPECT_EQ(v.m_dYResolution, 150.0);
    EXPECT_EQ(v.m_nBitsPerComponent, 8);
    EXPECT_EQ(v.m_nComponents, 3);
    EXPECT_EQ(v.m_iCompression, eCompressionDefault);
    // Viewing writes RGB even though no colour space was set on it, whereas Fax and Archive above
    // leave the colour space unknown.
    EXPECT_EQ(v.m_iColorSpace, eColorSpaceRGB);
    // The renderer's own default is ordered dithering, so threshold here shows that the profile
    // wrote the field.
    EXPECT_EQ(v.m_iDitheringMode, RENDOC::eDitheringThreshold);
    EXPECT_EQ(v.m_nQuality, 80);
}

TEST(Pdf2ImageParameters, ContentOptions)
{
    // One row holds the two settings passed to the content options, then the popup flag and the
    // skipped-content value expected from Apply.
    struct TCase {
        int iAnnotations;
        bool bRenderText;
        bool bPopups;
        uint8_t nSkipped;
    };
    // Only annotation value 2 turns popups on. The values 0 and 9 are accepted by the setter and
    // act like 1. Leaving text out gives a skipped-content value of 4 whatever the annotation
    // setting, as the rows {1, false, false, 4} and {2, false, true, 4} show together.
    TCase const aCases[] = {{1, true, false, 0}, {2, true, true, 0}, {1, false, false, 4}, {2, false, true, 4},
                            {0, true, false, 0}, {9, false, false, 4}};
    for (TCase const& c : aCases) {
        THandle viewing(VorlexPdf2ImageProfiles_Viewing_New());
        auto* const pProfile = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(viewing.get());
        // These are the profile's live options: the changes made through this handle reach Apply
        // without being set back on the profile.
        THandle content(VorlexPdf2ImageProfiles_Profile_GetContentOptions(pProfile));
        ASSERT_TRUE(VorlexPdf2Image_ContentOptions_SetAnnotations(content.get(), c.iAnnotations));
        ASSERT_TRUE(VorlexPdf2Image_ContentOptions_SetRenderText(content.get(), c.bRenderText));
        CPdf2ImgParameters const p = Applied(pProfile);
        // Annotations stay rendered in all six rows, including the one with value 0, so that value
        // does not switch them off.
        EXPECT_TRUE(p.m_bRenderAnnotations) << c.iAnnotations;
        EXPECT_EQ(p.m_bRenderOpenPopups, c.bPopups) << c.iAnnotations;
        EXPECT_EQ(p.m_nSkippedContent, c.nSkipped) << c.iAnnotations;
    }
}

// The colour space settings: std::nullopt leaves the options' colour space unset.
std::vector<std::optional<int>> const g_aColorSpaces = {std::nullopt, 0, 1, 2, 3, 7};

// Gives the renderer's colour space for an API value, with or without an alpha channel. For
// example 3 with alpha becomes eColorSpaceCMYKAlpha, and 7 becomes eColorSpaceUnknown with or
// without it. The PNG test cannot use this mapping, since PNG options treat value 3 and background
// 3 differently.
int Expected(std::optional<int> cs, bool bAlpha)
{
    // The test for an empty optional must come first, because dereferencing one is undefined.
    // Unset and 0 then share the same result.
    if (!cs || *cs == 0)
        return eColorSpaceUnknown;
    switch (*cs) {
    case 1:
        return bAlpha ? eColorSpaceRGBAlpha : eColorSpaceRGB;
    case 2:
        return bAlpha ? eColorSpaceGrayAlpha : eColorSpaceGray;
    case 3:
        return bAlpha ? eColorSpaceCMYKAlpha : eColorSpaceCMYK;
    default:
        // Left as the renderer's default.
        return eColorSpaceUnknown;
    }
}

TEST(Pdf2ImageParameters, ArchiveTiffKinds)
{
    // Six colour space settings, three backgrounds and two kinds of options make 36 combinations,
    // each on a new profile so that nothing carries over.
    for (std::optional<int> const& cs : g_aColorSpaces) {
        for (int iBackground : {1, 2, 3}) {
            for (int iKind : {3, 4}) {
                THandle archive(VorlexPdf2ImageProfiles_Archive_New());
                // Both arms are cast to void* because the conditional operator needs one common
                // type and the two options types are unrelated pointers here. Each branch below
                // casts back to the type that the same iKind created, so the two tests of iKind
                // must stay in step.
                void* pOptions = iKind == 3 ? static_cast<void*>(VorlexPdf2Image_TiffLzwImageOptions_New())
                                            : static_cast<void*>(VorlexPdf2Image_TiffFlateImageOptions_New());
                THandle options(pOptions);
                // Gives the setter an address to read from. For the unset case the setters get a
                // null pointer instead, and the 0 put in here is not used.
                TVorlexPdf2Image_ColorSpace const value = cs.value_or(0);
                if (iKind == 3) {
                    auto* const p = static_cast<TVorlexPdf2Image_TiffLzwImageOptions*>(pOptions);
                    VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(p, cs ? &value : nullptr);
                    VorlexPdf2Image_TiffLzwImageOptions_SetBackground(p, iBackground);
                } else {
                    auto* const p = static_cast<TVorlexPdf2Image_TiffFlateImageOptions*>(pOptions);
                    VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(p, cs ? &value : nullptr);
                    VorlexPdf2Image_TiffFlateImageOptions_SetBackground(p, iBackground);
                }
                // A cast from void* keeps the address as it is, so this call relies on an options
                // object being usable as the general options type at that same address.
                ASSERT_TRUE(VorlexPdf2ImageProfiles_Archive_SetImageOptions(
                    archive.get(), static_cast<TVorlexPdf2Image_ImageOptions*>(pOptions)));
                CPdf2ImgParameters const p = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(archive.get()));
                std::string const what =
                    "kind " + std::to_string(iKind) + " cs " + (cs ? std::to_string(*cs) : "unset") + " bg " +
                    std::to_string(iBackground);
                // Background 1 is the one without alpha; 2 and 3 both ask for it. Colour space 1
                // thus gives RGB on background 1 and RGBAlpha on 2 and 3, while unset, 0 and 7
                // stay unknown on all three.
                EXPECT_EQ(p.m_iColorSpace, Expected(cs, iBackground != 1)) << what;
                EXPECT_EQ(p.m_iCompression, iKind == 3 ? eCompressionLZW : eCompressionFlate) << what;
                // Quality, resolution and dithering have the values of an untouched Archive
                // profile: replacing the image options changes only what the options cover.
                EXPECT_EQ(p.m_nQuality, 80) << what;
                EXPECT_EQ(p.m_dXResolution, 300.0) << what;
                EXPECT_EQ(p.m_iDitheringMode, RENDOC::eDitheringThreshold) << what;
            }
        }
    }
}

TEST(Pdf2ImageParameters, JpegKinds)
{
    for (std::optional<int> const& cs : g_aColorSpaces) {
        // Declared outside the setter calls because both the TIFF and the plain JPEG options below
        // take its address.
        TVorlexPdf2Image_ColorSpace const value = cs.value_or(0);
        THandle archive(VorlexPdf2ImageProfiles_Archive_New());
        THandle tiffJpeg(VorlexPdf2Image_TiffJpegImageOptions_New());
        VorlexPdf2Image_TiffJpegImageOptions_SetColorSpace(tiffJpeg.get(), cs ? &value : nullptr);
        // The qualities 55 here and 33 below differ from the default 80 and from each other, so a
        // match proves that the value came from the options set on that profile.
        VorlexPdf2Image_TiffJpegImageOptions_SetJpegQuality(tiffJpeg.get(), 55);
        ASSERT_TRUE(VorlexPdf2ImageProfiles_Archive_SetImageOptions(
            archive.get(), reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(tiffJpeg.get())));
        CPdf2ImgParameters const a = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(archive.get()));
        // The JPEG kinds are given no background in this test, and the expected colour space is
        // the one without alpha throughout.
        EXPECT_EQ(a.m_iColorSpace, Expected(cs, false));
        EXPECT_EQ(a.m_iCompression, eCompressionOJPEG);
        EXPECT_EQ(a.m_nQuality, 55);

        THandle viewing(VorlexPdf2ImageProfiles_Viewing_New());
        THandle jpeg(VorlexPdf2Image_JpegImageOptions_New());
        VorlexPdf2Image_JpegImageOptions_SetColorSpace(jpeg.get(), cs ? &value : nullptr);
        VorlexPdf2Image_JpegImageOptions_SetJpegQuality(jpeg.get(), 33);
        ASSERT_TRUE(VorlexPdf2ImageProfiles_Viewing_SetImageOptions(
            viewing.get(), reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(jpeg.get())));
        CPdf2ImgParameters const v = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(viewing.get()));
        EXPECT_EQ(v.m_iColorSpace, Expected(cs, false));
        // Plain JPEG output leaves the compression at its default, unlike JPEG inside TIFF above,
        // which writes a compression of its own.
        EXPECT_EQ(v.m_iCompression, eCompressionDefault);
        EXPECT_EQ(v.m_nQuality, 33);
        EXPECT_EQ(v.m_dXResolution, 150.0);
    }
}

TEST(Pdf2ImageParameters, PngKinds)
{
    // The PNG setter takes the colour space by value, so there is no unset case to try, only 0.
    for (int iColorSpace : {0, 1, 2, 3, 7}) {
        for (int iBackground : {1, 2, 3}) {
            THandle viewing(VorlexPdf2ImageProfiles_Viewing_New());
            THandle png(VorlexPdf2Image_PngImageOptions_New());
            VorlexPdf2Image_PngImageOptions_SetColorSpace(png.get(), iColorSpace);
            VorlexPdf2Image_PngImageOptions_SetBackground(png.get(), iBackground);
            ASSERT_TRUE(VorlexPdf2ImageProfiles_Viewing_SetImageOptions(
                viewing.get(), reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(png.get())));
            CPdf2ImgParameters const p = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(viewing.get()));
            // Of the fifteen combinations just four name a colour space: values 1 and 2 on
            // backgrounds 1 and 2. Background 3 leaves it unknown even for RGB and gray, and value
            // 3, which gives CMYK for the TIFF and JPEG kinds, leaves it unknown too.
            int expected = eColorSpaceUnknown;
            if (iBackground == 1 && iColorSpace == 1)
                expected = eColorSpaceRGB;
            else if (iBackground == 1 && iColorSpace == 2)
                expected = eColorSpaceGray;
            else if (iBackground == 2 && iColorSpace == 1)
                expected = eColorSpaceRGBAlpha;
            else if (iBackground == 2 && iColorSpace == 2)
                expected = eColorSpaceGrayAlpha;
            EXPECT_EQ(p.m_iColorSpace, expected) << iColorSpace << " " << iBackground;
            EXPECT_EQ(p.m_iCompression, eCompressionDefault);
            EXPECT_EQ(p.m_nQuality, 80);
        }
    }
}

TEST(Pdf2ImageParameters, FaxOptions)
{
    // One row holds the two values set on the fax options, then the vertical resolution and the
    // compression expected from Apply.
    struct TCase {
        int iVertical;
        int iCompression;
        double dY;
        int iWritten;
    };
    // The last two rows use values outside the known ones. A vertical setting of 0 or 5 falls back
    // to 98 DPI, the same as 1, but a compression of 0 or 3 gives the renderer's default and not
    // the G31D that a new Fax profile has.
    TCase const aCases[] = {{1, 1, 98.0, eCompressionG31D}, {2, 2, 196.0, eCompressionG4},
                            {0, 0, 98.0, eCompressionDefault}, {5, 3, 98.0, eCompressionDefault}};
    for (TCase const& c : aCases) {
        THandle fax(VorlexPdf2ImageProfiles_Fax_New());
        THandle options(VorlexPdf2ImageProfiles_Fax_GetImageOptions(fax.get()));
        VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(options.get(), c.iVertical);
        VorlexPdf2Image_FaxImageOptions_SetCompression(options.get(), c.iCompression);
        CPdf2ImgParameters const p = Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(fax.get()));
        EXPECT_EQ(p.m_dXResolution, 204.0);
        EXPECT_EQ(p.m_dYResolution, c.dY) << c.iVertical;
        EXPECT_EQ(p.m_iCompression, c.iWritten) << c.iCompression;
        // Width and bit depth do not follow the vertical resolution: a row at 196 DPI still has
        // 1728 pixels to the line.
        EXPECT_EQ(p.m_nImageWidth, 1728);
        EXPECT_EQ(p.m_nBitsPerComponent, 1);
    }
}

TEST(Pdf2ImageParameters, SectionMappings)
{
    // The horizontal 0.0 is deliberate input: Apply must pass it on unchanged, and the sizing at
    // the end of this test shows what the renderer makes of it.
    TVorlexGeomUnits_Resolution const resolution = {0.0, 300.0};
    THandle atResolution(VorlexPdf2Image_RenderPageAtResolution_New(&resolution));
    TVorlexGeomInt_Size const size = {640, 480};
    THandle toSize(VorlexPdf2Image_RenderPageToMaxImageSize_New(&size));

    THandle viewing(VorlexPdf2ImageProfiles_Viewing_New());
    auto* const pProfile = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(viewing.get());
    ASSERT_TRUE(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
        viewing.get(), reinterpret_cast<TVorlexPdf2Image_ImageSectionMapping*>(atResolution.get())));
    CPdf2ImgParameters const r = Applied(pProfile);
    EXPECT_EQ(r.m_dXResolution, 0.0);
    EXPECT_EQ(r.m_dYResolution, 300.0);
    EXPECT_EQ(r.m_nImageWidth, 0);
    EXPECT_FALSE(r.m_bFit);

    // The second mapping replaces the first on the same profile. The resolution checked below is
    // back at 150, so nothing of the 0.0 by 300.0 setting survives.
    ASSERT_TRUE(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
        viewing.get(), reinterpret_cast<TVorlexPdf2Image_ImageSectionMapping*>(toSize.get())));
    CPdf2ImgParameters const s = Applied(pProfile);
    // A size mapping writes a pixel box and asks for a fit that keeps the aspect ratio, so 640 by
    // 480 is a limit for the page image and not its exact size.
    EXPECT_EQ(s.m_nImageWidth, 640);
    EXPECT_EQ(s.m_nImageHeight, 480);
    EXPECT_TRUE(s.m_bFit);
    EXPECT_TRUE(s.m_bKeepAspectRatio);
    EXPECT_FALSE(s.m_bCenter);
    EXPECT_EQ(s.m_dXResolution, 150.0);

    // A resolution of 0.0 by 300.0 renders at 150 by 150 DPI: the renderer's sizing.
    RENDOC::CPdf2ImgConverter engine(r);
    int nExtra = 0;
    PDF::CRect rect;
    // The page measures 72 by 144 points, which is 1 by 2 inches. At 150 DPI both ways that is 150
    // by 300 pixels; had the 300 been used vertically, the height would be 600. The values left in
    // nExtra and rect are not examined.
    ASSERT_TRUE(engine.ComputeParameters(0, PDF::CRect(0, 0, 72, 144), nExtra, rect));
    EXPECT_EQ(engine.GetPageParameters().m_nImageWidth, 150);
    EXPECT_EQ(engine.GetPageParameters().m_nImageHeight, 300);
}

TEST(Pdf2ImageParameters, ProfileHoldsSharedParts)
{
    THandle a(VorlexPdf2ImageProfiles_Archive_New());
    THandle b(VorlexPdf2ImageProfiles_Archive_New());
    THandle flate(VorlexPdf2Image_TiffFlateImageOptions_New());
    auto* const pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(flate.get());
    // Both profiles receive the same options object, and the colour space is changed only
    // afterwards. That both then report CMYK shows that a profile refers to the options it was
    // given and does not copy them.
    ASSERT_TRUE(VorlexPdf2ImageProfiles_Archive_SetImageOptions(a.get(), pOptions));
    ASSERT_TRUE(VorlexPdf2ImageProfiles_Archive_SetImageOptions(b.get(), pOptions));
    TVorlexPdf2Image_ColorSpace const cmyk = 3;
    VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(flate.get(), &cmyk);
    EXPECT_EQ(Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(a.get())).m_iColorSpace, eColorSpaceCMYK);
    EXPECT_EQ(Applied(reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(b.get())).m_iColorSpace, eColorSpaceCMYK);
    // Two separate profile objects with equal content compare equal, and equal objects must also
    // have equal hash codes.
    EXPECT_EQ(Vorlex_Equals(a.get(), b.get()), 1);
    EXPECT_EQ(Vorlex_GetHashCode(a.get()), Vorlex_GetHashCode(b.get()));
}

// The converter's bound: a quarter gigapixel, counted in 64 bits.
TEST(Pdf2ImagePageSize, Bound)
{
    // The value is 2 to the power 28, for example an image of 16384 by 16384 pixels. The width of
    // the type matters: 65536 by 65536 pixels would wrap to 0 in 32 bits and pass below the bound.
    EXPECT_EQ(c_nPdf2ImageMaxPixels, uint64_t{268435456});
}


// The events of the converter's actions, as the event service logs them: one line per event,
// "subfeature|error|message|pages|profile type|image options|annotations".
std::vector<std::string> LoggedEvents(usagetest::CService const& service)
{
    // The JSON is taken apart by a small Python script: the log and the script go to temporary
    // files, and the script's output is cut into lines again.
    std::string const log = usagetest::TempPath("pdf2image-log");
    std::string const script = usagetest::TempPath("pdf2image-events.py");
    std::string text;
    // The script parses the log line by line, so each logged record has to end with its own
    // newline.
    for (std::string const& line : service.Log())
        text += line + "\n";
    vorlex_test::WriteFile(log, text);
    // A record's body may be a list of events or a single event, and both are flattened to one
    // printed line per event. A missing error, message or profile entry prints as "-", while a
    // missing subfeature or page count would print as "None".
    vorlex_test::WriteFile(script,
                           "import json, sys\n"
                           "for line in open(sys.argv[1]):\n"
                           "    body = json.loads(line)['body']\n"
                           "    for e in (body if isinstance(body, list) else [body]):\n"
                           "        p = e['payload']\n"
                           "        prof = p.get('profile', {})\n"
                           "        print('|'.join(str(x) for x in [p.get('subfeature'), p.get('error', '-'),\n"
                           "              p.get('errorMessage', '-'), p.get('pages'), prof.get('type', '-'),\n"
                           "              prof.get('imageOptions', '-'), prof.get('contentOptions', {}).get('annotations', '-')]))\n");
    std::string const out = vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(script) +
                                                    " " + vorlex_test::ShellQuote(log));
    std::vector<std::string> lines;
    size_t start = 0;
    // Collects the text before each newline and drops anything after the last one; print ends its
    // lines with a newline, so no event is lost. For "a\nb\n" the start moves from 0 to 2 to 4,
    // where find fails and the loop ends with two lines. Empty output gives an empty vector.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// Keeps a stream descriptor and the document opened on it together for one scope. The document
// stays null when either step fails, so a user has to test pDocument first.
struct TInputFile {
    TVorlexSys_StreamDescriptor desc{};
    TVorlexPdf_Document* pDocument = nullptr;
    explicit TInputFile(std::string const& path)
    {
        if (VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1))
            pDocument = VorlexPdf_Document_OpenA(&desc, nullptr);
    }
    ~TInputFile()
    {
        // The document goes before the descriptor, since it was opened on that stream.
        if (pDocument)
            Vorlex_Release(pDocument);
        VorlexSys_PathStreamDescriptor_Close(&desc);
    }
    // A copy would release the same document and close the same descriptor a second time.
    TInputFile(TInputFile const&) = delete;
    TInputFile& operator=(TInputFile const&) = delete;
};

// Stands in for a descriptor's read callback and reports failure at once, without touching the
// buffer.
ptrdiff_t FailingRead(void*, void*, size_t)
{
    return -1;
}

// Checks of the descriptor and the handles send no event, nor does a failed reopen of the
// output; the page check, the document tests, the single-page refusal and success do.
TEST(Pdf2ImageUsage, EventsOfTheActions)
{
    std::string const dir = vorlex_test::TempDir() + "/pdf2image-usage";
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdf2image_c_fixtures.py") + " " +
                                vorlex_test::ShellQuote(dir) + " >/dev/null 2>&1",
                            &status);
    if (status != 0)
        GTEST_SKIP() << "the fixtures need /usr/bin/python3 with reportlab and pikepdf";
    // The service is local to this test and is still needed after the library is shut down, when
    // its log is read; a port of 0 means it did not start.
    usagetest::CService service;
    ASSERT_NE(service.Port(), 0);
    Vorlex_Initialize();
    // The address is set before tracking is switched on, so the events go to the local service
    // from the first one.
    ASSERT_EQ(Vorlex_Sdk_SetUsageTrackingServiceA(service.Url().c_str(), usagetest::kKey, usagetest::kIV), 1);
    ASSERT_EQ(Vorlex_Sdk_SetUsageTracking(1), 1);
    {
        // The inner scope makes the documents and handles go before Vorlex_Uninitialize is called.
        TInputFile basic(dir + "/basic.pdf");
        TInputFile portfolio(dir + "/portfolio.pdf");
        ASSERT_TRUE(basic.pDocument && portfolio.pDocument);
        THandle converter(VorlexPdf2Image_Converter_New());
        THandle viewing(VorlexPdf2ImageProfiles_Viewing_New());
        THandle archive(VorlexPdf2ImageProfiles_Archive_New());
        auto* const pViewing = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(viewing.get());
        auto* const pArchive = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(archive.get());
        THandle content(VorlexPdf2ImageProfiles_Profile_GetContentOptions(pViewing));
        // Makes the Viewing events read ShowAnnotationsAndPopups while the Archive ones keep
        // ShowAnnotations, so the log shows that the settings are taken from the profile in use.
        VorlexPdf2Image_ContentOptions_SetAnnotations(content.get(), 2);

        TVorlexSys_StreamDescriptor out{};
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
        // This call and the next three each have one null argument, in turn the descriptor, the
        // converter, the document and the profile. They fail before an event is made.
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertPage(converter.get(), basic.pDocument, nullptr, pViewing, 1), nullptr);
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertDocument(nullptr, basic.pDocument, &out, pArchive), nullptr);
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertDocument(converter.get(), nullptr, &out, pArchive), nullptr);
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertPage(converter.get(), basic.pDocument, &out, nullptr, 1), nullptr);
        // From here on the arguments are present and each refusal is logged: page 0 is out of
        // bounds, the portfolio has no cover pages, and the Viewing profile's PNG output cannot
        // hold several pages.
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertPage(converter.get(), basic.pDocument, &out, pViewing, 0), nullptr);
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertDocument(converter.get(), portfolio.pDocument, &out, pArchive),
                  nullptr);
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertDocument(converter.get(), basic.pDocument, &out, pViewing), nullptr);
        TVorlexImage_Document* const pPage =
            VorlexPdf2Image_Converter_ConvertPage(converter.get(), basic.pDocument, &out, pViewing, 2);
        ASSERT_NE(pPage, nullptr);
        // The result is released before the memory stream it was written to is closed. The TIFF
        // below follows the same order, on a newly created stream.
        Vorlex_Release(pPage);
        VorlexSys_MemoryStreamDescriptor_Close(&out);

        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
        TVorlexImage_MultiPageDocument* const pTiff =
            VorlexPdf2Image_Converter_ConvertDocument(converter.get(), basic.pDocument, &out, pArchive);
        ASSERT_NE(pTiff, nullptr);
        Vorlex_Release(pTiff);
        VorlexSys_MemoryStreamDescriptor_Close(&out);

        // The engine succeeds, the output cannot be read again: the open's error, no event.
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
        // The copy shares the memory stream with out and differs only in its read callback, so
        // writing still works and reading back fails. Only out is closed afterwards, as closing
        // both would close one stream twice.
        TVorlexSys_StreamDescriptor unreadable = out;
        unreadable.pfRead = FailingRead;
        EXPECT_EQ(VorlexPdf2Image_Converter_ConvertDocument(converter.get(), basic.pDocument, &unreadable, pArchive),
                  nullptr);
        EXPECT_NE(Vorlex_GetLastError(), 0);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    Vorlex_Uninitialize();
    std::vector<std::string> const events = LoggedEvents(service);
    // The entries follow the order of the calls. The count is of pages and not the page number:
    // converting page 2 reports 1, and the three-page document reports 3 even when it is refused.
    // Some entries are adjacent literals that join into one string, so a comma between them would
    // split the event.
    std::vector<std::string> const expected = {
        "ConvertPage|eVorlex_Error_IllegalArgument|Page number out of bounds.|1|Viewing|Png|ShowAnnotationsAndPopups",
        "ConvertDocument|eVorlex_Error_UnsupportedFeature|The input PDF is a collection that has no cover pages.|1|"
        "Archive|TiffLzw|ShowAnnotations",
        "ConvertDocument|eVorlex_Error_IllegalArgument|The image options of the profile must specify a multipage "
        "output format.|3|Viewing|Png|ShowAnnotationsAndPopups",
        "ConvertPage|-|-|1|Viewing|Png|ShowAnnotationsAndPopups",
        "ConvertDocument|-|-|3|Archive|TiffLzw|ShowAnnotations",
    };
    // Comparing whole vectors also catches extra events, which is what proves that the calls with
    // null arguments and the failed reopen sent none.
    EXPECT_EQ(events, expected);
    // Tracking is switched off and the address cleared because the local service ends with this
    // test, and later tests in the same process must not send to it.
    Vorlex_Sdk_SetUsageTracking(0);
    Vorlex_Sdk_SetUsageTrackingServiceA(nullptr, nullptr, nullptr);
}

} // namespace
