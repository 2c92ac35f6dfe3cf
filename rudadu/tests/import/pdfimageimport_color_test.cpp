// The importer's colour step: calibrated spaces and the default CMYK output intent of
// PDF/A documents without output intent, the spaces an RGB output intent leaves or adds,
// ICC-based spaces from profile files (accepted and refused files, a damaged one), and
// the transparency group of soft-masked pages; read back with pikepdf.
#include <rudadu/import/pdfimageimport.h>

#include "pdfimageimport_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using namespace pdfimageimporttest;

TEST(ImageImport, PDFA2SoftMaskWithoutOutputIntentGetsGroup)
{
    REQUIRE_PEERS();
    CImport doc(0x1701);
    ASSERT_TRUE(doc.Add("alpha.png")) << doc.handler.Dump();
    ASSERT_TRUE(doc.Add("palette.png")) << doc.handler.Dump();
    std::vector<std::string> const lines = Describe(doc.Write("group"));
    // Describe gives one line for the document and then one for each page, so the two images make
    // three lines: lines[1] is alpha.png and lines[2] is palette.png. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(Contains(lines[1], R"("smask": true)")) << lines[1];
    EXPECT_TRUE(Contains(lines[1], R"("smask_filter": "/DCTDecode")")) << lines[1];
    size_t const at = lines[1].find("\"cs\": \"CalRGB#");
    ASSERT_NE(at, std::string::npos) << lines[1];
    // The seven characters of "cs": " are skipped, so the name starts at CalRGB# and ends before
    // its closing quote. It keeps what follows the #, and the comparisons below thus ask for the
    // very same space, not just for another CalRGB.
    std::string const space = lines[1].substr(at + 7, lines[1].find('"', at + 7) - at - 7);
    EXPECT_TRUE(Contains(lines[1], R"("group": {"S": "/Transparency", "CS": ")" + space + "\"")) << lines[1];
    // The palette page (no soft mask) gets no group, and its base is the same CalRGB.
    EXPECT_FALSE(Contains(lines[2], "group"));
    EXPECT_TRUE(Contains(lines[2], "\"cs\": \"Indexed(" + space + ")\"")) << lines[2];
}

