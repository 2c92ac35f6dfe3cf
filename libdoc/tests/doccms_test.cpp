// The colour-management module: the factory and its table files, the engine over Little
// CMS against Little CMS's own tools (transicc, tificc) on the same profiles, the saved
// profiles through icc_check.py and exiftool, and the built-in engine against its
// numbers, a reference script of its formulas (doccms_reference.py) and mupdf's
// rendering without colour management.
#include <libdoc/doccms.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using DOC::CCMS;
using DOC::CColorProfile;
using DOC::CColorTransform;
using DOC::ClcmsProfile;
using Bytes = std::vector<unsigned char>;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// Profiles from system packages. Tests that need them skip or drop cases when a file cannot be
// read, except SavingKeepsTheVersionOfLaterProfilesAndReportsFailure, which fails if one is
// missing.
char const g_szSystemsRGB[] = "/usr/share/color/icc/sRGB.icc";
char const g_szAdobeRGB[] = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
char const g_szGray[] = "/usr/share/color/icc/Gray.icc";
char const g_szDefaultCMYK[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
char const g_szPsCMYK[] = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

std::string TestFile(char const* szName)
{
    return vorlex_test::SourceDir() + "/" + szName;
}

// Strips only the end. Line breaks inside the text stay, which lets one comparison cover several
// lines of a tool's output.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A failed Save is recorded but does not end the test; the caller then gets whatever was written.
// The seek is needed because writing leaves the position at the end. The string is built from
// iterators, so zero bytes inside the profile survive.
std::string Saved(CColorProfile& profile)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    EXPECT_TRUE(profile.Save(pOut.get()));
    pOut->Seek(0);
    Bytes const bytes = vorlex_test::ReadAllBytes(pOut.get());
    return std::string(bytes.begin(), bytes.end());
}

// Puts the profile on disk so that the command-line tools can open it, and returns the path for
// their arguments.
std::string SaveTemp(CColorProfile& profile, std::string const& name)
{
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::WriteFile(path, Saved(profile));
    return path;
}

// The caller owns the profile, which may be null. The stream is released on return, so the profile
// has to have taken all it needs from it by then.
CColorProfile* ReadProfile(CCMS& cms, char const* szPath)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    return cms.CreateProfile(pFile.get());
}

// One pixel through a transform.
Bytes Convert(CColorTransform* pTransform, Bytes const& in, size_t nOut)
{
    // The fill of 0xEE makes a byte that the transform did not write stand out, where a zero could
    // pass for a real colour. A null transform records a failure and returns the fill instead of
    // crashing.
    Bytes out(nOut, 0xEE);
    EXPECT_TRUE(pTransform && pTransform->TransformColor(in.data(), out.data(), 1));
    return out;
}

// Fixes the intent to relative colorimetric, without black-point compensation and with
// optimisation. The output size follows from the target format, so comparing the result with an
// expected list also checks its length.
Bytes Convert(CCMS& cms, CColorProfile* pFrom, CColorProfile* pTo, CCMS::TColorFormat iFrom, CCMS::TColorFormat iTo,
              Bytes const& in)
{
    std::unique_ptr<CColorTransform> pTransform(
        cms.CreateTransform(pFrom, pTo, iFrom, iTo, CCMS::eIntentRelativeColorimetric, false, true));
    return Convert(pTransform.get(), in, static_cast<size_t>(CCMS::GetPixelSize(iTo)));
}

// Every combination of 17 steps (i * 255 // 16) per channel, first channel slowest.
Bytes Grid(int nChannels)
{
    // Reads n as a number in base 17, the last channel being the lowest digit. With two channels n
    // = 18 is the digits 1, 1 and gives the bytes 15, 15; digit 8 gives 127 and digit 16 gives
    // 255. Four channels make 83521 pixels, and idx has no room for a fifth.
    Bytes out;
    int nTotal = 1;
    for (int i = 0; i < nChannels; ++i)
        nTotal *= 17;
    for (int n = 0; n < nTotal; ++n) {
        int idx[4] = {};
        for (int i = nChannels - 1, rest = n; i >= 0; --i, rest /= 17)
            idx[i] = rest % 17;
        for (int i = 0; i < nChannels; ++i)
            out.push_back(static_cast<unsigned char>(idx[i] * 255 / 16));
    }
    return out;
}

std::string Md5(Bytes const& bytes)
{
    RUV::CHashMD5 md5;
    unsigned char digest[16];
    md5.Hash(bytes.data(), static_cast<unsigned long>(bytes.size()), digest);
    // Two hex digits for each of the 16 bytes and the terminator.
    char hex[33];
    RUV::CStringTraits<char>::ToHex(hex, sizeof hex, digest, 16);
    return hex;
}

// ---------------------------------------------------------------------------------------
// The factory

class CmsFactory : public testing::Test {
protected:
    // The working directory belongs to the whole process, so the old one is remembered before the
    // change. Each test gets a folder of its own, which keeps a table file written by one test
    // from being found by another.
    void SetUp() override
    {
        // Table files and keywords are looked up in the current directory.
        char szCwd[4096];
        ASSERT_TRUE(getcwd(szCwd, sizeof szCwd));
        m_previous = szCwd;
        m_folder = vorlex_test::NewScratchFolder("cmsfactory");
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
    }
    // Without the way back, later tests would resolve relative paths in this scratch folder.
    void TearDown() override { EXPECT_EQ(chdir(m_previous.c_str()), 0); }

    std::string m_previous;
    std::string m_folder;
};

TEST_F(CmsFactory, NamesPickTheEngine)
{
    // Exists but holds no profile. The cases tell this apart from missing.icm, which does not
    // exist at all.
    vorlex_test::WriteFile("garbage.icm", "not a profile");
    // A null, empty or unknown name gives Little CMS, and case does not matter. An RGB file that
    // is there but unreadable as a profile leads to the built-in engine without a table, even when
    // lcms was asked for by name; a file that is missing changes nothing.
    struct TCase {
        char const* name;
        char const* rgb;
        bool bLcms;
        bool bTable;
    } const cases[] = {
        {nullptr, nullptr, true, false},
        {"", nullptr, true, false},
        {"lcms", nullptr, true, false},
        {"LcMs", nullptr, true, false},
        {"MSICM", nullptr, true, false},
        {"NeuGebauer", nullptr, false, true},
        {"none", nullptr, false, false},
        {"NONE", nullptr, false, false},
        {"no such engine", nullptr, true, false},
        // Keywords compare on the first 39 characters.
        {"lcms", "garbage.icm", false, false},
        {nullptr, "garbage.icm", false, false},
        {"no such engine", "missing.icm", true, false},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " / " + (c.rgb ? c.rgb : "-"));
        std::unique_ptr<CCMS> pCms(CCMS::Create(c.name, c.rgb, nullptr));
        ASSERT_TRUE(pCms);
        EXPECT_TRUE(pCms->IsValid());
        // The casts check the real class, and the two checks together ask for exactly one of the
        // engines. Whether there is a table is asked only of the built-in engine, the class that
        // has HasTable here.
        EXPECT_EQ(dynamic_cast<DOC::Clcms*>(pCms.get()) != nullptr, c.bLcms);
        auto* pDefault = dynamic_cast<DOC::CDefaultCMS*>(pCms.get());
        EXPECT_EQ(pDefault != nullptr, !c.bLcms);
        if (pDefault) {
            EXPECT_EQ(pDefault->HasTable(), c.bTable);
        }
        EXPECT_TRUE(pCms->GetBlackPointCompensation());
    }
    // 43 characters that end in a keyword: a name has to match from its start, so this one counts
    // as unknown and gives Little CMS.
    std::unique_ptr<CCMS> pLong(CCMS::Create((std::string(39, 'x') + "none").c_str(), nullptr, nullptr));
    EXPECT_TRUE(dynamic_cast<DOC::Clcms*>(pLong.get()));
}

TEST_F(CmsFactory, TableFiles)
{
    std::string lines20;
    // Twenty valid rows starting 0.50, 0.51 and so on, each followed by words the reader has to
    // pass over. The table holds 16 rows, so the last four must be left out without harm.
    for (int i = 0; i < 20; ++i)
        lines20 += std::to_string(0.5 + i / 100.0) + ", 0.25,0.125 trailing words\n";
    // In three.txt the third line has no commas, which ends the table, so the well-formed fourth
    // line does not count and two rows remain. In long.txt the first line is 215 characters long
    // and the row after it is not taken.
    struct TCase {
        char const* name;
        std::string text;
        int nRows;
    } const cases[] = {
        {"three.txt", "1, 0.5, 0.25\n 0.5,0.5,  0.5\n0.1 0.2 0.3\n0.9, 0.9, 0.9\n", 2},
        // A blank before a comma ends the table.
        {"blank.txt", "1, 0.5, 0.25\n0.5 ,0.5, 0.5\n", 1},
        {"twenty.txt", lines20, 16},
        {"long.txt", "0.75, 0.5, 0.25" + std::string(200, ' ') + "\n0.5, 0.5, 0.5\n", 1},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        vorlex_test::WriteFile(c.name, c.text);
        std::unique_ptr<CCMS> pCms(CCMS::Create(c.name, nullptr, nullptr));
        auto* pDefault = dynamic_cast<DOC::CDefaultCMS*>(pCms.get());
        ASSERT_TRUE(pDefault);
        int nRows = 0;
        // Rows are counted up to the first one whose first value is 0, so a test row must not
        // begin with 0. The test against 16 comes first and keeps the index inside the array when
        // the table is full.
        while (nRows < 16 && pDefault->m_aNeugebauer[nRows][0] != 0.0)
            ++nRows;
        EXPECT_EQ(nRows, c.nRows);
        // A look at the second column of the first row: 0.5 in the files of one and two rows, 0.25
        // in the file of twenty. It shows that the numbers landed in the right column, not just
        // that rows were counted.
        EXPECT_EQ(pDefault->m_aNeugebauer[0][1], c.nRows == 1 ? 0.5 : c.nRows == 2 ? 0.5 : 0.25);
    }
    // Read as single-precision floats.
    std::unique_ptr<CCMS> pThree(CCMS::Create("three.txt", nullptr, nullptr));
    EXPECT_EQ(dynamic_cast<DOC::CDefaultCMS*>(pThree.get())->m_aNeugebauer[0][2], 0.25);
    EXPECT_EQ(dynamic_cast<DOC::CDefaultCMS*>(pThree.get())->m_aNeugebauer[1][0], static_cast<double>(0.5f));
}

// Each of the three files holds a valid table, so opening one would be noticed: neugebauer would
// then differ from the built-in table, none would have a table, and lcms would not give Little
// CMS.
TEST_F(CmsFactory, AFileNamedLikeAKeywordDoesNotOverrideIt)
{
    vorlex_test::WriteFile("neugebauer", "0.5, 0.5, 0.5\n");
    vorlex_test::WriteFile("none", "0.5, 0.5, 0.5\n");
    vorlex_test::WriteFile("lcms", "0.5, 0.5, 0.5\n");
    std::unique_ptr<CCMS> pNeugebauer(CCMS::Create("neugebauer", nullptr, nullptr));
    auto* pDefault = dynamic_cast<DOC::CDefaultCMS*>(pNeugebauer.get());
    ASSERT_TRUE(pDefault);
    // Compares all bytes of the table, so even one row taken from the file would show.
    EXPECT_EQ(std::memcmp(pDefault->m_aNeugebauer, DOC::CDefaultCMS::s_aBuiltinNeugebauer,
                          sizeof pDefault->m_aNeugebauer),
              0);
    std::unique_ptr<CCMS> pNone(CCMS::Create("none", nullptr, nullptr));
    EXPECT_FALSE(dynamic_cast<DOC::CDefaultCMS*>(pNone.get())->HasTable());
    // Neither of the two profile names exists here, and that does not take the choice away from
    // Little CMS.
    std::unique_ptr<CCMS> pLcms(CCMS::Create("lcms", "garbage-missing-is-fine.icm", "x"));
    EXPECT_TRUE(dynamic_cast<DOC::Clcms*>(pLcms.get()));
}

