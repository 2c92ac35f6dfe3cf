// ICC profiles over Little CMS and the colour-management module. The written profiles
// are judged by a reader of our own in python (icc_check.py) and by exiftool.
#include <libdoc/cms.h>
#include <libdoc/lcmsprofile.h>

#include <duzuru/ruvfilestream.h>
#include <duzuru/ruvstream.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using DOC::CCMS;
using DOC::ClcmsProfile;

using vorlex_test::RunCommand;

// Turns the string of the shared helper into unsigned bytes, so the result compares directly with
// what GetData returns.
std::vector<unsigned char> ReadFile(std::string const& path)
{
    // The qualified name matters: a plain ReadFile would name this function itself.
    std::string const bytes = vorlex_test::ReadFile(path);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The command's output without its final line feeds.
std::string RunLine(std::string const& command)
{
    // Tools end their output with a line feed, which would make the exact comparisons with a tag
    // value fail. Output of nothing but line feeds becomes an empty string.
    std::string out = RunCommand(command);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Saves the profile into a file and answers its path.
std::string SaveToFile(ClcmsProfile const& profile, std::string const& name)
{
    // pFile goes out of scope on return, before a caller opens the path by name. The checks are
    // EXPECT, so the path is returned even after a failed save and the caller's own checks then
    // fail too.
    std::string const path = vorlex_test::ScratchPath(name);
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    EXPECT_TRUE(pFile->IsValid());
    EXPECT_TRUE(profile.Save(pFile.get()));
    return path;
}

std::string IccCheck(std::string const& path)
{
    // The single quotes keep a path with spaces as one argument.
    return RunLine("python3 '" + vorlex_test::SourceDir() + "/icc_check.py' '" + path + "'");
}

std::string ExifTag(std::string const& path, char const* szTag)
{
    // With -s3 exiftool prints the bare value without the tag's name. szTag is appended straight
    // after the dash, so it is passed without one.
    return RunLine(std::string("exiftool -s3 -") + szTag + " '" + path + "'");
}

TEST(LcmsProfile, BuiltInProfilesAreVersion2AndComplete)
{
    // The array of tags has eight places; a shorter list leaves the rest null, and the loop below
    // skips nulls. The CMYK row fills all eight, so a ninth tag needs a larger array.
    struct TCase {
        ClcmsProfile* (*pfCreate)();
        DOC::TColorModel model;
        int components;
        char const* check; // what icc_check.py prints before the tag list
        char const* tags[8];
        char const* exifSpace;
    } const cases[] = {
        {ClcmsProfile::CreatesRGBProfile, DOC::eColorModelRGB, 3, "1 2.1 mntr RGB XYZ",
         {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", nullptr}, "RGB"},
        {ClcmsProfile::CreateCMYKProfile, DOC::eColorModelCMYK, 4, "1 2.1 prtr CMYK Lab",
         {"desc", "cprt", "wtpt", "A2B0", "B2A0", "A2B1", "B2A2", "gamt"}, "CMYK"},
        {ClcmsProfile::CreateGrayProfile, DOC::eColorModelGray, 1, "1 2.1 mntr GRAY XYZ",
         {"desc", "cprt", "wtpt", "kTRC", nullptr}, "GRAY"},
    };
    int i = 0;
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.check);
        // The creator returns a raw pointer that the test owns from here on.
        std::unique_ptr<ClcmsProfile> pProfile(c.pfCreate());
        ASSERT_TRUE(pProfile && pProfile->IsValid());
        EXPECT_EQ(pProfile->GetColorModel(), c.model);
        EXPECT_EQ(pProfile->GetComponentCount(), c.components);
        EXPECT_NEAR(pProfile->GetVersion(), 2.1, 1e-9);
        EXPECT_FALSE(pProfile->GetDescription().empty());

        // The counter gives each profile its own file: builtin0.icc, builtin1.icc and
        // builtin2.icc.
        std::string const path = SaveToFile(*pProfile, "builtin" + std::to_string(i++) + ".icc");
        std::string const check = IccCheck(path);
        // Compares just the beginning, because the tag list follows it. Output shorter than the
        // expected text is compared whole and fails, with the full output in the message.
        EXPECT_EQ(check.substr(0, std::string(c.check).size()), c.check) << check;
        for (char const* szTag : c.tags) {
            if (szTag) {
                EXPECT_NE(check.find(szTag), std::string::npos) << szTag << " in " << check;
            }
        }
        EXPECT_EQ(ExifTag(path, "ColorSpaceData"), c.exifSpace);
        EXPECT_EQ(ExifTag(path, "ProfileDescription"), pProfile->GetDescription());

        // What was written reads back as the same profile, byte for byte.
        std::vector<unsigned char> const bytes = ReadFile(path);
        ClcmsProfile again(bytes.data(), bytes.size());
        ASSERT_TRUE(again.IsValid());
        EXPECT_EQ(again.GetData(), bytes);
        EXPECT_EQ(again.GetDescription(), pProfile->GetDescription());
    }
}

TEST(LcmsProfile, ProfileReadFromStreamIsWrittenUnchanged)
{
    char const* szPath = "/usr/share/color/icc/sRGB.icc";
    // The file belongs to the system and may be absent, so the test is skipped there and does not
    // fail.
    if (access(szPath, R_OK) != 0)
        GTEST_SKIP() << "no system sRGB profile";
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    ClcmsProfile profile(pFile.get());
    ASSERT_TRUE(profile.IsValid());
    EXPECT_EQ(profile.GetColorModel(), DOC::eColorModelRGB);
    EXPECT_EQ(profile.GetDescription(), "sRGB");

    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    ASSERT_TRUE(profile.Save(pOut.get()));
    std::vector<unsigned char> const original = ReadFile(szPath);
    // The length is asserted first, because the buffer below is sized from the original.
    ASSERT_EQ(pOut->GetLength(), static_cast<int64_t>(original.size()));
    std::vector<unsigned char> written(original.size());
    // Save has moved the stream forward, so it is rewound before reading.
    pOut->Seek(0);
    pOut->ReadAll(written.data(), written.size());
    EXPECT_EQ(written, original);
}

TEST(LcmsProfile, MalformedDataIsInvalid)
{
    std::unique_ptr<ClcmsProfile> pGood(ClcmsProfile::CreateGrayProfile());
    std::vector<unsigned char> const good = pGood->GetData();
    std::vector<unsigned char> badSignature = good;
    // Bytes 36 to 39 of an ICC header hold the signature "acsp"; changing the first of them spoils
    // nothing else in the profile.
    badSignature[36] = 'x';
    struct TCase {
        char const* name;
        std::vector<unsigned char> data;
    } const cases[] = {
        {"empty", {}},
        {"text", std::vector<unsigned char>(200, 'a')},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 128)},
        {"signature", badSignature},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        RUV::CObjectPtr<RUV::CMemoryStream> pIn(
            new RUV::CMemoryStream(c.data.data(), static_cast<unsigned long>(c.data.size())));
        ClcmsProfile profile(pIn.get());
        // An invalid profile has to look empty in all respects: unknown model, no data, and a Save
        // that fails without writing a byte.
        EXPECT_FALSE(profile.IsValid());
        EXPECT_EQ(profile.GetColorModel(), DOC::eColorModelUnknown);
        EXPECT_TRUE(profile.GetData().empty());
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        EXPECT_FALSE(profile.Save(pOut.get()));
        EXPECT_EQ(pOut->GetLength(), 0);
    }
    // The cast gives the null pointer its stream type and so selects the constructor that takes a
    // stream.
    ClcmsProfile none(static_cast<RUV::IBasicStream<unsigned char>*>(nullptr));
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(pGood->Save(nullptr));
}