TEST(ImageImport, PDFAWithoutOutputIntentGetsCalibratedSpacesAndCMYKIntent)
{
    REQUIRE_PEERS();
    CImport doc(0x1702);
    // The order matters: one gray and one RGB image come before the first CMYK image, and one of
    // each after it. The second cmyk.jpg shows that the intent is made once and not for each CMYK
    // image.
    for (char const* szName : {"rgb.jpg", "gray.jpg", "cmyk.jpg", "cmyk.jpg", "gray.jpg", "rgb.png"})
        ASSERT_TRUE(doc.Add(szName)) << szName << doc.handler.Dump();
    EXPECT_EQ(doc.handler.Count(0x0A178001u), 1);
    // Find's result is dereferenced on the next line, so a missing record has to end the test
    // here.
    ASSERT_TRUE(doc.handler.Has(0x0A178001u));
    EXPECT_EQ(doc.handler.Find(0x0A178001u)->message, "Created CMYK color profile for PDF/A output intent.");
    std::vector<std::string> const lines = Describe(doc.Write("calibrated"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(Contains(lines[0], R"("oi": [4])")) << lines[0];
    // Returns the value up to the next comma with its quotes, which is why the prefixes compared
    // below begin with a quote. It suits names without a comma; ICCBased(/DeviceCMYK,N=4) would be
    // cut short.
    auto cs = [&](size_t i) {
        size_t const at = lines[i].find("\"cs\": ");
        return lines[i].substr(at + 6, lines[i].find(',', at) - at - 6);
    };
    EXPECT_EQ(cs(1).substr(0, 8), "\"CalRGB#");
    EXPECT_EQ(cs(6), cs(1));
    EXPECT_EQ(cs(2).substr(0, 9), "\"CalGray#");
    EXPECT_EQ(cs(3), "\"/DeviceCMYK\"");
    EXPECT_EQ(cs(4), "\"/DeviceCMYK\"");
    // The same gray.jpg that became CalGray on page 2 stays DeviceGray here, because the CMYK
    // images in between brought the output intent.
    EXPECT_EQ(cs(5), "\"/DeviceGray\"");
}

TEST(ImageImport, PDFAWithRGBOutputIntent)
{
    REQUIRE_PEERS();
    CImport doc(0x1701);
    ASSERT_TRUE(doc.import.SetOutputIntent("/usr/share/color/icc/sRGB.icc").IsValid());
    // The RGB profile is accepted, yet the page of rgb.jpg below still reads /DeviceRGB: the RGB
    // output intent takes precedence over it.
    EXPECT_TRUE(doc.import.SetColorSpaceProfile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
    for (char const* szName : {"rgb.jpg", "cmyk.jpg", "cmyk.jpg", "gray.jpg"})
        ASSERT_TRUE(doc.Add(szName)) << szName << doc.handler.Dump();
    EXPECT_FALSE(doc.handler.Has(0x0A178001u));
    std::vector<std::string> const lines = Describe(doc.Write("rgbintent"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(Contains(lines[1], R"("cs": "/DeviceRGB")")) << lines[1];
    // The delimiter x is needed because the text itself contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    EXPECT_TRUE(Contains(lines[2], R"x("cs": "ICCBased(/DeviceCMYK,N=4)")x")) << lines[2];
    EXPECT_TRUE(Contains(lines[3], R"x("cs": "ICCBased(/DeviceCMYK,N=4)")x")) << lines[3];
    EXPECT_TRUE(Contains(lines[4], R"("cs": "/DeviceGray")")) << lines[4];
}

TEST(ImageImport, ProfileFiles)
{
    REQUIRE_PEERS();
    CImport doc;
    EXPECT_FALSE(doc.import.SetColorSpaceProfile("/usr/share/color/icc/ghostscript/ps_rgb.icc")); // version 4
    EXPECT_FALSE(doc.import.SetColorSpaceProfile("/usr/share/color/icc/ITULab.icc"));
    EXPECT_FALSE(doc.import.SetColorSpaceProfile("/nonexistent/profile.icc"));
    EXPECT_FALSE(doc.import.SetColorSpaceProfile(nullptr));
    // A refused file leaves no name behind, so a later image can't pick it up.
    EXPECT_TRUE(doc.import.m_strRGBProfile.empty());
    // The three accepted profiles stand side by side, one for each number of components, and none
    // replaces another: the pages below show N=3, N=1 and N=4.
    EXPECT_TRUE(doc.import.SetColorSpaceProfile("/usr/share/color/icc/sRGB.icc"));
    EXPECT_TRUE(doc.import.SetColorSpaceProfile("/usr/share/color/icc/Gray.icc"));
    EXPECT_TRUE(doc.import.SetColorSpaceProfile("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    for (char const* szName : {"rgb.jpg", "rgb.png", "gray.jpg", "cmyk.jpg", "tiny.tif"})
        ASSERT_TRUE(doc.Add(szName)) << szName;
    // Taken before Write, since the document is closed by then and the member is null again. The
    // pointer is only compared with null, not followed.
    CColorSpace* const pRGB = doc.import.m_pRGBColorSpace;
    EXPECT_NE(pRGB, nullptr);
    std::vector<std::string> const lines = Describe(doc.Write("profiles"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(Contains(lines[1], R"x("cs": "ICCBased(/DeviceRGB,N=3)")x")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], R"x("cs": "ICCBased(/DeviceRGB,N=3)")x")) << lines[2];
    EXPECT_TRUE(Contains(lines[3], R"x("cs": "ICCBased(/DeviceGray,N=1)")x")) << lines[3];
    EXPECT_TRUE(Contains(lines[4], R"x("cs": "ICCBased(/DeviceCMYK,N=4)")x")) << lines[4];
    EXPECT_EQ(doc.import.m_pRGBColorSpace, nullptr); // forgotten by Close
    // Not PDF/A, no profiles: every image keeps its space.
    CImport plain;
    for (char const* szName : {"rgb.jpg", "gray.jpg", "cmyk.jpg", "palette.png"})
        ASSERT_TRUE(plain.Add(szName));
    std::vector<std::string> const kept = Describe(plain.Write("plain"));
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_TRUE(Contains(kept[1], R"("cs": "/DeviceRGB")"));
    EXPECT_TRUE(Contains(kept[2], R"("cs": "/DeviceGray")"));
    EXPECT_TRUE(Contains(kept[3], R"("cs": "/DeviceCMYK")"));
    EXPECT_TRUE(Contains(kept[4], R"x("cs": "Indexed(/DeviceRGB)")x"));
}

TEST(ImageImport, DamagedProfileFallsBack)
{
    REQUIRE_PEERS();
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const profile = vorlex_test::ScratchPath("imageimport-damaged.icc");
    vorlex_test::WriteFile(profile, vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc"));
    CImport doc(0x1701);
    ASSERT_TRUE(doc.import.SetColorSpaceProfile(profile.c_str()));
    // The file is overwritten after the setter has accepted it, so the damage shows only when the
    // first image needs the profile and it is read again.
    vorlex_test::WriteFile(profile, std::string(600, 'x'));
    ASSERT_TRUE(doc.Add("rgb.jpg"));
    ASSERT_TRUE(doc.Add("rgb.png"));
    // Two RGB images but one report: the failure empties the stored name, checked below, and the
    // second image goes straight to the CalRGB fallback.
    EXPECT_EQ(doc.handler.Count(0x83410517u), 1);
    ASSERT_TRUE(doc.handler.Has(0x83410517u));
    EXPECT_EQ(doc.handler.Find(0x83410517u)->message, "The embedded ICC profile couldn't be read.");
    EXPECT_TRUE(log.Contains("Failed to create RGB color profile from given file name"));
    EXPECT_TRUE(doc.import.m_strRGBProfile.empty());
    std::vector<std::string> const lines = Describe(doc.Write("damaged"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(Contains(lines[1], R"("cs": "CalRGB#)")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], R"("cs": "CalRGB#)")) << lines[2];
}