// The getter returns a transform that the module keeps, so the test must not delete it and must
// not use pFirst again once the setting has changed. Setting the value it already has keeps the
// same object, which the pointer comparison shows.
TEST(Cms, BlackPointCompensationDropsTheCachedTransformOnlyOnAChange)
{
    for (char const* szEngine : {"lcms", "none"}) {
        SCOPED_TRACE(szEngine);
        std::unique_ptr<CCMS> pCms(CCMS::Create(szEngine, nullptr, nullptr));
        CColorTransform* pFirst = pCms->GetCMYKtoBGRATransform();
        ASSERT_TRUE(pFirst);
        EXPECT_EQ(pCms->GetCMYKtoBGRATransform(), pFirst);
        pCms->SetBlackPointCompensation(true);
        EXPECT_EQ(pCms->GetCMYKtoBGRATransform(), pFirst);
        pCms->SetBlackPointCompensation(false);
        EXPECT_FALSE(pCms->GetBlackPointCompensation());
        // Only checked for being there and working. Comparing it with pFirst would prove nothing,
        // because a new object may get the address of a deleted one.
        CColorTransform* pSecond = pCms->GetCMYKtoBGRATransform();
        ASSERT_TRUE(pSecond);
        // The alpha byte of every pixel is 255 in both engines.
        unsigned char const cmyk[8] = {0, 0, 0, 0, 255, 0, 0, 0};
        // Starts as zeros, so an alpha of 255 can only come from the transform. Two pixels are
        // converted to see that it is set beyond the first one as well.
        unsigned char bgra[8] = {};
        ASSERT_TRUE(pSecond->TransformColor(cmyk, bgra, 2));
        EXPECT_EQ(bgra[3], 255);
        EXPECT_EQ(bgra[7], 255);
    }
}

// Runs the same checks on both engines; in each round the other engine supplies the foreign
// profiles that must be refused.
TEST(Cms, TransformsCheckProfilesAndFormats)
{
    std::unique_ptr<CCMS> pLcms(CCMS::Create("lcms", nullptr, nullptr));
    std::unique_ptr<CCMS> pNone(CCMS::Create("none", nullptr, nullptr));
    for (CCMS* pCms : {pLcms.get(), pNone.get()}) {
        CCMS* pOther = pCms == pLcms.get() ? pNone.get() : pLcms.get();
        // eFmtDefault on both sides from CMYK to RGB: CMYK8 to RGB8.
        std::unique_ptr<CColorTransform> pDefault(pCms->CreateTransform(
            pCms->GetCMYKProfile(), pCms->GetRGBProfile(), CCMS::eFmtDefault, CCMS::eFmtDefault,
            CCMS::eIntentRelativeColorimetric, true, true));
        ASSERT_TRUE(pDefault);
        unsigned char const cmyk[4] = {0, 0, 0, 0};
        // The fourth byte is a marker behind the three that RGB8 takes. If the default format were
        // resolved to one of four bytes, 0x77 would be overwritten.
        unsigned char rgb[4] = {1, 2, 3, 0x77};
        ASSERT_TRUE(pDefault->TransformColor(cmyk, rgb, 1));
        EXPECT_EQ(rgb[3], 0x77) << "three bytes written";
        // Paper white may come out a few steps below 255, depending on the engine.
        EXPECT_GE(rgb[0], 250);
        // A null source and a negative count are refused, while a count of zero is a valid call
        // that succeeds.
        EXPECT_FALSE(pDefault->TransformColor(nullptr, rgb, 1));
        EXPECT_FALSE(pDefault->TransformColor(cmyk, rgb, -1));
        EXPECT_TRUE(pDefault->TransformColor(cmyk, rgb, 0));

        // One fault per row, with the formats given as numbers: no source, no target, a source
        // from the other engine, RGB8 for a CMYK source, CMYK8 for an RGB target, the numbers 0
        // and 8 for gray, and Lab8 for an XYZ target. Each must give a null transform.
        struct TCase {
            CColorProfile* from;
            CColorProfile* to;
            int iFrom, iTo, iIntent;
        } const bad[] = {
            {nullptr, pCms->GetRGBProfile(), 4, 2, 1},
            {pCms->GetCMYKProfile(), nullptr, 4, 2, 1},
            {pOther->GetCMYKProfile(), pCms->GetRGBProfile(), 4, 2, 1},
            {pCms->GetCMYKProfile(), pCms->GetRGBProfile(), 2, 2, 1},
            {pCms->GetCMYKProfile(), pCms->GetRGBProfile(), 4, 4, 1},
            {pCms->GetGrayProfile(), pCms->GetRGBProfile(), 0, 2, 1},
            {pCms->GetGrayProfile(), pCms->GetRGBProfile(), 8, 2, 1},
            {pCms->GetGrayProfile(), pCms->GetXYZProfile(), 1, 5, 1},
        };
        for (TCase const& c : bad) {
            std::unique_ptr<CColorTransform> pTransform(
                pCms->CreateTransform(c.from, c.to, static_cast<CCMS::TColorFormat>(c.iFrom),
                                      static_cast<CCMS::TColorFormat>(c.iTo),
                                      static_cast<CCMS::TRenderingIntent>(c.iIntent), false, true));
            EXPECT_FALSE(pTransform) << c.iFrom << " " << c.iTo;
        }
        EXPECT_EQ(pCms->GetRGBProfile()->GetDefaultFormat(), CCMS::eFmtRGB8);
        EXPECT_EQ(pCms->GetXYZProfile()->GetDefaultFormat(), CCMS::eFmtXYZ16);
        EXPECT_EQ(pCms->GetCMYKProfile()->GetComponents(), 4);
        std::unique_ptr<CColorProfile> pRGB(pCms->CreatesRGBProfile());
        std::unique_ptr<CColorProfile> pGray(pCms->CreateGrayProfile());
        // Equality goes by content: an sRGB profile made separately equals the one the module
        // holds. Null, gray and the RGB profile of the other engine do not.
        EXPECT_TRUE(pRGB->IsEqual(pCms->GetRGBProfile()));
        EXPECT_FALSE(pRGB->IsEqual(pGray.get()));
        EXPECT_FALSE(pRGB->IsEqual(nullptr));
        EXPECT_FALSE(pRGB->IsEqual(pOther->GetRGBProfile()));
    }
    // Lab profiles take Lab8, XYZ profiles XYZ16.
    double const d50[3] = {0.9642, 1.0, 0.8249};
    std::unique_ptr<CColorProfile> pLab(pLcms->CreateLabProfile(d50));
    std::unique_ptr<CColorTransform> pLabToXYZ(pLcms->CreateTransform(
        pLab.get(), pLcms->GetXYZProfile(), CCMS::eFmtDefault, CCMS::eFmtDefault, CCMS::eIntentRelativeColorimetric,
        false, true));
    ASSERT_TRUE(pLabToXYZ);
    // White in Lab8: 255 stands for L 100, and 128 for an a or b of 0.
    unsigned char const white[3] = {255, 128, 128};
    uint16_t xyz[3] = {};
    ASSERT_TRUE(pLabToXYZ->TransformColor(white, reinterpret_cast<unsigned char*>(xyz), 1));
    // Little CMS's 16-bit XYZ: 1.0 is 0x8000.
    EXPECT_NEAR(xyz[1], 0x8000, 2);
    // 0.9642 * 32768 is about 31595. The tolerance is wider than for Y, where the expected value
    // is a round one.
    EXPECT_NEAR(xyz[0], 0.9642 * 0x8000, 4);
}

// ---------------------------------------------------------------------------------------
// Profiles of the Little CMS engine

TEST(LcmsProfile, BuiltInProfilesAreGenuineVersion2Profiles)
{
    // Each row pairs a creating function with what two independent readers, the Python script and
    // exiftool, have to find in the saved file. This way the bytes are judged by something other
    // than the library that wrote them.
    struct TCase {
        ClcmsProfile* (*pfCreate)();
        CCMS::TColorSpace iSpace;
        char const* check; // icc_check.py's line up to the tags
        char const* description;
        char const* exifSpace;
    } const cases[] = {
        {ClcmsProfile::CreatesRGBProfile, CCMS::eCSRGB, "1 2.2 mntr RGB XYZ", "sRGB IEC61966-2.1", "RGB"},
        {ClcmsProfile::CreateGrayProfile, CCMS::eCSGray, "1 2.2 mntr GRAY XYZ", "sGray IEC 61966-2.1", "GRAY"},
        {ClcmsProfile::CreateCMYKProfile, CCMS::eCSCMYK, "1 2.2 prtr CMYK Lab", "CMYK built-in profile", "CMYK"},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.description);
        std::unique_ptr<ClcmsProfile> pProfile(c.pfCreate());
        ASSERT_TRUE(pProfile && pProfile->IsValid());
        EXPECT_EQ(pProfile->GetColorSpace(), c.iSpace);
        // The version is packed with its major number in the top byte, so the shift leaves just
        // that.
        EXPECT_EQ(pProfile->GetProfileICCversion() >> 24, 2u);
        EXPECT_STREQ(pProfile->TakeProductDesc(), c.description);
        std::string const saved = Saved(*pProfile);
        // Saving must not depend on the moment or on an earlier save. The second object, created
        // below, has to give the same bytes too.
        EXPECT_EQ(Saved(*pProfile), saved) << "saving twice gives the same bytes";
        std::unique_ptr<ClcmsProfile> pAgain(c.pfCreate());
        EXPECT_EQ(Saved(*pAgain), saved);
        std::string const path = SaveTemp(*pProfile, std::string("builtin-") + c.exifSpace + ".icc");
        std::string const check = Trimmed(RunCommand("python3 " + ShellQuote(TestFile("icc_check.py")) + " " +
                                                     ShellQuote(path)));
        // Only the start of the script's line is compared, as the list of tags follows it. The
        // whole line is printed on failure.
        EXPECT_EQ(check.substr(0, std::strlen(c.check)), c.check) << check;
        std::string const types = RunCommand("python3 " + ShellQuote(TestFile("icc_check.py")) + " --types " +
                                             ShellQuote(path));
        // The last line of the script's output has to be 1. The search after it asks that the
        // description is stored in the type named desc.
        EXPECT_EQ(types.substr(types.size() - 2), "1\n") << types;
        EXPECT_NE(types.find("desc=desc"), std::string::npos) << types;
        // With -s3 exiftool prints bare values, one per line in the order asked for, so a single
        // string checks five properties at once.
        EXPECT_EQ(Trimmed(RunCommand("exiftool -s3 -ColorSpaceData -ProfileVersion -ProfileDateTime "
                                     "-ProfileDescription -ProfileCopyright " +
                                     ShellQuote(path))),
                  std::string(c.exifSpace) + "\n2.2.0\n2021:07:07 14:13:15\n" + c.description +
                      "\nNo copyright, use freely");
    }
    std::unique_ptr<ClcmsProfile> pXYZ(ClcmsProfile::CreateXYZProfile());
    ASSERT_TRUE(pXYZ && pXYZ->IsValid());
    EXPECT_EQ(pXYZ->GetColorSpace(), CCMS::eCSXYZ);
}

// Saves the profile and lets transicc convert chosen ink mixtures to Lab: paper, each ink alone,
// half black and all four together. A swapped channel or a wrong Lab encoding would move these by
// far more than the 0.05 allowed.
TEST(LcmsProfile, TheBuiltInCMYKProfileHasTheTellingGridPoints)
{
    std::unique_ptr<ClcmsProfile> pCMYK(ClcmsProfile::CreateCMYKProfile());
    std::string const path = SaveTemp(*pCMYK, "builtin-cmyk-grid.icc");
    struct TCase {
        char const* inks; // percent
        double L, a, b;
    } const cases[] = {
        {"0 0 0 0", 100, 0, 0},        {"100 0 0 0", 62.3, -44.2, -50.2}, {"0 100 0 0", 52.0, 80.7, -7.1},
        {"0 0 100 0", 95.0, -6.5, 95.6}, {"0 0 0 100", 12.1, 2.0, 0.1},    {"0 0 0 50", 61.8, -0.4, -1.7},
        {"100 100 100 100", 0.0, 1.1, 0.4},
    };
    // All mixtures go through one run of transicc, a line each, and the results are read back in
    // the same order.
    std::string input;
    for (TCase const& c : cases)
        input += std::string(c.inks) + "\n";
    std::string const in = vorlex_test::ScratchPath("grid-in.txt");
    vorlex_test::WriteFile(in, input);
    std::istringstream out(RunCommand("transicc -n -t1 -i" + ShellQuote(path) + " -o'*Lab' < " + ShellQuote(in) +
                                      " 2>/dev/null"));
    for (TCase const& c : cases) {
        // The -1 lies outside the tolerance of each expected L, so output that ends early fails
        // here instead of passing with a leftover value.
        double L = -1, a = 0, b = 0;
        out >> L >> a >> b;
        EXPECT_NEAR(L, c.L, 0.05) << c.inks;
        EXPECT_NEAR(a, c.a, 0.05) << c.inks;
        EXPECT_NEAR(b, c.b, 0.05) << c.inks;
    }
}