// Compares component by component with an absolute tolerance. A failed ASSERT leaves just this
// function, not the calling test; it keeps the loop from indexing past the shorter vector.
void ExpectColour(std::vector<float> const& got, std::vector<float> const& expected, float tolerance)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "component " << i;
}

TEST(Cms, BuiltInEngineUsesTheDeviceFormulas)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("", "a.icm", "b.icc"));
    ASSERT_TRUE(pCms);
    EXPECT_STREQ(pCms->GetEngineName(), "");
    EXPECT_EQ(pCms->GetsRGBProfilePath(), "a.icm");
    // Black is one minus the largest of R, G and B: 0.25 grey gives K = 0.75 and no C, M or Y. The
    // way back subtracts ink and black: C = 0.2 with K = 0.5 gives R = 1 - 0.2 - 0.5 = 0.3. The
    // last row shows that equal spaces still clamp to 0..1: 2 becomes 1 and -1 becomes 0.
    struct TCase {
        CCMS::TColorSpace from, to;
        std::vector<float> in, out;
    } const cases[] = {
        {CCMS::eRGB, CCMS::eCMYK, {1, 0, 0}, {0, 1, 1, 0}},
        {CCMS::eRGB, CCMS::eCMYK, {0.25f, 0.25f, 0.25f}, {0, 0, 0, 0.75f}},
        {CCMS::eCMYK, CCMS::eRGB, {0.2f, 0, 0, 0.5f}, {0.3f, 0.5f, 0.5f}},
        {CCMS::eCMYK, CCMS::eGray, {0, 0, 0, 1}, {0}},
        {CCMS::eGray, CCMS::eCMYK, {0.4f}, {0, 0, 0, 0.6f}},
        {CCMS::eRGB, CCMS::eGray, {1, 1, 1}, {1}},
        {CCMS::eCMYK, CCMS::eCMYK, {0.1f, 2.0f, -1.0f, 0.5f}, {0.1f, 1, 0, 0.5f}},
    };
    for (TCase const& c : cases) {
        // Starts at -1, which no expected colour contains, so a component that was not written is
        // noticed.
        std::vector<float> out(c.out.size(), -1.0f);
        ASSERT_TRUE(pCms->Convert(c.from, c.to, c.in.data(), out.data(), 1));
        ExpectColour(out, c.out, 1e-5f);
    }
    // A value that is no known colour space must be refused, here with null buffers. With a count
    // of zero, null buffers are accepted and the call succeeds.
    EXPECT_FALSE(pCms->Convert(static_cast<CCMS::TColorSpace>(2), CCMS::eRGB, nullptr, nullptr, 1));
    EXPECT_TRUE(pCms->Convert(CCMS::eRGB, CCMS::eGray, nullptr, nullptr, 0));

    std::unique_ptr<CCMS> pUnknown(CCMS::Create("unknown-engine", nullptr, nullptr));
    // An unknown engine name still yields an object, one that reports the empty engine name.
    ASSERT_TRUE(pUnknown);
    EXPECT_STREQ(pUnknown->GetEngineName(), "");
}

