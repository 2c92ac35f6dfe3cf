// CFF font sets judged by fontTools: the 'CFF ' tables of fonts-urw-base35's OpenType
// fonts and of members of fonts-noto-cjk's collections read into equal strings, DICTs,
// charsets, encodings, FDSelect and outlines; written back, they read equal again in
// fontTools and in ours, ots-sanitize accepts them wrapped into the original font, and
// ttx dumps the wrapped font's 'CFF ' table as it dumps the original's.
#include "vorlex_test_fonts.h"
#include "cff_testutil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace cfftest;

std::string Q(std::string const& s)
{
    return vorlex_test::ShellQuote(s);
}

std::string Peer()
{
    return vorlex_test::Python() + " " + Q(vorlex_test::SourceDir() + "/cff_peer.py");
}

// The fixed sample of the font folder (never whatever else is installed there).
std::vector<std::string> Files(std::string const& dir, std::string const& suffix)
{
    return vorlex_test::FontSample(dir, suffix);
}

// Runs the peer; 77 means fontTools is missing.
std::string RunPeer(std::string const& args, int* pStatus)
{
    int status = 0;
    std::string out = vorlex_test::RunCommand(Peer() + " " + args + " 2>/dev/null", &status);
    *pStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

struct CCase {
    std::string font;
    int member;
    int step;
};

std::vector<CCase> Cases()
{
    std::vector<CCase> cases;
    for (auto const& f : Files("/usr/share/fonts/opentype/urw-base35", ".otf"))
        cases.push_back({f, 0, 1});
    auto const cjk = Files("/usr/share/fonts/opentype/noto", ".ttc");
    if (!cjk.empty()) {
        cases.push_back({cjk[0], 0, 97});
        cases.push_back({cjk[0], 3, 211});
    }
    return cases;
}

void CheckFont(CCase const& c, std::string const& dir, int index)
{
    std::string const cffPath = dir + "/f" + std::to_string(index) + ".cff";
    int status = 0;
    RunPeer("extract " + Q(c.font) + " " + Q(cffPath) + " " + std::to_string(c.member), &status);
    ASSERT_EQ(status, 0) << c.font;
    std::string const theirs = RunPeer("dump " + Q(cffPath) + " " + std::to_string(c.step), &status);
    ASSERT_EQ(status, 0) << c.font;
    CFF::CCFF cff;
    ASSERT_TRUE(ReadPath(cff, cffPath)) << c.font;
    EXPECT_FALSE(cff.m_bRepaired) << c.font;
    EXPECT_EQ(FirstDifference(Describe(cff, c.step), theirs), "") << c.font;

    // Written back: fontTools and we read the same model, and it equals the original.
    bool bWritten = false;
    Bytes const written = Write(cff, &bWritten);
    EXPECT_TRUE(bWritten);
    std::string const outPath = dir + "/w" + std::to_string(index) + ".cff";
    vorlex_test::WriteFile(outPath, std::string(written.begin(), written.end()));
    std::string const again = RunPeer("dump " + Q(outPath) + " " + std::to_string(c.step), &status);
    ASSERT_EQ(status, 0) << c.font;
    EXPECT_EQ(FirstDifference(again, theirs), "") << c.font << " (rewritten, read by fontTools)";
    CFF::CCFF reread;
    ASSERT_TRUE(Read(reread, written)) << c.font;
    EXPECT_EQ(FirstDifference(Describe(reread, c.step), theirs), "") << c.font << " (rewritten, read by us)";

    if (vorlex_test::HaveTool("ots-sanitize") && c.member == 0 && c.step == 1) {
        std::string const otf = dir + "/w" + std::to_string(index) + ".otf";
        RunPeer("wrap " + Q(c.font) + " " + Q(outPath) + " " + Q(otf), &status);
        ASSERT_EQ(status, 0) << c.font;
        int ots = 0;
        std::string const report = vorlex_test::RunCommand("ots-sanitize " + Q(otf) + " 2>&1", &ots);
        EXPECT_EQ(ots, 0) << c.font << ": " << report;

        // ttx's dumps of the original and of the rewrite are equal.
        std::string const before = RunPeer("ttx " + Q(c.font), &status);
        ASSERT_EQ(status, 0) << c.font;
        std::string const after = RunPeer("ttx " + Q(otf), &status);
        ASSERT_EQ(status, 0) << c.font;
        EXPECT_GT(before.size(), 1000u) << c.font;
        EXPECT_EQ(FirstDifference(after, before), "") << c.font << " (ttx dumps)";
    }
}

} // namespace

TEST(CffPeer, ReadAndWriteEqualFontTools)
{
    auto const cases = Cases();
    if (cases.empty())
        GTEST_SKIP() << "neither fonts-urw-base35 nor fonts-noto-cjk is installed";
    int status = 0;
    RunPeer("dump /nonexistent", &status);
    if (status == 77)
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    std::string const dir = vorlex_test::NewScratchFolder("cffpeer");
    for (std::size_t i = 0; i < cases.size(); ++i)
        CheckFont(cases[i], dir, static_cast<int>(i));
}