TEST(LcmsProfile, SavingKeepsTheVersionOfLaterProfilesAndReportsFailure)
{
    // A version 4 profile goes out exactly as it was read; a version 2 one as 2.2.
    for (char const* szPath : {g_szPsCMYK, g_szSystemsRGB}) {
        SCOPED_TRACE(szPath);
        RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream());
        std::string const original = vorlex_test::ReadFile(szPath);
        ASSERT_FALSE(original.empty());
        pIn->WriteAll(reinterpret_cast<unsigned char const*>(original.data()), original.size());
        ClcmsProfile profile(pIn.get());
        ASSERT_TRUE(profile.IsValid());
        std::string const saved = Saved(profile);
        std::string const path = vorlex_test::ScratchPath("resaved.icc");
        vorlex_test::WriteFile(path, saved);
        std::string const types = RunCommand("python3 " + ShellQuote(TestFile("icc_check.py")) + " --types " +
                                             ShellQuote(path));
        EXPECT_EQ(types.substr(types.size() - 2), "1\n") << types;
        // Compares addresses, which works because the loop takes its paths from these same arrays.
        if (szPath == g_szPsCMYK) {
            // A profile of a later version must come back byte for byte. For the version 2 one
            // only the version is checked, since saving may rewrite it.
            EXPECT_EQ(saved, original);
            EXPECT_EQ(Trimmed(RunCommand("exiftool -s3 -ProfileVersion " + ShellQuote(path))), "4.2.0");
        } else {
            EXPECT_EQ(Trimmed(RunCommand("exiftool -s3 -ProfileVersion " + ShellQuote(path))), "2.2.0");
        }
    }
    std::unique_ptr<ClcmsProfile> psRGB(ClcmsProfile::CreatesRGBProfile());
    // No stream, no file name and a folder that does not exist: each has to be answered with
    // false. The good save after them shows that the profile itself is in order.
    EXPECT_FALSE(psRGB->Save(nullptr));
    EXPECT_FALSE(psRGB->SaveToFile(""));
    EXPECT_FALSE(psRGB->SaveToFile(vorlex_test::ScratchPath("no/such/folder/x.icc").c_str()));
    std::string const path = vorlex_test::ScratchPath("saved-to-file.icc");
    ASSERT_TRUE(psRGB->SaveToFile(path.c_str()));
    EXPECT_EQ(vorlex_test::ReadFile(path), Saved(*psRGB));
    ClcmsProfile fromFile(path.c_str());
    EXPECT_STREQ(fromFile.TakeProductDesc(), "sRGB IEC61966-2.1");
    EXPECT_EQ(fromFile.GetDeviceClass(), 0x6D6E7472u); // 'mntr'
    // Major version in the first byte, then one hex digit each for the minor version and the
    // bug-fix number: 2, 2, 0.
    EXPECT_EQ(fromFile.GetProfileICCversion(), 0x02200000u);
}

// A readable stream that does not know its length, over bytes or over endless zeros.
class CUnknownLengthStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // With bEndless set, the bytes given are ignored and reading never comes to an end.
    explicit CUnknownLengthStream(std::string bytes, bool bEndless = false)
        : m_bytes(std::move(bytes)), m_bEndless(bEndless)
    {
    }
    // Counts everything handed out since construction; a reset does not clear it. The tests read
    // it to see how far a consumer went.
    uint64_t m_nRead = 0;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return -1; }
    bool OnIsSeekable() const override { return false; }
    // Going back to the start works although seeking and skipping are refused, so a reader that
    // wants the beginning has to ask for a reset.
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return 4096; }
    // Hands out at most 1000 bytes a call, so a reader that takes a short read for the end would
    // lose data. At the end of the bytes n becomes 0; the position never passes their size, so the
    // subtraction cannot wrap.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        // Short reads, as filters give them.
        uint64_t n = nCount < 1000 ? nCount : 1000;
        if (!m_bEndless)
            n = std::min<uint64_t>(n, m_bytes.size() - m_nPosition);
        for (uint64_t i = 0; i < n; ++i)
            pBuffer[i] = m_bEndless ? 0 : static_cast<unsigned char>(m_bytes[m_nPosition + i]);
        m_nPosition += n;
        m_nRead += n;
        return n;
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    std::string m_bytes;
    bool m_bEndless;
    uint64_t m_nPosition = 0;
};

TEST(LcmsProfile, StreamsAreReadBoundedFromTheirStart)
{
    std::unique_ptr<ClcmsProfile> psRGB(ClcmsProfile::CreatesRGBProfile());
    std::string padded = Saved(*psRGB);
    // Zeros after the profile make the data longer than the profile's header says. At 1000 bytes a
    // read it takes twenty reads to get through it.
    padded.resize(20000, '\0');
    RUV::CObjectPtr<CUnknownLengthStream> pUnknown(new CUnknownLengthStream(padded));
    ClcmsProfile fromUnknown(pUnknown.get());
    EXPECT_TRUE(fromUnknown.IsValid());
    // All of it was read, the padding included: the reader goes on to the end of the stream and
    // does not stop where the profile ends.
    EXPECT_EQ(pUnknown->m_nRead, 20000u);
    EXPECT_STREQ(fromUnknown.TakeProductDesc(), "sRGB IEC61966-2.1");

    // Endless data stops at the limit instead of exhausting memory.
    RUV::CObjectPtr<CUnknownLengthStream> pEndless(new CUnknownLengthStream("", true));
    ClcmsProfile fromEndless(pEndless.get());
    EXPECT_FALSE(fromEndless.IsValid());
    // The count is taken from the stream's side, so it also covers bytes that were read and then
    // thrown away.
    EXPECT_LE(pEndless->m_nRead, ClcmsProfile::kMaxProfileSize);

    // A memory stream read to its end is read again from its start.
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(padded.data(), 20000ul));
    // The position is at the end, so the profile below can be valid only if the data is read from
    // the start again.
    pMemory->Seek(20000);
    EXPECT_TRUE(ClcmsProfile(pMemory.get()).IsValid());

    // No data at all, text that is not a profile, and the first 128 bytes of a good profile, which
    // is the header without its tag table.
    struct TCase {
        char const* name;
        std::string bytes;
    } const bad[] = {
        {"empty", ""},
        {"text", std::string(300, 'a')},
        {"header only", padded.substr(0, 128)},
    };
    for (TCase const& c : bad) {
        RUV::CObjectPtr<RUV::CMemoryStream> pIn(
            new RUV::CMemoryStream(c.bytes.data(), static_cast<unsigned long>(c.bytes.size())));
        ClcmsProfile profile(pIn.get());
        EXPECT_FALSE(profile.IsValid()) << c.name;
        // A profile that failed to open still answers questions: an unknown space, no components,
        // and a refusal to save.
        EXPECT_EQ(profile.GetColorSpace(), CCMS::eCSUnknown);
        EXPECT_EQ(profile.GetComponents(), 0);
        EXPECT_FALSE(profile.Save(pIn.get()));
    }
    // The cast picks the stream constructor; a bare nullptr would fit the one that takes a file
    // name just as well.
    EXPECT_FALSE(ClcmsProfile(static_cast<RUV::IBasicStream<unsigned char>*>(nullptr)).IsValid());
}

TEST(LcmsProfile, AnUnknownColourSpaceIsLogged)
{
    std::unique_ptr<ClcmsProfile> pGray(ClcmsProfile::CreateGrayProfile());
    std::string bytes = Saved(*pGray);
    // Bytes 16 to 19 of an ICC header name the colour space. HSV is a space that Little CMS knows
    // and so opens, but one the module has no format for, which is the case the log messages are
    // about.
    std::memcpy(&bytes[16], "HSV ", 4);
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    ClcmsProfile profile(pIn.get());
    ASSERT_TRUE(profile.IsValid());
    std::mutex mutex;
    std::vector<std::string> lines;
    // The callback may run on a thread of the logger, so the lines are guarded by a mutex. It
    // captures locals by reference, and the Reset below has to take it down before they go out of
    // scope.
    RUV::Logging::CLogger::InitializeCallback([&](RUV::Logging::LogMessage const& message) {
        std::lock_guard guard(mutex);
        lines.emplace_back(message.message);
    });
    RUV::Logging::CLogger::GetInstance().SetLogLevel("libdoc", RUV::Logging::error);
    EXPECT_EQ(profile.GetDefaultFormat(), CCMS::eFmtNone);
    EXPECT_EQ(profile.GetColorSpace(), CCMS::eCSUnknown);
    RUV::Logging::CLogger::GetInstance().Reset();
    std::lock_guard guard(mutex);
    // One message for each of the two calls, in the order they were made.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Color format unknown."), std::string::npos);
    EXPECT_NE(lines[1].find("Color space unknown."), std::string::npos);
}

// A global, because Little CMS hands the handler no pointer of the caller's; the test sets it to
// zero before it counts.
int g_nHostMessages = 0;

void HostHandler(cmsContext, cmsUInt32Number, char const*)
{
    ++g_nHostMessages;
}

// A host application's handler on Little CMS's global context stays in place and hears
// nothing of the library's failures.
TEST(LcmsProfile, TheHostsGlobalHandlerIsLeftAlone)
{
    cmsSetLogErrorHandler(HostHandler);
    g_nHostMessages = 0;
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    // Longer than a header and its tag count, so it is not turned away for its length alone and
    // Little CMS gets to look at it and object.
    std::string const garbage = "acsp but no profile at all, long enough to be looked at by the reader " +
                                std::string(200, 'x');
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(
        new RUV::CMemoryStream(garbage.data(), static_cast<unsigned long>(garbage.size())));
    EXPECT_EQ(pCms->CreateProfile(pIn.get()), nullptr);
    std::unique_ptr<ClcmsProfile> pMissing(new ClcmsProfile(vorlex_test::ScratchPath("missing.icc").c_str()));
    EXPECT_FALSE(pMissing->IsValid());
    // Two failures lie behind this line, a bad stream and a missing file, and neither may have
    // reached the host.
    EXPECT_EQ(g_nHostMessages, 0);
    // The host's own use of the global context still reaches its handler.
    EXPECT_EQ(cmsOpenProfileFromMem(garbage.data(), static_cast<cmsUInt32Number>(garbage.size())), nullptr);
    // Shows that the handler does work. Without this, the zero above could just mean that it was
    // never called for anything.
    EXPECT_GT(g_nHostMessages, 0);
    // Null puts Little CMS's default handler back, so later tests do not count into this variable.
    cmsSetLogErrorHandler(nullptr);
}