TEST(Cms, LcmsEngineWithBuiltInProfilesAgreesWithTheDeviceFormulas)
{
    // No profile files: the built-in profiles are used.
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", vorlex_test::ScratchPath("missing.icm").c_str(), ""));
    ASSERT_TRUE(pCms);
    EXPECT_STREQ(pCms->GetEngineName(), "lcms");
    pCms->SetBlackPointCompensation(true);
    EXPECT_TRUE(pCms->GetBlackPointCompensation());
    // The tolerance is set per row: white and black must be close, while saturated red passes
    // through the profile tables and may be off by 0.1.
    struct TCase {
        CCMS::TColorSpace from, to;
        std::vector<float> in, out;
        float tolerance;
    } const cases[] = {
        {CCMS::eRGB, CCMS::eCMYK, {1, 1, 1}, {0, 0, 0, 0}, 0.02f},
        {CCMS::eRGB, CCMS::eCMYK, {1, 0, 0}, {0, 1, 1, 0}, 0.1f},
        {CCMS::eCMYK, CCMS::eRGB, {0, 1, 1, 0}, {1, 0, 0}, 0.1f},
        {CCMS::eCMYK, CCMS::eRGB, {0, 0, 0, 1}, {0, 0, 0}, 0.02f},
        {CCMS::eCMYK, CCMS::eRGB, {0, 0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.04f},
        {CCMS::eGray, CCMS::eRGB, {1}, {1, 1, 1}, 0.02f},
    };
    for (TCase const& c : cases) {
        std::vector<float> out(c.out.size(), -1.0f);
        ASSERT_TRUE(pCms->Convert(c.from, c.to, c.in.data(), out.data(), 1));
        ExpectColour(out, c.out, c.tolerance);
    }
    // Many colours in one call, converted there and back; the largest differences are
    // those of saturated colours at the edge of the gamut, where the tables interpolate.
    std::vector<float> rgb;
    // Five steps per channel, 0 to 1 by 0.25, give 125 colours or 375 floats.
    for (int r = 0; r <= 4; ++r)
        for (int g = 0; g <= 4; ++g)
            for (int b = 0; b <= 4; ++b)
                rgb.insert(rgb.end(), {r / 4.0f, g / 4.0f, b / 4.0f});
    // Convert counts colours, not floats, so n is 125 and the CMYK buffer holds 500 values.
    size_t const n = rgb.size() / 3;
    std::vector<float> cmyk(n * 4), back(n * 3);
    ASSERT_TRUE(pCms->Convert(CCMS::eRGB, CCMS::eCMYK, rgb.data(), cmyk.data(), n));
    ASSERT_TRUE(pCms->Convert(CCMS::eCMYK, CCMS::eRGB, cmyk.data(), back.data(), n));
    ExpectColour(back, rgb, 0.13f);
}

TEST(Cms, ProfileFileOfTheWrongModelFallsBackToTheBuiltIn)
{
    std::unique_ptr<ClcmsProfile> pGray(ClcmsProfile::CreateGrayProfile());
    // A one-component profile is offered where four components are needed.
    std::string const grayPath = SaveToFile(*pGray, "gray-as-cmyk.icc");
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, grayPath.c_str()));
    float const rgb[3] = {0, 1, 1};
    float cmyk[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(pCms->Convert(CCMS::eRGB, CCMS::eCMYK, rgb, cmyk, 1));
    // Full cyan comes out as in the device formulas, so the grey profile was not used for the
    // conversion.
    ExpectColour(std::vector<float>(cmyk, cmyk + 4), {1, 0, 0, 0}, 0.13f);
}

} // namespace