TEST(LcmsProfile, CalibratedProfilesRefuseUnusableParameters)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    double const d65[3] = {0.9505, 1.0, 1.089};
    double const matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    double const gamma[3] = {2.2, 2.2, 2.2};
    // The unusable values: a white point with X and Z of 0, one that is not a number, and a gamma
    // far beyond any curve. A refusal is a null profile, not an object that is invalid.
    double const zero[3] = {0, 1, 0};
    double const nan[3] = {NAN, 1, 1};
    double const huge[3] = {1e300, 2.2, 2.2};
    std::unique_ptr<CColorProfile> pGood(pCms->CreateCalRGBProfile(d65, matrix, gamma));
    ASSERT_TRUE(pGood);
    auto* pLcmsProfile = dynamic_cast<ClcmsProfile*>(pGood.get());
    // The description lists the parameters to three decimals. 0.9505 appears as 0.951 but 0.1805
    // as 0.180: both are ties in decimal, and the binary value decides which way they go. Three
    // equal gammas are given as one number.
    EXPECT_STREQ(pLcmsProfile->TakeProductDesc(),
                 "CalRGB: Matrix [0.412, 0.213, 0.019, 0.358, 0.715, 0.119, 0.180, 0.072, 0.951], WhitePoint "
                 "[0.951, 1.000, 1.089], Gamma 2.200");
    // Version 4.3 in the packed form, so calibrated profiles carry a later version than the
    // built-in ones.
    EXPECT_EQ(pLcmsProfile->GetProfileICCversion(), 0x04300000u);
    EXPECT_FALSE(pCms->CreateCalRGBProfile(zero, matrix, gamma));
    EXPECT_FALSE(pCms->CreateCalRGBProfile(d65, matrix, huge));
    EXPECT_FALSE(pCms->CreateCalGrayProfile(nan, 2.2));
    EXPECT_FALSE(pCms->CreateCalGrayProfile(d65, -1.0));
    EXPECT_FALSE(pCms->CreateLabProfile(zero));
    std::unique_ptr<CColorProfile> pGray(pCms->CreateCalGrayProfile(d65, 1.8));
    EXPECT_STREQ(dynamic_cast<ClcmsProfile*>(pGray.get())->TakeProductDesc(),
                 "CalGray: WhitePoint [0.951, 1.000, 1.089], Gamma 1.800");
    std::unique_ptr<CColorProfile> pLab(pCms->CreateLabProfile(d65));
    EXPECT_STREQ(dynamic_cast<ClcmsProfile*>(pLab.get())->TakeProductDesc(), "Lab: WhitePoint [0.951, 1.000, 1.089]");
    std::unique_ptr<CColorProfile> pCalCMYK(pCms->CreateCalCMYKProfile(DOC::CDefaultCMS::s_aBuiltinNeugebauer));
    ASSERT_TRUE(pCalCMYK);
    // No ink has to give the white of the paper, exactly 255 in each channel.
    EXPECT_EQ(Convert(*pCms, pCalCMYK.get(), pCms->GetRGBProfile(), CCMS::eFmtCMYK8, CCMS::eFmtRGB8, {0, 0, 0, 0}),
              (Bytes{255, 255, 255}));
}

// ---------------------------------------------------------------------------------------
// The Little CMS engine against transicc and tificc

struct TPeerCase {
    // Only a label for failure messages; two cases may share it, since intent and compensation are
    // added to it there.
    std::string name;
    std::string from; // profile files (ours saved where the profile is made by the module)
    std::string to;
    CCMS::TColorFormat iFrom;
    CCMS::TColorFormat iTo;
    int iIntent; // Little CMS's numbers
    bool bBPC;
};

// The input line of transicc for one pixel, and its output scaled to our bytes.
std::string PeerInput(CCMS::TColorFormat iFormat, unsigned char const* p)
{
    char line[96];
    // transicc takes gray and RGB as 0 to 255, inks in percent and Lab in its own units. An ink
    // byte of 128 becomes 50.196078, and the Lab bytes 255, 128, 128 become 100, 0, 0. Six
    // decimals are far finer than one byte step of 0.39 percent.
    switch (iFormat) {
    case CCMS::eFmtGray8:
        std::snprintf(line, sizeof line, "%d\n", p[0]);
        break;
    case CCMS::eFmtRGB8:
        std::snprintf(line, sizeof line, "%d %d %d\n", p[0], p[1], p[2]);
        break;
    case CCMS::eFmtCMYK8:
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f\n", p[0] * 100.0 / 255, p[1] * 100.0 / 255,
                      p[2] * 100.0 / 255, p[3] * 100.0 / 255);
        break;
    default: // Lab8
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", p[0] * 100.0 / 255, p[1] - 128.0, p[2] - 128.0);
        break;
    }
    return line;
}

// The way back from PeerInput: 50.2 percent is 128.01 and gives 128, and an a of -128 gives 0.
// nChannel matters only for Lab, where L is scaled and a and b are shifted. The clamp catches
// results just outside the byte range.
int PeerByte(CCMS::TColorFormat iFormat, int nChannel, double v)
{
    double d = v;
    if (iFormat == CCMS::eFmtCMYK8)
        d = v * 255.0 / 100.0;
    else if (iFormat == CCMS::eFmtLab8)
        d = nChannel == 0 ? v * 255.0 / 100.0 : v + 128.0;
    return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, d))));
}

// transicc's output for the pixels of a row, run with the options given.
std::string Transicc(std::string const& options, CCMS::TColorFormat iFormat, Bytes const& pixels)
{
    int const nIn = CCMS::GetPixelSize(iFormat);
    std::string input;
    // Takes whole pixels only; bytes left over at the end are ignored.
    for (size_t i = 0; i + static_cast<size_t>(nIn) <= pixels.size(); i += static_cast<size_t>(nIn))
        input += PeerInput(iFormat, &pixels[i]);
    std::string const in = vorlex_test::ScratchPath("transicc-in.txt");
    vorlex_test::WriteFile(in, input);
    // Error output is thrown away so that nothing but numbers reaches the parser. A run that fails
    // shows as missing values when the caller reads them.
    return RunCommand("transicc -n " + options + " < " + ShellQuote(in) + " 2>/dev/null");
}

// Both sides read the same two profile files, so only the conversion is compared. An ASSERT in
// here ends this function alone; the loop that calls it goes on with the next case.
void CompareWithTransicc(CCMS& cms, TPeerCase const& c)
{
    SCOPED_TRACE(c.name + " intent " + std::to_string(c.iIntent) + (c.bBPC ? " bpc" : ""));
    std::unique_ptr<CColorProfile> pFrom(ReadProfile(cms, c.from.c_str()));
    std::unique_ptr<CColorProfile> pTo(ReadProfile(cms, c.to.c_str()));
    ASSERT_TRUE(pFrom && pTo);
    // Our intents in the order of the PDF names: 3 - Little CMS's.
    auto const iIntent = static_cast<CCMS::TRenderingIntent>(c.iIntent == 0 ? 3 : c.iIntent == 3 ? 0 : c.iIntent);
    std::unique_ptr<CColorTransform> pTransform(
        // Without optimisation, as transicc converts: the precalculated tables of an
        // optimised 8-bit transform move some colours by more than one step.
        cms.CreateTransform(pFrom.get(), pTo.get(), c.iFrom, c.iTo, iIntent, c.bBPC, false));
    ASSERT_TRUE(pTransform);
    int const nIn = CCMS::GetPixelSize(c.iFrom);
    int const nOut = CCMS::GetPixelSize(c.iTo);
    // The source formats used here have one byte per channel, so the pixel size is also the number
    // of channels.
    Bytes const grid = Grid(nIn);
    int const nPixels = static_cast<int>(grid.size()) / nIn;
    Bytes ours(static_cast<size_t>(nPixels * nOut));
    ASSERT_TRUE(pTransform->TransformColor(grid.data(), ours.data(), nPixels));

    std::istringstream peer(Transicc("-t" + std::to_string(c.iIntent) + (c.bBPC ? " -b" : "") + " -i" +
                                         ShellQuote(c.from) + " -o" + ShellQuote(c.to),
                                     c.iFrom, grid));
    // nWorst decides the result. nOff only tells, in the message, whether one value strayed or
    // many.
    int nWorst = 0, nOff = 0;
    for (int i = 0; i < nPixels; ++i) {
        for (int ch = 0; ch < nOut; ++ch) {
            double v = 0;
            ASSERT_TRUE(peer >> v) << "pixel " << i;
            // transicc prints decimals that are rounded to bytes here, while the transform does
            // its own rounding. The two may fall on either side of a half, hence the step of 1
            // that is allowed below.
            int const d = std::abs(ours[static_cast<size_t>(i * nOut + ch)] - PeerByte(c.iTo, ch, v));
            nWorst = std::max(nWorst, d);
            nOff += d > 1;
        }
    }
    EXPECT_LE(nWorst, 1) << nOff << " values differ by more than 1 of " << nPixels * nOut;
}

TEST(LcmsPeers, TransformsMatchTransicc)
{
    for (char const* szPath : {g_szSystemsRGB, g_szAdobeRGB, g_szGray, g_szDefaultCMYK, g_szPsCMYK}) {
        if (access(szPath, R_OK) != 0)
            GTEST_SKIP() << szPath << " is missing (icc-profiles-free, libgs-common)";
    }
    if (!vorlex_test::HaveTool("transicc"))
        GTEST_SKIP() << "transicc is missing (liblcms2-utils)";
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    // The profiles the module builds, saved for transicc.
    double const d65[3] = {0.9505, 1.0, 1.089};
    double const matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    double const gamma[3] = {1.8, 2.2, 2.4};
    // transicc cannot see profiles that exist only in memory, so these are saved first.
    // CompareWithTransicc then reads the files back through the module, which tests the saved form
    // as well.
    std::unique_ptr<CColorProfile> pCalGray(pCms->CreateCalGrayProfile(d65, 1.8));
    std::unique_ptr<CColorProfile> pCalRGB(pCms->CreateCalRGBProfile(d65, matrix, gamma));
    std::unique_ptr<CColorProfile> pLab(pCms->CreateLabProfile(d65));
    std::unique_ptr<ClcmsProfile> pCMYK(ClcmsProfile::CreateCMYKProfile());
    std::string const calGray = SaveTemp(*pCalGray, "calgray.icc");
    std::string const calRGB = SaveTemp(*pCalRGB, "calrgb.icc");
    std::string const lab = SaveTemp(*pLab, "lab.icc");
    std::string const builtinCMYK = SaveTemp(*pCMYK, "builtin-cmyk.icc");
    std::string const sRGB = g_szSystemsRGB;
    // The intents are in Little CMS's numbering: 0 perceptual, 1 relative, 2 saturation, 3
    // absolute. Each occurs at least once, and there are cases with and without compensation.
    TPeerCase const cases[] = {
        {"sRGB to default CMYK", sRGB, g_szDefaultCMYK, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, 1, false},
        {"sRGB to default CMYK", sRGB, g_szDefaultCMYK, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, 0, true},
        {"default CMYK to sRGB", g_szDefaultCMYK, sRGB, CCMS::eFmtCMYK8, CCMS::eFmtRGB8, 1, true},
        {"default CMYK to sRGB", g_szDefaultCMYK, sRGB, CCMS::eFmtCMYK8, CCMS::eFmtRGB8, 3, false},
        {"ps CMYK (v4) to sRGB", g_szPsCMYK, sRGB, CCMS::eFmtCMYK8, CCMS::eFmtRGB8, 1, false},
        {"sRGB to ps CMYK (v4)", sRGB, g_szPsCMYK, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, 0, false},
        {"Adobe RGB to sRGB", g_szAdobeRGB, sRGB, CCMS::eFmtRGB8, CCMS::eFmtRGB8, 1, false},
        {"sRGB to Adobe RGB", sRGB, g_szAdobeRGB, CCMS::eFmtRGB8, CCMS::eFmtRGB8, 2, true},
        {"Gray to sRGB", g_szGray, sRGB, CCMS::eFmtGray8, CCMS::eFmtRGB8, 1, false},
        {"sRGB to Gray", sRGB, g_szGray, CCMS::eFmtRGB8, CCMS::eFmtGray8, 1, true},
        {"CalGray to sRGB", calGray, sRGB, CCMS::eFmtGray8, CCMS::eFmtRGB8, 1, false},
        {"CalRGB to sRGB", calRGB, sRGB, CCMS::eFmtRGB8, CCMS::eFmtRGB8, 1, false},
        {"Lab to sRGB", lab, sRGB, CCMS::eFmtLab8, CCMS::eFmtRGB8, 1, false},
        {"sRGB to Lab", sRGB, lab, CCMS::eFmtRGB8, CCMS::eFmtLab8, 1, false},
        {"built-in CMYK to sRGB", builtinCMYK, sRGB, CCMS::eFmtCMYK8, CCMS::eFmtRGB8, 1, true},
        {"sRGB to built-in CMYK", sRGB, builtinCMYK, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, 1, false},
    };
    for (TPeerCase const& c : cases)
        CompareWithTransicc(*pCms, c);
}

TEST(LcmsPeers, CMYKRowsToBGRAMatchTificc)
{
    if (!vorlex_test::HaveTool("tificc") || !vorlex_test::HaveTool("raw2tiff"))
        GTEST_SKIP() << "tificc (liblcms2-utils) or raw2tiff (libtiff-tools) is missing";
    if (access(g_szDefaultCMYK, R_OK) != 0 || access(g_szSystemsRGB, R_OK) != 0)
        GTEST_SKIP() << "libgs-common and icc-profiles-free are needed";
    // The installed profiles become the module's own RGB and CMYK profiles, which are the ones
    // GetCMYKtoBGRATransform converts between.
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", g_szSystemsRGB, g_szDefaultCMYK));
    ASSERT_TRUE(dynamic_cast<DOC::Clcms*>(pCms.get()));
    Bytes const grid = Grid(4);
    int const nPixels = static_cast<int>(grid.size() / 4); // 17 x 17 rows of 289 pixels
    std::string const raw = vorlex_test::ScratchPath("cmyk.raw");
    std::string const tif = vorlex_test::ScratchPath("cmyk.tif");
    std::string const out = vorlex_test::ScratchPath("rgb.tif");
    vorlex_test::WriteFile(raw, std::string(grid.begin(), grid.end()));
    int nStatus = 0;
    // The grid has 17 * 17 * 17 * 17 = 83521 pixels, which is 289 * 289, so it fills a square
    // image with nothing left over.
    RunCommand("raw2tiff -M -w 289 -l 289 -b 4 -d byte -p cmyk -c none " + ShellQuote(raw) + " " + ShellQuote(tif) +
                   " 2>&1",
               &nStatus);
    ASSERT_EQ(nStatus, 0);
    for (bool bBPC : {true, false}) {
        SCOPED_TRACE(bBPC ? "bpc" : "no bpc");
        // Has to come before the transform is fetched below, because a change of this setting
        // drops the one the module kept.
        pCms->SetBlackPointCompensation(bBPC);
        RunCommand("tificc -t1" + std::string(bBPC ? " -b" : "") + " -i" + ShellQuote(g_szDefaultCMYK) + " -o" +
                       ShellQuote(g_szSystemsRGB) + " " + ShellQuote(tif) + " " + ShellQuote(out) + " 2>&1",
                   &nStatus);
        ASSERT_EQ(nStatus, 0);
        std::string const peer = RunCommand("python3 " + ShellQuote(TestFile("doccms_fixtures.py")) +
                                            " tiff-pixels " + ShellQuote(out));
        // Three bytes a pixel. A wrong size would mean that the pixels no longer line up with the
        // grid.
        ASSERT_EQ(peer.size(), static_cast<size_t>(nPixels) * 3);
        Bytes bgra(static_cast<size_t>(nPixels) * 4);
        CColorTransform* pTransform = pCms->GetCMYKtoBGRATransform();
        ASSERT_TRUE(pTransform);
        // Row by row, as the image codecs convert.
        for (int row = 0; row < 289; ++row)
            ASSERT_TRUE(pTransform->TransformColor(&grid[static_cast<size_t>(row) * 289 * 4],
                                                   &bgra[static_cast<size_t>(row) * 289 * 4], 289));
        int nWorst = 0;
        // The peer's pixels are RGB and ours BGRA, so channel ch is found at 2 - ch: red, channel
        // 0, is our third byte.
        for (int i = 0; i < nPixels; ++i) {
            for (int ch = 0; ch < 3; ++ch)
                nWorst = std::max(nWorst, std::abs(bgra[4 * static_cast<size_t>(i) + 2 - ch] -
                                                   static_cast<unsigned char>(peer[3 * static_cast<size_t>(i) + ch])));
            ASSERT_EQ(bgra[4 * static_cast<size_t>(i) + 3], 255);
        }
        EXPECT_LE(nWorst, 1);
    }
}

// Long rows of 8-bit CMYK go through the grid the transform samples once it has
// converted many pixels: every byte equals what Little CMS's own transform of the same
// profiles, formats, intent and flags gives, for the built-in and installed profiles,
// every 8-bit target and intent, with and without black-point compensation. Before that
// many pixels, and for other inputs, rows stay with Little CMS.
TEST(LcmsGrid, LongCMYKRowsEqualLittleCmsByteForByte)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    ASSERT_TRUE(dynamic_cast<DOC::Clcms*>(pCms.get()));
    std::unique_ptr<CColorProfile> pDefault, pPs, pSystem;
    // Without the installed files the pointers stay null and their cases are left out below; the
    // built-in cases run all the same, so this test does not skip.
    if (access(g_szDefaultCMYK, R_OK) == 0)
        pDefault.reset(ReadProfile(*pCms, g_szDefaultCMYK));
    if (access(g_szPsCMYK, R_OK) == 0)
        pPs.reset(ReadProfile(*pCms, g_szPsCMYK));
    if (access(g_szSystemsRGB, R_OK) == 0)
        pSystem.reset(ReadProfile(*pCms, g_szSystemsRGB));
    struct SCase {
        char const* szName;
        CColorProfile* pFrom;
        CColorProfile* pTo;
        CCMS::TColorFormat iTo;
        CCMS::TRenderingIntent iIntent;
        bool bBPC;
    };
    using F = CCMS::TColorFormat;
    std::vector<SCase> cases = {
        {"built-in to BGRA", pCms->GetCMYKProfile(), pCms->GetRGBProfile(), F::eFmtBGRA8,
         CCMS::eIntentRelativeColorimetric, true},
        {"built-in to RGB", pCms->GetCMYKProfile(), pCms->GetRGBProfile(), F::eFmtRGB8, CCMS::eIntentPerceptual, false},
        {"built-in to gray", pCms->GetCMYKProfile(), pCms->GetGrayProfile(), F::eFmtGray8,
         CCMS::eIntentRelativeColorimetric, true},
        {"built-in absolute", pCms->GetCMYKProfile(), pCms->GetRGBProfile(), F::eFmtBGRA8,
         CCMS::eIntentAbsoluteColorimetric, false},
    };
    if (pDefault && pSystem) {
        cases.push_back({"default_cmyk to sRGB.icc", pDefault.get(), pSystem.get(), F::eFmtBGRA8,
                         CCMS::eIntentRelativeColorimetric, true});
        cases.push_back({"default_cmyk to sRGB.icc, saturation", pDefault.get(), pSystem.get(), F::eFmtRGB8,
                         CCMS::eIntentSaturation, false});
    }
    if (pPs) {
        cases.push_back({"ps_cmyk to built-in sRGB", pPs.get(), pCms->GetRGBProfile(), F::eFmtBGRA8,
                         CCMS::eIntentPerceptual, true});
        cases.push_back({"ps_cmyk to built-in CMYK", pPs.get(), pCms->GetCMYKProfile(), F::eFmtCMYK8,
                         CCMS::eIntentRelativeColorimetric, true});
    }
    if (!pDefault || !pPs || !pSystem)
        std::printf("note: the installed-profile cases need libgs-common and icc-profiles-free\n");
    // Indexed by the module's format number, so the order must follow TColorFormat. The first
    // entry only fills the place of 0, which no case uses.
    cmsUInt32Number const aTypes[7] = {TYPE_GRAY_8, TYPE_GRAY_8,  TYPE_RGB_8,  TYPE_BGRA_8,
                                       TYPE_CMYK_8, TYPE_LabV2_8, TYPE_XYZ_16};
    // Indexed by TRenderingIntent, which counts from absolute to perceptual, the reverse of Little
    // CMS's order.
    cmsUInt32Number const aIntents[4] = {INTENT_ABSOLUTE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC,
                                         INTENT_SATURATION, INTENT_PERCEPTUAL};
    // Every node of the 17-step grid, every byte of each ink alone and of all four, and
    // pseudo-random pixels: the rows the grid is judged on.
    Bytes check = Grid(4);
    // The value ink == 4 stands for all inks together. This adds 5 * 256 = 1280 pixels to the
    // 83521 of the grid and brings in the byte values between its nodes.
    for (int v = 0; v < 256; ++v)
        for (int ink = 0; ink <= 4; ++ink)
            for (int i = 0; i < 4; ++i)
                check.push_back(static_cast<unsigned char>(ink == 4 || ink == i ? v : 0));
    // A fixed start value gives the same pixels on each run, so a failure can be repeated. The top
    // byte of the state is used because the low bits of such a generator repeat after a short
    // while.
    uint32_t nState = 12345;
    while (check.size() < 4 * size_t(300000)) {
        nState = nState * 1664525u + 1013904223u;
        check.push_back(static_cast<unsigned char>(nState >> 24));
    }
    int const nCheck = static_cast<int>(check.size() / 4);
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::unique_ptr<CColorTransform> pTransform(
            pCms->CreateTransform(c.pFrom, c.pTo, CCMS::eFmtCMYK8, c.iTo, c.iIntent, c.bBPC, true));
        ASSERT_TRUE(pTransform);
        auto const* pOurs = dynamic_cast<DOC::ClcmsTransform*>(pTransform.get());
        ASSERT_TRUE(pOurs);
        // The yardstick: a transform made directly by Little CMS, outside the module, from the
        // same two handles. It has no flags except the compensation, so Little CMS may optimise it
        // as usual.
        cmsHTRANSFORM const hPeer = cmsCreateTransform(
            static_cast<DOC::ClcmsProfile*>(c.pFrom)->GetHandle(), TYPE_CMYK_8,
            static_cast<DOC::ClcmsProfile*>(c.pTo)->GetHandle(), aTypes[c.iTo], aIntents[c.iIntent],
            c.bBPC ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
        ASSERT_TRUE(hPeer);
        size_t const nPixel = static_cast<size_t>(CCMS::GetPixelSize(c.iTo));
        Bytes expected(nPixel * static_cast<size_t>(nCheck), 0);
        cmsDoTransform(hPeer, check.data(), expected.data(), static_cast<cmsUInt32Number>(nCheck));
        cmsDeleteTransform(hPeer);
        // Little CMS leaves the fourth byte of BGRA as it was, here 0, while the module writes
        // 255. The expected bytes are brought in line before the comparison.
        if (c.iTo == F::eFmtBGRA8)
            for (size_t i = 0; i < static_cast<size_t>(nCheck); ++i)
                expected[4 * i + 3] = 255;
        // Rows of 4096 pixels, five passes: the first ones through Little CMS, the last
        // through the grid.
        Bytes got(expected.size(), 0);
        // Five passes over 300000 pixels are 1.5 million, enough for the transform to change to
        // its grid on the way. Comparing after each pass covers the rows before, during and after
        // the change.
        for (int nPass = 0; nPass < 5; ++nPass) {
            // Wipes the result of the pass before, so a row that is not written this time cannot
            // pass with old bytes.
            std::fill(got.begin(), got.end(), 0xEE);
            for (int nDone = 0; nDone < nCheck; nDone += 4096) {
                // The last row is shorter: 73 full rows cover 299008 pixels and leave 992.
                int const n = std::min(4096, nCheck - nDone);
                ASSERT_TRUE(pTransform->TransformColor(&check[4 * static_cast<size_t>(nDone)],
                                                       &got[nPixel * static_cast<size_t>(nDone)], n));
            }
            size_t nDiffer = 0;
            for (size_t i = 0; i < got.size(); ++i)
                nDiffer += got[i] != expected[i];
            ASSERT_EQ(nDiffer, 0u) << "pass " << nPass << (pOurs->UsesGrid() ? " (grid)" : "");
        }
        // Without this, the comparisons above could succeed with Little CMS alone, and the grid
        // would not have been tested at all.
        EXPECT_TRUE(pOurs->UsesGrid()) << "the grid differs from this Little CMS's: rows stay with Little CMS";
    }
    // A few pixels never build a grid, nor does input other than 8-bit CMYK.
    std::unique_ptr<CColorTransform> pSmall(pCms->CreateTransform(pCms->GetCMYKProfile(), pCms->GetRGBProfile(),
                                                                  CCMS::eFmtCMYK8, CCMS::eFmtBGRA8,
                                                                  CCMS::eIntentRelativeColorimetric, true, true));
    ASSERT_TRUE(pSmall);
    Bytes out(4 * 4096);
    // 65536 pixels in all, which must stay below the number that sets off the sampling.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(pSmall->TransformColor(check.data(), out.data(), 4096));
    EXPECT_FALSE(dynamic_cast<DOC::ClcmsTransform*>(pSmall.get())->UsesGrid());
    std::unique_ptr<CColorTransform> pRGB(pCms->CreateTransform(pCms->GetRGBProfile(), pCms->GetCMYKProfile(),
                                                                CCMS::eFmtRGB8, CCMS::eFmtCMYK8,
                                                                CCMS::eIntentRelativeColorimetric, true, true));
    ASSERT_TRUE(pRGB);
    // 400 rows are about 1.6 million pixels, more than the CMYK cases above needed for their grid,
    // so it is the input format that keeps this one from building any. The check bytes are simply
    // read as RGB triples.
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(pRGB->TransformColor(check.data(), out.data(), 4096));
    EXPECT_FALSE(dynamic_cast<DOC::ClcmsTransform*>(pRGB.get())->UsesGrid());
    // Unoptimised transforms keep Little CMS's full precision.
    std::unique_ptr<CColorTransform> pExact(pCms->CreateTransform(pCms->GetCMYKProfile(), pCms->GetRGBProfile(),
                                                                  CCMS::eFmtCMYK8, CCMS::eFmtBGRA8,
                                                                  CCMS::eIntentRelativeColorimetric, true, false));
    ASSERT_TRUE(pExact);
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(pExact->TransformColor(check.data(), out.data(), 4096));
    EXPECT_FALSE(dynamic_cast<DOC::ClcmsTransform*>(pExact.get())->UsesGrid());
}

// ---------------------------------------------------------------------------------------
// The built-in engine

TEST(DefaultCms, NumbersOfTheDevicePaths)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("none", nullptr, nullptr));
    CColorProfile* gray = pCms->GetGrayProfile();
    CColorProfile* rgb = pCms->GetRGBProfile();
    CColorProfile* cmyk = pCms->GetCMYKProfile();
    // Expected bytes for single pixels. Half cyan with half black gives red 63, which is 127 * 127
    // / 255 without its fraction, and 127 for the others. Pure black turns into all four inks at
    // 255, but 1, 1, 1 into black ink of 254 alone. Gray 0x40 becomes black 0xBF, the complement.
    // The 9 in the BGRA pixel is alpha and has no effect.
    struct TCase {
        CColorProfile* from;
        CColorProfile* to;
        CCMS::TColorFormat iFrom, iTo;
        Bytes in, out;
    } const cases[] = {
        {cmyk, rgb, CCMS::eFmtCMYK8, CCMS::eFmtRGB8, {0, 0, 0, 255}, {0, 0, 0}},
        {cmyk, rgb, CCMS::eFmtCMYK8, CCMS::eFmtRGB8, {255, 0, 0, 0}, {0, 255, 255}},
        {cmyk, rgb, CCMS::eFmtCMYK8, CCMS::eFmtRGB8, {128, 0, 0, 128}, {63, 127, 127}},
        {cmyk, rgb, CCMS::eFmtCMYK8, CCMS::eFmtBGRA8, {128, 0, 0, 128}, {127, 127, 63, 255}},
        {cmyk, gray, CCMS::eFmtCMYK8, CCMS::eFmtGray8, {0, 0, 0, 0}, {255}},
        {rgb, gray, CCMS::eFmtRGB8, CCMS::eFmtGray8, {255, 255, 255}, {255}},
        {rgb, gray, CCMS::eFmtRGB8, CCMS::eFmtGray8, {0, 0, 0}, {0}},
        {rgb, gray, CCMS::eFmtBGRA8, CCMS::eFmtGray8, {0, 0, 255, 9}, {76}},
        {rgb, cmyk, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, {255, 255, 255}, {0, 0, 0, 0}},
        {rgb, cmyk, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, {0, 0, 0}, {255, 255, 255, 255}},
        {rgb, cmyk, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, {1, 1, 1}, {0, 0, 0, 254}},
        {rgb, cmyk, CCMS::eFmtRGB8, CCMS::eFmtCMYK8, {255, 0, 128}, {0, 255, 127, 0}},
        {gray, rgb, CCMS::eFmtGray8, CCMS::eFmtBGRA8, {0x40}, {0x40, 0x40, 0x40, 255}},
        {gray, cmyk, CCMS::eFmtGray8, CCMS::eFmtCMYK8, {0x40}, {0, 0, 0, 0xBF}},
        // Identities copy or reorder.
        {rgb, rgb, CCMS::eFmtRGB8, CCMS::eFmtBGRA8, {10, 20, 30}, {30, 20, 10, 255}},
        {rgb, rgb, CCMS::eFmtBGRA8, CCMS::eFmtRGB8, {30, 20, 10, 0}, {10, 20, 30}},
        {rgb, rgb, CCMS::eFmtRGB8, CCMS::eFmtRGB8, {10, 20, 30}, {10, 20, 30}},
    };
    // Vectors are equal only when their lengths are too, so this also catches an output with too
    // many or too few bytes.
    for (TCase const& c : cases)
        EXPECT_EQ(Convert(*pCms, c.from, c.to, c.iFrom, c.iTo, c.in), c.out);
}

TEST(DefaultCms, NumbersOfThePipeline)
{
    // This engine works with its table, unlike pCms further down, so full cyan gives the colour of
    // a printed ink, 0, 174, 239, and not the 0, 255, 255 of the device formula.
    std::unique_ptr<CCMS> pTable(CCMS::Create("neugebauer", nullptr, nullptr));
    EXPECT_EQ(Convert(*pTable, pTable->GetCMYKProfile(), pTable->GetRGBProfile(), CCMS::eFmtCMYK8, CCMS::eFmtRGB8,
                      {0, 0, 0, 0}),
              (Bytes{255, 255, 255}));
    EXPECT_EQ(Convert(*pTable, pTable->GetCMYKProfile(), pTable->GetRGBProfile(), CCMS::eFmtCMYK8, CCMS::eFmtRGB8,
                      {255, 0, 0, 0}),
              (Bytes{0, 174, 239}));
    std::unique_ptr<CCMS> pCms(CCMS::Create("none", nullptr, nullptr));
    double const d65[3] = {0.9505, 1.0, 1.089};
    // A gamma of 1 makes the source linear. 128 / 255 is 0.502, which the sRGB curve lifts to
    // about 0.7366, or 187.8 of 255; the byte holds the whole part, 187.
    std::unique_ptr<CColorProfile> pCalGray(pCms->CreateCalGrayProfile(d65, 1.0));
    EXPECT_EQ(Convert(*pCms, pCalGray.get(), pCms->GetGrayProfile(), CCMS::eFmtGray8, CCMS::eFmtGray8, {128}),
              Bytes{187});
    std::unique_ptr<CColorProfile> pLab(pCms->CreateLabProfile(d65));
    // White comes back as 254 and not 255. The test pins the exact bytes, so a change in rounding
    // would show here.
    EXPECT_EQ(Convert(*pCms, pLab.get(), pCms->GetRGBProfile(), CCMS::eFmtLab8, CCMS::eFmtRGB8, {255, 128, 128}),
              (Bytes{254, 254, 254}));
    // Lab with large a* and b* lies outside the XYZ range; it saturates.
    std::unique_ptr<CColorTransform> pToXYZ(pCms->CreateTransform(
        pLab.get(), pCms->GetXYZProfile(), CCMS::eFmtLab8, CCMS::eFmtXYZ16, CCMS::eIntentPerceptual, false, false));
    // Two extremes. The first pixel is L 100, a 127, b -128, which drives X and Z over the top;
    // the second is L 0, a -128, b 127, which drives them below zero. They have to stop at 65535
    // and 0 and not wrap around.
    unsigned char const lab[6] = {255, 255, 0, 0, 0, 255};
    uint16_t xyz[6] = {};
    ASSERT_TRUE(pToXYZ->TransformColor(lab, reinterpret_cast<unsigned char*>(xyz), 2));
    EXPECT_EQ(xyz[0], 65535);
    EXPECT_EQ(xyz[2], 65535);
    EXPECT_EQ(xyz[3], 0);
    EXPECT_EQ(xyz[5], 0);
    // A white point of zeros makes NaN, which becomes 0.
    double const none[3] = {0, 0, 0};
    std::unique_ptr<CColorProfile> pBroken(pCms->CreateLabProfile(none));
    // Only L is looked at. What matters is that a division by the zero white ends in a defined
    // byte.
    EXPECT_EQ(Convert(*pCms, pCms->GetRGBProfile(), pBroken.get(), CCMS::eFmtRGB8, CCMS::eFmtLab8, {255, 255, 255})[0],
              0);
    EXPECT_EQ(pCms->CreateProfile(nullptr), nullptr);
    // Bradford adaptation: D65 white to D50 Lab is L 100, a 0, b 0.
    double const d50[3] = {0.9642, 1.0, 0.8249};
    std::unique_ptr<CColorProfile> pLab50(pCms->CreateLabProfile(d50));
    // Each channel may be off by 1, since the adaptation is done in floating point before the
    // result is cut to bytes.
    Bytes const white =
        Convert(*pCms, pCms->GetRGBProfile(), pLab50.get(), CCMS::eFmtRGB8, CCMS::eFmtLab8, {255, 255, 255});
    EXPECT_NEAR(white[0], 255, 1);
    EXPECT_NEAR(white[1], 128, 1);
    EXPECT_NEAR(white[2], 128, 1);
}

TEST(DefaultCms, ColorMatrixInvertsWithFullPivoting)
{
    // The first element is 0, so an elimination that took its pivots in plain order would divide
    // by zero at once. The determinant is -2, so an inverse exists.
    double const values[9] = {0, 2, 1, 1, 0, 0, 3, 0, 1};
    DOC::CColorMatrix m(values);
    // Invert works in place, so it is done on a copy and m stays available for the product.
    DOC::CColorMatrix inverse(m);
    ASSERT_TRUE(inverse.Invert());
    DOC::CColorMatrix const product = m * inverse;
    // Indexes 0, 4 and 8 are the diagonal of the 3 by 3 matrix, the ones where i % 4 is 0.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product.m_a[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << i;
    // The second row is twice the first, so there is no inverse and Invert has to say so.
    double const singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    EXPECT_FALSE(DOC::CColorMatrix(singular).Invert());
    EXPECT_TRUE(DOC::CColorMatrix().IsIdentity());
}

// Every RGB triple and the CMYK grid against the reference script.
TEST(DefaultCms, RowsMatchTheReferenceScript)
{
    // The output equals 0 and a line break only when the import succeeds and prints nothing; any
    // message or another exit status leads to the skip.
    if (RunCommand(vorlex_test::Python() + " -c 'import numpy' 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "python3-numpy is missing";
    std::string const script = vorlex_test::Python() + " " + ShellQuote(TestFile("doccms_reference.py"));
    std::istringstream digests(RunCommand(script + " digests"));
    std::map<std::string, std::string> expected;
    for (std::string name, digest; digests >> name >> digest;)
        expected[name] = digest;
    // Guards the lookups below: reading a missing name from the map would create an empty entry,
    // and the failure would look like a wrong digest.
    ASSERT_EQ(expected.size(), 5u);

    std::unique_ptr<CCMS> pCms(CCMS::Create("none", nullptr, nullptr));
    std::unique_ptr<CCMS> pTable(CCMS::Create("neugebauer", nullptr, nullptr));
    // 16777216 triples, about 50 million bytes. The number i is the colour itself: 0x010203 gives
    // 1, 2, 3.
    Bytes everyRGB(3u << 24);
    for (size_t i = 0; i < (1u << 24); ++i) {
        everyRGB[3 * i] = static_cast<unsigned char>(i >> 16);
        everyRGB[3 * i + 1] = static_cast<unsigned char>(i >> 8);
        everyRGB[3 * i + 2] = static_cast<unsigned char>(i);
    }
    Bytes const cmykGrid = Grid(4);
    struct TCase {
        char const* name;
        CCMS* pCms;
        CColorProfile* from;
        CColorProfile* to;
        CCMS::TColorFormat iFrom, iTo;
        // A pointer, because the cases share the large input and copying it for each would be a
        // waste.
        Bytes const* pIn;
    } const cases[] = {
        {"rgb_gray", pCms.get(), pCms->GetRGBProfile(), pCms->GetGrayProfile(), CCMS::eFmtRGB8, CCMS::eFmtGray8,
         &everyRGB},
        {"rgb_cmyk", pCms.get(), pCms->GetRGBProfile(), pCms->GetCMYKProfile(), CCMS::eFmtRGB8, CCMS::eFmtCMYK8,
         &everyRGB},
        {"cmyk_rgb", pCms.get(), pCms->GetCMYKProfile(), pCms->GetRGBProfile(), CCMS::eFmtCMYK8, CCMS::eFmtRGB8,
         &cmykGrid},
        {"cmyk_gray", pCms.get(), pCms->GetCMYKProfile(), pCms->GetGrayProfile(), CCMS::eFmtCMYK8, CCMS::eFmtGray8,
         &cmykGrid},
        {"neugebauer_rgb", pTable.get(), pTable->GetCMYKProfile(), pTable->GetRGBProfile(), CCMS::eFmtCMYK8,
         CCMS::eFmtRGB8, &cmykGrid},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CColorTransform> pTransform(
            c.pCms->CreateTransform(c.from, c.to, c.iFrom, c.iTo, CCMS::eIntentRelativeColorimetric, true, true));
        int const n = static_cast<int>(c.pIn->size()) / CCMS::GetPixelSize(c.iFrom);
        Bytes out(static_cast<size_t>(n) * static_cast<size_t>(CCMS::GetPixelSize(c.iTo)));
        ASSERT_TRUE(pTransform->TransformColor(c.pIn->data(), out.data(), n));
        // A digest needs exact equality and cannot tell where two outputs differ. The integer
        // paths can be held to that; the floating-point ones below are compared byte by byte.
        EXPECT_EQ(Md5(out), expected[c.name]);
    }

    // The floating-point paths within 1 (the reference inverts the Bradford matrix with
    // another method, which may move a value across a truncation step).
    double const d50[3] = {0.9642, 1.0, 0.8249};
    double const d65[3] = {0.9505, 1.0, 1.089};
    std::unique_ptr<CColorProfile> pLab(pCms->CreateLabProfile(d50));
    std::unique_ptr<CColorProfile> pCalGray(pCms->CreateCalGrayProfile(d65, 1.8));
    Bytes everyGray(256);
    for (int i = 0; i < 256; ++i)
        everyGray[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    // Serves as RGB input and, read as Lab bytes, as input for lab_rgb too. It holds 17 * 17 * 17
    // = 4913 triples.
    Bytes const rgbGrid = Grid(3);
    struct TFloatCase {
        char const* name;
        CColorProfile* from;
        CColorProfile* to;
        CCMS::TColorFormat iFrom, iTo;
        Bytes const* pIn;
    } const floats[] = {
        {"rgb_lab", pCms->GetRGBProfile(), pLab.get(), CCMS::eFmtRGB8, CCMS::eFmtLab8, &rgbGrid},
        {"lab_rgb", pLab.get(), pCms->GetRGBProfile(), CCMS::eFmtLab8, CCMS::eFmtRGB8, &rgbGrid},
        {"cmyk_lab", pCms->GetCMYKProfile(), pLab.get(), CCMS::eFmtCMYK8, CCMS::eFmtLab8, &cmykGrid},
        {"calgray_gray", pCalGray.get(), pCms->GetGrayProfile(), CCMS::eFmtGray8, CCMS::eFmtGray8, &everyGray},
    };
    for (TFloatCase const& c : floats) {
        SCOPED_TRACE(c.name);
        std::string const reference = RunCommand(script + " bytes " + c.name);
        std::unique_ptr<CColorTransform> pTransform(
            pCms->CreateTransform(c.from, c.to, c.iFrom, c.iTo, CCMS::eIntentRelativeColorimetric, true, true));
        int const n = static_cast<int>(c.pIn->size()) / CCMS::GetPixelSize(c.iFrom);
        Bytes out(static_cast<size_t>(n) * static_cast<size_t>(CCMS::GetPixelSize(c.iTo)));
        ASSERT_TRUE(pTransform->TransformColor(c.pIn->data(), out.data(), n));
        ASSERT_EQ(reference.size(), out.size());
        // Two limits work together: no byte may be off by more than 1, and at most one in a
        // hundred may be off at all. For the 14739 bytes of the RGB grid that is 147. A steady
        // shift by 1 would pass the first limit but not the second.
        int nWorst = 0, nDiffering = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            int const d = std::abs(out[i] - static_cast<unsigned char>(reference[i]));
            nWorst = std::max(nWorst, d);
            nDiffering += d != 0;
        }
        EXPECT_LE(nWorst, 1);
        EXPECT_LE(nDiffering, static_cast<int>(out.size() / 100));
    }
}

// Gray to RGB and RGB to gray against mupdf's rendering without colour management.
TEST(DefaultCms, DeviceGrayMatchesMupdfWithoutColourManagement)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is missing (mupdf-tools)";
    std::string const folder = vorlex_test::NewScratchFolder("swatches");
    std::string const fixtures = "python3 " + ShellQuote(TestFile("doccms_fixtures.py"));
    std::unique_ptr<CCMS> pCms(CCMS::Create("none", nullptr, nullptr));
    // An empty input stands for all 256 gray levels, filled in below.
    struct TCase {
        char const* kind;
        char const* colorspace;
        CColorProfile* from;
        CColorProfile* to;
        CCMS::TColorFormat iFrom, iTo;
        Bytes in;
    } const cases[] = {
        {"swatches-gray", "rgb", pCms->GetGrayProfile(), pCms->GetRGBProfile(), CCMS::eFmtGray8, CCMS::eFmtRGB8, {}},
        {"swatches-rgb", "gray", pCms->GetRGBProfile(), pCms->GetGrayProfile(), CCMS::eFmtRGB8, CCMS::eFmtGray8,
         Grid(3)},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.kind);
        // A copy, because the cases are constant and this one may still have to be filled.
        Bytes in = c.in;
        if (in.empty()) {
            for (int i = 0; i < 256; ++i)
                in.push_back(static_cast<unsigned char>(i));
        }
        std::string const pdf = folder + "/" + c.kind + ".pdf";
        std::string const pnm = folder + "/" + c.kind + ".pnm";
        RunCommand(fixtures + " " + c.kind + " " + ShellQuote(pdf));
        int nStatus = 0;
        // -N turns off mupdf's colour management and -A 0 its smoothing, so each pixel of the
        // picture is one swatch in plain device colour.
        RunCommand("mutool draw -N -A 0 -c " + std::string(c.colorspace) + " -o " + ShellQuote(pnm) + " " +
                       ShellQuote(pdf) + " 2>&1",
                   &nStatus);
        ASSERT_EQ(nStatus, 0);
        std::string const image = vorlex_test::ReadFile(pnm);
        // P5 or P6, width, height 1, 255, then the pixels.
        size_t nPos = 0;
        // Steps past three line ends: the format, the size and the highest value. The size check
        // below catches a header of any other shape, because the rest would not have the right
        // length.
        for (int nLines = 0; nLines < 3; ++nLines)
            nPos = image.find('\n', nPos) + 1;
        int const n = static_cast<int>(in.size()) / CCMS::GetPixelSize(c.iFrom);
        int const nOut = CCMS::GetPixelSize(c.iTo);
        ASSERT_EQ(image.size() - nPos, static_cast<size_t>(n * nOut));
        std::unique_ptr<CColorTransform> pTransform(
            pCms->CreateTransform(c.from, c.to, c.iFrom, c.iTo, CCMS::eIntentRelativeColorimetric, true, true));
        Bytes out(static_cast<size_t>(n * nOut));
        ASSERT_TRUE(pTransform->TransformColor(in.data(), out.data(), n));
        int nWorst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            nWorst = std::max(nWorst, std::abs(out[i] - static_cast<unsigned char>(image[nPos + i])));
        EXPECT_LE(nWorst, 1);
    }
}

// ΔE 1976 between two Lab byte triples.
double DeltaE(unsigned char const* a, unsigned char const* b)
{
    // A byte step of L is 100 / 255 = 0.39 units, while a step of a or b is one unit. One step in
    // all three channels gives a difference of 1.47, so plain rounding stays below the limit of 2
    // used by the test.
    double const dL = (a[0] - b[0]) * 100.0 / 255.0;
    double const da = a[1] - b[1];
    double const db = a[2] - b[2];
    return std::sqrt(dL * dL + da * da + db * db);
}

// The built-in engine's calibrated conversions against Little CMS on the same parameters.
TEST(DefaultCms, CalibratedConversionsMatchTransiccWithinDeltaE2)
{
    if (!vorlex_test::HaveTool("transicc"))
        GTEST_SKIP() << "transicc is missing (liblcms2-utils)";
    std::unique_ptr<CCMS> pCms(CCMS::Create("none", nullptr, nullptr));
    std::unique_ptr<CCMS> pLcms(CCMS::Create("lcms", nullptr, nullptr));
    double const d50[3] = {0.9642, 1.0, 0.8249};
    double const d65[3] = {0.9505, 1.0, 1.089};
    // The sRGB primaries adapted to D50: the engines adapt a CalRGB white point in ways of
    // their own (Bradford here, a plain scaling of the primaries there), which agree at D50.
    double const matrix[9] = {0.4360747, 0.2225045, 0.0139322, 0.3850649, 0.7168786,
                              0.0971045, 0.1430804, 0.0606169, 0.7141733};
    double const gamma[3] = {2.2, 1.8, 2.4};
    std::unique_ptr<CColorProfile> pLab(pCms->CreateLabProfile(d50));
    std::unique_ptr<CColorProfile> pCalGray(pCms->CreateCalGrayProfile(d65, 2.2));
    std::unique_ptr<CColorProfile> pCalRGB(pCms->CreateCalRGBProfile(d50, matrix, gamma));
    // Both engines get the same parameters. These two profiles serve only to be saved for
    // transicc; the conversion under test uses the ones made by pCms.
    std::unique_ptr<CColorProfile> pLcmsGray(pLcms->CreateCalGrayProfile(d65, 2.2));
    std::unique_ptr<CColorProfile> pLcmsRGB(pLcms->CreateCalRGBProfile(d50, matrix, gamma));
    std::string const calGray = SaveTemp(*pLcmsGray, "peer-calgray.icc");
    std::string const calRGB = SaveTemp(*pLcmsRGB, "peer-calrgb.icc");
    // The names that start with a star are profiles built into transicc, so the sRGB case needs no
    // file.
    struct TCase {
        char const* name;
        CColorProfile* from;
        std::string peerFrom;
        CCMS::TColorFormat iFrom;
    } const cases[] = {
        {"sRGB", pCms->GetRGBProfile(), "*sRGB", CCMS::eFmtRGB8},
        {"CalGray", pCalGray.get(), calGray, CCMS::eFmtGray8},
        {"CalRGB", pCalRGB.get(), calRGB, CCMS::eFmtRGB8},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        int const nIn = CCMS::GetPixelSize(c.iFrom);
        Bytes const grid = Grid(nIn);
        int const n = static_cast<int>(grid.size()) / nIn;
        std::unique_ptr<CColorTransform> pTransform(pCms->CreateTransform(
            c.from, pLab.get(), c.iFrom, CCMS::eFmtLab8, CCMS::eIntentRelativeColorimetric, false, true));
        Bytes ours(static_cast<size_t>(n) * 3);
        ASSERT_TRUE(pTransform->TransformColor(grid.data(), ours.data(), n));
        std::istringstream peer(Transicc("-t1 -i" + ShellQuote(c.peerFrom) + " -o'*Lab'", c.iFrom, grid));
        double dWorst = 0;
        for (int i = 0; i < n; ++i) {
            double L, a, b;
            ASSERT_TRUE(peer >> L >> a >> b);
            // transicc's decimals are reduced to bytes first, so that both colours in the
            // comparison have the same coarse steps.
            unsigned char const theirs[3] = {static_cast<unsigned char>(PeerByte(CCMS::eFmtLab8, 0, L)),
                                             static_cast<unsigned char>(PeerByte(CCMS::eFmtLab8, 1, a)),
                                             static_cast<unsigned char>(PeerByte(CCMS::eFmtLab8, 2, b))};
            dWorst = std::max(dWorst, DeltaE(&ours[3 * static_cast<size_t>(i)], theirs));
        }
        EXPECT_LE(dWorst, 2.0);
    }
    // XYZ: the engine's 16-bit XYZ (65535 = 1.0) against transicc's *XYZ (100 = 1.0).
    Bytes const grid = Grid(3);
    int const n = static_cast<int>(grid.size()) / 3;
    std::unique_ptr<CColorTransform> pToXYZ(pCms->CreateTransform(pCms->GetRGBProfile(), pCms->GetXYZProfile(),
                                                                  CCMS::eFmtRGB8, CCMS::eFmtXYZ16,
                                                                  CCMS::eIntentRelativeColorimetric, false, true));
    // Three 16-bit numbers a pixel. The transform writes through a byte pointer, but the values
    // are in the machine's own order and can be read as uint16_t.
    std::vector<uint16_t> xyz(static_cast<size_t>(n) * 3);
    ASSERT_TRUE(pToXYZ->TransformColor(grid.data(), reinterpret_cast<unsigned char*>(xyz.data()), n));
    std::istringstream peer(Transicc("-t1 -i'*sRGB' -o'*XYZ'", CCMS::eFmtRGB8, grid));
    double dWorst = 0;
    for (int i = 0; i < n; ++i) {
        double X, Y, Z;
        ASSERT_TRUE(peer >> X >> Y >> Z);
        double const theirs[3] = {X / 100.0, Y / 100.0, Z / 100.0};
        // Both sides are brought to a scale where 1.0 is white before they are compared. The
        // greatest error over all channels and pixels counts, and 0.01 is one percent of white.
        for (int ch = 0; ch < 3; ++ch)
            dWorst = std::max(dWorst, std::fabs(xyz[3 * static_cast<size_t>(i) + ch] / 65535.0 - theirs[ch]));
    }
    EXPECT_LE(dWorst, 0.01);
}

} // namespace

// One transform used by several threads at once: the grid is built once, and every row,
// before and after it, gives Little CMS's bytes.
TEST(LcmsGrid, SharedTransformGivesTheSameRowsOnEveryThread)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    ASSERT_TRUE(pCms);
    std::unique_ptr<CColorTransform> pTransform(pCms->CreateTransform(pCms->GetCMYKProfile(), pCms->GetRGBProfile(),
                                                                      CCMS::eFmtCMYK8, CCMS::eFmtBGRA8,
                                                                      CCMS::eIntentRelativeColorimetric, true, true));
    ASSERT_TRUE(pTransform);
    // Four threads with 200 passes each convert about 3.3 million pixels, so the change to the
    // grid happens while all of them may be at work.
    int const nPixels = 4096;
    Bytes source(4 * static_cast<size_t>(nPixels));
    uint32_t nState = 99;
    for (unsigned char& b : source) {
        nState = nState * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(nState >> 24);
    }
    // Made and used up before the threads start; they compare against a finished list of bytes
    // that nobody changes any more.
    cmsHTRANSFORM const hPeer = cmsCreateTransform(
        static_cast<DOC::ClcmsProfile*>(pCms->GetCMYKProfile())->GetHandle(), TYPE_CMYK_8,
        static_cast<DOC::ClcmsProfile*>(pCms->GetRGBProfile())->GetHandle(), TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_TRUE(hPeer);
    Bytes expected(4 * static_cast<size_t>(nPixels));
    cmsDoTransform(hPeer, source.data(), expected.data(), static_cast<cmsUInt32Number>(nPixels));
    cmsDeleteTransform(hPeer);
    for (int i = 0; i < nPixels; ++i)
        expected[4 * static_cast<size_t>(i) + 3] = 255;
    // Each thread counts in its own element, so no lock is needed. The counts are checked only
    // after all threads have been joined, which keeps the test's assertions on the main thread.
    std::vector<int> aDiffering(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread needs its own output buffer; the transform and the source are the only
            // things they share with the expected bytes, and those two are not written here.
            Bytes got(expected.size());
            for (int nPass = 0; nPass < 200; ++nPass) {
                if (!pTransform->TransformColor(source.data(), got.data(), nPixels) || got != expected)
                    ++aDiffering[static_cast<size_t>(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(aDiffering[static_cast<size_t>(t)], 0) << "thread " << t;
    // If the grid had never been built, equal rows would say nothing about building it under
    // several threads.
    EXPECT_TRUE(dynamic_cast<DOC::ClcmsTransform*>(pTransform.get())->UsesGrid());
}

// Transforms made alike from profiles of the same bytes share one Little CMS transform,
// also when the profiles are separate objects (a copy of the profile per image, as
// Quartz writes) and across modules; another intent, format or profile makes its own. The
// shared transform gives each thread the rows a transform of its own gives.
TEST(LcmsTransforms, ProfilesOfTheSameBytesShareOneTransform)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    std::unique_ptr<CCMS> pOther(CCMS::Create("lcms", nullptr, nullptr));
    ASSERT_TRUE(pCms && pOther);
    double const d65[3] = {0.9505, 1.0, 1.089};
    double const matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    double const gamma[3] = {2.2, 2.2, 2.2};
    std::unique_ptr<CColorProfile> pMade(pCms->CreateCalRGBProfile(d65, matrix, gamma));
    ASSERT_TRUE(pMade);
    // One set of bytes, from which three separate profile objects are read below, the third by
    // another module.
    std::string const bytes = Saved(*pMade);
    auto const read = [&](CCMS& cms) {
        RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(
            reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<unsigned long>(bytes.size())));
        return std::unique_ptr<CColorProfile>(cms.CreateProfile(pStream.get()));
    };
    std::unique_ptr<CColorProfile> const pFirst = read(*pCms), pSecond = read(*pCms), pThird = read(*pOther);
    ASSERT_TRUE(pFirst && pSecond && pThird);
    auto const make = [](CCMS& cms, CColorProfile* pFrom, CCMS::TColorFormat iTo, CCMS::TRenderingIntent iIntent) {
        return std::unique_ptr<CColorTransform>(
            cms.CreateTransform(pFrom, cms.GetRGBProfile(), CCMS::eFmtRGB8, iTo, iIntent, true, true));
    };
    // Gives the Little CMS handle behind a transform, or null when it is of another class. Two
    // nulls would compare as equal, so the first check below asks for a real handle.
    auto const handle = [](std::unique_ptr<CColorTransform> const& p) {
        auto const* pLcms = dynamic_cast<DOC::ClcmsTransform const*>(p.get());
        return pLcms ? pLcms->GetHandle() : nullptr;
    };
    std::unique_ptr<CColorTransform> const a = make(*pCms, pFirst.get(), CCMS::eFmtRGB8, CCMS::eIntentPerceptual);
    std::unique_ptr<CColorTransform> const b = make(*pCms, pSecond.get(), CCMS::eFmtRGB8, CCMS::eIntentPerceptual);
    std::unique_ptr<CColorTransform> const c = make(*pOther, pThird.get(), CCMS::eFmtRGB8, CCMS::eIntentPerceptual);
    // The last three each differ from a in one thing: d in the target format, e in the intent and
    // f in the source profile. Each must therefore have a handle of its own.
    std::unique_ptr<CColorTransform> const d = make(*pCms, pFirst.get(), CCMS::eFmtBGRA8, CCMS::eIntentPerceptual);
    std::unique_ptr<CColorTransform> const e = make(*pCms, pFirst.get(), CCMS::eFmtRGB8, CCMS::eIntentSaturation);
    std::unique_ptr<CColorTransform> const f =
        make(*pCms, pCms->GetRGBProfile(), CCMS::eFmtRGB8, CCMS::eIntentPerceptual);
    ASSERT_TRUE(a && b && c && d && e && f);
    EXPECT_NE(handle(a), nullptr);
    EXPECT_EQ(handle(a), handle(b));
    EXPECT_EQ(handle(a), handle(c)) << "the module's sRGB profile is built alike";
    EXPECT_NE(handle(a), handle(d));
    EXPECT_NE(handle(a), handle(e));
    EXPECT_NE(handle(a), handle(f));

    // A transform of its own, made by Little CMS directly, gives the same rows.
    int const nPixels = 2048;
    Bytes source(3 * static_cast<size_t>(nPixels));
    uint32_t nState = 7;
    for (unsigned char& v : source) {
        nState = nState * 1664525u + 1013904223u;
        v = static_cast<unsigned char>(nState >> 24);
    }
    // The flag matches what make asks for, compensation with optimisation, since otherwise the
    // rows could differ for reasons that have nothing to do with sharing.
    cmsHTRANSFORM const hOwn = cmsCreateTransform(dynamic_cast<ClcmsProfile*>(pFirst.get())->GetHandle(), TYPE_RGB_8,
                                                  dynamic_cast<ClcmsProfile*>(pCms->GetRGBProfile())->GetHandle(),
                                                  TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_TRUE(hOwn);
    Bytes expected(source.size());
    cmsDoTransform(hOwn, source.data(), expected.data(), static_cast<cmsUInt32Number>(nPixels));
    cmsDeleteTransform(hOwn);
    std::vector<int> differing(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd threads use b and even ones c. These are two objects from two modules over one
            // Little CMS transform, so all four threads work through the same handle.
            CColorTransform* const p = (t % 2 ? b : c).get();
            Bytes got(expected.size());
            for (int nPass = 0; nPass < 50; ++nPass)
                if (!p->TransformColor(source.data(), got.data(), nPixels) || got != expected)
                    ++differing[static_cast<size_t>(t)];
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(differing[static_cast<size_t>(t)], 0) << "thread " << t;
}

// The kept transforms are bounded: after many profiles of other bytes the first one's is
// made again, and a transform whose profiles are gone still converts.
TEST(LcmsTransforms, KeptTransformsAreBounded)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    ASSERT_TRUE(pCms);
    double const d65[3] = {0.9505, 1.0, 1.089};
    double const matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    // The profile is destroyed when the lambda returns, so each transform outlives the source
    // profile it was made from. The gamma is the only thing that varies, which is enough to give
    // the profile other bytes.
    auto const make = [&](double dGamma) {
        double const gamma[3] = {dGamma, dGamma, dGamma};
        std::unique_ptr<CColorProfile> const pProfile(pCms->CreateCalRGBProfile(d65, matrix, gamma));
        return std::unique_ptr<CColorTransform>(pProfile ? pCms->CreateTransform(pProfile.get(), pCms->GetRGBProfile(),
                                                                                  CCMS::eFmtRGB8, CCMS::eFmtRGB8,
                                                                                  CCMS::eIntentPerceptual, true, true)
                                                         : nullptr);
    };
    auto const handle = [](std::unique_ptr<CColorTransform> const& p) {
        return dynamic_cast<DOC::ClcmsTransform const&>(*p).GetHandle();
    };
    std::unique_ptr<CColorTransform> const pFirst = make(1.7);
    ASSERT_TRUE(pFirst);
    void* const hFirst = handle(pFirst);
    // Made from a new profile with the same parameters while pFirst is alive: the same handle
    // shows that the kept transform was found again.
    EXPECT_EQ(handle(make(1.7)), hFirst);
    // Gammas from 1.80 to 2.19, none of them 1.7. That makes 40 different profiles, enough to push
    // the first transform out of the cache.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(make(1.8 + 0.01 * i));
    std::unique_ptr<CColorTransform> const pAgain = make(1.7);
    ASSERT_TRUE(pAgain);
    // The comparison means something only because pFirst still holds its handle: as long as it
    // does, a new transform cannot get the same address.
    EXPECT_NE(handle(pAgain), hFirst) << "the first transform was let go by the cache, kept by its owner";
    Bytes const in = {10, 128, 250};
    // The transform that fell out of the cache still works and gives the same colour as its
    // successor.
    EXPECT_EQ(Convert(pFirst.get(), in, 3), Convert(pAgain.get(), in, 3));
}
